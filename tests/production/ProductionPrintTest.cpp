// Production printing through mirel-cli, read back as a scanner would: labels
// that start at a cell of a partly used sheet and print several times each,
// found cell by cell by zxing-cpp on the PNG pages; the job log after printed,
// failed and reprinted jobs on a real CUPS scheduler; reprints refused when the
// template or the code store no longer hold what the job printed. Registered
// as one test, so the scheduler starts once. Printer calibration measured on
// PNG pages and on what a CUPS queue receives; a stock sheet of glabels'
// catalogue printed to PDF with each label's frame on its cell.

#include "codes/LocalCodeStore.h"
#include "production/JobLog.h"
#include "production/LabelSheets.h"
#include "production/SheetLayout.h"
#include "support/CupsServer.h"
#include "support/PrintFixture.h"
#include "support/ReportBuilder.h"

#include "support/SymbolReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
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
constexpr double kPixelsPerUnit = 5.0 / 18 / 25.4 * 300; // at 300 dpi

std::vector<std::string> readCode128(const QImage& image) {
    return mirel::test::readSymbols(image, ZXing::BarcodeFormat::Code128, {.tryHarder = false});
}

// Cell `cell` (from 0, across, then down) of a page at 300 dpi.
QImage cellOf(const QImage& page, int cell) {
    const int x = (cell % 2) * (kCellWidth + kColumnGap);
    const int y = kMargin + (cell / 2) * kCellHeight;
    return page.copy(QRect(static_cast<int>(x * kPixelsPerUnit), static_cast<int>(y * kPixelsPerUnit),
                           static_cast<int>(kCellWidth * kPixelsPerUnit),
                           static_cast<int>(kCellHeight * kPixelsPerUnit)));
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
    std::vector<std::string> found;
    for (const QImage& page : mirel::test::pdfPages(pdf, folder))
        for (const std::string& code : pageCodes(page))
            found.push_back(code);
    return found;
}

// The centres of the dark runs (grey under 128) along row `at` of a grey
// image (or column `at` when `across` is false), from `from` to `to` pixels.
std::vector<double> darkRuns(const QImage& gray, bool across, int at, int from, int to) {
    std::vector<double> centres;
    if (at < 0 || at >= (across ? gray.height() : gray.width()))
        return centres;
    from = std::max(0, from);
    to = std::min(to, across ? gray.width() : gray.height());
    int start = -1;
    for (int i = from; i <= to; ++i) {
        const bool dark = i < to && qGray(across ? gray.pixel(i, at) : gray.pixel(at, i)) < 128;
        if (dark && start < 0)
            start = i;
        if (!dark && start >= 0) {
            centres.push_back((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

QJsonObject json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

class ProductionPrint : public mirel::test::CupsPrintFolder {
protected:
    ProductionPrint() : CupsPrintFolder(6) {}

    void SetUp() override {
        // The job log of the programs this test starts is in a home folder of its own.
        qputenv("MIREL_HOME", path("home").toUtf8());
        CupsPrintFolder::SetUp();
        if (HasFatalFailure())
            return;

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

    QString m_template;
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
    const std::vector<std::string> expected = {"",      "",      "",      code(0), code(0), code(1),
                                               code(1), code(2), code(2), "",      "",      ""};
    for (int cell = 0; cell < kCells; ++cell) {
        const std::string& want = expected[static_cast<size_t>(cell)];
        EXPECT_EQ(readCode128(cellOf(page, cell)),
                  want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want})
            << "cell " << cell + 1;
    }

    const struct {
        const char* option;
        const char* value;
    } wrong[] = {
        {"--start-at", "0"}, {"--start-at", "10001"}, {"--copies-per-label", "0"}, {"--copies-per-label", "x"}};
    for (const auto& w : wrong) {
        const auto bad =
            print({QStringLiteral("-o"), path("bad.pdf"), QString::fromLatin1(w.option), QString::fromLatin1(w.value)});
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
        // The same codes each time: --allow-reprint says so.
        QStringList args{QStringLiteral("--png"), png, QStringLiteral("--quantity"), QStringLiteral("2"),
                         QStringLiteral("--allow-reprint")};
        if (outlined)
            args << QStringLiteral("--outlines");
        const auto r = print(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage page =
            QImage(QDir(png).filePath(QStringLiteral("page-0001.png"))).convertToFormat(QImage::Format_Grayscale8);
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

// The label outlines of a test print at 300 dpi: where the vertical edges
// cross the first row (10 units below its top), and where the horizontal
// edges cross the first column (20 units in from its left).
struct OutlineEdges {
    std::vector<double> across;
    std::vector<double> down;
};

OutlineEdges outlineEdges(const QImage& page) {
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    const double px = kPixelsPerUnit;
    return {darkRuns(gray, true, static_cast<int>((kMargin + 10) * px), 0, gray.width()),
            darkRuns(gray, false, static_cast<int>(20 * px), 0, gray.height())};
}

// A calibration moves and stretches everything a printer prints: the PNG pages
// painted with a printer's calibration (print --calibration), the job CUPS
// takes for that printer, and its calibration page. Offsets of 1.5 and -2 mm
// are 17.7 and -23.6 dots at 300 dpi; a scale of 1.01 stretches the 340 units
// between a label's edges by 3.4 units, 11 dots.
TEST_F(ProductionPrint, CalibrationMovesAndStretchesWhatAPrinterPrints) {
    CupsServer& cups = CupsServer::shared();
    SocketPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Cal1"), printer.deviceUri())) << cups.error().toStdString();
    const auto calibrate = [](const QStringList& args) {
        return runProgram(QStringList{QStringLiteral("calibrate")} + args);
    };
    const QStringList cal1{QStringLiteral("--printer"), QStringLiteral("Cal1")};

    // Wrong command lines and printers that are not there change nothing.
    const struct {
        QStringList args;
        int exitCode;
        const char* message; // part of the one line on stderr
    } refused[] = {
        {{QStringLiteral("--offset"), QStringLiteral("1,1")}, 2, "give --printer"},
        {cal1 + QStringList{QStringLiteral("--offset"), QStringLiteral("1.5")}, 2, "not two numbers"},
        {cal1 + QStringList{QStringLiteral("--offset"), QStringLiteral("a,b")}, 2, "not two numbers"},
        {cal1 + QStringList{QStringLiteral("--offset"), QStringLiteral("60,0")}, 2,
         "offset x 60 mm is not from -50 to 50"},
        {cal1 + QStringList{QStringLiteral("--scale"), QStringLiteral("1,0")}, 2, "scale y 0 is not from 0.8 to 1.2"},
        {cal1 + QStringList{QStringLiteral("--scale"), QStringLiteral("nan,1")}, 2, "not two numbers"},
        {cal1 + QStringList{QStringLiteral("--template"), m_template}, 2, "--template goes with --page"},
        {{QStringLiteral("--printer"), QStringLiteral("Nowhere"), QStringLiteral("--offset"), QStringLiteral("1,1")},
         1,
         "Nowhere: no such printer"},
    };
    for (const auto& c : refused) {
        const auto r = calibrate(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << ": " << r.err;
        const std::vector<std::string> lines = messageLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
    const QJsonObject none = json(calibrate(cal1).out);
    EXPECT_EQ(none, (QJsonObject{{QStringLiteral("printer"), QStringLiteral("Cal1")},
                                 {QStringLiteral("offset_x"), 0},
                                 {QStringLiteral("offset_y"), 0},
                                 {QStringLiteral("scale_x"), 1},
                                 {QStringLiteral("scale_y"), 1}}));
    EXPECT_FALSE(QFileInfo::exists(path("home/calibration.json")));

    const auto pngEdges = [&](const char* name, const QStringList& extra) {
        const QString png = path(name);
        const auto r =
            print(QStringList{QStringLiteral("--png"), png, QStringLiteral("--quantity"), QStringLiteral("6"),
                              QStringLiteral("--outlines"), QStringLiteral("--allow-reprint")} +
                  extra);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return outlineEdges(QImage(QDir(png).filePath(QStringLiteral("page-0001.png"))));
    };
    const OutlineEdges plain = pngEdges("plain", {});
    // Two labels across: four edges; three rows down: four edges.
    ASSERT_EQ(plain.across.size(), 4u);
    ASSERT_EQ(plain.down.size(), 4u);
    const auto expectMoved = [](const OutlineEdges& got, const OutlineEdges& from, double dx, double dy, double scale,
                                const char* what) {
        ASSERT_EQ(got.across.size(), from.across.size()) << what;
        ASSERT_EQ(got.down.size(), from.down.size()) << what;
        for (size_t i = 0; i < from.across.size(); ++i)
            EXPECT_NEAR(got.across[i], dx + scale * from.across[i], 1.0) << what << " across " << i;
        for (size_t i = 0; i < from.down.size(); ++i)
            EXPECT_NEAR(got.down[i], dy + scale * from.down[i], 1.0) << what << " down " << i;
    };
    constexpr double kDotsPerMm = 300 / 25.4;

    auto stored = calibrate(cal1 + QStringList{QStringLiteral("--offset"), QStringLiteral("1.5,-2")});
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(json(stored.out)[QStringLiteral("offset_y")].toDouble(), -2);
    EXPECT_EQ(json(calibrate(cal1).out), json(stored.out));
    // A file is painted with a calibration only when asked.
    expectMoved(pngEdges("unasked", {}), plain, 0, 0, 1, "without --calibration");
    expectMoved(pngEdges("moved", {QStringLiteral("--calibration"), QStringLiteral("Cal1")}), plain, 1.5 * kDotsPerMm,
                -2 * kDotsPerMm, 1, "offset");

    stored = calibrate(cal1 + QStringList{QStringLiteral("--scale"), QStringLiteral("1.01,1.01")});
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(json(stored.out)[QStringLiteral("offset_x")].toDouble(), 1.5); // kept
    const OutlineEdges stretched = pngEdges("stretched", {QStringLiteral("--calibration"), QStringLiteral("Cal1")});
    expectMoved(stretched, plain, 1.5 * kDotsPerMm, -2 * kDotsPerMm, 1.01, "offset and scale");

    // The printer's own job takes its calibration without being asked.
    const auto printed = print({QStringLiteral("--printer"), QStringLiteral("Cal1"), QStringLiteral("--quantity"),
                                QStringLiteral("6"), QStringLiteral("--outlines"), QStringLiteral("--allow-reprint")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err << cups.errorLog();
    std::optional<std::string> document = printer.takeDocument();
    ASSERT_TRUE(document);
    mirel::test::writeFile(path("printed.pdf"), *document);
    const std::vector<QImage> printedPages = mirel::test::pdfPages(path("printed.pdf"), path("printed"), 300);
    ASSERT_EQ(printedPages.size(), 1u);
    expectMoved(outlineEdges(printedPages[0]), plain, 1.5 * kDotsPerMm, -2 * kDotsPerMm, 1.01, "printer");

    // The calibration page, printed with the calibration: the top ruler's line
    // 8 mm down, crossed between its millimetre ticks, and the crosshair at the
    // first label's top-left corner (0, 5 mm), crossed 2 mm right of it.
    const auto page = calibrate(cal1 + QStringList{QStringLiteral("--page"), QStringLiteral("--template"), m_template});
    ASSERT_EQ(page.exitCode, 0) << page.err << cups.errorLog();
    EXPECT_TRUE(json(page.out)[QStringLiteral("job")].toString().startsWith(QLatin1String("Cal1-"))) << page.out;
    document = printer.takeDocument();
    ASSERT_TRUE(document);
    mirel::test::writeFile(path("calibration.pdf"), *document);
    const std::vector<QImage> calibrationPages =
        mirel::test::pdfPages(path("calibration.pdf"), path("calibration"), 300);
    ASSERT_EQ(calibrationPages.size(), 1u);
    const QImage& sheet = calibrationPages[0];
    EXPECT_NEAR(sheet.width(), 2362, 1); // the template's 200 mm
    const auto x = [&](double mm) { return (1.5 + 1.01 * mm) * kDotsPerMm; };
    const auto y = [&](double mm) { return (-2 + 1.01 * mm) * kDotsPerMm; };
    const std::vector<double> ruler = darkRuns(sheet, false, static_cast<int>(x(100.5)), 0, static_cast<int>(y(20)));
    ASSERT_FALSE(ruler.empty());
    EXPECT_NEAR(ruler.front(), y(8), 1.0);
    const std::vector<double> arm = darkRuns(sheet, false, static_cast<int>(x(2)), 0, static_cast<int>(y(7.5)));
    ASSERT_FALSE(arm.empty());
    EXPECT_NEAR(arm.front(), y(5), 1.0);
    // Nothing else was sent.
    EXPECT_FALSE(printer.takeDocument(300));
}

// A stock sheet from the package's catalogue laid onto a template, printed to
// PDF: the frame of each label (a framed text as large as the label, in the
// master data band) lands within 0.2 mm of its place on the sheet. Avery
// L7162 (2 x 8 labels of 99.1 x 33.9 mm) steps by near-whole page units;
// L7160 steps 137.16 units down, so its seventh row lies 0.198 mm from its
// place before the raster's own rounding.
TEST_F(ProductionPrint, AStockSheetPrintsEachLabelOnItsCell) {
    const SheetCatalogue catalogue = readSheetCatalogue(QStringLiteral("/usr/share/libglabels-3.0/templates"));
    if (!catalogue.installed)
        GTEST_SKIP() << "glabels-data is not installed (apt-get install glabels-data): no stock sheet to print on";
    const std::vector<const LabelSheet*> found = searchSheets(catalogue, QStringLiteral("Avery L7162"));
    ASSERT_EQ(found.size(), 1u);
    const LabelSheet& sheet = *found.front();
    ASSERT_EQ(sheet.columns * sheet.rows, 16);

    tmpl::TfrReport report;
    auto page = engine::test::addPage(report).paper(720, 1080);
    page.band(tmpl::btMasterData, 40, 100);
    const int width = static_cast<int>(std::lround(sheet.width * 18 / 5));
    const int height = static_cast<int>(std::lround(sheet.height * 18 / 5));
    page.memo("Frame", 0, 40, width, height, {}).FrameTyp = 15;
    const SheetFit fit = applySheet(page.page, sheet);
    EXPECT_LE(fit.worstMm, 0.2);
    const QString file = path("l7162.frf");
    report.SaveToFile(file);
    const QString db = path("sheet.csh");
    {
        codes::LocalCodeStore store(db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("efgh", 16, list));
    }
    const auto r = runProgram({QStringLiteral("print"), file, QStringLiteral("--db"), db, QStringLiteral("--quantity"),
                               QStringLiteral("16"), QStringLiteral("-o"), path("l7162.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json(r.out)[QStringLiteral("labels")].toInt(), 16);
    constexpr int kDpi = 400; // a dot is 0.064 mm
    constexpr double kDotsPerMm = kDpi / 25.4;
    const std::vector<QImage> pages = mirel::test::pdfPages(path("l7162.pdf"), path("l7162"), kDpi);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width(), 210 * kDotsPerMm, 1);
    // Each edge searched within 1.5 mm of its place, crossed a quarter of the
    // label's way along.
    const auto edge = [&](bool across, double atMm, double nearMm) {
        const std::vector<double> runs =
            darkRuns(pages[0], across, static_cast<int>(atMm * kDotsPerMm),
                     static_cast<int>((nearMm - 1.5) * kDotsPerMm), static_cast<int>((nearMm + 1.5) * kDotsPerMm));
        return runs.size() == 1 ? runs.front() / kDotsPerMm : -1000.0;
    };
    for (int row = 0; row < sheet.rows; ++row) {
        for (int column = 0; column < sheet.columns; ++column) {
            const double left = sheet.x0 + column * sheet.dx, top = sheet.y0 + row * sheet.dy;
            EXPECT_NEAR(edge(true, top + sheet.height / 4, left), left, 0.2) << "label " << row << "," << column;
            EXPECT_NEAR(edge(true, top + sheet.height / 4, left + sheet.width), left + sheet.width, 0.2)
                << "label " << row << "," << column;
            EXPECT_NEAR(edge(false, left + sheet.width / 4, top), top, 0.2) << "label " << row << "," << column;
        }
    }
}

// What zbarimg reads in each of `files` (one folder), by file name: the
// symbols' texts.
std::map<QString, std::vector<std::string>> zbarRead(const QString& folder, const QStringList& files) {
    QProcess zbar;
    zbar.setWorkingDirectory(folder);
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--quiet"), QStringLiteral("--xml")} + files);
    zbar.waitForFinished(120000);
    const QString xml = QString::fromUtf8(zbar.readAllStandardOutput());
    std::map<QString, std::vector<std::string>> found;
    static const QRegularExpression source(QStringLiteral("<source href='([^']*)'>(.*?)</source>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression data(QStringLiteral("<data><!\\[CDATA\\[(.*?)\\]\\]></data>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (const auto& s : source.globalMatch(xml)) {
        std::vector<std::string>& texts = found[QFileInfo(s.captured(1)).fileName()];
        for (const auto& d : data.globalMatch(s.captured(2)))
            texts.push_back(d.captured(1).toStdString());
    }
    return found;
}

// Avery 8658, 7 x 27 labels of 25.4 x 10 mm stepping 10.14 mm down, laid on
// with --sheet and printed to PNG at 400 dpi: the corner of every label, found
// in the raster where a mark at the label's top-left corner prints, lies
// within 0.1 mm of where the catalogue has it (the rows once drifted 1.9 mm
// and the 27th row's labels carried the next row's code), and every label,
// cut from the page where the catalogue has it, reads as its own number and
// nothing else to zxing-cpp and zbar.
TEST_F(ProductionPrint, AManyRowSheetPrintsEachLabelWhereTheCatalogueHasIt) {
    const SheetCatalogue catalogue = readSheetCatalogue(QStringLiteral("/usr/share/libglabels-3.0/templates"));
    if (!catalogue.installed)
        GTEST_SKIP() << "glabels-data is not installed (apt-get install glabels-data): no stock sheet to print on";
    const LabelSheet* sheet = findSheet(catalogue, QStringLiteral("Avery 8658"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->columns * sheet->rows, 189);

    tmpl::TfrReport report;
    auto page = engine::test::addPage(report).paper(720, 1080);
    page.band(tmpl::btMasterData, 40, 36).FormatStr = "189";
    page.memo("Corner", 0, 40, 8, 8, {}).FrameTyp = 12; // its left and top side
    page.barcode("Bar", 10, 44, 66, 24, "[LINE#]").BarType = barcode::bcCode128B;
    const QString file = path("8658.frf");
    report.SaveToFile(file);
    const QString png = path("8658");
    const auto r = runProgram({QStringLiteral("print"), file, QStringLiteral("--db"), m_db, QStringLiteral("--sheet"),
                               QStringLiteral("avery 8658"), QStringLiteral("--png"), png, QStringLiteral("--dpi"),
                               QStringLiteral("400")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json(r.out)[QStringLiteral("labels")].toInt(), 189);
    constexpr double kDotsPerMm = 400 / 25.4;
    const QImage raster(QDir(png).filePath(QStringLiteral("page-0001.png")));
    ASSERT_FALSE(raster.isNull());
    const QImage gray = raster.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_NEAR(gray.width(), 210 * kDotsPerMm, 1);
    // The mark's side crossed 1 mm from the corner, searched within 1 mm of
    // the catalogue's place.
    const auto edge = [&](bool across, double atMm, double nearMm) {
        const std::vector<double> runs =
            darkRuns(gray, across, static_cast<int>(std::lround(atMm * kDotsPerMm)),
                     static_cast<int>((nearMm - 1) * kDotsPerMm), static_cast<int>((nearMm + 1) * kDotsPerMm));
        return runs.size() == 1 ? (runs.front() + 0.5) / kDotsPerMm : -1000.0;
    };
    QDir(png).mkpath(QStringLiteral("labels"));
    const QString labels = QDir(png).filePath(QStringLiteral("labels"));
    QStringList files;
    std::vector<std::string> expected;
    double worst = 0;
    for (int row = 0; row < sheet->rows; ++row) {
        for (int column = 0; column < sheet->columns; ++column) {
            const int number = row * sheet->columns + column + 1;
            const double left = sheet->x0 + column * sheet->dx, top = sheet->y0 + row * sheet->dy;
            const double foundLeft = edge(true, top + 1, left), foundTop = edge(false, left + 1, top);
            EXPECT_NEAR(foundLeft, left, 0.1) << "label " << number;
            EXPECT_NEAR(foundTop, top, 0.1) << "label " << number;
            worst = std::max({worst, std::abs(foundLeft - left), std::abs(foundTop - top)});
            const QImage cut = gray.copy(
                QRect(static_cast<int>(std::lround(left * kDotsPerMm)), static_cast<int>(std::lround(top * kDotsPerMm)),
                      static_cast<int>(sheet->width * kDotsPerMm), static_cast<int>(sheet->height * kDotsPerMm)));
            EXPECT_EQ(readCode128(cut), std::vector<std::string>{std::to_string(number)}) << "label " << number;
            const QString name = QStringLiteral("label-%1.png").arg(number, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(cut.save(QDir(labels).filePath(name)));
            files << name;
            expected.push_back(std::to_string(number));
        }
    }
    RecordProperty("worst_corner_mm", QString::number(worst, 'f', 3).toStdString());
    const auto zbar = zbarRead(labels, files);
    for (int i = 0; i < files.size(); ++i) {
        const auto found = zbar.find(files[i]);
        EXPECT_EQ(found == zbar.end() ? std::vector<std::string>{} : found->second,
                  std::vector<std::string>{expected[static_cast<size_t>(i)]})
            << files[i].toStdString();
    }
}

// The label's shape goes with the job: on Avery 5194's round labels a Code
// 128 near the top leaves the disc with its quiet zones, on Avery L7676's CD
// labels one lies across the hole; check refuses both ("outside-shape"),
// and print writes nothing. Where the label holds them the same symbols
// pass, print, and read as their own label's number to zxing-cpp and zbar,
// and the test print outlines the real shape.
TEST_F(ProductionPrint, ASymbolMustLieOnTheLabelsShape) {
    const SheetCatalogue catalogue = readSheetCatalogue(QStringLiteral("/usr/share/libglabels-3.0/templates"));
    if (!catalogue.installed)
        GTEST_SKIP() << "glabels-data is not installed (apt-get install glabels-data): no stock sheet to print on";
    const struct {
        const char* sheet;
        int left, top; // page units from the label's top-left corner
        bool fits;
    } cases[] = {
        {"Avery 5194", 60, 4, false},     // 1.1 mm below the disc's top
        {"Avery 5194", 60, 95, true},     // across its middle
        {"Avery L7676", 144, 198, false}, // across the hole (58.5 mm down)
        {"Avery L7676", 144, 108, true},  // above it
    };
    int n = 0;
    for (const auto& c : cases) {
        const LabelSheet* sheet = findSheet(catalogue, QString::fromUtf8(c.sheet));
        ASSERT_NE(sheet, nullptr) << c.sheet;
        const int labels = static_cast<int>(tmpl::stockCells(stockSheet(*sheet)).size());
        tmpl::TfrReport report;
        auto page = engine::test::addPage(report).paper(720, 1080);
        page.band(tmpl::btMasterData, 40, 200).FormatStr = std::to_string(labels);
        page.barcode("Bar", c.left, 40 + c.top, 66, 40, "[LINE#]").BarType = barcode::bcCode128B;
        const QString file = path("shape.frf");
        report.SaveToFile(file);
        const QString what = QStringLiteral("%1 at %2,%3").arg(QString::fromUtf8(c.sheet)).arg(c.left).arg(c.top);
        const auto check =
            runProgram({QStringLiteral("check"), file, QStringLiteral("--db"), m_db, QStringLiteral("--sheet"),
                        QString::fromUtf8(c.sheet), QStringLiteral("--dpi"), QStringLiteral("300")});
        EXPECT_EQ(check.exitCode, c.fits ? 0 : 1) << what.toStdString() << check.err;
        const QStringList lines = QString::fromStdString(check.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), c.fits ? 0 : labels) << what.toStdString();
        for (const QString& line : lines)
            EXPECT_EQ(json(line.toStdString())[QStringLiteral("reason")].toString(), QStringLiteral("outside-shape"))
                << line.toStdString();
        const QString png = path("shape") + QString::number(++n);
        const auto r =
            runProgram({QStringLiteral("print"), file, QStringLiteral("--db"), m_db, QStringLiteral("--sheet"),
                        QString::fromUtf8(c.sheet), QStringLiteral("--png"), png});
        EXPECT_EQ(r.exitCode, c.fits ? 0 : 1) << what.toStdString() << r.err;
        if (!c.fits) {
            EXPECT_FALSE(QFile::exists(QDir(png).filePath(QStringLiteral("page-0001.png"))));
            continue;
        }
        // The test print outlines the real shape.
        const QString outlined = png + QStringLiteral("-outlined");
        const auto test =
            runProgram({QStringLiteral("print"), file, QStringLiteral("--db"), m_db, QStringLiteral("--sheet"),
                        QString::fromUtf8(c.sheet), QStringLiteral("--png"), outlined, QStringLiteral("--outlines")});
        ASSERT_EQ(test.exitCode, 0) << test.err;
        const QImage outlines =
            QImage(QDir(outlined).filePath(QStringLiteral("page-0001.png"))).convertToFormat(QImage::Format_Grayscale8);
        const QImage raster(QDir(png).filePath(QStringLiteral("page-0001.png")));
        ASSERT_FALSE(raster.isNull());
        const QImage gray = raster.convertToFormat(QImage::Format_Grayscale8);
        constexpr double kDotsPerMm = 300 / 25.4;
        QStringList files;
        const std::vector<QPointF> cells = tmpl::stockCells(stockSheet(*sheet));
        for (size_t i = 0; i < cells.size(); ++i) {
            const QRect box(static_cast<int>(cells[i].x() * kDotsPerMm), static_cast<int>(cells[i].y() * kDotsPerMm),
                            static_cast<int>(sheet->width * kDotsPerMm), static_cast<int>(sheet->height * kDotsPerMm));
            const QImage cut = gray.copy(box);
            // zxing-cpp 2.0 reads a strip across the symbol's middle (over a
            // whole tall symbol it trips an assertion merging its rows).
            const int middle = static_cast<int>((c.top + 20) * 5.0 / 18 * kDotsPerMm);
            const QImage strip = cut.copy(QRect(0, middle - 24, cut.width(), 48));
            EXPECT_EQ(readCode128(strip), std::vector<std::string>{std::to_string(i + 1)}) << what.toStdString();
            const QString name = QStringLiteral("label-%1.png").arg(i + 1);
            ASSERT_TRUE(cut.save(QDir(png).filePath(name)));
            files << name;
            // The outline is the disc: dark where its edge crosses the top of
            // the box, white at the box's corner.
            const QImage shape = outlines.copy(box);
            const auto dark = [&](double xMm, double yMm) {
                int darkest = 255;
                for (int dx = -2; dx <= 2; ++dx)
                    for (int dy = -2; dy <= 2; ++dy)
                        darkest = std::min(
                            darkest, qGray(shape.pixel(
                                         std::clamp(static_cast<int>(xMm * kDotsPerMm) + dx, 0, shape.width() - 1),
                                         std::clamp(static_cast<int>(yMm * kDotsPerMm) + dy, 0, shape.height() - 1))));
                return darkest < 128;
            };
            EXPECT_TRUE(dark(sheet->width / 2, 0.05)) << what.toStdString() << " label " << i + 1;
            EXPECT_FALSE(dark(3, 3)) << what.toStdString() << " label " << i + 1;
        }
        const auto zbar = zbarRead(png, files);
        for (int i = 0; i < files.size(); ++i) {
            const auto found = zbar.find(files[i]);
            EXPECT_EQ(found == zbar.end() ? std::vector<std::string>{} : found->second,
                      std::vector<std::string>{std::to_string(i + 1)})
                << what.toStdString() << " " << files[i].toStdString();
        }
    }
}

// --start-at names a cell of the first sheet: past the sheet's last label
// (or the last label of a page without a sheet) it is a usage error, and
// nothing is written.
TEST_F(ProductionPrint, StartAtPastTheSheetIsRefused) {
    const SheetCatalogue catalogue = readSheetCatalogue(QStringLiteral("/usr/share/libglabels-3.0/templates"));
    const struct {
        const char* sheet; // empty: the template's own page of 12 cells
        int startAt;
        int exitCode;
    } cases[] = {
        {"", 12, 0},
        {"", 13, 2},
        {"Avery L7160", 21, 0},
        {"Avery L7160", 22, 2},
        {"Avery L7160", 1000, 2},
        {"Avery L7163", 14, 0},
        {"Avery L7163", 15, 2},
    };
    for (const auto& c : cases) {
        if (*c.sheet && !catalogue.installed)
            continue;
        const QString out = path("start.pdf");
        QFile::remove(out);
        // The same code each time: --allow-reprint.
        QStringList args{QStringLiteral("-o"),
                         out,
                         QStringLiteral("--quantity"),
                         QStringLiteral("1"),
                         QStringLiteral("--start-at"),
                         QString::number(c.startAt),
                         QStringLiteral("--allow-reprint")};
        if (*c.sheet)
            args << QStringLiteral("--sheet") << QString::fromUtf8(c.sheet);
        const auto r = print(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.sheet << " " << c.startAt << ": " << r.err;
        EXPECT_EQ(QFile::exists(out), c.exitCode == 0) << c.sheet << " " << c.startAt;
        if (c.exitCode == 0) {
            EXPECT_EQ(json(r.out)[QStringLiteral("pages")].toInt(), 1) << c.sheet << " " << c.startAt;
        } else {
            const auto lines = messageLines(r.err);
            ASSERT_EQ(lines.size(), 1u) << r.err;
            EXPECT_NE(lines.front().find("--start-at"), std::string::npos) << lines.front();
        }
    }
    // A sheet the catalogue does not have is a usage error too.
    const auto unknown =
        print({QStringLiteral("-o"), path("x.pdf"), QStringLiteral("--sheet"), QStringLiteral("Nobody 0000")});
    EXPECT_EQ(unknown.exitCode, catalogue.installed ? 2 : 1) << unknown.err;
    EXPECT_FALSE(QFile::exists(path("x.pdf")));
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
    const auto printed = print(
        {QStringLiteral("--printer"), QStringLiteral("Line1"), QStringLiteral("--quantity"), QStringLiteral("4")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err << cups.errorLog();
    const QString cupsJob = json(printed.out)[QStringLiteral("job")].toString();
    EXPECT_EQ(receivedCodes("first"), (std::vector<std::string>{code(0), code(1), code(2), code(3)}));
    // 2: CUPS aborts it (the codes of job 1 again, asked for).
    const auto failed = print({QStringLiteral("--printer"), QStringLiteral("Broken"), QStringLiteral("--quantity"),
                               QStringLiteral("2"), QStringLiteral("--allow-reprint")});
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
    EXPECT_TRUE(two[QStringLiteral("message")].toString().contains(QLatin1String("aborted")))
        << two[QStringLiteral("message")].toString().toStdString();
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
        const char* message; // part of the one line on stderr
    } refused[] = {
        {QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"),
                     QStringLiteral("2..3")} +
             toLine1,
         1, "exist twice"},
        {QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"), QStringLiteral("3..5"),
                     QStringLiteral("--yes")} +
             toLine1,
         2, "printed labels 1..4"},
        {QStringList{QStringLiteral("reprint"), QStringLiteral("2"), QStringLiteral("--labels"), QStringLiteral("1..1"),
                     QStringLiteral("--yes")} +
             toLine1,
         1, "printed no code"},
        {QStringList{QStringLiteral("reprint"), QStringLiteral("1"), QStringLiteral("--labels"), QStringLiteral("2")} +
             toLine1,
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
                                       QStringLiteral("2..3"), QStringLiteral("--yes")} +
                           toLine1);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(receivedCodes("again"), (std::vector<std::string>{code(1), code(2)}));
    const auto twice = log({QStringLiteral("reprint"), QStringLiteral("3"), QStringLiteral("--labels"),
                            QStringLiteral("2..2"), QStringLiteral("--yes"), QStringLiteral("--db"), m_db,
                            QStringLiteral("--keep-going"), QStringLiteral("-o"), path("twice.pdf")});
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
    // The register holds each reprinted code once more, as a reprint of the
    // logged job; the codes not reprinted only from job 1.
    {
        codes::LocalCodeStore store(m_db);
        const struct {
            int code;
            std::set<QString> jobs;
        } registered[] = {
            {0, {QStringLiteral("1")}},
            {1, {QStringLiteral("1"), QStringLiteral("3 (reprint of 1)")}},
            {2, {QStringLiteral("1"), QStringLiteral("3 (reprint of 1)"), QStringLiteral("4 (reprint of 3)")}},
            {3, {QStringLiteral("1")}},
        };
        for (const auto& r : registered) {
            const codes::CodeHistory history = store.verify(code(r.code), false);
            std::set<QString> jobsOf;
            for (const codes::CodePrint& print : history.prints)
                jobsOf.insert(print.job);
            EXPECT_EQ(jobsOf, r.jobs) << "code " << r.code;
            EXPECT_EQ(history.printed, static_cast<std::int64_t>(r.jobs.size())) << "code " << r.code;
        }
    }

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
                             QStringLiteral("1..1"), QStringLiteral("--yes")} +
                 toLine1);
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
                        QStringLiteral("1..1"), QStringLiteral("--yes")} +
            toLine1);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no longer holds the codes of job 1"), std::string::npos) << r.err;
    EXPECT_FALSE(printer.takeDocument(300));
    EXPECT_EQ(logged().size(), 4u);
}

} // namespace
} // namespace mirel::production
