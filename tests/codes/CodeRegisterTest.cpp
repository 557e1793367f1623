// The register of issued codes on both kinds of store: generation never issues
// a code twice, import says which codes were issued before, prints and checks
// are remembered.

#include "StoreFixture.h"

#include "codes/Cipher.h"
#include "codes/CodeDraw.h"
#include "codes/CodeSnapshot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using mirel::codes::CodeList;
using mirel::codes::CodeSnapshot;
using mirel::codes::CodeStore;
using mirel::codes::PrintRecord;
using mirel::test::ansi;
using mirel::test::StoreFixture;
using mirel::test::StoreKind;

namespace {

std::vector<std::string> storeCodes(const CodeStore& store) {
    std::vector<std::string> codes;
    for (auto reader = store.reader(); !reader.atEnd(); reader.next())
        codes.push_back(reader.current().key1);
    return codes;
}

// A job that printed `labels` records after the first `skip`: its codes taken,
// then registered.
void printJob(CodeStore& store, std::int64_t labels, const PrintRecord& print, std::int64_t skip = 0) {
    CodeSnapshot taken;
    store.snapshot(taken, skip, labels);
    store.recordPrinted(taken, 0, taken.size(), print);
}

class CodeRegister : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        m_fixture = std::make_unique<StoreFixture>(GetParam());
        mirel::test::requireStore(*m_fixture);
    }
    std::unique_ptr<StoreFixture> m_fixture;
};

// Two runs from one seed: the second draws no code of the first, finishes the
// first block before it starts the next, and each run's store and code list
// agree.
TEST_P(CodeRegister, RunsFromOneSeedNeverRepeat) {
    auto store = m_fixture->open();
    std::set<std::string> all;
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 1000, list));
    EXPECT_EQ(store->lastGeneration().blocks, 1);
    for (const std::string& code : storeCodes(*store))
        all.insert(code);
    ASSERT_TRUE(store->generate("abcd", 1000, list));
    EXPECT_EQ(store->lastGeneration().firstBlock, 0); // the 24 codes block 0 still had
    EXPECT_EQ(store->lastGeneration().lastBlock, 1);
    const std::vector<std::string> second = storeCodes(*store);
    ASSERT_EQ(second.size(), 1000u);
    // Every code has the seed's length; 24 of them are the rest of block 0.
    std::set<std::string> blockZero;
    for (int start = 0; start < 1024; ++start)
        blockZero.insert(mirel::codes::Encipher("abcd", mirel::codes::kCodeKey, start));
    EXPECT_EQ(std::count_if(second.begin(), second.end(), [](const std::string& c) { return c.size() == 10; }), 1000);
    EXPECT_EQ(std::count_if(second.begin(), second.end(), [&](const std::string& c) { return blockZero.contains(c); }),
              24);
    for (const std::string& code : second)
        all.insert(code);
    EXPECT_EQ(all.size(), 2000u);
    const std::string text = list.text();
    EXPECT_TRUE(text.starts_with("1 " + second.front() + "\r\n"));
    EXPECT_TRUE(text.ends_with("1000 " + second.back() + "\r\n"));
    // Every code says where it came from, and that is how it was made.
    const auto history = store->verify(second.back(), false);
    ASSERT_TRUE(history.issued);
    ASSERT_TRUE(history.seed.has_value());
    EXPECT_EQ(second.back(), mirel::codes::Encipher(mirel::codes::blockSeed(*history.seed, history.block),
                                                    mirel::codes::kCodeKey, history.start));
}

// An imported code the register holds is said, once per line, and issued once.
TEST_P(CodeRegister, ImportSaysWhichCodesWereIssuedBefore) {
    auto store = m_fixture->open();
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 2, list));
    const std::vector<std::string> issued = storeCodes(*store);
    const std::string file = "1 " + issued[0] + "\r\n2 NEW1\r\n3 NEW1\r\n4\r\n5 " + issued[1] + "\r\n";
    ASSERT_TRUE(store->importBytes(file, list));
    EXPECT_EQ(store->lastImport().lines, 5);
    EXPECT_EQ(store->lastImport().alreadyIssued, 3); // two generated codes, NEW1 a second time
    ASSERT_FALSE(store->lastImport().examples.empty());
    EXPECT_EQ(store->lastImport().examples.front(), issued[0]);
    EXPECT_EQ(store->count(), 5);
    EXPECT_EQ(store->verify("NEW1", false).origin, QStringLiteral("import"));
    // A generation after the import passes the imported codes over too.
    ASSERT_TRUE(store->importBytes("1 " + mirel::codes::Encipher("q", mirel::codes::kCodeKey, 0) + "\r\n", list));
    ASSERT_TRUE(store->generate("q", 1024, list));
    EXPECT_EQ(store->lastGeneration().lastBlock, 1);
}

// Printed twice, checked twice: the register counts both, newest print first,
// with job and station.
TEST_P(CodeRegister, VerifyAfterPrintAndReprint) {
    auto store = m_fixture->open(QStringLiteral("包装线1"));
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 10, list));
    const std::vector<std::string> codes = storeCodes(*store);
    printJob(*store, 3, {QStringLiteral("J-1"), QStringLiteral("Q-7")});
    printJob(*store, 1, {QStringLiteral("J-2"), QStringLiteral("/tmp/labels.pdf")});

    auto first = store->verify(codes[0]);
    EXPECT_TRUE(first.issued);
    EXPECT_EQ(first.origin, QStringLiteral("generate"));
    EXPECT_EQ(first.station, QStringLiteral("包装线1"));
    EXPECT_EQ(first.printed, 2);
    ASSERT_EQ(first.prints.size(), 2u);
    EXPECT_EQ(first.prints[0].job, QStringLiteral("J-2"));
    EXPECT_EQ(first.prints[1].output, QStringLiteral("Q-7"));
    EXPECT_EQ(first.prints[1].station, QStringLiteral("包装线1"));
    EXPECT_EQ(first.checks, 1);
    EXPECT_EQ(store->verify(codes[0]).checks, 2);

    EXPECT_EQ(store->verify(codes[2]).printed, 1);
    EXPECT_EQ(store->verify(codes[3]).printed, 0);
    // A reprint of the job's labels 2..3 registers those two codes only.
    printJob(*store, 2, {QStringLiteral("J-3 (reprint of J-1)"), QStringLiteral("Q-8")}, 1);
    const std::int64_t printed[] = {2, 2, 2, 0};
    for (size_t i = 0; i < std::size(printed); ++i)
        EXPECT_EQ(store->verify(codes[i], false).printed, printed[i]) << "code " << i;
    EXPECT_EQ(store->verify(codes[1], false).prints.front().job, QStringLiteral("J-3 (reprint of J-1)"));
    const auto stranger = store->verify("ZZZZZZZZZZ");
    EXPECT_FALSE(stranger.issued);
    EXPECT_EQ(stranger.checks, 1); // a check of a code nobody issued is worth keeping too
}

// A record without a code still takes its label: the codes registered are
// those of the labels printed, not the next ones that have a code.
TEST_P(CodeRegister, ARecordWithoutACodeKeepsItsLabel) {
    auto store = m_fixture->open();
    CodeList list;
    ASSERT_TRUE(store->importBytes("1 A1\r\n2\r\n3 B2\r\n4 C3\r\n", list));
    printJob(*store, 2, {QStringLiteral("J-1"), QStringLiteral("Q-7")});
    printJob(*store, 1, {QStringLiteral("J-2 (reprint of J-1)"), QStringLiteral("Q-7")}, 1);
    printJob(*store, 2, {QStringLiteral("J-3"), QStringLiteral("Q-7")}, 2);
    const std::pair<const char*, std::int64_t> printed[] = {{"A1", 1}, {"B2", 1}, {"C3", 1}};
    for (const auto& [code, times] : printed)
        EXPECT_EQ(store->verify(code, false).printed, times) << code;
    EXPECT_EQ(store->verify("B2", false).prints.front().job, QStringLiteral("J-3"));
}

// The codes a job took stay its codes: a generation while it prints (another
// window of the station) changes the store, not what the job registers.
TEST_P(CodeRegister, AJobRegistersTheCodesItTookNotWhatTheStoreHoldsLater) {
    auto store = m_fixture->open();
    auto other = m_fixture->open(); // another window of the station
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 300, list));
    const std::vector<std::string> printedCodes = storeCodes(*store);
    CodeSnapshot taken;
    store->snapshot(taken, 0, 250);
    ASSERT_EQ(taken.size(), 250);
    ASSERT_TRUE(other->generate("wxyz", 300, list));
    const std::vector<std::string> fresh = storeCodes(*other);
    for (std::int64_t i : {0, 1, 249}) {
        EXPECT_EQ(taken.at(i).key1, printedCodes[static_cast<size_t>(i)]);
        EXPECT_EQ(taken.at(i).no, std::to_string(i + 1));
    }
    store->recordPrinted(taken, 0, taken.size(), {QStringLiteral("7"), QStringLiteral("Q-1")});
    for (size_t i : {size_t{0}, size_t{100}, size_t{249}}) {
        EXPECT_EQ(store->verify(printedCodes[i], false).printed, 1) << i;
        EXPECT_EQ(store->verify(fresh[i], false).printed, 0) << i;
    }
    EXPECT_EQ(store->verify(printedCodes[250], false).printed, 0);
    const auto prints = store->jobPrints(QStringLiteral("7"));
    EXPECT_EQ(prints.codes, 250);
    EXPECT_EQ(prints.firstCode, printedCodes[0]);
    EXPECT_EQ(prints.lastCode, printedCodes[249]);
    // A snapshot after the first records, and one past the end.
    CodeSnapshot later, none;
    other->snapshot(later, 298, 5);
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later.at(1).key1, fresh[299]);
    other->snapshot(none, 300, 5);
    EXPECT_TRUE(none.empty());
}

// Which of a job's codes went out before: printed by an earlier job, or
// imported again after they were issued; copies and blank symbols recorded
// with each print.
TEST_P(CodeRegister, CodesPrintedBeforeAreFoundAndEveryCopyIsRecorded) {
    auto store = m_fixture->open();
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 10, list));
    const std::vector<std::string> codes = storeCodes(*store);
    CodeSnapshot first;
    store->snapshot(first, 0, 4);
    EXPECT_EQ(store->printedBefore(first, 0, 4).codes, 0);
    PrintRecord print{QStringLiteral("12"), QStringLiteral("Q-3"), 3, {1, 3}};
    store->recordPrinted(first, 0, 4, print);
    const auto history = store->verify(codes[1], false);
    ASSERT_EQ(history.prints.size(), 1u);
    EXPECT_EQ(history.prints[0].copies, 3);
    EXPECT_TRUE(history.prints[0].blank);
    EXPECT_FALSE(store->verify(codes[2], false).prints.at(0).blank);

    CodeSnapshot all;
    store->snapshot(all, 0, -1);
    ASSERT_EQ(all.size(), 10);
    const auto before = store->printedBefore(all, 0, all.size());
    EXPECT_EQ(before.codes, 4);
    ASSERT_EQ(before.examples.size(), 4u);
    EXPECT_EQ(before.examples[0], codes[0]);
    EXPECT_EQ(before.lastJob, QStringLiteral("12"));
    EXPECT_EQ(store->printedBefore(all, 4, 6).codes, 0);

    // Imported again: issued before, so printing it is a second label of it.
    ASSERT_TRUE(store->importBytes("1 " + codes[9] + "\r\n2 NEW1\r\n3 NEW1\r\n4 NEW2\r\n", list));
    CodeSnapshot imported;
    store->snapshot(imported, 0, -1);
    const auto again = store->printedBefore(imported, 0, imported.size());
    EXPECT_EQ(again.codes, 3); // the generated code, and NEW1 on both of its records
    ASSERT_FALSE(again.examples.empty());
    EXPECT_EQ(again.examples[0], codes[9]);
    EXPECT_TRUE(again.lastJob.isEmpty());
}

// A job reserves its codes: while it runs another job cannot take any of
// them, printed or not; its print ends the reservation, and the codes are
// then printed before.
TEST_P(CodeRegister, AReservationKeepsOtherJobsFromTheCodesUntilThePrint) {
    auto store = m_fixture->open();
    auto other = m_fixture->open();
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 6, list));
    CodeSnapshot taken;
    store->snapshot(taken, 0, 4);
    const QString first = QStringLiteral("host:1:1"), second = QStringLiteral("host:2:1");
    const auto reserved = store->reserve(taken, 0, 4, first, false);
    EXPECT_EQ(reserved.codes, 0);
    EXPECT_EQ(reserved.running, 0);
    CodeSnapshot overlapping;
    other->snapshot(overlapping, 2, 4);
    for (const bool anyway : {false, true}) {
        const auto held = other->reserve(overlapping, 0, 4, second, anyway);
        EXPECT_EQ(held.running, 2);
        ASSERT_FALSE(held.examples.empty());
        EXPECT_EQ(held.examples.front(), taken.at(2).key1);
    }
    // The codes the first job does not hold are free for the second.
    EXPECT_EQ(other->reserve(overlapping, 2, 2, second, false).running, 0);
    other->release(second);
    store->recordPrinted(taken, 0, 4, {QStringLiteral("1"), QStringLiteral("Q-1"), 1, {}, first});
    const auto after = other->reserve(overlapping, 0, 4, second, false);
    EXPECT_EQ(after.running, 0);
    EXPECT_EQ(after.codes, 2);
    EXPECT_EQ(after.lastJob, QStringLiteral("1"));
    // Printed again on purpose: reserved all the same, and released.
    EXPECT_EQ(other->reserve(overlapping, 0, 4, second, true).codes, 2);
    EXPECT_EQ(store->reserve(taken, 0, 4, first, true).running, 2);
    other->release(second);
    EXPECT_EQ(store->reserve(taken, 0, 4, first, true).running, 0);
    // A reservation of this program (it runs) outlives releaseDead.
    store->releaseDead();
    EXPECT_EQ(other->reserve(overlapping, 0, 4, second, true).running, 2);
}

// A cancelled generation issues nothing: store and register as they were.
TEST_P(CodeRegister, ACancelledRunIssuesNothing) {
    auto store = m_fixture->open();
    CodeList list;
    ASSERT_TRUE(store->generate("abcd", 5, list));
    const std::vector<std::string> before = storeCodes(*store);
    EXPECT_FALSE(store->generate("abcd", 200000, list, [](std::int64_t done, std::int64_t) { return done < 100000; }));
    EXPECT_EQ(storeCodes(*store), before);
    ASSERT_TRUE(store->generate("abcd", 1019, list));
    EXPECT_EQ(store->lastGeneration().lastBlock, 0); // the cancelled run took none of block 0
}

// The highest job the register knows: the leading number of each print's job
// (a reprint's "12 (reprint of 7)" is job 12), other texts counting as none.
TEST_P(CodeRegister, HighestJobOfThePrints) {
    auto store = m_fixture->open();
    EXPECT_EQ(store->highestJob(), 0);
    CodeList list = CodeList::discarding();
    ASSERT_TRUE(store->generate("abcd", 3, list));
    for (const char* job : {"9", "41 (reprint of 9)", "Q-77", ""})
        printJob(*store, 1, {QString::fromUtf8(job), QStringLiteral("out.pdf")});
    EXPECT_EQ(store->highestJob(), 41);
    // A job text of many digits counts with its first fifteen: no overflow.
    printJob(*store, 1, {QStringLiteral("123456789012345678901234567890x"), {}});
    EXPECT_EQ(store->highestJob(), 123456789012345);
}

INSTANTIATE_TEST_SUITE_P(Stores, CodeRegister, ::testing::Values(StoreKind::Local, StoreKind::Server),
                         [](const auto& info) { return mirel::test::storeKindName(info.param); });

} // namespace
