// The QR Code / Data Matrix template object: its record, a reader that does not
// know it, and its symbols printed, read back and checked.

#include "engine/ReportPreparer.h"
#include "matrix/TfrMatrixCodeView.h"
#include "output/PageOutput.h"
#include "output/Preflight.h"
#include "support/ReportBuilder.h"
#include "support/SymbolReader.h"
#include "template/AddinRegistry.h"
#include "template/RecordStream.h"
#include "template/SymbolPlacement.h"
#include "template/TemplateHost.h"
#include "template/ViewPainting.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

namespace mirel::matrix {
namespace {

using engine::test::addPage;

// Registers the barcode objects as well as the matrix objects, since the pages here also place a
// PDF417 object.
void registerObjects() {
    engine::test::registerBarcodeObjects();
    registerMatrixObjects();
}

// Places a square frame of side by side page units that holds text as its one memo line. The page
// owns the object, and the returned reference stays valid after the push because only the
// unique_ptr is moved, not the object.
TfrMatrixCodeView& addMatrix(tmpl::TfrPage& page, const char* name, int left, int top, int side, std::string_view text,
                             MatrixType type = MatrixType::QrCode) {
    auto view = std::make_unique<TfrMatrixCodeView>();
    engine::test::PageBuilder::place(*view, name, left, top, side, side, {text});
    view->Symbology = type;
    auto& ref = *view;
    page.Objects.push_back(std::move(view));
    return ref;
}

// Every field is given a value before saving, so that each one is compared after loading.
TEST(MatrixView, TheRecordKeepsEveryField) {
    registerObjects();
    tmpl::TfrReport report;
    auto page = addPage(report).paper(360, 360);
    page.band(tmpl::btReportTitle, 0, 300);
    TfrMatrixCodeView& view = addMatrix(page.page, "Link", 20, 20, 100, "[条形码编号]", MatrixType::Gs1QrCode);
    view.Ecc = QrEcc::Q;
    view.DigitalLink = true;
    view.Size = 7;
    view.Zoom = 1.5;
    view.Rotation = 270;
    view.Resolver = "https://brand.example";
    view.Gtin = "09521234543213";
    const std::string bytes = report.SaveToBytes(46000.5);

    tmpl::TfrReport read;
    tmpl::RecordingHost host;
    read.LoadFromBytes(bytes, host);
    EXPECT_TRUE(host.Messages().empty());
    // The matrix was added last, so it is the page's last object after loading.
    const auto* back = dynamic_cast<const TfrMatrixCodeView*>(read.Pages[0].Objects.back().get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Symbology, MatrixType::Gs1QrCode);
    EXPECT_EQ(back->Ecc, QrEcc::Q);
    EXPECT_TRUE(back->DigitalLink);
    EXPECT_EQ(back->Size, 7);
    EXPECT_EQ(back->Zoom, 1.5);
    EXPECT_EQ(back->Rotation, 270);
    EXPECT_EQ(back->Resolver, "https://brand.example");
    EXPECT_EQ(back->Gtin, "09521234543213");
    EXPECT_EQ(back->Memo, view.Memo);
    // Written again, the object's record is the same bytes.
    tmpl::RecordWriter first;
    // Two writers, one for the original object and one for the loaded one: equal bytes show that
    // loading loses nothing the record writes.
    tmpl::RecordWriter second;
    view.WriteRecord(first);
    back->WriteRecord(second);
    EXPECT_TRUE(first.Bytes() == second.Bytes());
}

// A prepared 2D code holds its text with every bracketed expression replaced
// (a serial inside a longer text, unlike a linear code's whole-line
// expression); a text that cannot be evaluated prints as "0", which draws
// nothing; a text without brackets is printed as it is.
TEST(MatrixView, ThePreparedTextExpandsItsExpressions) {
    registerObjects();
    struct Case {
        const char* memo;
        const char* prepared;
    };
    // Each bracketed part is replaced where it stands, so "A[2*3]B[1]" gives "A6B1". A division by
    // zero fails evaluation, and the whole text becomes "0".
    const Case cases[] = {
        {"SN:[1+1]", "SN:2"},
        {"A[2*3]B[1]", "A6B1"},
        {"[1 div 0]", "0"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        tmpl::TfrReport report;
        auto page = addPage(report).paper(360, 360);
        page.band(tmpl::btReportTitle, 0, 300);
        addMatrix(page.page, "Code", 20, 20, 100, c.memo);
        tmpl::TfrPreparedPages pages;
        ASSERT_TRUE(engine::prepareReport(report, {}, pages).built) << c.memo;
        std::vector<tmpl::Lines> printed;
        for (const auto& view : tmpl::readPreparedStream(pages.Pages.front().Stream))
            if (view->Name == "Code")
                printed.push_back(view->Memo);
        // Exactly one Code object is printed, with one line of prepared text.
        EXPECT_EQ(printed, std::vector<tmpl::Lines>{tmpl::Lines{c.prepared}}) << c.memo;
        // Preparing leaves the template's own memo as it was written.
        EXPECT_EQ(report.FindObject("Code")->Memo, tmpl::Lines{c.memo});
    }
}

TEST(MatrixView, AReaderWithoutTheClassOpensTheRestAndSaysSo) {
    registerObjects();
    tmpl::TfrReport report;
    auto page = addPage(report).paper(360, 360);
    page.band(tmpl::btReportTitle, 0, 300);
    page.memo("Before", 10, 10, 100, 20, {"前"});
    addMatrix(page.page, "Qr", 10, 40, 100, "ABC");
    page.pdf417("Pdf", 10, 150, 200, 60, "XYZ");
    report.Comment = "kept";
    const std::string bytes = report.SaveToBytes(46000.5);

    // The class is unregistered only for the load, then registered again so that later tests find
    // it.
    ASSERT_TRUE(tmpl::addinRegistry().Unregister("TfrMatrixCodeView"));
    tmpl::TfrReport read;
    tmpl::RecordingHost host;
    read.LoadFromBytes(bytes, host);
    registerMatrixObjects();

    // The load gives one message, naming the missing class. The matrix object is dropped, while
    // the objects before and after it are still read.
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_TRUE(host.Messages()[0].text.contains(QLatin1String("TfrMatrixCodeView")))
        << host.Messages()[0].text.toStdString();
    std::vector<std::string> names;
    for (const auto& object : read.Pages[0].Objects)
        names.push_back(object->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Band1", "Before", "Pdf"}));
}

// What zxing-cpp reads in each symbol object's frame (and 10 page units
// around it) of a page image at `dpi`.
std::multiset<std::string> readAll(const QImage& page, const tmpl::TfrPreparedPage& prepared, int dpi) {
    std::multiset<std::string> found;
    // Converts page units to pixels at 91.44 units an inch. At 300 dpi px is about 3.28, so a
    // frame at Left 20 starts its read area at (20-10)*3.28, about 32 pixels.
    const double px = dpi / 91.44;
    for (const auto& view : tmpl::readPreparedStream(prepared.Stream)) {
        const auto* matrix = dynamic_cast<const TfrMatrixCodeView*>(view.get());
        if (!matrix)
            continue;
        const QRect r(static_cast<int>((view->Left - 10) * px), static_cast<int>((view->Top - 10) * px),
                      static_cast<int>((view->Width + 20) * px), static_cast<int>((view->Height + 20) * px));
        // isQr decides the reader format; anything it does not accept is read as Data Matrix.
        const auto format = isQr(matrix->Symbology) ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::DataMatrix;
        // A symbol that cannot be read enters the set as "(name unread)", so the failed comparison
        // names the object.
        found.insert(test::readSymbol(page.copy(r), format).value_or("(" + view->Name + " unread)"));
    }
    return found;
}

TEST(MatrixView, PrintedSymbolsReadAtEachResolutionInWholeDots) {
    registerObjects();
    const std::string chinese = "防伪码：ABC123 正品查询";
    // The Digital Link pads the 13-digit GTIN to 14 digits, escapes the serial's "/" as %2F and
    // does not double the resolver's trailing slash. The GS1 Data Matrix reads as its element
    // strings, without brackets.
    const std::multiset<std::string> expected{"https://brand.example/01/09521234543213/21/ABC%2F12", chinese,
                                              "MIREL-DM-0001", "010952123454321321SN1", "SMALLEST"};
    QTemporaryDir dir;
    for (const int dpi : {203, 300, 600}) {
        tmpl::TfrReport report;
        auto page = addPage(report).paper(720, 360);
        page.band(tmpl::btReportTitle, 0, 360).Width = 720;
        TfrMatrixCodeView& link = addMatrix(page.page, "Link", 10, 10, 150, "ABC/12");
        link.DigitalLink = true;
        link.Resolver = "https://brand.example/";
        link.Gtin = "9521234543213";
        TfrMatrixCodeView& turned = addMatrix(page.page, "Chinese", 180, 10, 150, chinese);
        turned.Rotation = 90;
        turned.Ecc = QrEcc::H;
        addMatrix(page.page, "Dm", 350, 10, 80, "MIREL-DM-0001", MatrixType::DataMatrix).Rotation = 180;
        addMatrix(page.page, "Gs1", 450, 10, 100, "(01)09521234543213(21)SN1", MatrixType::Gs1DataMatrix);
        // A QR of version 1 (21 modules and 4 on each side) in a frame that
        // holds it at the smallest module the output prints reliably.
        const double minimum = tmpl::minimumModule(dpi);
        // The side is ceil(29 * minimum) + 1: for a minimum of 0.6 units, 29 * 0.6 = 17.4 gives a
        // side of 19.
        addMatrix(page.page, "Smallest", 10, 200, static_cast<int>(std::ceil(29 * minimum)) + 1, "SMALLEST");

        tmpl::TfrPreparedPages pages;
        ASSERT_TRUE(engine::prepareReport(report, {}, pages).built);
        const double resolution = dpi;
        // The preflight at this resolution must pass every symbol, and each failure is reported
        // with the object's name.
        const auto failures = output::preflightPages(pages.Pages, std::span<const double>(&resolution, 1));
        for (const auto& f : failures)
            ADD_FAILURE() << dpi << " dpi: " << f.name.toStdString() << " fails the check";

        // Every module whole dots, the smallest at the output's minimum.
        tmpl::PaintContext context;
        // Placement is computed as printed at this resolution, not as drawn in the designer.
        context.designMode = false;
        context.dotsPerInch = dpi;
        for (const auto& view : tmpl::readPreparedStream(pages.Pages.front().Stream)) {
            const std::optional<tmpl::SymbolPlacement> p = view->PlaceSymbol(context);
            // Objects without a symbol have no placement and are skipped.
            if (!p)
                continue;
            // The module size in dots must be whole; for example, at 600 dpi a module of 0.4572
            // units is exactly 3 dots.
            const double dots = p->module * dpi / 91.44;
            EXPECT_NEAR(dots, std::round(dots), 1e-6) << view->Name << " at " << dpi;
            if (view->Name == "Smallest") {
                EXPECT_NEAR(p->module, minimum, 1e-6) << dpi;
            }
            // The quiet zone: 4 modules for QR Code, 1 for Data Matrix.
            const double quiet = view->Name == "Dm" || view->Name == "Gs1" ? 1 : 4;
            // The gap on the left between the clear area and the symbol must be the quiet zone,
            // measured in modules.
            EXPECT_NEAR(p->symbol.left() - p->clearArea.left(), quiet * p->module, 1e-6) << view->Name;
        }

        const QString folder = dir.filePath(QString::number(dpi));
        const auto png = output::pngOutput(folder, dpi);
        // Writing the PNG must succeed, and each symbol frame on the first page's image must read
        // back to exactly the expected texts.
        ASSERT_TRUE(output::writePages(pages.Pages, *png).ok());
        EXPECT_EQ(readAll(QImage(QDir(folder).filePath(output::pngPageName(0))), pages.Pages.front(), dpi), expected)
            << dpi << " dpi PNG";

        // A PDF for a printer of that resolution, rasterised as a printer
        // does: every dot a shape touches painted.
        const QString pdf = dir.filePath(QStringLiteral("page-%1.pdf").arg(dpi));
        const auto sink = output::pdfOutput(pdf, {}, dpi);
        ASSERT_TRUE(output::writePages(pages.Pages, *sink).ok());
        const QString base = dir.filePath(QStringLiteral("pdf-%1").arg(dpi));
        // Antialiasing is off for both text and vectors, the output is grey, and the result is one
        // file named base plus ".pgm".
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-aa"),
                           QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
                           QStringLiteral("-singlefile"), pdf, base});
        EXPECT_EQ(readAll(QImage(base + QStringLiteral(".pgm")), pages.Pages.front(), dpi), expected)
            << dpi << " dpi PDF";

        // A plain PDF lies on the dots of 300 dpi, which are whole dots at 600
        // too: read back from either, by a rasteriser that paints every dot a
        // shape touches.
        if (dpi != 300)
            continue;
        // A resolution of 0 checks the pages for the plain PDF, which is written with no printer
        // resolution; no symbol may fail.
        const double plainResolution = 0;
        EXPECT_TRUE(output::preflightPages(pages.Pages, std::span<const double>(&plainResolution, 1)).empty());
        const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
        const auto plainSink = output::pdfOutput(plain);
        ASSERT_TRUE(output::writePages(pages.Pages, *plainSink).ok());
        for (const int raster : {300, 600}) {
            const QString plainBase = dir.filePath(QStringLiteral("plain-%1").arg(raster));
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QString::number(raster), QStringLiteral("-mono"),
                               QStringLiteral("-singlefile"), plain, plainBase});
            // With -mono the rasteriser gives a .pbm, and both rasterisations must read every
            // symbol.
            EXPECT_EQ(readAll(QImage(plainBase + QStringLiteral(".pbm")), pages.Pages.front(), raster), expected)
                << "plain PDF at " << raster << " dpi";
        }
    }
}

TEST(MatrixView, TheCheckNamesSymbolsThatWouldNotScan) {
    registerObjects();
    tmpl::TfrReport report;
    auto page = addPage(report).paper(720, 360);
    page.band(tmpl::btReportTitle, 0, 360).Width = 720;
    // 600 characters in a frame of 14 mm: far under 2 dots a module.
    addMatrix(page.page, "Crowded", 10, 10, 50, std::string(600, 'x'));
    // The GS1 check digit fails, so the check gives Refused with the encoder's message.
    addMatrix(page.page, "BadGtin", 100, 10, 100, "(01)09521234543214", MatrixType::Gs1QrCode);
    // Two symbols whose frames overlap: each lies in the other's quiet zone.
    addMatrix(page.page, "Left", 300, 10, 100, "L");
    // Right starts at 330, which is 30 units into Left's frame of 300 to 400.
    addMatrix(page.page, "Right", 330, 10, 100, "R");
    tmpl::TfrPreparedPages pages;
    ASSERT_TRUE(engine::prepareReport(report, {}, pages).built);
    const double resolution = 300;
    using Reason = output::PreflightFailure::Reason;
    // The maps are keyed by object name, so a second failure of the same object replaces the
    // first.
    std::map<std::string, Reason> reasons;
    std::map<std::string, QString> texts;
    for (const auto& f : output::preflightPages(pages.Pages, std::span<const double>(&resolution, 1))) {
        reasons[f.name.toStdString()] = f.reason;
        texts[f.name.toStdString()] = output::describePreflightFailure(f);
    }
    EXPECT_EQ(reasons["Crowded"], Reason::ModuleTooSmall);
    EXPECT_EQ(reasons["BadGtin"], Reason::Refused);
    EXPECT_TRUE(texts["BadGtin"].contains(QLatin1String("(01) 09521234543214: wrong check digit, should be 3")))
        << texts["BadGtin"].toStdString();
    // The test accepts either of the two symbols being named, and checks the Overlap reason only
    // when Left is named.
    EXPECT_TRUE(reasons.contains("Left") || reasons.contains("Right"));
    if (reasons.contains("Left")) {
        EXPECT_EQ(reasons["Left"], Reason::Overlap);
    }
}

} // namespace
} // namespace mirel::matrix
