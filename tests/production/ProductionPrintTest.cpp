// Production printing through mirel-cli, read back as a scanner would: labels
// that start at a cell of a partly used sheet and print several times each,
// found cell by cell by zxing-cpp on the PNG pages; the job log after printed,
// failed and reprinted jobs on a real CUPS scheduler; reprints refused when the
// template or the code store no longer hold what the job printed. Registered
// as one test, so the scheduler starts once.

#include "support/ReportBuilder.h"
#include "codes/LocalCodeStore.h"
#include "production/JobLog.h"
#include "support/CupsServer.h"

#include "support/SymbolReader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace mirel::production {
namespace {

using mirel::test::CupsServer;
using mirel::test::messageLines;
using mirel::test::runProgram;
using mirel::test::SocketPrinter;


// The sheet: 200 x 300 mm, margins of 5 mm; two columns of labels 340 x 150
// page units (94.4 x 41.7 mm) with a gap of 4: six rows, twelve cells.
constexpr int kCellWidth = 340, kCellHeight = 150, kColumnGap = 4, kMargin = 18, kCells = 12;
constexpr double kPixelsPerUnit = 5.0 / 18 / 25.4 * 300;   // at 300 dpi

std::vector<std::string> readCode128(const QImage& image) {
    return mirel::test::readSymbols(image, ZXing::BarcodeFormat::Code128, {.tryHarder = false});
}

// Cell `cell` (from 0, across, then down) of a page at 300 dpi.
QImage cellOf(const QImage& page, int cell) {
    const int x = (cell % 2) * (kCellWidth + kColumnGap);
    const int y = kMargin + (cell / 2) * kCellHeight;
    return page.copy(QRect(static_cast<int>(x * kPixelsPerUnit), static_cast<int>(y * kPixelsPerUnit),
                           static_cast<int>(kCellWidth * kPixelsPerUnit), static_cast<int>(kCellHeight * kPixelsPerUnit)));
}

// The codes of a page's labels, cell after cell.
std::vector<std::string> pageCodes(const QImage& page) {
    std::vector<std::string> found;
    for (int cell = 0; cell < kCells; ++cell)
        for (const std::string& code : readCode128(cellOf(page, cell)))
            found.push_back(code);
    return found;
}

// The codes on the pages of a PDF at 300 dpi, page after page.
std::vector<std::string> pdfCodes(const QString& pdf, const QString& folder) {
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                                   QStringLiteral("-png"), pdf, QDir(folder).filePath(QStringLiteral("p"))});
    std::vector<std::string> found;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name))
        for (const std::string& code : pageCodes(QImage(QDir(folder).filePath(name))))
            found.push_back(code);
    return found;
}

QJsonObject json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

class ProductionPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CupsServer& cups = CupsServer::shared();
        ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The job log of the programs this test starts is in a home folder of its own.
        qputenv("MIREL_HOME", path("home").toUtf8());
        m_db = path("dbno.csh");
        codes::LocalCodeStore store(m_db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("abcd", 6, list));
        for (const codes::CodeRecord& r : store.records(0, 6))
            m_codes.push_back(r.key1);

        tmpl::TfrReport report;
        auto page = engine::test::addPage(report).paper(720, 1080, kMargin, kMargin, kMargin, kMargin);
        auto& data = page.band(tmpl::btMasterData, 40, kCellHeight);
        data.Columns = 2;
        data.ColumnWidth = kCellWidth;
        data.ColumnGap = kColumnGap;
        data.NewColumnAfter = 1;
        page.barcode("Bar1", 40, 60, 260, 100, "[frDBDataSet1.\"key1\"]").BarType = barcode::bcCode128B;
        m_template = path("label.frf");
        report.SaveToFile(m_template);
    }
    void TearDown() override { qunsetenv("MIREL_HOME"); }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    mirel::test::ProcessResult print(const QStringList& extra) const {
        return runProgram(QStringList{QStringLiteral("print"), m_template, QStringLiteral("--db"), m_db} + extra);
    }
    static mirel::test::ProcessResult log(const QStringList& args) {
        return runProgram(QStringList{QStringLiteral("log")} + args);
    }
    static std::vector<QJsonObject> logged() {
        const auto r = log({QStringLiteral("list")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<QJsonObject> jobs;
        for (const QString& line : QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            jobs.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return jobs;
    }
    std::string code(int i) const { return std::string(m_codes[static_cast<size_t>(i)]); }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_template;
    std::vector<AnsiString> m_codes;
};

TEST_F(ProductionPrint, StartAtACellAndCopiesOfEachLabel) {
    const QString png = path("png");
    const auto r = print({QStringLiteral("--png"), png, QStringLiteral("--quantity"), QStringLiteral("3"),
                          QStringLiteral("--start-at"), QStringLiteral("4"), QStringLiteral("--copies-per-label"),
                          QStringLiteral("2")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"pages\":1,\"labels\":6,\"codes\":3,\"copies_per_label\":2}\n");
    const QImage page(QDir(png).filePath(QStringLiteral("page-0001.png")));
    ASSERT_FALSE(page.isNull());
    const std::vector<std::string> expected = {"", "", "", code(0), code(0), code(1), code(1), code(2), code(2), "", "", ""};
    for (int cell = 0; cell < kCells; ++cell) {
        const std::string& want = expected[static_cast<size_t>(cell)];
        EXPECT_EQ(readCode128(cellOf(page, cell)), want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want})
            << "cell " << cell + 1;
    }

    const struct {
        const char* option;
        const char* value;
    } wrong[] = {{"--start-at", "0"}, {"--start-at", "10001"}, {"--copies-per-label", "0"}, {"--copies-per-label", "x"}};
    for (const auto& w : wrong) {
        const auto bad = print({QStringLiteral("-o"), path("bad.pdf"), QString::fromLatin1(w.option),
                                QString::fromLatin1(w.value)});
        EXPECT_EQ(bad.exitCode, 2) << w.option << " " << w.value;
        EXPECT_EQ(messageLines(bad.err).size(), 1u) << bad.err;
        EXPECT_FALSE(QFile::exists(path("bad.pdf")));
    }
}

// Outlines only when asked: the edges of the first cell and its crop marks
// are dark on the test print and white on the production print, whose labels
// scan the same either way.
TEST_F(ProductionPrint, OutlinesAndCropMarksOnlyOnATestPrint) {
    const double px = kPixelsPerUnit;
    // The first cell's left edge halfway down, its top edge halfway across, and
    // the crop mark 2.5 mm above its top-left corner.
    const QPoint probes[] = {{static_cast<int>(0 * px), static_cast<int>((kMargin + kCellHeight / 2) * px)},
                             {static_cast<int>(kCellWidth / 2 * px), static_cast<int>(kMargin * px)},
                             {static_cast<int>(0 * px), static_cast<int>((kMargin - 9) * px)}};
    for (const bool outlined : {false, true}) {
        const QString png = path(outlined ? "outlined" : "plain");
        QStringList args{QStringLiteral("--png"), png, QStringLiteral("--quantity"), QStringLiteral("2")};
        if (outlined)
            args << QStringLiteral("--outlines");
        const auto r = print(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage page = QImage(QDir(png).filePath(QStringLiteral("page-0001.png"))).convertToFormat(QImage::Format_Grayscale8);
        for (const QPoint& probe : probes) {
            // The hairline may fall on the dot beside the computed one.
            int darkest = 255;
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    if (page.rect().contains(probe + QPoint(dx, dy)))
                        darkest = std::min(darkest, qGray(page.pixel(probe + QPoint(dx, dy))));
            EXPECT_EQ(darkest < 128, outlined) << probe.x() << "," << probe.y() << ": " << darkest;
        }
        EXPECT_EQ(pageCodes(page), (std::vector<std::string>{code(0), code(1)})) << outlined;
    }
}

TEST_F(ProductionPrint, TheJobLogAfterPrintedFailedAndReprintedJobs) {
    CupsServer& cups = CupsServer::shared();
    SocketPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Line1"), printer.deviceUri())) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Broken"), QStringLiteral("socket://127.0.0.1:1/?contimeout=1"),
                                 {QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")}));
    const auto receivedCodes = [&](const char* name) {
        const std::optional<std::string> document = printer.takeDocument();
        EXPECT_TRUE(document);
        if (!document)
            return std::vector<std::string>{};
        mirel::test::writeFile(path(name) + QStringLiteral(".pdf"), *document);
        return pdfCodes(path(name) + QStringLiteral(".pdf"), path(name));
    };

    // 1: printed.
    const auto printed = print({QStringLiteral("--printer"), QStringLiteral("Line1"), QStringLiteral("--quantity"),
                                QStringLiteral("4")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err << cups.errorLog();
    const QString cupsJob = json(printed.out)[QStringLiteral("job")].toString();
    EXPECT_EQ(receivedCodes("first"), (std::vector<std::string>{code(0), code(1), code(2), code(3)}));
    // 2: CUPS aborts it.
    const auto failed = print({QStringLiteral("--printer"), QStringLiteral("Broken"), QStringLiteral("--quantity"),
                               QStringLiteral("2")});
    EXPECT_EQ(failed.exitCode, 1);

    std::vector<QJsonObject> jobs = logged();
    ASSERT_EQ(jobs.size(), 2u);
    const QJsonObject one = jobs[0];
    EXPECT_EQ(one[QStringLiteral("job")].toInt(), 1);
    EXPECT_EQ(one[QStringLiteral("result")].toString(), QStringLiteral("printed"));
    EXPECT_EQ(one[QStringLiteral("template")].toString(), QFileInfo(m_template).absoluteFilePath());
    EXPECT_EQ(one[QStringLiteral("template_sha256")].toString(), fileSha256(m_template));
    EXPECT_EQ(one[QStringLiteral("printer")].toString(), QStringLiteral("Line1"));
    EXPECT_EQ(one[QStringLiteral("cups_job")].toString(), cupsJob);
    EXPECT_EQ(one[QStringLiteral("labels")].toInt(), 4);
    EXPECT_EQ(one[QStringLiteral("codes")].toInt(), 4);
    EXPECT_EQ(one[QStringLiteral("first_code")].toString().toStdString(), code(0));
    EXPECT_EQ(one[QStringLiteral("last_code")].toString().toStdString(), code(3));
    EXPECT_FALSE(one[QStringLiteral("station")].toString().isEmpty());
    const QJsonObject two = jobs[1];
    EXPECT_EQ(two[QStringLiteral("result")].toString(), QStringLiteral("failed"));
    EXPECT_TRUE(two[QStringLiteral("message")].toString().contains(QLatin1String("aborted"))) << two[QStringLiteral("message")].toString().toStdString();
    EXPECT_TRUE(two[QStringLiteral("cups_job")].toString().startsWith(QLatin1String("Broken-")));
    EXPECT_EQ(two[QStringLiteral("codes")].toInt(), 0);
    // show N is the same line as list gives.
    const auto shown = log({QStringLiteral("show"), QStringLiteral("1")});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(json(shown.out), one);
    EXPECT_EQ(log({QStringLiteral("show"), QStringLiteral("9")}).exitCode, 1);
    // The register names the log's job for each printed code.
    {
        codes::LocalCodeStore store(m_db);
        const codes::CodeHistory history = store.verify(code(0), false);
        ASSERT_FALSE(history.prints.empty());
        EXPECT_EQ(history.prints.front().job, QStringLiteral("1"));
        EXPECT_EQ(history.prints.front().output, cupsJob);
    }

    // Reprints that are refused print nothing and log nothing.
    const QStringList toLine1{QStringLiteral("--db"), m_db, QStringLiteral("--printer"), QStringLiteral("Line1")};
    const struct {
        QStringList args;
        int exitCode;
        const char* message;   // part of the one line on stderr
    } refused[] = {
        {QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"), QStringLiteral("2..3")}
             + toLine1,
         1, "exist twice"},
        {QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"), QStringLiteral("3..5"),
                     QStringLiteral("--yes")} + toLine1,
         2, "printed labels 1..4"},
        {QStringList{QStringLiteral("reprint"), QStringLiteral("2"), QStringLiteral("--labels"), QStringLiteral("1..1"),
                     QStringLiteral("--yes")} + toLine1,
         1, "printed no code"},
        {QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"), QStringLiteral("2")}
             + toLine1,
         2, "--labels K..M"},
    };
    for (const auto& c : refused) {
        const auto r = log(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << ": " << r.err;
        const std::vector<std::string> lines = messageLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
    EXPECT_FALSE(printer.takeDocument(300));
    EXPECT_EQ(logged().size(), 2u);

    // 3: labels 2..3 of job 1 again, the same codes; 4: label 2 of that reprint.
    const auto again = log(QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"),
                                       QStringLiteral("2..3"), QStringLiteral("--yes")}
                           + toLine1);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(receivedCodes("again"), (std::vector<std::string>{code(1), code(2)}));
    const auto twice = log({QStringLiteral("reprint"), QStringLiteral("3"), QStringLiteral("--labels"),
                            QStringLiteral("2..2"), QStringLiteral("--yes"), QStringLiteral("--db"), m_db,
                            QStringLiteral("-o"), path("twice.pdf")});
    ASSERT_EQ(twice.exitCode, 0) << twice.err;
    EXPECT_EQ(pdfCodes(path("twice.pdf"), path("twice")), std::vector<std::string>{code(2)});
    jobs = logged();
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[2][QStringLiteral("reprint_of")].toInt(), 1);
    EXPECT_EQ(jobs[2][QStringLiteral("reprint_codes")].toArray(), (QJsonArray{2, 3}));
    EXPECT_EQ(jobs[2][QStringLiteral("first_code")].toString().toStdString(), code(1));
    EXPECT_EQ(jobs[2][QStringLiteral("last_code")].toString().toStdString(), code(2));
    EXPECT_EQ(jobs[3][QStringLiteral("reprint_of")].toInt(), 3);
    EXPECT_EQ(jobs[3][QStringLiteral("first_code")].toString().toStdString(), code(2));
    // The earlier entries are as they were.
    EXPECT_EQ(jobs[0], one);

    // A template changed since, or a code store that no longer holds the codes:
    // refused, nothing printed.
    const QByteArray original = [&] {
        QFile f(m_template);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        QFile f(m_template);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    auto r = log(QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"),
                             QStringLiteral("1..1"), QStringLiteral("--yes")}
                 + toLine1);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("has changed since job 1"), std::string::npos) << r.err;
    mirel::test::writeFile(m_template, original.toStdString());
    {
        codes::LocalCodeStore store(m_db);
        ASSERT_TRUE(store.deleteAll());
        codes::CodeList list;
        ASSERT_TRUE(store.generate("efgh", 6, list));
    }
    r = log(QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"),
                        QStringLiteral("1..1"), QStringLiteral("--yes")}
            + toLine1);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no longer holds the codes of job 1"), std::string::npos) << r.err;
    EXPECT_FALSE(printer.takeDocument(300));
    EXPECT_EQ(logged().size(), 4u);
}

} // namespace
} // namespace mirel::production
