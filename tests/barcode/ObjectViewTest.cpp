// The barcode and PDF417 template objects: defaults and the frame a new object
// takes, their record tails byte by byte, painting in the designer and on
// prepared pages (read back with zxing-cpp), XML attributes, inspector entries,
// popup menu, editor hook and registration.

#include "pdf417/E2DBarcodeError.h"
#include "support/ReportBuilder.h"
#include "template/AddinRegistry.h"
#include "template/Fixture.h"
#include "template/PagePainter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <utility>

namespace mirel {
namespace {

using barcode::TfrBarCodeView;
using mirel::test::ansi;
using pdf417::Tfr2BarCodePDFView;
using tmpl::test::Common;
using tmpl::test::Fx;

// Bytes a reader of the given format finds in the image, or nothing.
std::optional<std::string> readSymbol(const QImage& image, ZXing::BarcodeFormat format) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format).setTryHarder(true));
    if (!result.isValid())
        return std::nullopt;
    return std::string(result.bytes().begin(), result.bytes().end());
}

struct Painted {
    QImage image;
    std::vector<std::string> failures;
};

// Paints one object on a white image, `scale` pixels per page unit.
Painted paint(tmpl::TfrView& view, bool designMode, double scale = 1.0, QSize size = {400, 200},
              bool withReceiver = true) {
    Painted p;
    p.image = QImage(size, QImage::Format_RGB32);
    p.image.fill(Qt::white);
    QPainter painter(&p.image);
    tmpl::PaintContext context;
    context.scaleX = context.scaleY = scale;
    context.designMode = designMode;
    if (withReceiver)
        context.objectFailed = [&](const tmpl::TfrView& v, const std::string& message) {
            EXPECT_EQ(&v, &view);
            p.failures.push_back(message);
        };
    view.Paint(painter, context);
    return p;
}

// The smallest rectangle holding every dark pixel; empty when there is none.
QRect inkOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

bool allWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

TfrBarCodeView& framed(TfrBarCodeView& view, int left, int top, int width, int height) {
    view.Left = left;
    view.Top = top;
    view.Width = width;
    view.Height = height;
    return view;
}

TEST(BarcodeViewTest, NewObjectTakesTheWidthOfItsSymbol) {
    // Code 39 of "12345678" with its check character '-': 11 characters of 12
    // modules and a gap of one between them, 11 x 13 - 1 = 142 modules.
    struct Case {
        double zoom, rotation;
        int width, height;
    };
    const Case cases[] = {{1, 0, 142, 60}, {2, 0, 284, 60}, {1, 90, 60, 142}, {1, 270, 60, 142}, {1, 180, 142, 60}};
    for (const Case& c : cases) {
        TfrBarCodeView view;
        EXPECT_EQ(view.Memo, tmpl::Lines{"12345678"});
        EXPECT_STREQ(view.BaseName(), "Bar");
        EXPECT_EQ(view.BarType, barcode::bcCode39);
        EXPECT_TRUE(view.CalcCheckSum);
        EXPECT_TRUE(view.ShowText);
        EXPECT_EQ(view.ReservedValue, 1);
        framed(view, 0, 0, 60, 60);
        view.Zoom = c.zoom;
        view.Rotation = c.rotation;
        const Painted p = paint(view, true, 1.0, {400, 400});
        EXPECT_EQ(view.Width, c.width) << c.zoom << " " << c.rotation;
        EXPECT_EQ(view.Height, c.height) << c.zoom << " " << c.rotation;
        EXPECT_FALSE(inkOf(p.image).isEmpty());
    }
}

TEST(BarcodeViewTest, PreparedPagesPrintTheTextAndNeverTheSample) {
    struct Case {
        std::uint8_t type;
        const char* memo;
        bool designMode;
        const char* read; // what a reader finds; nullptr: nothing is drawn
        int width;        // frame width afterwards
        bool reported;
    };
    const Case cases[] = {
        // The designer shows the sample for an expression and for a text that is
        // no number where the symbology takes numbers only (EAN-13 of 12345678
        // shows 0000123456784, 95 modules).
        {barcode::bcCode128B, "[条形码编号]", true, "12345678", 0, false},
        {barcode::bcCodeEAN13, "abc", true, "0000123456784", 95, false},
        // A prepared page holds the evaluated text: printed as it is, even when it
        // begins with "[", and a text that is no number prints nothing at all.
        {barcode::bcCode128B, "[abc]", false, "[abc]", 0, false},
        {barcode::bcCodeEAN13, "abc", false, nullptr, 50, true},
        {barcode::bcCodeEAN13, "690123456789", false, "6901234567892", 95, false},
        // "0" is what a failed evaluation leaves: no symbol for any symbology.
        {barcode::bcCode39, "0", false, nullptr, 50, false},
        {barcode::bcCodeEAN13, "0", false, nullptr, 50, false},
        {barcode::bcCode39, " 0 ", false, nullptr, 50, false},
        {barcode::bcCodeEAN13, "0", true, nullptr, 50, false},
    };
    for (const Case& c : cases) {
        TfrBarCodeView view;
        framed(view, 5, 5, 50, 40);
        view.BarType = c.type;
        view.Memo = {ansi(c.memo)};
        view.FrameTyp = 15; // a frame would show if anything were drawn
        view.Name = "Bar9";
        const Painted p = paint(view, c.designMode, 3.0, {600, 200});
        const std::string what = std::string(c.memo) + (c.designMode ? " (designer)" : " (prepared)");
        const auto format =
            c.type == barcode::bcCodeEAN13 ? ZXing::BarcodeFormat::EAN13 : ZXing::BarcodeFormat::Code128;
        if (c.read) {
            EXPECT_EQ(readSymbol(p.image, format), std::optional<std::string>(c.read)) << what;
        } else {
            EXPECT_TRUE(allWhite(p.image)) << what;
        }
        if (c.width) {
            EXPECT_EQ(view.Width, c.width) << what;
        }
        EXPECT_EQ(p.failures.size(), c.reported ? 1u : 0u) << what;
        if (c.reported && !p.failures.empty()) {
            EXPECT_EQ(p.failures.front(), "\"abc\" is not a number, which EAN13 needs; nothing printed");
        }
    }
}

TEST(BarcodeViewTest, NothingAtAllForOneEmptyLineOrANegativeFrame) {
    for (int variant = 0; variant < 2; ++variant) {
        TfrBarCodeView view;
        framed(view, 5, 5, 100, 40);
        view.FrameTyp = 15;
        view.FillColor = 0x0000FF;
        if (variant == 0)
            view.Memo = {""};
        else
            view.Height = -1;
        EXPECT_TRUE(allWhite(paint(view, true).image)) << variant;
        EXPECT_TRUE(allWhite(paint(view, false).image)) << variant;
        EXPECT_EQ(view.Width, 100);
    }
}

TEST(BarcodeViewTest, EncoderErrorsReachTheDesignerAndAreReportedOnPreparedPages) {
    TfrBarCodeView view;
    framed(view, 0, 0, 50, 40);
    view.BarType = barcode::bcCodeEAN13;
    view.Memo = {"12.5"}; // reads as a number, but the encoder takes digits only
    EXPECT_ANY_THROW(paint(view, true));
    EXPECT_ANY_THROW(paint(view, false, 1.0, {400, 200}, false));
    view.Name = "Bar7";
    const Painted p = paint(view, false);
    ASSERT_EQ(p.failures.size(), 1u);
    EXPECT_EQ(p.failures.front(), "Barcode must be numeric");
    EXPECT_TRUE(allWhite(p.image));
}

TEST(BarcodeViewTest, DecimalNumbersAsTheNumericCheckReadsThem) {
    for (const char* yes : {"123", "  -3", "+1.5", "1e5", "2.5E-3", ".5", "5."})
        EXPECT_TRUE(barcode::readsAsDecimalNumber(yes)) << yes;
    for (const char* no : {"", " ", "abc", "12a", "1 ", "1e", "--1", ".", "1.2.3", "\t1"})
        EXPECT_FALSE(barcode::readsAsDecimalNumber(no)) << no;
}

// The 24-byte tail after the common record.
Fx& barcodeTail(Fx& f) { return f.u8(0).u8(1).u8(7).u8(14).i32(0x12345678).f64(1.5).f64(90.0); }

TEST(BarcodeViewTest, TailIsReadAndWrittenInFullAtEveryVersion) {
    Common common;
    common.name = "Bar1";
    common.minor = 5;
    common.memo = {"[no]"};
    Fx record;
    tmpl::test::common25(record, common);
    const size_t tailAt = record.pos();
    barcodeTail(record);

    TfrBarCodeView view;
    tmpl::RecordReader in(record.b);
    view.ReadRecord(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(view.CalcCheckSum);
    EXPECT_TRUE(view.ShowText);
    EXPECT_EQ(view.ReservedFlag, 7);
    EXPECT_EQ(view.BarType, 14);
    EXPECT_EQ(view.ReservedValue, 0x12345678);
    EXPECT_EQ(view.Zoom, 1.5);
    EXPECT_EQ(view.Rotation, 90.0);
    EXPECT_EQ(view.Memo, tmpl::Lines{"[no]"});

    // Written back byte for byte, the minor record version it read included.
    tmpl::RecordWriter out;
    view.WriteRecord(out);
    EXPECT_EQ(out.Bytes(), record.b);
    EXPECT_EQ(out.Bytes().substr(tailAt), Fx().u8(0).u8(1).u8(7).u8(14).i32(0x12345678).f64(1.5).f64(90.0).b);
    // A new object writes 0 there.
    tmpl::RecordWriter fresh;
    TfrBarCodeView().WriteRecord(fresh);
    EXPECT_EQ(fresh.Bytes()[2 + 1 + 1], 0); // counted empty name (3 bytes), major 2, minor

    // A version-23 record (no record version, tag, gaps) still carries the whole tail.
    Fx old;
    old.counted("Bar2");                                         // name
    old.i32(1).i32(2).i32(3).i32(4).u16(1).u16(0).i32(1).i32(0); // position, flags, frame
    old.u16(0).i32(0x1FFFFFFF).i32(0x22E).counted("");           // style, fill, display format
    old.lines({"X"}).lines({}).u16(0xFFFF);                      // memo, script, visible
    barcodeTail(old);
    TfrBarCodeView fromOld;
    tmpl::RecordReader oldIn(old.b, 23);
    fromOld.ReadRecord(oldIn);
    EXPECT_TRUE(oldIn.AtEnd());
    EXPECT_EQ(fromOld.Name, "Bar2");
    EXPECT_EQ(fromOld.BarType, 14);
    EXPECT_EQ(fromOld.Rotation, 90.0);
}

TEST(BarcodeViewTest, XmlAttributesInspectorPopupAndEditor) {
    engine::test::registerBarcodeObjects();
    TfrBarCodeView view;
    view.Name = "Bar1";
    view.Memo = {"[frDBDataSet1.\"key1\"]", "ignored"};
    view.BarType = 14;
    view.ShowText = false;
    view.Zoom = 1.5;
    view.Rotation = 90;
    tmpl::XmlAttributes a;
    view.WriteXmlAttributes(a);
    EXPECT_TRUE(a.Text().ends_with(" Text=\"[frDBDataSet1.&#34;key1&#34;]\" BarType=\"14\" CalcCheckSum=\"1\""
                                   " Rotation=\"90\" ShowText=\"0\" Zoom=\"1.5\""
                                   " DataSet=\"Form1.frDBDataSet1\" DataField=\"key1\""))
        << a.Text();
    EXPECT_TRUE(a.Text().starts_with(" Name=\"Bar1\"")) << a.Text();

    // A literal text names no field; no text at all writes no Text.
    view.Memo = {"A<B>"};
    tmpl::XmlAttributes literal;
    view.WriteXmlAttributes(literal);
    EXPECT_TRUE(literal.Text().ends_with(" Text=\"A&#60;B&#62;\" BarType=\"14\" CalcCheckSum=\"1\" Rotation=\"90\""
                                         " ShowText=\"0\" Zoom=\"1.5\""))
        << literal.Text();
    view.Memo.clear();
    tmpl::XmlAttributes none;
    view.WriteXmlAttributes(none);
    EXPECT_EQ(none.Text().find("Text="), none.Text().find("ShowText=") + 4);

    const std::vector<tmpl::PropertyEntry> entries = view.InspectorEntries();
    ASSERT_EQ(entries.size(), 19u);
    EXPECT_STREQ(entries[0].name, "Name");
    EXPECT_STREQ(entries[16].name, "Restrictions");
    EXPECT_STREQ(entries[17].name, "Barcode");
    EXPECT_EQ(entries[17].kind, 320);
    EXPECT_STREQ(entries[18].name, "DataField");
    EXPECT_EQ(entries[18].kind, 321);

    struct Menu final : tmpl::PopupMenu {
        int items = 0;
        void AddCheckItem(const QString&, bool, std::function<void(bool)>) override { ++items; }
    } menu;
    view.FillPopupMenu(menu);
    EXPECT_EQ(menu.items, 0);

    struct Designer final : tmpl::DesignerContext {
        QWidget* Window() override { return nullptr; }
        void AddUndoPoint() override {}
        bool ChooseExpression(AnsiString&) override { return false; }
        bool ChooseDataField(AnsiString&) override { return false; }
    } designer;
    EXPECT_FALSE(view.OpenEditor(designer));
    TfrBarCodeView* edited = nullptr;
    mirel::tmpl::addinRegistry().SetEditor("TfrBarCodeView",
                                           [&](mirel::tmpl::TfrView& object, mirel::tmpl::DesignerContext&) {
                                               auto& v = dynamic_cast<TfrBarCodeView&>(object);
                                               edited = &v;
                                               return true;
                                           });
    EXPECT_TRUE(view.OpenEditor(designer));
    EXPECT_EQ(edited, &view);
    mirel::tmpl::addinRegistry().SetEditor("TfrBarCodeView", {});
}

TEST(Pdf417ViewTest, NewObjectDrawsItsSymbolWholeInTheMiddleOfTheFrame) {
    Tfr2BarCodePDFView view;
    EXPECT_EQ(view.Memo, tmpl::Lines{"ABCDEFGH"});
    EXPECT_STREQ(view.BaseName(), "2BarCPDF");
    EXPECT_STREQ(Tfr2BarCodePDFView::BarTypeName(), "PDF417Barcode");
    EXPECT_TRUE(view.CalcCheckSum);
    EXPECT_TRUE(view.ShowText);
    EXPECT_EQ(view.Zoom, 1.0);
    EXPECT_EQ(view.Rotation, 0.0);
    view.Width = 300;
    view.Height = 100;
    // "ABCDEFGH" (5 codewords, 8 for correction) fits at the largest module
    // Zoom 1 allows, 2 units, in 1, 2 or 3 columns; 2 columns of 7 rows get
    // the tallest rows (4 modules) with the fewest columns: (34 + 69) x 2 =
    // 206 units wide, 7 x 8 = 56 high, in the middle of the frame.
    const Painted p = paint(view, true, 1.0, {400, 200});
    EXPECT_EQ(inkOf(p.image), QRect(47, 22, 206, 56));
    EXPECT_EQ(readSymbol(p.image, ZXing::BarcodeFormat::PDF417), std::optional<std::string>("ABCDEFGH"));
    // Twice the scale: the symbol grows with the object.
    const Painted twice = paint(view, true, 2.0, {700, 250});
    EXPECT_EQ(inkOf(twice.image), QRect(94, 44, 412, 112));
    // The layout stays while the text does.
    const std::size_t made = Tfr2BarCodePDFView::LayoutsMade();
    paint(view, true);
    EXPECT_EQ(Tfr2BarCodePDFView::LayoutsMade(), made);
    view.Memo = {"other"};
    EXPECT_EQ(readSymbol(paint(view, true).image, ZXing::BarcodeFormat::PDF417), std::optional<std::string>("other"));
    EXPECT_EQ(Tfr2BarCodePDFView::LayoutsMade(), made + 1);
}

// Paints a PDF417 object on a prepared page printed at `dpi`, one image pixel a
// dot, and gives the image and where the object says its symbol lies.
struct PrintedSymbol {
    QImage image;
    std::optional<tmpl::SymbolPlacement> placement;
};
PrintedSymbol printAt(tmpl::TfrView& view, double dpi, QSize pixels) {
    PrintedSymbol printed;
    printed.image = QImage(pixels, QImage::Format_RGB32);
    printed.image.fill(Qt::white);
    tmpl::PageDevice device;
    device.dpiX = device.dpiY = device.outputDpi = dpi;
    const tmpl::PaintContext context = tmpl::preparedPaintContext(device);
    printed.placement = view.PlaceSymbol(context);
    QPainter painter(&printed.image);
    view.Paint(painter, context);
    return printed;
}

TEST(Pdf417ViewTest, TheSymbolFitsItsFrameWithItsQuietZoneInWholeDots) {
    // Frames of a label's shape at label printer resolutions, at the four
    // angles and two zooms: the symbol is never cut, its quiet zone of 2
    // modules stays inside the frame, modules and rows are whole dots, no
    // module is above Zoom x 2 units, and the symbol reads.
    const std::string text = ansi("产品：苹果 批号：2026");
    struct Case {
        int width, height;
        double zoom;
    };
    constexpr Case kCases[] = {{216, 80, 1.0}, {120, 120, 1.0}, {252, 71, 1.0}, {300, 150, 0.5}};
    for (const Case& c : kCases)
        for (const double dpi : {203.0, 300.0})
            for (const double angle : {0.0, 90.0, 180.0, 270.0}) {
                Tfr2BarCodePDFView view;
                view.Memo = {text};
                view.Left = 7;
                view.Top = 5;
                // Turned a quarter, the frame is turned with the symbol.
                const bool turned = angle == 90 || angle == 270;
                view.Width = turned ? c.height : c.width;
                view.Height = turned ? c.width : c.height;
                view.Zoom = c.zoom;
                view.Rotation = angle;
                const double px = dpi / 91.44;
                const PrintedSymbol p =
                    printAt(view, dpi, QSize(int((view.Width + 14) * px), int((view.Height + 10) * px)));
                const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                          std::to_string(int(dpi)) + " dpi, " + std::to_string(int(angle));
                ASSERT_TRUE(p.placement) << where;
                const tmpl::SymbolPlacement& s = *p.placement;
                EXPECT_TRUE(s.Printable()) << where;
                const double moduleDots = s.module * px;
                EXPECT_NEAR(moduleDots, std::round(moduleDots), 1e-6) << where;
                EXPECT_LE(s.module, 2 * c.zoom + 1e-9) << where;
                EXPECT_TRUE(QRectF(view.Left, view.Top, view.Width, view.Height)
                                .adjusted(-1e-6, -1e-6, 1e-6, 1e-6)
                                .contains(s.clearArea))
                    << where;
                // The ink is the symbol, to the dot.
                const QRect ink = inkOf(p.image);
                EXPECT_EQ(ink, QRect(QPoint(qRound(s.symbol.left() * px), qRound(s.symbol.top() * px)),
                                     QPoint(qRound(s.symbol.right() * px) - 1, qRound(s.symbol.bottom() * px) - 1)))
                    << where;
                ZXing::DecodeHints hints;
                hints.setFormats(ZXing::BarcodeFormat::PDF417).setTryRotate(true);
                const QImage gray = p.image.convertToFormat(QImage::Format_Grayscale8);
                const ZXing::Result r = ZXing::ReadBarcode(
                    {gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine())},
                    hints);
                EXPECT_EQ(std::string(r.bytes().begin(), r.bytes().end()), text) << where;
            }
}

TEST(Pdf417ViewTest, AFrameTooSmallForTheSmallestModuleIsReported) {
    Tfr2BarCodePDFView view;
    view.Memo = {std::string(200, 'x')};
    view.Width = 40;
    view.Height = 20;
    for (const double dpi : {0.0, 203.0, 600.0}) {
        tmpl::PaintContext context;
        context.designMode = false;
        context.dotsPerInch = dpi;
        const std::optional<tmpl::SymbolPlacement> s = view.PlaceSymbol(context);
        ASSERT_TRUE(s) << dpi;
        EXPECT_TRUE(s->refused.isEmpty()) << dpi;
        EXPECT_TRUE(s->TooSmall()) << dpi;
        EXPECT_NEAR(s->minimum, dpi > 0 ? 2 * 91.44 / dpi : 2 * 91.44 / 300, 1e-9) << dpi;
    }
}

TEST(Pdf417ViewTest, PreparedTextsEmptyLinesAndRefusedTexts) {
    Tfr2BarCodePDFView view;
    view.Width = 300;
    view.Height = 100;
    view.FrameTyp = 15;
    // A failed evaluation prints the symbol of "0"; a prepared 2D-code text holds
    // its line breaks and code page bytes.
    for (const std::string& text : {std::string("0"), ansi("第一行\r\n第二行")}) {
        view.Memo = {text};
        EXPECT_EQ(readSymbol(paint(view, false).image, ZXing::BarcodeFormat::PDF417), std::optional(text));
    }
    // No text at all: the symbol of the empty text, one column of 10 rows at
    // 2 units a module, (17 + 69) x 2 = 172 wide and 80 high in the middle.
    view.FrameTyp = 0;
    view.Memo.clear();
    EXPECT_EQ(inkOf(paint(view, false).image), QRect(64, 10, 172, 80));
    // One empty line: nothing at all, not even the frame.
    view.FrameTyp = 15;
    view.Memo = {""};
    EXPECT_TRUE(allWhite(paint(view, true).image));
    // More than a symbol holds: the designer gets the error, a prepared page
    // reports it and draws nothing.
    view.Name = "2BarCPDF1";
    view.Memo = {std::string(4000, 'a')};
    EXPECT_THROW(paint(view, true), pdf417::E2DBarcodeError);
    const Painted p = paint(view, false);
    ASSERT_EQ(p.failures.size(), 1u);
    EXPECT_FALSE(p.failures.front().empty());
    EXPECT_TRUE(allWhite(p.image));
}

TEST(Pdf417ViewTest, TailKeepsWhatItReadButTheMinorVersion) {
    Common common;
    common.name = "2BarCPDF1";
    common.minor = 3;
    common.memo = {"[二维码]"};
    Fx record;
    tmpl::test::common25(record, common);
    record.u8(1).u8(0).u8(9).i32(0xDEADBEEF).i32(-7).f64(2.0).f64(270.0);

    Tfr2BarCodePDFView view;
    tmpl::RecordReader in(record.b);
    view.ReadRecord(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(view.CalcCheckSum);
    EXPECT_FALSE(view.ShowText);
    EXPECT_EQ(view.ReservedByte, 9);
    EXPECT_EQ(view.BarTypeField, static_cast<std::int32_t>(0xDEADBEEF));
    EXPECT_EQ(view.ReservedValue, -7);
    EXPECT_EQ(view.Zoom, 2.0);
    EXPECT_EQ(view.Rotation, 270.0);

    tmpl::RecordWriter out;
    view.WriteRecord(out);
    std::string expected = record.b;
    expected[common.name.size() + 3 + 1] = 0; // the minor record version is written as 0
    EXPECT_EQ(out.Bytes(), expected);

    tmpl::XmlAttributes a;
    view.Memo = {"Form1.frDBDataSet2.'name'"};
    view.WriteXmlAttributes(a);
    EXPECT_TRUE(a.Text().ends_with(" Text=\"Form1.frDBDataSet2.'name'\" BarType=\"-559038737\" CalcCheckSum=\"1\""
                                   " Rotation=\"270\" ShowText=\"0\" Zoom=\"2\""
                                   " DataSet=\"Form1.frDBDataSet2\" DataField=\"name\""))
        << a.Text();
    const std::vector<tmpl::PropertyEntry> entries = view.InspectorEntries();
    ASSERT_EQ(entries.size(), 19u);
    EXPECT_STREQ(entries[17].name, "Barcode");
    EXPECT_EQ(entries[17].kind, 320);
    EXPECT_STREQ(entries[18].name, "DataField");
    EXPECT_EQ(entries[18].kind, 321);
}

TEST(ObjectViewTest, BothObjectsAreRegisteredAddIns) {
    engine::test::registerBarcodeObjects();
    // Each module brings its own picture in its own resource file.
    for (const auto& [name, icon] : {std::pair{"TfrBarCodeView", ":/barcode/icons/barcode.svg"},
                                     std::pair{"Tfr2BarCodePDFView", ":/pdf417/icons/pdf417.svg"}}) {
        const tmpl::AddinClass* addin = tmpl::addinRegistry().Find(name);
        ASSERT_NE(addin, nullptr) << name;
        EXPECT_EQ(addin->icon, QString::fromLatin1(icon));
        EXPECT_TRUE(QFile::exists(addin->icon)) << icon;
        const auto view = tmpl::createView(tmpl::gtAddIn, name);
        ASSERT_NE(view, nullptr);
        EXPECT_STREQ(view->ClassName(), name);
        EXPECT_EQ(view->TypeCode(), 10);
    }
    // Class names are compared exactly.
    EXPECT_EQ(tmpl::createView(tmpl::gtAddIn, "TFRBARCODEVIEW"), nullptr);
}

} // namespace
} // namespace mirel
