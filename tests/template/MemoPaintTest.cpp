// Text objects painted as a prepared page paints them, checked where the ink
// lies. Expected places come from the font's own metrics, measured here with
// the family the stored face name stands for, and the rules of the text box:
// GapX at the sides, GapY at the top and bottom, the line pitch the font height
// plus LineSpacing.

#include "template/BuiltinViews.h"
#include "template/MemoLayout.h"

#include "PaintSupport.h"
#include "core/Encoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>
#include <cmath>
#include <functional>

using namespace mirel;
using namespace mirel::tmpl;
using namespace mirel::tmpl::test;

namespace {

constexpr double kTolerance = 0.5; // page units: antialiased edges and rounding to pixels

// A text object at (5, 5) with no frame, Arial 10 points, default gaps (2, 1)
// and line spacing 2.
std::unique_ptr<TfrMemoView> memo(int width, int height, std::string_view utf8, int alignment = 0,
                                  std::uint16_t flags = 1 | kWordWrap) {
    // Memo gets a single element, so any "\r\n" in the text stays inside that one element and
    // splitting it into lines is left to the layout.
    auto m = std::make_unique<TfrMemoView>();
    m->Left = 5;
    m->Top = 5;
    m->Width = width;
    m->Height = height;
    m->Alignment = alignment;
    m->Flags = flags;
    m->Memo = {core::fromUtf8(utf8)};
    return m;
}

// Each of the four edges is checked on its own, so a failure shows which side moved, and the
// message names the case.
void expectNear(const QRectF& actual, const QRectF& expected, const std::string& what) {
    EXPECT_NEAR(actual.left(), expected.left(), kTolerance) << what;
    EXPECT_NEAR(actual.right(), expected.right(), kTolerance) << what;
    EXPECT_NEAR(actual.top(), expected.top(), kTolerance) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), kTolerance) << what;
}

// Liberation Sans is the family Arial is drawn with (see StoredFacesAreDrawnByInstalledFamilies).
// The static instance is measured once and shared by every test.
const MeasuredFont& arial10() {
    static const MeasuredFont font("Liberation Sans", 10);
    return font;
}

} // namespace

// The cases show that alignment codes 0, 1 and 2 place the line left, right and centred, and that
// adding 8 or 16 moves it to the middle or the bottom. The box is 200 by 60 at (5, 5), leaving an
// inner area of 196 by 58.
TEST(MemoPaint, AlignmentPlacesTheLineInTheTextBox) {
    const MeasuredFont& f = arial10();
    const QString text = QStringLiteral("Label");
    const double advance = f.advance(text);
    const double line = f.ascent() + f.descent();
    struct Case {
        int alignment;
        double x; // origin of the line, page units from the page corner
        double baseline;
    };
    // Horizontal origins: with an advance of 25, right is 5 + 200 - 2 - 25 = 178 and centre is 7 +
    // (196 - 25) / 2 = 92.5.
    const double left = 5 + 2, right = 5 + 200 - 2 - advance, centre = 5 + 2 + (196 - advance) / 2;
    // Vertical baselines: top is 6 plus the ascent, and middle centres the line height (ascent +
    // descent) in the 58 inner units. Bottom puts the line's bottom GapY above the object's bottom
    // edge at 65.
    const double top = 5 + 1 + f.ascent(), middle = 5 + 1 + (58 - line) / 2 + f.ascent(),
                 bottom = 5 + 60 - 1 - line + f.ascent();
    const Case cases[] = {
        {0, left, top},       {1, right, top},    {2, centre, top},    {8, left, middle},    {9, right, middle},
        {10, centre, middle}, {16, left, bottom}, {17, right, bottom}, {18, centre, bottom},
    };
    for (const Case& c : cases) {
        // The expected ink box is the font's own ink box for the text, moved to the line's origin
        // and baseline.
        const QImage image = paintOne(memo(200, 60, "Label", c.alignment), 210, 70);
        expectNear(inkBox(image), f.ink(text).translated(c.x, c.baseline), "alignment " + std::to_string(c.alignment));
    }
}

// Alignment 3 justifies the text. The box is made one unit narrower than the whole sentence, so
// "five" wraps onto a second line.
TEST(MemoPaint, JustifiedLinesReachBothSidesButAParagraphsLastLine) {
    const MeasuredFont& f = arial10();
    // The box holds "one two three four" but not " five" after it.
    const double box = f.advance(QStringLiteral("one two three four five")) - 1;
    // The 4 adds GapX on both sides, and the box width is rounded up to a whole unit.
    const int width = static_cast<int>(std::ceil(box)) + 4;
    const double boxRight = 5 + 2 + (width - 4);
    const double pitch = f.ascent() + f.descent() + 2;
    // The first band stops half a unit above the second line's top at 6 + pitch, so ink from the
    // second line is kept out of it.
    const QRectF line1(0, 0, 1000, 6 + pitch - 0.5);
    const QRectF line2(0, 6 + pitch, 1000, pitch);

    const QImage justified = paintOne(memo(width, 60, "one two three four five", 3), width + 10, 70);
    const QRectF four = f.ink(QStringLiteral("four"));
    // After stretching, "four" ends where its advance meets the box's right edge, so its ink right
    // edge is boxRight - advance + its ink right.
    EXPECT_NEAR(inkBox(justified, line1).right(), boxRight - f.advance(QStringLiteral("four")) + four.right(),
                kTolerance);
    EXPECT_NEAR(inkBox(justified, line1).left(), 7 + f.ink(QStringLiteral("one")).left(), kTolerance);
    // "five" is the paragraph's last line, so it stays left aligned at 7 and is not stretched.
    EXPECT_NEAR(inkBox(justified, line2).left(), 7 + f.ink(QStringLiteral("five")).left(), kTolerance);
    EXPECT_NEAR(inkBox(justified, line2).right(), 7 + f.ink(QStringLiteral("five")).right(), kTolerance);

    // With left alignment the first line ends at the natural width of its four words, which shows
    // that justification is what stretched it above.
    const QImage leftAligned = paintOne(memo(width, 60, "one two three four five", 0), width + 10, 70);
    EXPECT_NEAR(inkBox(leftAligned, line1).right(), 7 + f.ink(QStringLiteral("one two three four")).right(),
                kTolerance);
}

TEST(MemoPaint, WordWrapAndWordBreak) {
    const MeasuredFont& f = arial10();
    const double pitch = f.ascent() + f.descent() + 2;
    struct Case {
        const char* text;
        std::uint16_t flags;
        const char* fits;      // what the box is made to hold: its width is this text's advance + 0.5
        const char* firstLine; // expected lines; nullptr for none
        const char* secondLine;
    };
    const Case cases[] = {
        {"alpha beta gamma", 1 | kWordWrap, "alpha beta", "alpha beta", "gamma"},
        // Without WordWrap the line stays whole and is cut at the frame.
        {"alpha beta gamma", 1, "alpha beta", nullptr, nullptr},
        // A word longer than the line stays whole without WordBreak...
        {"ABCABCABCABC", 1 | kWordWrap, "ABCABC", nullptr, nullptr},
        // ... and is broken where the line is full with it.
        {"ABCABCABCABC", 1 | kWordWrap | kWordBreak, "ABCABC", "ABCABC", "ABCABC"},
    };
    for (const Case& c : cases) {
        // Adding 0.5 makes the box just wide enough for the fits text, with no room for the next
        // word.
        const double box = f.advance(QString::fromUtf8(c.fits)) + 0.5;
        const int width = static_cast<int>(std::ceil(box + 4));
        auto m = memo(width, 60, c.text, 0, c.flags);
        // With GapX at 0 and Width set to the box, the text box is the whole object, so lines
        // start at x = 5.
        m->GapX = 0; // the box is the whole width
        m->Width = static_cast<int>(std::ceil(box));
        const int frameRight = 5 + m->Width;
        const QImage image = paintOne(std::move(m), width + 30, 70);
        const QRectF band1 = inkBox(image, QRectF(0, 0, 1000, 6 + pitch - 0.5));
        const QRectF band2 = inkBox(image, QRectF(0, 6 + pitch, 1000, pitch));
        const std::string what = std::string(c.text) + " flags " + std::to_string(c.flags);
        // In every case, ink never reaches past the frame's right edge, even for a line that is
        // too long.
        EXPECT_LE(inkBox(image).right(), frameRight + kTolerance) << what;
        if (c.firstLine == nullptr) {
            EXPECT_TRUE(band2.isNull()) << what;
            // For the cases that expect no lines, only one band is inked, and its ink comes within
            // 1.5 units of the frame, which shows the line was cut there and did not wrap.
            EXPECT_GT(band1.right(), frameRight - 1.5) << what << ": the line runs to the frame";
            continue;
        }
        EXPECT_NEAR(band1.right(), 5 + f.ink(QString::fromUtf8(c.firstLine)).right(), kTolerance) << what;
        ASSERT_FALSE(band2.isNull()) << what;
        EXPECT_NEAR(band2.left(), 5 + f.ink(QString::fromUtf8(c.secondLine)).left(), kTolerance) << what;
        EXPECT_NEAR(band2.right(), 5 + f.ink(QString::fromUtf8(c.secondLine)).right(), kTolerance) << what;
    }
}

// Alignment 4 turns the text so that it reads upwards. Adding 1 moves it from the bottom end of
// the object to the top end.
TEST(MemoPaint, RotatedTextReadsBottomToTop) {
    const MeasuredFont& f = arial10();
    const QRectF t = f.ink(QStringLiteral("T"));
    const double advance = f.advance(QStringLiteral("T"));
    // Along the text (up the object) the gaps are GapY = 1; across it GapX = 2.
    struct Case {
        int alignment;
        double along; // where the text starts, from the object's bottom edge
    };
    // Top case: the text starts 1 + (100 - 2 - advance) units above the bottom, so it ends GapY
    // below the top edge at 5.
    const Case cases[] = {{4, 1}, {4 | 1, 1 + (100 - 2 - advance)}};
    for (const Case& c : cases) {
        const QImage image = paintOne(memo(40, 100, "T", c.alignment, 1), 50, 110);
        const QRectF ink = inkBox(image);
        // The glyph top faces left, so the baseline lies the ascent to the right of the inner left
        // edge at 7.
        const double across = 5 + 2 + f.ascent(); // the baseline, from the page's left
        // The ink box is turned with the text: the glyph's vertical ink offsets become x offsets
        // from the baseline, and its horizontal ink offsets run upward from the starting point.
        const QRectF expected(QPointF(across + t.top(), 5 + 100 - c.along - t.right()),
                              QPointF(across + t.bottom(), 5 + 100 - c.along - t.left()));
        expectNear(ink, expected, "rotated " + std::to_string(c.alignment));
        // The T's bar, the top of the glyph, faces left: the leftmost column of
        // ink is the bar's length, the rightmost only the stem's width.
        int leftColumn = 0, rightColumn = 0;
        // Columns are taken one pixel in from the left ink edge and two in from the right, at
        // kScale pixels per page unit, so the antialiased edges are not counted.
        for (int y = 0; y < image.height(); ++y) {
            leftColumn += qGray(image.pixel(static_cast<int>(ink.left() * kScale) + 1, y)) < 128;
            rightColumn += qGray(image.pixel(static_cast<int>(ink.right() * kScale) - 2, y)) < 128;
        }
        EXPECT_GT(leftColumn, 2 * rightColumn) << c.alignment;
    }
}

TEST(MemoPaint, LinePitchIsTheFontHeightAndLineSpacing) {
    struct Case {
        const char* face;
        const char* text; // two equal lines
        int lineSpacing;
        double pitch;
    };
    const MeasuredFont& f = arial10();
    // For Arial the pitch is the font height, ascent plus descent, plus LineSpacing.
    const double arial = f.ascent() + f.descent();
    const Case cases[] = {
        {"Arial", "H\r\nH", 2, arial + 2},
        {"Arial", "H\r\nH", 12, arial + 12},
        // 宋体 keeps its one-em line: 10 points are 12.7 page units.
        {"宋体", "中\r\n中", 2, 12.7 + 2},
        {"宋体", "中\r\n中", 0, 12.7},
    };
    for (const Case& c : cases) {
        auto m = memo(100, 80, c.text);
        m->FontName = core::fromUtf8(c.face);
        m->LineSpacing = c.lineSpacing;
        const QImage image = paintOne(std::move(m), 110, 90);
        // The object's top is 5 and GapY is 1, so the second line's top lies at 6 + pitch.
        const double split = 6 + c.pitch; // the second line's top
        const QRectF first = inkBox(image, QRectF(0, 0, 110, split - 0.5));
        const QRectF second = inkBox(image, QRectF(0, split, 110, 90 - split));
        ASSERT_FALSE(second.isNull()) << c.face << " " << c.lineSpacing;
        // Both lines are the same glyph, so their ink tops differ by exactly the pitch. The
        // tolerance is 0.3 here, tighter than kTolerance.
        EXPECT_NEAR(second.top() - first.top(), c.pitch, 0.3) << c.face << " " << c.lineSpacing;
    }
}

TEST(MemoPaint, CharacterSpacingGoesBetweenCharacters) {
    const MeasuredFont& f = arial10();
    auto plain = memo(100, 30, "II");
    auto spaced = memo(100, 30, "II");
    spaced->CharSpacing = 6;
    const QRectF a = inkBox(paintOne(std::move(plain), 110, 40));
    const QRectF b = inkBox(paintOne(std::move(spaced), 110, 40));
    // Two characters have a single gap between them, so a spacing of 6 widens the ink by 6. Any
    // space after the last character would not show as ink.
    EXPECT_NEAR(a.width(), f.ink(QStringLiteral("II")).width(), kTolerance);
    EXPECT_NEAR(b.width() - a.width(), 6, kTolerance);
}

TEST(MemoPaint, HideZerosLeavesZeroLinesBlankInTheirPlace) {
    struct Case {
        const char* text;
        bool hideZeros;
        bool inked;
    };
    // Zero lines are hidden in all their written forms: with decimals, with a decimal comma, with
    // blanks or with a minus sign. A non-zero number with leading zeros, a zero followed by a
    // unit, and any line with the flag off are all still drawn.
    const Case cases[] = {
        {"0", true, false},  {"0.00", true, false}, {"0,00", true, false}, {" -0 ", true, false},
        {"0.5", true, true}, {"00012", true, true}, {"0", false, true},    {"0 kg", true, true},
    };
    for (const Case& c : cases) {
        const std::uint16_t flags = 1 | kWordWrap | (c.hideZeros ? kHideZeros : 0);
        const QImage image = paintOne(memo(100, 30, c.text, 0, flags), 110, 40);
        EXPECT_EQ(!inkBox(image).isNull(), c.inked) << c.text << " " << c.hideZeros;
    }
    // A hidden line keeps its place: the next one stays the second line.
    const MeasuredFont& f = arial10();
    const QImage image = paintOne(memo(100, 60, "0\r\n5", 0, 1 | kWordWrap | kHideZeros), 110, 70);
    // The second baseline is one pitch (ascent + descent + 2) below the first baseline at 6 +
    // ascent, so the blank "0" line still takes its place.
    const double baseline2 = 6 + f.ascent() + f.ascent() + f.descent() + 2;
    EXPECT_NEAR(inkBox(image).top(), baseline2 + f.ink(QStringLiteral("5")).top(), kTolerance);
}

TEST(MemoPaint, UnderlinesRuleEveryLineAcrossTheObject) {
    const MeasuredFont& f = arial10();
    auto m = memo(120, 60, "a\r\nb", 0, 1 | kWordWrap | kUnderlines);
    m->FrameWidth = 1;
    const QImage image = paintOne(std::move(m), 130, 70);
    const double pitch = f.ascent() + f.descent() + 2;
    for (int line = 0; line < 2; ++line) {
        // Each rule lies at the bottom of its line, at the line's top plus ascent and descent. It
        // is checked at both object edges, 5.5 and 124.5, for an object running from 5 to 125.
        const double y = 6 + line * pitch + f.ascent() + f.descent();
        EXPECT_TRUE(darkAt(image, 5.5, y)) << line;
        EXPECT_TRUE(darkAt(image, 124.5, y)) << line;
        // Two units above the rule the right edge is blank, which shows a horizontal rule and not
        // a side of a frame.
        EXPECT_FALSE(darkAt(image, 124.5, y - 2)) << line;
    }
}

TEST(MemoPaint, FrameSidesStylesAndFill) {
    struct Case {
        std::uint16_t sides;
        std::uint16_t style;
    };
    // The sample points show the FrameTyp bits: 1 is the right side at x 45, 2 the bottom at y 25,
    // 4 the left at x 5 and 8 the top at y 5. Style 5 is double and style 1 is dashed.
    const Case cases[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {15, 0}, {15, 5}, {8, 1}};
    for (const Case& c : cases) {
        auto m = memo(40, 20, "");
        m->FrameTyp = c.sides;
        m->FrameStyle = c.style;
        m->FrameWidth = 1;
        m->FillColor = 0x00FFFF; // yellow
        const QImage image = paintOne(std::move(m), 50, 30);
        const std::string what = "sides " + std::to_string(c.sides) + " style " + std::to_string(c.style);
        EXPECT_EQ(darkAt(image, 45, 15.2), (c.sides & 1) != 0) << what;
        EXPECT_EQ(darkAt(image, 25.2, 25), (c.sides & 2) != 0) << what;
        EXPECT_EQ(darkAt(image, 5, 15.2), (c.sides & 4) != 0) << what;
        EXPECT_EQ(darkAt(image, 25.2, 5), (c.sides & 8) != 0) << what;
        // The centre is the same yellow in every case, which shows FillColor 0x00FFFF has red in
        // its low byte.
        EXPECT_EQ(colorAt(image, 25, 15), qRgb(255, 255, 0)) << what;
        if (c.style == 5) {
            // A double frame: a second line two widths inside, the fill between.
            EXPECT_TRUE(darkAt(image, 25.2, 7)) << what;
            EXPECT_EQ(colorAt(image, 25.2, 6), qRgb(255, 255, 0)) << what;
        }
        if (c.style == 1) {
            int changes = 0;
            // The top edge is sampled every 0.25 units from 6 to 44. Each change from dark to
            // light or back counts, and a solid line would give none.
            for (double x = 6; x < 44; x += 0.25)
                changes += darkAt(image, x, 5) != darkAt(image, x + 0.25, 5);
            EXPECT_GT(changes, 4) << "a dashed top edge has gaps";
        }
    }
}

TEST(MemoLayout, NeededHeightCountsTheLinesAsLaidOut) {
    const MeasuredFont& f = arial10();
    const double line = f.ascent() + f.descent();
    struct Case {
        const char* text;
        int width;
        int alignment;
        double height;
    };
    // "alpha beta" plus 4 units of GapX plus 0.5 fits on one line, so "gamma" goes onto a second
    // line.
    const double wide = f.advance(QStringLiteral("alpha beta")) + 4.5;
    // Needed height is the line heights, plus LineSpacing between lines only, plus GapY at top and
    // bottom. For three lines that is 3 line + 2 * 2 + 2.
    const Case cases[] = {
        {"A", 100, 0, line + 2},
        {"A\r\nB\r\nC", 100, 0, 3 * line + 2 * 2 + 2},
        // One line of the memo that wraps into two.
        {"alpha beta gamma", static_cast<int>(std::ceil(wide)), 0, 2 * line + 2 + 2},
        // Rotated text needs its length up the object, with GapY at both ends.
        {"Label", 40, 4, f.advance(QStringLiteral("Label")) + 2},
    };
    for (const Case& c : cases) {
        auto m = memo(c.width, 10, c.text, c.alignment);
        const Lines text = m->Memo;
        // memoNeededHeight is the laid-out height rounded up to a whole unit.
        EXPECT_EQ(memoNeededHeight(*m, text), static_cast<int>(std::ceil(c.height))) << c.text;
        EXPECT_NEAR(layoutMemo(*m, text).neededHeight, c.height, 1e-6) << c.text;
    }
    auto empty = memo(100, 10, "");
    // An empty list of lines needs no height at all, not even the gaps.
    EXPECT_EQ(memoNeededHeight(*empty, {}), 0);
}

TEST(MemoPaint, AutoWidthTakesTheWidthOfTheText) {
    const MeasuredFont& f = arial10();
    auto m = memo(10, 20, "Wide text", 0, 1 | kWordWrap | kAutoWidth);
    m->FrameTyp = 1; // the right side shows where the width ends
    const QImage image = paintOne(std::move(m), 120, 30);
    // AutoWidth widens the object from 10 to the text's advance plus GapX on both sides, rounded
    // up. The right frame side must be drawn at that x and not one unit to its left.
    const double right = 5 + std::ceil(f.advance(QStringLiteral("Wide text")) + 4);
    EXPECT_TRUE(darkAt(image, right, 15));
    EXPECT_FALSE(darkAt(image, right - 1, 15));
    // On one line: nothing below the first line.
    EXPECT_LT(inkBox(image, QRectF(0, 6, right - 1, 30)).bottom(), 6 + f.ascent() + f.descent() + 1);
}

TEST(MemoFonts, StoredFacesAreDrawnByInstalledFamilies) {
    struct Case {
        const char* stored;
        const char* latin;
        const char* chinese;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans", "Noto Sans CJK SC"},
        {"courier new", "Liberation Mono", "Noto Sans CJK SC"},
        {"Times New Roman", "Liberation Serif", "Noto Serif CJK SC"},
        {"宋体", "Liberation Serif", "Noto Serif CJK SC"},
        {"@宋体", "Liberation Serif", "Noto Serif CJK SC"},
        {"SimSun", "Liberation Serif", "Noto Serif CJK SC"},
        {"楷体_GB2312", "Liberation Serif", "Noto Serif CJK SC"},
        {"黑体", "Liberation Sans", "Noto Sans CJK SC"},
        {"微软雅黑", "Liberation Sans", "Noto Sans CJK SC"},
        {"华文行楷", "Liberation Sans", "Noto Sans CJK SC"},
        {"No Such Face", "Liberation Sans", "Noto Sans CJK SC"},
    };
    for (const Case& c : cases) {
        // Each stored face maps to a Latin family and a Chinese family. Unknown names fall back to
        // the sans pair.
        const QStringList families = installedFamilies(core::fromUtf8(c.stored));
        EXPECT_EQ(families, QStringList({QString::fromUtf8(c.latin), QString::fromUtf8(c.chinese)})) << c.stored;
        for (const QString& family : families)
            EXPECT_EQ(QFontInfo(QFont(family)).family(), family) << "installed: " << family.toStdString();
    }
    // Sizes: 10 points are 12.7 page units; styles as stored (italic is bit 0).
    const MemoFont& font = memoFont("Arial", 10, kFontItalic | kFontUnderline);
    EXPECT_DOUBLE_EQ(font.em, 12.7);
    // The pixel size is 100 times the em: 12.7 gives 1270.
    EXPECT_EQ(font.font.pixelSize(), 1270);
    EXPECT_TRUE(font.font.italic());
    EXPECT_FALSE(font.font.bold());
    EXPECT_TRUE(font.font.underline());
    // Out-of-range sizes are clamped: 0 points to kMinFontPoints and 100000 to kMaxFontPoints.
    EXPECT_EQ(memoFont("Arial", 0, 0).em, memoFont("Arial", kMinFontPoints, 0).em);
    EXPECT_EQ(memoFont("Arial", 100000, 0).em, memoFont("Arial", kMaxFontPoints, 0).em);
}

TEST(ShapedText, DrawsAndMeasuresAsDrawText) {
    // A text shaped once must look exactly as QPainter::drawText draws it, on
    // an image at printer resolution and turned as rotated text is, and be as
    // wide as the font measures it: labels are laid out by that width.
    struct Case {
        const char* stored;
        int points;
        std::uint16_t style;
        const char* text;
        double letterSpacing; // reference pixels
        double wordSpacing;
    };
    const Case cases[] = {
        {"Arial", 7, kFontBold, "ACME anti-counterfeit label", 0, 0},
        {"Arial", 8, 0, "No. Kx7Qm2Rw9T", 0, 0},
        {"Arial", 10, kFontUnderline, "trailing blanks  ", 0, 0},
        {"宋体", 12, 0, "标签打印 Label 2024", 0, 0},
        {"黑体", 9, kFontItalic | kFontStrikeOut, "防伪标签", 0, 0},
        {"Times New Roman", 10, 0, "AV Wa To", 0, 0},
        {"Courier New", 10, 0, "spaced out", 150, 0},
        {"Arial", 10, 0, "justified at the blanks", 0, 240},
        {"Arial", 10, 0, "a\ttab", 0, 0}, // drawn by drawText itself
    };
    for (const Case& c : cases) {
        const MemoFont& memoFace = memoFont(core::fromUtf8(c.stored), c.points, c.style);
        QFont font = memoFace.font;
        if (c.letterSpacing != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, c.letterSpacing);
        if (c.wordSpacing != 0)
            font.setWordSpacing(c.wordSpacing);
        const QString text = QString::fromUtf8(c.text);
        const std::shared_ptr<const ShapedLine> shaped = shapedLine(text, font, &memoFace);
        // The advance must equal QFontMetricsF exactly, not just within a tolerance, because
        // labels are laid out by it.
        EXPECT_EQ(shaped->advance(), QFontMetricsF(font).horizontalAdvance(text)) << c.text;
        // The same text, font and face must return the same shared object, not a new shaping of
        // it.
        EXPECT_EQ(shapedLine(text, font, &memoFace), shaped) << "shaped once: " << c.text;
        for (const int angle : {0, -90}) {
            QImage images[2];
            for (int way = 0; way < 2; ++way) {
                QImage& image = images[way];
                image = QImage(700, 700, QImage::Format_RGB32);
                image.setDotsPerMeterX(11811); // 300 dpi
                image.setDotsPerMeterY(11811);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                painter.translate(20, 350);
                // The scale maps text reference units to 300 dpi pixels. Both ways set up the same
                // painter state, so any difference comes from how the text is drawn.
                painter.scale(300 / kPageUnitsPerInch / kTextReference, 300 / kPageUnitsPerInch / kTextReference);
                painter.rotate(angle);
                painter.setPen(Qt::black);
                painter.setFont(font);
                const QPointF at(37.5, 812.25);
                if (way == 0)
                    painter.drawText(at, text);
                else
                    shaped->draw(painter, at);
            }
            // QImage equality compares every pixel, so a single differing pixel fails the case.
            EXPECT_TRUE(images[0] == images[1]) << c.text << " at " << angle;
        }
    }
}

TEST(MemoLayout, TheSameTextIsLaidOutOnceAndSharedButItsLabelsDiffer) {
    auto m = memo(200, 60, "ACME anti-counterfeit label");
    const MemoLayout first = layoutMemo(*m, m->Memo);
    const MemoLayout again = layoutMemo(*m, m->Memo);
    ASSERT_EQ(first.lines.size(), 1u);
    // A second layout of the same object shares the first layout's shaped line pointer.
    EXPECT_EQ(again.lines.front().shaped, first.lines.front().shaped);
    // Anything the layout depends on gives a layout of its own.
    struct Case {
        const char* what;
        std::function<void(TfrMemoView&)> change;
    };
    const Case cases[] = {
        {"text", [](TfrMemoView& v) { v.Memo = {"ACME anti-counterfeit label 2"}; }},
        {"font size", [](TfrMemoView& v) { v.FontSize = 11; }},
        {"font", [](TfrMemoView& v) { v.FontName = "Times New Roman"; }},
        {"style", [](TfrMemoView& v) { v.FontStyle = kFontBold; }},
        {"width", [](TfrMemoView& v) { v.Width = 80; }},
        {"alignment", [](TfrMemoView& v) { v.Alignment = 2; }},
        {"gap", [](TfrMemoView& v) { v.GapX = 5; }},
        {"character spacing", [](TfrMemoView& v) { v.CharSpacing = 1; }},
    };
    for (const Case& c : cases) {
        auto other = memo(200, 60, "ACME anti-counterfeit label");
        c.change(*other);
        const MemoLayout changed = layoutMemo(*other, other->Memo);
        // A layout counts as the same only if its line count, text, x, width and font all match.
        // Each change must alter at least one of them.
        const bool same = changed.lines.size() == first.lines.size() &&
                          changed.lines.front().text == first.lines.front().text &&
                          changed.lines.front().x == first.lines.front().x &&
                          changed.lines.front().width == first.lines.front().width && changed.lines.size() == 1 &&
                          changed.font == first.font;
        EXPECT_FALSE(same) << c.what;
    }
}
