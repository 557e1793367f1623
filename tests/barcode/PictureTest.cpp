// The barcode picture: logical size, new frame size, where the bars and the text
// band go at each right angle, and what playback paints.

#include "barcode/BarcodePicture.h"
#include "barcode/Encoders.h"

#include "BarcodeTestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace mirel::barcode {
namespace {

using test::setUp;

// The advance width of a text in the picture's font, rounded as the layout does.
int textWidth(const char* text) {
    // Rounds the floating advance to the nearest whole unit, which is how the layout rounds the
    // text width at Modul 1 (see the last test), so expected text origins can be written in terms
    // of this value.
    return static_cast<int>(std::lround(QFontMetricsF(barcodeTextFont()).horizontalAdvance(QString::fromLatin1(text))));
}

// EAN-13 of the twelve digits with the check digit on, shown as the thirteen digits
// "6901234567892" over 95 modules; each test rebuilds the symbol through SetUp.
class Ean13Picture : public ::testing::Test {
protected:
    void SetUp() override { setUp(symbol, bcCodeEAN13, "690123456789", true); }

    // Defaults to showing the text at zoom 2, so the frame length along the bars is 95 x 2 = 190
    // while the picture's logical length stays 95.
    BarcodeLayout layout(double angle, bool showText = true, double zoom = 2.0) {
        // The frame is 60 across the bars; the size along them follows the symbol.
        const bool vertical = angle == 90 || angle == 270;
        // The 500 along the bars is only a starting value: every frame size expected below
        // replaces it with the symbol length times the zoom and keeps the 60 across.
        return makeBarcodePicture(symbol, vertical ? QSize(60, 500) : QSize(500, 60), angle, showText, zoom);
    }

    TfrBarcode symbol;
    // Measured once per fixture from the real font, so the origins below depend on the installed
    // font metrics rather than on fixed numbers.
    const int tw = textWidth("6901234567892");
};

TEST_F(Ean13Picture, ZeroDegreesBarsOnTopTextBelow) {
    // At 0 degrees the 60-unit height splits into 46 of bars, a 2-unit gap and a 12-unit text
    // band, so the text sits at y = 46 + 2 = 48.
    const BarcodeLayout l = layout(0);
    EXPECT_EQ(l.frameSize, QSize(190, 60));
    ASSERT_TRUE(l.picture);
    const BarcodePicture& p = *l.picture;
    EXPECT_EQ(p.logicalSize(), QSize(95, 60));
    EXPECT_EQ(symbol.Left(), 0);
    EXPECT_EQ(symbol.Top(), 0);
    EXPECT_EQ(symbol.Height(), 46);
    // Spaces merged into one run behind the 30 bars, 46 high from y = 0.
    ASSERT_EQ(p.spaceRects().size(), 1u);
    // The white spaces are merged into one rectangle under all bars rather than one per gap, and
    // the bars are painted over it.
    EXPECT_EQ(p.spaceRects()[0], QRect(0, 0, 95, 46));
    ASSERT_EQ(p.barRects().size(), 30u);
    // Logical units are modules: the first guard bar is at x 0, the next bar at x 2 after a
    // one-module space, and the last at x 94 of 0..94.
    EXPECT_EQ(p.barRects().front(), QRect(0, 0, 1, 46));
    EXPECT_EQ(p.barRects()[1], QRect(2, 0, 1, 46));
    EXPECT_EQ(p.barRects().back(), QRect(94, 0, 1, 46));
    for (const QRect& r : p.barRects()) {
        EXPECT_EQ(r.top(), 0);
        EXPECT_EQ(r.height(), 46);
    }
    ASSERT_EQ(p.textItems().size(), 1u);
    const BarcodeTextItem& t = p.textItems()[0];
    EXPECT_EQ(t.text, QStringLiteral("6901234567892"));
    EXPECT_EQ(t.angle, 0);
    EXPECT_EQ(t.width, tw);
    // The x of the text is centred with integer division; for example, a width of 78 gives (95 -
    // 78) / 2 = 8.
    EXPECT_EQ(t.origin, QPointF((95 - tw) / 2, 48));
    EXPECT_EQ(p.spaceColor(), QColor(Qt::white));
    EXPECT_EQ(p.barColor(), QColor(Qt::black));
}

// Turning by 90 swaps the logical size to 60 x 95 and maps a module at x to y = 94 - x, so the
// first bar lands at the bottom (y 94) and the second at y 92.
TEST_F(Ean13Picture, NinetyDegreesBarsLeftFirstElementAtTheBottomTextRight) {
    const BarcodeLayout l = layout(90);
    EXPECT_EQ(l.frameSize, QSize(60, 190));
    ASSERT_TRUE(l.picture);
    const BarcodePicture& p = *l.picture;
    EXPECT_EQ(p.logicalSize(), QSize(60, 95));
    EXPECT_EQ(p.spaceRects(), std::vector<QRect>{QRect(0, 0, 46, 95)});
    EXPECT_EQ(p.barRects().front(), QRect(0, 94, 46, 1));
    EXPECT_EQ(p.barRects()[1], QRect(0, 92, 46, 1));
    EXPECT_EQ(p.barRects().back(), QRect(0, 0, 46, 1));
    ASSERT_EQ(p.textItems().size(), 1u);
    EXPECT_EQ(p.textItems()[0].angle, 90);
    // The text band lies at x 48, right of the bars, and its origin is at the bottom end, 95 - (95
    // - tw) / 2, so the turned text reads upward.
    EXPECT_EQ(p.textItems()[0].origin, QPointF(48, 95 - (95 - tw) / 2));
}

// At 180 the symbol's Top moves to 14, so the bars fill y 14..59 and the text band takes the top
// 12 units with its origin at y 12.
TEST_F(Ean13Picture, OneEightyDegreesBarsBelowTextAboveUpsideDown) {
    const BarcodeLayout l = layout(180);
    EXPECT_EQ(l.frameSize, QSize(190, 60));
    ASSERT_TRUE(l.picture);
    const BarcodePicture& p = *l.picture;
    EXPECT_EQ(symbol.Top(), 14);
    EXPECT_EQ(p.spaceRects(), std::vector<QRect>{QRect(0, 14, 95, 46)});
    EXPECT_EQ(p.barRects().front(), QRect(94, 14, 1, 46));
    EXPECT_EQ(p.barRects().back(), QRect(0, 14, 1, 46));
    ASSERT_EQ(p.textItems().size(), 1u);
    EXPECT_EQ(p.textItems()[0].angle, 180);
    // The upside-down text starts from the right end, mirrored from the 0-degree origin.
    EXPECT_EQ(p.textItems()[0].origin, QPointF(95 - (95 - tw) / 2, 12));
}

// At 270 the symbol's Left moves to 14, so the bars fill x 14..59, the first element is at the top
// (y 0) and the text band takes x 0..11.
TEST_F(Ean13Picture, TwoSeventyDegreesBarsRightFirstElementAtTheTopTextLeft) {
    const BarcodeLayout l = layout(270);
    EXPECT_EQ(l.frameSize, QSize(60, 190));
    ASSERT_TRUE(l.picture);
    const BarcodePicture& p = *l.picture;
    EXPECT_EQ(symbol.Left(), 14);
    EXPECT_EQ(p.spaceRects(), std::vector<QRect>{QRect(14, 0, 46, 95)});
    EXPECT_EQ(p.barRects().front(), QRect(14, 0, 46, 1));
    EXPECT_EQ(p.barRects().back(), QRect(14, 94, 46, 1));
    ASSERT_EQ(p.textItems().size(), 1u);
    EXPECT_EQ(p.textItems()[0].angle, 270);
    EXPECT_EQ(p.textItems()[0].origin, QPointF(12, (95 - tw) / 2));
    // Any other angle is laid out as 270.
    const BarcodeLayout other = makeBarcodePicture(symbol, QSize(60, 500), 45, true, 2.0);
    ASSERT_TRUE(other.picture);
    EXPECT_EQ(other.frameSize, QSize(60, 190));
    EXPECT_EQ(other.picture->barRects(), p.barRects());
    EXPECT_EQ(symbol.Angle(), 270);
}

TEST_F(Ean13Picture, WithoutTextTheBarsTakeTheWholeFrame) {
    // With no text band the bars take all 60 units of height, and at zoom 1 the frame length
    // equals the 95 modules.
    const BarcodeLayout l = layout(0, false, 1.0);
    EXPECT_EQ(l.frameSize, QSize(95, 60));
    ASSERT_TRUE(l.picture);
    EXPECT_EQ(l.picture->spaceRects(), std::vector<QRect>{QRect(0, 0, 95, 60)});
    EXPECT_EQ(l.picture->barRects().front(), QRect(0, 0, 1, 60));
    EXPECT_TRUE(l.picture->textItems().empty());
    // Zoom rounds halves to even: 95 x 1.5 = 142.5 -> 142.
    EXPECT_EQ(layout(0, false, 1.5).frameSize, QSize(142, 60));
}

// Dark pixels of an image region (bars black, glyphs black or grey at their edges).
int darkPixels(const QImage& image, const QRect& region) {
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    return n;
}

// The image is filled yellow first, so a pixel the picture does not paint stays yellow and fails
// the exact white check on the space after the first bar.
TEST_F(Ean13Picture, PlaybackPutsBarsAndTextInTheirBands) {
    struct Case {
        double angle;
        QRect bars; // in frame pixels, one pixel per page unit
        QRect gap;  // between bars and text: white
        QRect textBand;
    };
    // Each band is in frame pixels at zoom 2: the logical 46 / 2 / 12 split of the 60 across is
    // unchanged, and only the 95 modules along the bars are doubled to 190.
    const Case cases[] = {
        {0, QRect(0, 0, 190, 46), QRect(0, 46, 190, 2), QRect(0, 48, 190, 12)},
        {90, QRect(0, 0, 46, 190), QRect(46, 0, 2, 190), QRect(48, 0, 12, 190)},
        {180, QRect(0, 14, 190, 46), QRect(0, 12, 190, 2), QRect(0, 0, 190, 12)},
        {270, QRect(14, 0, 46, 190), QRect(12, 0, 2, 190), QRect(0, 0, 12, 190)},
    };
    for (const Case& c : cases) {
        const BarcodeLayout l = layout(c.angle);
        ASSERT_TRUE(l.picture);
        QImage image(l.frameSize, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        {
            QPainter painter(&image);
            l.picture->play(painter, QRectF(QPointF(0, 0), l.frameSize));
        }
        // Zoom 2: the first guard bar is two units wide, the space after it too.
        const QRect firstBar = c.angle == 0     ? QRect(0, 0, 2, 46)
                               : c.angle == 90  ? QRect(0, 188, 46, 2)
                               : c.angle == 180 ? QRect(188, 14, 2, 46)
                                                : QRect(14, 0, 46, 2);
        EXPECT_EQ(darkPixels(image, firstBar), firstBar.width() * firstBar.height()) << c.angle;
        // Steps two pixels in the reading direction of each angle: +x at 0, -y at 90, -x at 180,
        // +y at 270.
        const QRect nextSpace = firstBar.translated(c.angle == 0     ? 2
                                                    : c.angle == 180 ? -2
                                                                     : 0,
                                                    c.angle == 90    ? -2
                                                    : c.angle == 270 ? 2
                                                                     : 0);
        EXPECT_EQ(darkPixels(image, nextSpace), 0) << c.angle;
        EXPECT_EQ(image.pixel(nextSpace.topLeft()), qRgb(255, 255, 255)) << c.angle;
        EXPECT_EQ(darkPixels(image, c.gap), 0) << c.angle;
        // The threshold is kept loose because glyph shapes and anti-aliasing depend on the font
        // rasteriser; only some ink in the band is required.
        EXPECT_GT(darkPixels(image, c.textBand), 100) << c.angle;
        // At least a third of the 190 x 46 bars band, 2913 pixels, must be dark.
        EXPECT_GT(darkPixels(image, c.bars), 190 * 46 / 3) << c.angle;
    }
}

// The text band of 12 units in the layout tests matches the 12-pixel size asserted here.
TEST(Picture, TheTextFontIsTheCourierNewStandIn) {
    const QFontInfo info(barcodeTextFont());
    EXPECT_EQ(info.family(), QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(info.fixedPitch());
    EXPECT_EQ(info.pixelSize(), 12);
    // Metric-compatible with Courier New: 0.6 em per character.
    EXPECT_NEAR(QFontMetricsF(barcodeTextFont()).horizontalAdvance(QStringLiteral("0123456789")), 72.0, 0.5);
}

// A PostNet symbol is built without a check digit and laid out at zoom 1 with text shown.
TEST(Picture, PostNetBarsStandOnTheBottomLine) {
    TfrBarcode symbol;
    setUp(symbol, bcCodePostNet, "1", false); // 51A1A1A151515
    const BarcodeLayout l = makeBarcodePicture(symbol, QSize(100, 60), 0, true, 1.0);
    ASSERT_TRUE(l.picture);
    // A negative Height with Top at 46 makes the bars grow upward from the line at y 46 instead of
    // downward from y 0.
    EXPECT_EQ(symbol.Top(), 46);
    EXPECT_EQ(symbol.Height(), -46);
    // Full bars 0..46, short bars 46 x 2 / 5 = 18 high on the same line.
    const std::vector<QRect> bars = {QRect(0, 0, 1, 46),  QRect(3, 28, 1, 18), QRect(6, 28, 1, 18), QRect(9, 28, 1, 18),
                                     QRect(12, 0, 1, 46), QRect(15, 0, 1, 46), QRect(18, 0, 1, 46)};
    EXPECT_EQ(l.picture->barRects(), bars);
    // Nothing is painted above a short bar, so the space runs break there.
    const std::vector<QRect> spaces = {QRect(0, 0, 3, 46), QRect(4, 0, 2, 46), QRect(7, 0, 2, 46), QRect(10, 0, 9, 46)};
    EXPECT_EQ(l.picture->spaceRects(), spaces);
}

TEST(Picture, ASymbolShowingZeroDrawsNothing) {
    // Both the bare text and the space-padded text give a null picture; even then, the frame keeps
    // the 60 height it was given.
    for (const char* text : {"0", " 0 "}) {
        TfrBarcode symbol;
        setUp(symbol, bcCode39, text, false);
        const BarcodeLayout l = makeBarcodePicture(symbol, QSize(10, 60), 0, true, 2.0);
        EXPECT_FALSE(l.picture) << text;
        EXPECT_EQ(l.frameSize.height(), 60);
    }
    // EAN-13 pads "0" to thirteen digits, which it shows and draws.
    TfrBarcode ean;
    setUp(ean, bcCodeEAN13, "0", false);
    EXPECT_TRUE(makeBarcodePicture(ean, QSize(10, 60), 0, true, 1.0).picture);
}

TEST(Picture, TextWiderThanTheSymbolStartsLeftOfThePicture) {
    TfrBarcode symbol;
    // Two data modules' worth of supplement gives a 20-module symbol whose shown text has three
    // characters.
    setUp(symbol, bcCodeUPC_Supp2, "12", true); // 20 modules, shows "125"
    const BarcodeLayout l = makeBarcodePicture(symbol, QSize(10, 60), 0, true, 1.0);
    ASSERT_TRUE(l.picture);
    ASSERT_EQ(l.picture->textItems().size(), 1u);
    const int tw = textWidth("125");
    ASSERT_GT(tw, 20);
    // With a text wider than 20, the centring gives a negative x; for example, a width of 22 gives
    // (20 - 22) / 2 = -1.
    EXPECT_EQ(l.picture->textItems()[0].origin, QPointF((20 - tw) / 2, 48));
    EXPECT_LT(l.picture->textItems()[0].origin.x(), 0);
}

TEST(Picture, ColoursOfSpacesAndBars) {
    TfrBarcode symbol;
    setUp(symbol, bcCode128B, "Hi", false);
    // Colours are packed with red in the low byte, so 0x0000FF is red and 0x00FF00 green.
    symbol.SetColor(0x00FF00);    // green, 0x00BBGGRR
    symbol.SetColorBar(0x0000FF); // red
    const BarcodeLayout l = makeBarcodePicture(symbol, QSize(10, 60), 0, false, 1.0);
    ASSERT_TRUE(l.picture);
    EXPECT_EQ(l.picture->spaceColor(), QColor(0, 255, 0));
    EXPECT_EQ(l.picture->barColor(), QColor(255, 0, 0));
}

TEST(Picture, EncoderErrorsPassThroughAndProduceNothing) {
    TfrBarcode symbol;
    setUp(symbol, bcCode93, "abc", false);
    // Lowercase text is not valid for plain Code 93; the encoder's BarcodeError leaves
    // makeBarcodePicture, so no layout is returned.
    EXPECT_THROW(makeBarcodePicture(symbol, QSize(10, 60), 0, true, 1.0), BarcodeError);
}

TEST(Picture, PlaybackLeavesThePainterAsItWas) {
    TfrBarcode symbol;
    setUp(symbol, bcCode128B, "Hi", false);
    const BarcodeLayout l = makeBarcodePicture(symbol, QSize(10, 60), 0, true, 1.0);
    ASSERT_TRUE(l.picture);
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    // A non-default pen and a translation are set so that any change made by play and not undone
    // shows up in the two checks below.
    const QPen pen(Qt::red, 2);
    painter.setPen(pen);
    painter.translate(3, 4);
    const QTransform before = painter.transform();
    // The target rectangle need not match the layout's frame size; only the painter state after
    // play is checked here.
    l.picture->play(painter, QRectF(0, 0, 57, 60));
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.transform(), before);
}

TEST(Picture, TheTextIsAsWideAsTheFontMeasuresIt) {
    // The human-readable text is measured character by character (the face is
    // fixed-pitch and drawn without kerning): the sum must be the font's own
    // advance of the whole text, at Modul 1 (rounded) and above (exact).
    std::string every;
    for (char c = 0x20; c < 0x7F; ++c)
        every += c;
    // The cases are every printable character from space to tilde, a mixed text, runs of spaces
    // and a single wide letter, each at Modul 1 and 3.
    for (const std::string& text : {every, std::string("Kx7Qm2Rw9T"), std::string("  a  b  "), std::string("W")}) {
        for (const int modul : {1, 3}) {
            TfrBarcode symbol;
            setUp(symbol, bcCode128B, text, false);
            // The sixth argument is the Modul; at 1 the expected width is rounded, and at 3 it
            // must equal the unrounded advance.
            const BarcodeLayout l = makeBarcodePicture(symbol, QSize(10, 60), 0, true, 1.0, modul);
            ASSERT_TRUE(l.picture);
            ASSERT_EQ(l.picture->textItems().size(), 1u);
            const double advance = QFontMetricsF(barcodeTextFont()).horizontalAdvance(QString::fromLatin1(text));
            EXPECT_EQ(l.picture->textItems()[0].width, modul == 1 ? std::round(advance) : advance) << text;
        }
    }
}

} // namespace
} // namespace mirel::barcode
