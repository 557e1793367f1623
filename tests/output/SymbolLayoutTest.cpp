// One layout of each symbol per label: the print job's check places the
// symbols of a page, the page is read afresh from its stream and written to a
// PNG or PDF output, and the painter draws the layouts the check made, making
// none again. An input changed between the check and the paint gives a fresh
// layout, drawn as the changed object says (read back with zxing-cpp).

#include "barcode/TfrBarCodeView.h"
#include "matrix/TfrMatrixCodeView.h"
#include "output/PageOutput.h"
#include "output/Preflight.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "support/ReportBuilder.h"
#include "template/PagePainter.h"

#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <optional>
#include <string>

namespace mirel::output {
namespace {

using barcode::TfrBarCodeView;
using matrix::TfrMatrixCodeView;
using pdf417::Tfr2BarCodePDFView;

void registerSymbols() {
    engine::test::registerBarcodeObjects();
    static const bool registered = [] {
        matrix::registerMatrixObjects();
        return true;
    }();
    (void)registered;
}

// Layouts made and layouts found made, of the linear symbols, PDF417 and the
// 2D codes.
struct Counts {
    std::array<std::size_t, 3> made;
    std::array<std::size_t, 3> shared;
};
Counts counts() {
    return {{TfrBarCodeView::LayoutsMade(), Tfr2BarCodePDFView::LayoutsMade(), TfrMatrixCodeView::LayoutsMade()},
            {TfrBarCodeView::LayoutsShared(), Tfr2BarCodePDFView::LayoutsShared(), TfrMatrixCodeView::LayoutsShared()}};
}

std::unique_ptr<TfrBarCodeView> code128(int left, int top, const std::string& text) {
    auto view = std::make_unique<TfrBarCodeView>();
    view->Name = "Code";
    view->Left = left;
    view->Top = top;
    view->Width = 100;
    view->Height = 40;
    view->BarType = barcode::bcCode128B;
    view->CalcCheckSum = false;
    view->Memo = {text};
    return view;
}

// A page of 100 x 60 mm with two labels side by side, 180 x 216 units each,
// every label with a Code 128, a PDF417 and a QR Code of texts of its own.
tmpl::TfrPreparedPage threeSymbolsALabel(const std::string& texts) {
    tmpl::ViewList views;
    for (int label = 0; label < 2; ++label) {
        const int x = 180 * label + 10;
        const std::string text = texts + "-" + std::to_string(label + 1);
        views.push_back(code128(x, 10, text));
        auto pdf = std::make_unique<Tfr2BarCodePDFView>();
        pdf->Name = "Pdf417";
        pdf->Left = x;
        pdf->Top = 60;
        pdf->Width = 160;
        pdf->Height = 60;
        pdf->Memo = {"PDF " + text};
        views.push_back(std::move(pdf));
        auto qr = std::make_unique<TfrMatrixCodeView>();
        qr->Name = "QR";
        qr->Left = x;
        qr->Top = 130;
        qr->Width = 70;
        qr->Height = 70;
        qr->Memo = {"QR " + text};
        views.push_back(std::move(qr));
    }
    tmpl::TfrPreparedPage page;
    page.Size = tmpl::kCustomPaper;
    page.PaperWidth = 1000;
    page.PaperHeight = 600;
    page.Labels = {{QRect(0, 0, 180, 216), 1}, {QRect(180, 0, 180, 216), 2}};
    page.Stream = tmpl::writePreparedStream(views);
    return page;
}

std::string read(const QImage& image, ZXing::BarcodeFormat format) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::Result r = ZXing::ReadBarcode(
        {gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine())},
        ZXing::DecodeHints().setFormats(format).setTryHarder(true));
    return std::string(r.bytes().begin(), r.bytes().end());
}

TEST(SymbolLayout, TheCheckAndThePainterShareOneLayoutOfEachSymbol) {
    // At label printer resolutions, and a plain PDF (checked on its 300 dpi
    // grid): the check makes the six layouts of the page, the output paints
    // all six from them.
    registerSymbols();
    struct Case {
        const char* output;
        double dpi; // 0: a plain PDF
    };
    constexpr Case kCases[] = {{"PNG", 300}, {"PNG", 203}, {"PDF", 600}, {"PDF", 0}};
    for (const Case& c : kCases) {
        const std::string where = std::string(c.output) + " at " + std::to_string(int(c.dpi));
        const std::string texts = std::string("L") + c.output + std::to_string(int(c.dpi));
        const std::vector<tmpl::TfrPreparedPage> pages = {threeSymbolsALabel(texts)};
        const Counts before = counts();
        EXPECT_TRUE(preflightPage(pages.front(), 0, c.dpi).empty()) << where;
        const Counts checked = counts();
        QTemporaryDir dir;
        const auto sink = std::string_view(c.output) == "PNG"
                              ? pngOutput(dir.filePath(QStringLiteral("pages")), int(c.dpi))
                              : pdfOutput(dir.filePath(QStringLiteral("page.pdf")), {}, int(c.dpi));
        ASSERT_TRUE(writePages(pages, *sink).ok()) << where;
        const Counts painted = counts();
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(checked.made[k] - before.made[k], 2u) << where << ", class " << k;
            EXPECT_EQ(painted.made[k], checked.made[k]) << where << ", class " << k;
            EXPECT_EQ(painted.shared[k] - checked.shared[k], 2u) << where << ", class " << k;
        }
        if (std::string_view(c.output) == "PNG") {
            // What the painter drew from the shared layouts reads as the labels say.
            const QImage page(QDir(dir.filePath(QStringLiteral("pages"))).filePath(pngPageName(0)));
            const double px = c.dpi / 91.44;
            for (int label = 0; label < 2; ++label) {
                const QImage cell = page.copy(QRect(int(180 * label * px), 0, int(180 * px), int(216 * px)));
                const std::string text = texts + "-" + std::to_string(label + 1);
                EXPECT_EQ(read(cell, ZXing::BarcodeFormat::Code128), text) << where;
                EXPECT_EQ(read(cell, ZXing::BarcodeFormat::PDF417), "PDF " + text) << where;
                EXPECT_EQ(read(cell, ZXing::BarcodeFormat::QRCode), "QR " + text) << where;
            }
        }
    }
}

TEST(SymbolLayout, AnInputChangedBetweenCheckAndPaintGivesAFreshLayout) {
    // The check places a Code 128 at 300 dpi; then one input changes and the
    // object is painted: a layout is made afresh, and the picture is not the
    // one the check's layout gives, and reads as the object now says.
    registerSymbols();
    struct Case {
        const char* what;
        std::function<void(TfrBarCodeView&)> change;
        double paintDpi = 300;
    };
    const Case kCases[] = {
        {"text", [](TfrBarCodeView& v) { v.Memo = {"Changed-1"}; }},
        {"left", [](TfrBarCodeView& v) { v.Left += 18; }},
        {"top", [](TfrBarCodeView& v) { v.Top += 18; }},
        {"height", [](TfrBarCodeView& v) { v.Height += 18; }},
        {"zoom", [](TfrBarCodeView& v) { v.Zoom = 2; }},
        {"rotation",
         [](TfrBarCodeView& v) {
             v.Rotation = 90;
             std::swap(v.Width, v.Height);
         }},
        {"type", [](TfrBarCodeView& v) { v.BarType = barcode::bcCode128A; }},
        {"human-readable text", [](TfrBarCodeView& v) { v.ShowText = false; }},
        {"resolution", [](TfrBarCodeView&) {}, 203},
    };
    int n = 0;
    for (const Case& c : kCases) {
        // A text of its own for each case, so no layout of another is found.
        const std::string text = "CHG-" + std::to_string(++n);
        const auto view = code128(20, 20, text);
        tmpl::PageDevice device;
        device.dpiX = device.dpiY = device.outputDpi = 300;
        const tmpl::PaintContext checkContext = tmpl::preparedPaintContext(device);
        const auto paintAt = [&](const tmpl::PaintContext& context) {
            QImage image(int(250 * 300 / 91.44), int(250 * 300 / 91.44), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            view->Paint(painter, context);
            return image;
        };
        ASSERT_TRUE(view->PlaceSymbol(checkContext)) << c.what;
        const QImage checked = paintAt(checkContext);
        const std::size_t made = TfrBarCodeView::LayoutsMade();
        c.change(*view);
        device.outputDpi = c.paintDpi;
        const QImage painted = paintAt(tmpl::preparedPaintContext(device));
        EXPECT_EQ(TfrBarCodeView::LayoutsMade(), made + 1) << c.what;
        EXPECT_NE(painted, checked) << c.what;
        const std::string now = view->Memo.front();
        EXPECT_EQ(read(painted, ZXing::BarcodeFormat::Code128), now) << c.what;
    }
}

} // namespace
} // namespace mirel::output
