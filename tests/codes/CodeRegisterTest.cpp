// The register of issued codes on both kinds of store: generation never issues
// a code twice, import says which codes were issued before, prints and checks
// are remembered.

#include "StoreFixture.h"

#include "codes/Cipher.h"
#include "codes/CodeDraw.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using mirel::codes::CodeList;
using mirel::codes::CodeStore;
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

class CodeRegister : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        m_fixture = std::make_unique<StoreFixture>(GetParam());
        if (!m_fixture->problem().isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no PostgreSQL server for the tests: " << m_fixture->problem().toStdString();
            GTEST_SKIP() << "no PostgreSQL server (install the postgresql package): "
                         << m_fixture->problem().toStdString();
        }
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
    store->recordPrinted(3, {QStringLiteral("J-1"), QStringLiteral("Q-7")});
    store->recordPrinted(1, {QStringLiteral("J-2"), QStringLiteral("/tmp/labels.pdf")});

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
    store->recordPrinted(2, {QStringLiteral("J-3 (reprint of J-1)"), QStringLiteral("Q-8")}, 1);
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
    store->recordPrinted(2, {QStringLiteral("J-1"), QStringLiteral("Q-7")});
    store->recordPrinted(1, {QStringLiteral("J-2 (reprint of J-1)"), QStringLiteral("Q-7")}, 1);
    store->recordPrinted(2, {QStringLiteral("J-3"), QStringLiteral("Q-7")}, 2);
    const std::pair<const char*, std::int64_t> printed[] = {{"A1", 1}, {"B2", 1}, {"C3", 1}};
    for (const auto& [code, times] : printed)
        EXPECT_EQ(store->verify(code, false).printed, times) << code;
    EXPECT_EQ(store->verify("B2", false).prints.front().job, QStringLiteral("J-3"));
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
        store->recordPrinted(1, {QString::fromUtf8(job), QStringLiteral("out.pdf")});
    EXPECT_EQ(store->highestJob(), 41);
    // A job text of many digits counts with its first fifteen: no overflow.
    store->recordPrinted(1, {QStringLiteral("123456789012345678901234567890x"), {}});
    EXPECT_EQ(store->highestJob(), 123456789012345);
}

INSTANTIATE_TEST_SUITE_P(Stores, CodeRegister, ::testing::Values(StoreKind::Local, StoreKind::Server),
                         [](const auto& info) { return mirel::test::storeKindName(info.param); });

} // namespace
