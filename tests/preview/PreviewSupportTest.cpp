// The preview's parts below the window: the order pages print in, the check a
// .frp file passes before it replaces the pages shown, text search through
// prepared pages, the scan check and the send path.

#include "app/LoggedPrintJob.h"
#include "barcode/TfrBarCodeView.h"
#include "jobs/PrintRun.h"
#include "preview/PreparedFileCheck.h"
#include "preview/PreparedTextSearch.h"
#include "preview/PreviewOutput.h"
#include "preview/PreviewScanCheck.h"
#include "preview/PreviewSender.h"
#include "preview/PrinterStateText.h"
#include "production/JobLog.h"
#include "template/BuiltinViews.h"
#include "template/PreparedPageStore.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include "support/TestSupport.h"
#include "template/Fixture.h" // tests/template: byte fixtures written field by field

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirel::engine;
using namespace mirel::output;
using namespace mirel::preview;
using mirel::test::ansi;
using mirel::tmpl::test::Fx;

namespace {

struct OrderCase {
    const char* note;
    int pages, first, last, copies;
    bool collate;
    std::vector<int> order;
};

const OrderCase kOrderCases[] = {
    {"all pages once", 3, 0, 0, 1, true, {0, 1, 2}},
    {"two collated sets", 3, 0, 0, 2, true, {0, 1, 2, 0, 1, 2}},
    {"each page twice", 3, 0, 0, 2, false, {0, 0, 1, 1, 2, 2}},
    {"pages 2 to 4 of 5", 5, 2, 4, 1, true, {1, 2, 3}},
    {"range past the end is cut at the last page", 5, 4, 9, 1, true, {3, 4}},
    {"range given backwards", 5, 4, 2, 1, true, {1, 2, 3}},
    {"no copies still prints one", 2, 0, 0, 0, true, {0, 1}},
    {"one page, three copies, not collated", 4, 3, 3, 3, false, {2, 2, 2}},
    {"no pages", 0, 0, 0, 2, true, {}},
};

} // namespace

TEST(PrintOrder, RangesCopiesAndCollation) {
    for (const OrderCase& c : kOrderCases)
        EXPECT_EQ(printOrder(c.pages, c.first, c.last, c.copies, c.collate), c.order) << c.note;
}

namespace {

// The page stream of one prepared text object: version byte, type code 0,
// the common record without design-only fields, the text tail without
// highlight fields.
std::string memoStream(const std::string& text) {
    Fx f;
    f.u8(25).u8(0);
    f.counted("Memo1").u8(2).u8(0).i32(10).i32(20).i32(100).i32(30);
    f.u16(3).u16(15).i32(1).i32(0).u16(0).i32(0x1FFFFFFF);
    f.lines({text});
    f.u16(0).counted("").i32(2).i32(1).u8(0);
    f.counted("Arial").i32(10).u16(0).i32(0).i32(0).u16(1).i32(2).i32(0);
    return f.b;
}

// Options for a current-layout .frp file, written field by field.
struct FrpShape {
    unsigned version = 25; // 0: no version byte
    unsigned compression = 0;
    std::optional<int> announced; // the page count stored, when not the pages written
    int pages = 2;
    std::string stream = memoStream("A0001");
    std::int64_t endShift = 0; // added to the last page's end offset
    bool generator = true;     // the closing generator version byte
};

std::string frp(const FrpShape& s) {
    Fx f;
    if (s.version)
        f.u8(s.version);
    f.u8(s.compression).counted(ansi("虚拟打印机")).i32(s.announced.value_or(s.pages));
    for (int i = 0; i < s.pages; ++i) {
        const size_t end = f.pos();
        f.i32(0).u16(256).i32(600).i32(400).u8(0); // end offset, custom 60 x 40 mm portrait
        if (s.version > 23)
            f.i32(-1); // bin
        f.u8(0);       // use margins
        if (s.version > 23)
            f.i32(0).i32(0).i32(0).i32(0); // margins
        f.raw(s.stream).patchEnd(end);
        if (i + 1 == s.pages && s.endShift != 0) {
            const auto value = static_cast<std::int64_t>(f.pos()) + s.endShift;
            Fx shifted;
            shifted.i32(value);
            f.b.replace(end, 4, shifted.b);
        }
    }
    if (s.generator)
        f.u8(88);
    return f.b;
}

// The oldest layout: the printer name as an old line list, the page count,
// entries of end offset, size, width, height, orientation, use margins and
// the page's metafile.
std::string oldestFrp(int pages, const std::string& metafile) {
    Fx f;
    f.raw(ansi("虚拟打印机")).u8(0x0D).u8(0).i32(pages);
    for (int i = 0; i < pages; ++i) {
        const size_t end = f.pos();
        f.i32(0).u16(9).i32(2100).i32(2970).u8(0).u8(0).raw(metafile).patchEnd(end);
    }
    return f.b;
}

struct CheckCase {
    const char* note;
    std::string bytes;
    PreparedFileProblem problem;
};

std::vector<CheckCase> checkCases() {
    const std::string good = frp({});
    return {
        {"two pages, version 25", good, PreparedFileProblem::None},
        {"version 24", frp({.version = 24}), PreparedFileProblem::None},
        {"no version byte: no bin, no margins", frp({.version = 0}), PreparedFileProblem::None},
        {"no pages", frp({.pages = 0}), PreparedFileProblem::None},
        {"without the closing generator byte", frp({.generator = false}), PreparedFileProblem::None},
        {"a page without objects", frp({.stream = "\x19"}), PreparedFileProblem::None},
        {"a page with empty data", frp({.stream = ""}), PreparedFileProblem::None},
        {"oldest layout", oldestFrp(2, std::string(40, '\x01')), PreparedFileProblem::None},
        {"empty file", "", PreparedFileProblem::Empty},
        {"cut inside the second page", good.substr(0, good.size() - 20), PreparedFileProblem::Damaged},
        {"cut inside the header", good.substr(0, 8), PreparedFileProblem::Damaged},
        {"three pages announced, two written", frp({.announced = 3}), PreparedFileProblem::Damaged},
        {"negative page count", frp({.announced = -5, .pages = 0}), PreparedFileProblem::Damaged},
        {"end offset past the end of the file", frp({.endShift = 100}), PreparedFileProblem::Damaged},
        {"end offset inside the paper settings",
         frp({.endShift = -static_cast<std::int64_t>(memoStream("A0001").size()) - 10}), PreparedFileProblem::Damaged},
        {"page data that is no page stream", frp({.stream = std::string("\x00\x01\x02", 3)}),
         PreparedFileProblem::Damaged},
        {"a text file", "labels 0001 to 1000\r\n", PreparedFileProblem::Damaged},
        {"oldest layout cut short", oldestFrp(2, std::string(40, '\x01')).substr(0, 60), PreparedFileProblem::Damaged},
        {"compressed page data", frp({.compression = 1, .stream = "zz"}), PreparedFileProblem::Compressed},
        {"compression byte 255", frp({.compression = 255}), PreparedFileProblem::Compressed},
        {"compressed and cut short", frp({.compression = 1}).substr(0, 40), PreparedFileProblem::Damaged},
    };
}

} // namespace

// CUPS' printer-state-reasons keywords as the operator reads them: the
// severity endings make no difference, and a keyword the table does not know
// reaches the operator unchanged.
TEST(PrinterStateText, ReasonsInChinese) {
    const struct {
        const char* keyword;
        const char* text;
    } cases[] = {
        {"media-empty-error", "缺纸"},
        {"media-empty", "缺纸"},
        {"media-needed-warning", "需要装纸"},
        {"media-jam-error", "卡纸"},
        {"offline-report", "离线"},
        {"paused", "已暂停"},
        {"door-open-error", "机门打开"},
        {"cover-open", "机盖打开"},
        {"toner-low-report", "碳粉不足"},
        {"toner-empty-warning", "碳粉用尽"},
        {"marker-supply-low-report", "耗材不足"},
        {"connecting-to-device", "正在连接打印机"},
        {"timed-out-error", "连接超时"},
        {"shutdown", "已关机"},
        {"output-area-full-warning", "出纸盒已满"},
        {"com.example-tray-7-error", "com.example-tray-7-error"},
        {"media-empty-soon", "media-empty-soon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printerReasonText(QString::fromLatin1(c.keyword)), QString::fromUtf8(c.text)) << c.keyword;
}

// A queue's state and a job that did not complete, in Chinese with CUPS' own
// words after them.
TEST(PrinterStateText, StatesAndFailuresKeepCupsWords) {
    QueueState out;
    out.found = true;
    out.accepting = true;
    out.state = QStringLiteral("processing");
    out.reasons = QStringList{QStringLiteral("media-empty-error"), QStringLiteral("media-jam-warning")};
    out.message = QStringLiteral("Out of paper");
    EXPECT_EQ(printerStateText(out),
              QStringLiteral("缺纸、卡纸（CUPS：media-empty-error, media-jam-warning; Out of paper）"));
    QueueState idle;
    idle.found = true;
    idle.accepting = true;
    idle.state = QStringLiteral("idle");
    EXPECT_EQ(printerStateText(idle), QStringLiteral("空闲"));

    CupsJobResult late;
    late.job = QStringLiteral("Label-7");
    late.end = CupsJobResult::End::TimedOut;
    late.deadline = std::chrono::seconds(60);
    late.printer = out;
    EXPECT_EQ(cupsJobFailureText(QStringLiteral("Label"), late),
              QStringLiteral(
                  "打印机 Label 在 60 秒内没有接收打印作业 Label-7，打印机状态：缺纸、卡纸（CUPS：media-empty-error, "
                  "media-jam-warning; Out of paper）；作业已取消"));
    late.leftQueued = true;
    EXPECT_TRUE(cupsJobFailureText(QStringLiteral("Label"), late)
                    .endsWith(QStringLiteral("；作业仍在队列中，打印机接收后会打印")));
    CupsJobResult gone;
    gone.job = QStringLiteral("Broken-9");
    gone.end = CupsJobResult::End::CancelledInCups;
    gone.reason = QStringLiteral("job-canceled-by-user");
    EXPECT_EQ(cupsJobFailureText(QStringLiteral("Broken"), gone),
              QStringLiteral("打印作业 Broken-9 已在 CUPS 中被取消（CUPS：job-canceled-by-user）"));
}

TEST(PreparedFileCheck, AcceptsWholeFilesAndRefusesDamagedOnes) {
    for (const CheckCase& c : checkCases())
        EXPECT_EQ(checkPreparedFile(c.bytes), c.problem) << c.note;
}

// A file the check passes is one the reader takes whole: every page it announces.
TEST(PreparedFileCheck, ReaderTakesEveryPageOfAnAcceptedFile) {
    struct Case {
        const char* note;
        std::string bytes;
        size_t pages;
    };
    const Case cases[] = {
        {"two pages", frp({}), 2},
        {"version 24", frp({.version = 24, .pages = 3}), 3},
        {"no version byte", frp({.version = 0}), 2},
        {"no pages", frp({.pages = 0}), 0},
        {"oldest layout", oldestFrp(3, std::string(12, '\x02')), 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(checkPreparedFile(c.bytes), PreparedFileProblem::None) << c.note;
        mirel::tmpl::TfrReport report;
        mirel::tmpl::TfrPreparedPages pages;
        pages.LoadFromBytes(c.bytes, report);
        EXPECT_EQ(pages.Pages.size(), c.pages) << c.note;
    }
}

namespace {

// Pages whose text objects hold the given texts (UTF-8 here, code page bytes
// on the page), each object 10 page units below the one before.
mirel::tmpl::TfrPreparedPages textPages(const std::vector<std::vector<std::vector<std::string>>>& pages) {
    mirel::tmpl::TfrPreparedPages prepared;
    for (const auto& objects : pages) {
        mirel::tmpl::ViewList views;
        int top = 0;
        for (const auto& lines : objects) {
            auto memo = std::make_unique<mirel::tmpl::TfrMemoView>();
            memo->Left = 5;
            memo->Top = top;
            memo->Width = 100;
            memo->Height = 10;
            for (const std::string& line : lines)
                memo->Memo.push_back(ansi(line));
            views.push_back(std::move(memo));
            top += 10;
        }
        prepared.Add({}).Stream = mirel::tmpl::writePreparedStream(views);
    }
    return prepared;
}

} // namespace

TEST(PreparedTextSearch, FindsObjectsPageAfterPageAndGoesRound) {
    const auto pages = textPages({
        {{"编号 A0001"}, {"含量：120g"}},
        {{"编号 A0002"}, {"价格：3.5元", "第二行 abc"}},
        {{"编号 A0003"}},
    });
    PreparedTextSearch search(pages);

    // From the start: the first object holding the text, its frame in page units.
    auto match = search.Find(QStringLiteral("A0002"), {});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, 1);
    EXPECT_EQ(match->object, 0);
    EXPECT_EQ(match->frame, QRect(5, 0, 100, 10));
    EXPECT_FALSE(match->wrapped);

    // Code page text is found by its characters, on any line of an object.
    match = search.Find(QStringLiteral("第二行"), {});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, 1);
    EXPECT_EQ(match->object, 1);
    EXPECT_EQ(match->frame, QRect(5, 10, 100, 10));

    // Next occurrences: same page first, then the following pages, then round
    // to the first page again.
    std::vector<std::pair<int, int>> found;
    TextMatch at;
    for (int i = 0; i < 4; ++i) {
        match = search.Find(QStringLiteral("编号"), at);
        ASSERT_TRUE(match);
        found.emplace_back(match->page, match->object);
        at = *match;
    }
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 0}}));
    EXPECT_TRUE(at.wrapped);

    // Backward from page 1's second object: page 1's first, then page 0.
    match = search.Find(QStringLiteral("编号"), TextMatch{1, 1, {}, false}, false);
    ASSERT_TRUE(match);
    EXPECT_EQ(std::make_pair(match->page, match->object), std::make_pair(1, 0));
    match = search.Find(QStringLiteral("编号"), *match, false);
    ASSERT_TRUE(match);
    EXPECT_EQ(std::make_pair(match->page, match->object), std::make_pair(0, 0));
    match = search.Find(QStringLiteral("编号"), *match, false);
    ASSERT_TRUE(match);
    EXPECT_EQ(std::make_pair(match->page, match->object), std::make_pair(2, 0));
    EXPECT_TRUE(match->wrapped);

    // A page given without an object: from that page's beginning.
    match = search.Find(QStringLiteral("编号"), TextMatch{2, -1, {}, false});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, 2);
}

TEST(PreparedTextSearch, LetterCaseAndTextsNotThere) {
    const auto pages = textPages({{{"Batch ABC-7"}}, {{"batch abc-8"}}});
    PreparedTextSearch search(pages);
    auto match = search.Find(QStringLiteral("abc"), {});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, 0);
    match = search.Find(QStringLiteral("abc"), {}, true, Qt::CaseSensitive);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, 1);

    EXPECT_FALSE(search.Find(QStringLiteral("XYZ"), {}));
    EXPECT_FALSE(search.Find(QString(), {}));
    // The only occurrence, searched for again from itself, is found again
    // after going round.
    match = search.Find(QStringLiteral("-8"), {});
    ASSERT_TRUE(match);
    match = search.Find(QStringLiteral("-8"), *match);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->page, 1);
    EXPECT_TRUE(match->wrapped);

    const mirel::tmpl::TfrPreparedPages none;
    PreparedTextSearch empty(none);
    EXPECT_FALSE(empty.Find(QStringLiteral("a"), {}));
}

TEST(PdfExport, CancelledExportKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("labels.pdf"));
    mirel::test::writeFile(file, "earlier");
    const auto pages = textPages({{{"A"}}, {{"B"}}, {{"C"}}, {{"D"}}, {{"E"}}, {{"F"}}});
    int calls = 0;
    const OutputResult result = exportPdf(file, pages, printOrder(6, 0, 0, 1, true), QString(), [&](int done, int) {
        ++calls;
        return done < 3;
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(mirel::test::readFile(file), "earlier");

    // Run to its end, the export replaces the file with a PDF document.
    const OutputResult whole = exportPdf(file, pages, printOrder(6, 0, 0, 1, true));
    EXPECT_TRUE(whole.ok());
    EXPECT_EQ(whole.pages, 6);
    EXPECT_EQ(mirel::test::readFile(file).substr(0, 5), "%PDF-");
}

namespace {

// Labels of 80 x 50 mm with one EAN-13 symbol ("Bar1") each; the symbol's
// text on the pages of `bad` is no number, so it will not scan.
mirel::tmpl::PreparedPageStore eanPages(int count, const std::vector<int>& bad) {
    mirel::tmpl::PreparedPageStore store;
    for (int i = 0; i < count; ++i) {
        mirel::tmpl::ViewList views;
        auto ean = std::make_unique<mirel::barcode::TfrBarCodeView>();
        ean->Name = "Bar1";
        ean->BarType = mirel::barcode::bcCodeEAN13;
        const bool wrong = std::find(bad.begin(), bad.end(), i) != bad.end();
        ean->Memo = {wrong ? "69012345678X" : "690123456789"};
        ean->Left = 30; // its quiet zone of 11 modules (22 units) on the paper
        ean->Top = 18;
        ean->Width = 230;
        ean->Height = 60;
        ean->Zoom = 2;
        views.push_back(std::move(ean));
        mirel::tmpl::TfrPreparedPage page{mirel::tmpl::kCustomPaper, 800, 500, 0, mirel::tmpl::kDefaultBin};
        page.Stream = mirel::tmpl::writePreparedStream(views);
        store.Add(page);
    }
    return store;
}

} // namespace

TEST(PreviewScanCheck, FindsTheLabelThatWillNotScanSliceBySlice) {
    mirel::barcode::registerBarcodeObjects();
    mirel::tmpl::PreparedPageStore pages = eanPages(4, {2});
    PreviewScanCheck check(pages);
    EXPECT_LT(check.Dpi(), 0);

    // A slice of no time checks one page: the third finds the symbol.
    check.Start(0);
    struct Slice {
        bool found;
        int checked;
        size_t unscannable;
    };
    const Slice slices[] = {{false, 1, 0}, {false, 2, 0}, {true, 3, 1}, {false, 4, 1}};
    for (const Slice& slice : slices) {
        EXPECT_FALSE(check.Done());
        EXPECT_EQ(check.Continue(0), slice.found) << "slice " << slice.checked;
        EXPECT_EQ(check.CheckedPages(), slice.checked);
        EXPECT_EQ(check.Unscannable().size(), slice.unscannable) << "slice " << slice.checked;
    }
    EXPECT_TRUE(check.Done());
    EXPECT_FALSE(check.Continue(0));
    EXPECT_EQ(check.CheckedPages(), 4);

    const PreflightFailure& failure = check.Unscannable().front();
    EXPECT_EQ(failure.page, 2);
    EXPECT_EQ(failure.name, QStringLiteral("Bar1"));
    // Crossed out in the view where it prints, with the reason.
    const std::vector<mirel::tmpl::PaintFailure> marks = check.Marks();
    ASSERT_EQ(marks.size(), size_t(1));
    EXPECT_EQ(marks[0].page, 2);
    EXPECT_TRUE(marks[0].wouldNotScan);
    EXPECT_EQ(marks[0].frame, failure.extent);
    EXPECT_EQ(marks[0].message, preflightFailureText(failure));
    EXPECT_TRUE(check.Question().startsWith(
        QStringLiteral("1 个标签的条码无法扫描，仍然打印吗？\n\n第 3 页，Bar1：%1").arg(preflightFailureText(failure))))
        << check.Question().toStdString();

    // Started again, at another resolution, it forgets what it found; a
    // negative budget checks every page at once.
    check.Start(300);
    EXPECT_EQ(check.Dpi(), 300);
    EXPECT_EQ(check.CheckedPages(), 0);
    EXPECT_TRUE(check.Unscannable().empty());
    EXPECT_TRUE(check.Continue(-1));
    EXPECT_TRUE(check.Done());
    EXPECT_EQ(check.Unscannable().size(), size_t(1));

    // Pages replaced in place (the cells changed) are checked from the start.
    pages = eanPages(3, {});
    check.Start(0);
    EXPECT_FALSE(check.Continue(-1));
    EXPECT_EQ(check.CheckedPages(), 3);
    EXPECT_TRUE(check.Unscannable().empty());
    EXPECT_TRUE(check.Question().startsWith(QStringLiteral("0 个标签")));
}

namespace {

// The text of each page of a PDF file as pdftotext reads it; nothing when it
// cannot read the file.
std::optional<QStringList> pdfPageTexts(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = page.trimmed();
    return pages;
}

// Sends from the preview through a label job's print run (without a code
// store), its job log in a home folder of the test's own.
class PreviewSending : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        ASSERT_TRUE(m_dir.isValid());
        qputenv("MIREL_HOME", path("home").toUtf8());
        QDir().mkpath(path("home"));
    }
    void TearDown() override { qunsetenv("MIREL_HOME"); }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    mirel::app::LoggedJobSetup setup(mirel::jobs::PrintRun& run) const {
        mirel::app::LoggedJobSetup setup;
        setup.templatePath = path(QStringLiteral("label.frf"));
        setup.run = &run;
        return setup;
    }

    static std::vector<mirel::production::JobEntry> logged() {
        return mirel::production::JobLog(mirel::production::JobLog::defaultPath()).entries();
    }

    const mirel::tmpl::TfrPreparedPages m_pages = textPages({{{"P1"}}, {{"P2"}}, {{"P3"}}});

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PreviewSending, WritesTheChosenPagesInOrderThroughTheJobsStagedFile) {
    struct Case {
        const char* file;
        bool printer; // through a printer writing the file, else an export
        bool job;     // a label job's preview
        std::vector<int> order;
        QStringList texts;
    };
    const Case cases[] = {
        {"export.pdf", false, true, {2, 0, 2}, {"P3", "P1", "P3"}},
        {"printed.pdf", true, true, {1, 1}, {"P2", "P2"}},
        {"plain.pdf", false, false, {0, 1, 2}, {"P1", "P2", "P3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString target = path(QString::fromLatin1(c.file));
        mirel::jobs::PrintRun run(nullptr, 0, -1);
        mirel::app::LoggedPrintJob job(setup(run));
        PreviewSend send;
        send.order = c.order;
        send.file = target;
        send.cells = {2, 1};
        PreviewSender sender(m_pages, c.job ? &job : nullptr, send);

        const PreviewSendStart start = sender.Begin(nullptr);
        ASSERT_TRUE(start.go);
        // A label job's file is written under a name of its own until the
        // send is recorded.
        EXPECT_EQ(start.writeTo == target, !c.job) << start.writeTo.toStdString();
        std::vector<int> progress;
        const auto written = [&](int done, int total) {
            progress.push_back(done);
            EXPECT_EQ(total, static_cast<int>(c.order.size()));
            EXPECT_FALSE(QFileInfo::exists(target));
            return true;
        };
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        const OutputResult result =
            c.printer ? sender.Print(printer, written) : sender.ExportPdf(QStringLiteral("labels"), written);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.pages, static_cast<int>(c.order.size()));
        EXPECT_EQ(progress.size(), c.order.size());
        EXPECT_EQ(QFileInfo::exists(target), !c.job);
        EXPECT_TRUE(QFileInfo::exists(start.writeTo));

        const PreviewSendEnd end = sender.End(result);
        EXPECT_TRUE(end.problem.isEmpty()) << end.problem.toStdString();
        EXPECT_FALSE(QFileInfo::exists(start.writeTo) && start.writeTo != target);
        EXPECT_EQ(pdfPageTexts(target), c.texts);
        if (!c.job) {
            EXPECT_TRUE(end.summary.isEmpty());
            continue;
        }
        // Logged when it began, completed when it ended.
        EXPECT_EQ(end.summary, QStringLiteral("，作业记录 %1").arg(job.lastJob()));
        const auto entries = logged();
        ASSERT_FALSE(entries.empty());
        const mirel::production::JobEntry& entry = entries.back();
        EXPECT_EQ(entry.number, job.lastJob());
        EXPECT_EQ(entry.start.outputs, target);
        EXPECT_EQ(entry.start.startAt, 3);
        ASSERT_TRUE(entry.result);
        EXPECT_EQ(entry.result->result, QStringLiteral("printed"));
        EXPECT_EQ(entry.result->pages, static_cast<int>(c.order.size()));
    }
}

TEST_F(PreviewSending, CancelledSendLeavesNoFileAndLogsHowFarItGot) {
    const QString target = path(QStringLiteral("cancelled.pdf"));
    mirel::jobs::PrintRun run(nullptr, 0, -1);
    mirel::app::LoggedPrintJob job(setup(run));
    PreviewSend send;
    send.order = {0, 1, 2};
    send.file = target;
    PreviewSender sender(m_pages, &job, send);
    const PreviewSendStart start = sender.Begin(nullptr);
    ASSERT_TRUE(start.go);
    const OutputResult result = sender.ExportPdf(QString(), [](int done, int) { return done < 2; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.pages, 2);
    sender.End(result);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(start.writeTo));
    const auto entries = logged();
    ASSERT_EQ(entries.size(), size_t(1));
    ASSERT_TRUE(entries[0].result);
    EXPECT_EQ(entries[0].result->result, QStringLiteral("cancelled"));
    EXPECT_EQ(entries[0].result->pages, 2);
}
