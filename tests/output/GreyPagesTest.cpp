// PNG pages by what they hold: a page that cannot hold colour is painted in
// grey and written 1 bit a dot when its dots are all black or white, 8-bit
// grey otherwise; a page with colour stays in colour. Every kind of page keeps
// the pixels a colour image gave (how every page was painted before; the
// smoothed edges of text within a level), and the symbols read with zxing-cpp
// and zbar.

#include "output/GreyPng.h"
#include "output/PageOutput.h"
#include "support/ReportBuilder.h"
#include "support/SymbolReader.h"
#include "template/PictureImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

namespace mirel::output {
namespace {

using mirel::test::ansi;

const std::string kCode = "Kx7Qm2Rw9T";
const std::string kCode2d = "LOT 20240611 mirel";

// PNG colour types of the header.
constexpr int kGrey = 0, kRgb = 2;

// The objects of a page of 100 x 60 mm.
void symbols(tmpl::ViewList& views) {
    auto bar = std::make_unique<barcode::TfrBarCodeView>();
    bar->Name = "Bar1";
    bar->Left = 20;
    bar->Top = 40;
    bar->Width = 100;
    bar->Height = 60;
    bar->BarType = barcode::bcCode128B;
    bar->CalcCheckSum = false;
    bar->ShowText = false;
    bar->Memo = {kCode};
    views.push_back(std::move(bar));
    auto pdf = std::make_unique<pdf417::Tfr2BarCodePDFView>();
    pdf->Name = "2BarCPDF1";
    pdf->Left = 10;
    pdf->Top = 115;
    pdf->Width = 273;
    pdf->Height = 81;
    pdf->Memo = {kCode2d};
    views.push_back(std::move(pdf));
}

std::unique_ptr<tmpl::TfrMemoView> memo(std::uint32_t colour, const std::string& text) {
    auto memo = std::make_unique<tmpl::TfrMemoView>();
    memo->Name = "Memo1";
    memo->Left = 10;
    memo->Top = 10;
    memo->Width = 200;
    memo->Height = 20;
    memo->FontName = ansi("宋体");
    memo->FontSize = 12;
    memo->FontColor = colour;
    memo->Memo = {ansi(text)};
    return memo;
}

// A picture object of an image of 16 x 8 pixels, `colour` in its right half.
std::unique_ptr<tmpl::TfrPictureView> picture(QRgb colour) {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(qRgb(40, 40, 40));
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            image.setPixel(x, y, colour);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    auto view = std::make_unique<tmpl::TfrPictureView>();
    view->Name = "Picture1";
    view->Left = 220;
    view->Top = 40;
    view->Width = 64;
    view->Height = 32;
    view->Flags = 1; // stretched into the frame
    view->GraphicKind = tmpl::gkBitmap;
    view->Graphic = bmp.toStdString();
    return view;
}

struct PageCase {
    const char* name;
    std::function<void(tmpl::ViewList&)> objects;
    int bitDepth; // of the PNG's header
    int colourType;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const PageCase kPages[] = {
    // Symbols on whole dots and nothing smoothed: black and white alone.
    {"BlackAndWhite", symbols, 1, kGrey},
    // Text is smoothed at its edges.
    {"GreyText",
     [](tmpl::ViewList& v) {
         v.push_back(memo(0, "标签打印 Label"));
         symbols(v);
     },
     8, kGrey},
    {"GreyPicture",
     [](tmpl::ViewList& v) {
         v.push_back(picture(qRgb(200, 200, 200)));
         symbols(v);
     },
     8, kGrey},
    {"ColourFill",
     [](tmpl::ViewList& v) {
         auto shape = std::make_unique<tmpl::TfrShapeView>();
         shape->Left = 220;
         shape->Top = 40;
         shape->Width = 50;
         shape->Height = 30;
         shape->FillColor = 0x0000FF; // red
         v.push_back(std::move(shape));
         symbols(v);
     },
     8, kRgb},
    {"ColourPicture",
     [](tmpl::ViewList& v) {
         v.push_back(picture(qRgb(0, 128, 255)));
         symbols(v);
     },
     8, kRgb},
    {"ColourText",
     [](tmpl::ViewList& v) {
         v.push_back(memo(0x00FF0000, "标签打印 Label"));
         symbols(v);
     },
     8, kRgb},
    // A colour that paints nothing: painted in colour, written in grey all
    // the same.
    {"ColourWithoutText",
     [](tmpl::ViewList& v) {
         v.push_back(memo(0x00FF0000, ""));
         symbols(v);
     },
     1, kGrey},
};

class GreyPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(GreyPages, WrittenAsTheirDotsAskAndPaintedAsInColour) {
    const PageCase& c = GetParam();
    engine::test::registerBarcodeObjects();
    tmpl::TfrPreparedPages pages;
    tmpl::TfrPreparedPage& page = pages.Add(tmpl::PaperSettings{tmpl::kCustomPaper, 1000, 600, 0, -1});
    tmpl::ViewList views;
    c.objects(views);
    page.Stream = tmpl::writePreparedStream(views);

    QTemporaryDir dir;
    for (const int dpi : {203, 300}) {
        SCOPED_TRACE(dpi);
        const QString folder = dir.filePath(QString::number(dpi));
        const OutputResult result = writePages(pages.Pages, *pngOutput(folder, dpi, 1));
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_TRUE(result.failures.empty());
        const QString file = QDir(folder).filePath(pngPageName(0));
        const std::string bytes = mirel::test::readFile(file);
        // Signature, IHDR's length and type, width and height: bit depth and
        // colour type follow.
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(static_cast<int>(bytes[24]), c.bitDepth);
        EXPECT_EQ(static_cast<int>(bytes[25]), c.colourType);

        const QImage written(file);
        ASSERT_FALSE(written.isNull());
        EXPECT_NEAR(written.dotsPerMeterX() * 0.0254, dpi, 0.5);
        const engine::test::PixelDifference d =
            engine::test::pixelDifference(written, engine::test::paintedPage(page, dpi, QImage::Format_RGB32));
        // A page painted in colour has the same pixels; one painted in grey
        // the same but for the smoothed edges of text.
        if (c.colourType == kRgb) {
            EXPECT_EQ(d.pixels, 0);
        }
        EXPECT_TRUE(engine::test::sameAsInColour(d)) << d.pixels << " dots differ, by up to " << d.largest;

        EXPECT_EQ(mirel::test::readSymbol(written, ZXing::BarcodeFormat::Code128), kCode);
        EXPECT_EQ(mirel::test::readSymbol(written, ZXing::BarcodeFormat::PDF417), kCode2d);
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), file});
        ASSERT_TRUE(zbar.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString(), "CODE-128:" + kCode);
    }
}

INSTANTIATE_TEST_SUITE_P(, GreyPages, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace mirel::output
