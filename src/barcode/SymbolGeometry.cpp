#include "barcode/SymbolGeometry.h"

#include "core/Numbers.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>

namespace mirel::barcode {
namespace {

int roundToInt(double v) { return static_cast<int>(core::roundHalfEven(v)); }

// Cosine and sine of a right angle, exactly.
struct RightAngle {
    int degrees;
    int c;
    int s;
};

RightAngle rightAngle(int degrees) {
    switch (degrees) {
    case 0: return {0, 1, 0};
    case 90: return {90, 0, 1};
    case 180: return {180, -1, 0};
    default: return {270, 0, -1};
    }
}

// Records the elements of a pattern as the generator would draw them at a right
// angle, in the picture's coordinates. An element w wide at x covers [x, x + w)
// along the symbol and [0, h) across it (upward for a negative height).
class ElementRecorder {
public:
    ElementRecorder(SymbolGeometry& geometry, const TfrBarcode& barcode, RightAngle angle, int symbolWidth)
        : m_geometry(geometry), m_angle(angle), m_height(barcode.Height()) {
        const UnitPoint offset =
            rotationOffset(symbolWidth, m_height, static_cast<double>(angle.degrees) / 180.0 * std::numbers::pi);
        m_originX = barcode.Left() + offset.x;
        m_originY = barcode.Top() + offset.y;
    }

    void record(const TfrBarcode& barcode, std::string_view pattern) {
        m_geometry.bars.reserve(pattern.size() / 2 + 1);
        const auto [fullLow, fullHigh] = extent(m_height);
        const auto [shortLow, shortHigh] = extent(m_height * 2 / 5);
        int x = 0;
        for (char code : pattern) {
            const auto [w, kind] = barcode.ElementInfo(code);
            // Spaces and full bars stand on one background run in the space
            // colour; a short bar breaks it, as nothing is painted above it.
            if (kind == ElementKind::ShortBar) {
                flushRun(x);
            } else if (m_runStart < 0) {
                m_runStart = x;
            }
            if (kind == ElementKind::Space) {
                flushBar();
            } else {
                const int low = kind == ElementKind::ShortBar ? shortLow : fullLow;
                const int high = kind == ElementKind::ShortBar ? shortHigh : fullHigh;
                if (m_barStart >= 0 && m_barEnd == x && m_barLow == low && m_barHigh == high) {
                    m_barEnd = x + w;
                } else {
                    flushBar();
                    m_barStart = x;
                    m_barEnd = x + w;
                    m_barLow = low;
                    m_barHigh = high;
                }
            }
            x += w;
        }
        flushRun(x);
        flushBar();
    }

private:
    static std::pair<int, int> extent(int h) { return {std::min(0, h), std::max(0, h)}; }

    UnitRect map(int x0, int x1, int y0, int y1) const {
        const int ax = x0 * m_angle.c + y0 * m_angle.s;
        const int ay = -x0 * m_angle.s + y0 * m_angle.c;
        const int bx = x1 * m_angle.c + y1 * m_angle.s;
        const int by = -x1 * m_angle.s + y1 * m_angle.c;
        return {m_originX + std::min(ax, bx), m_originY + std::min(ay, by), std::abs(bx - ax), std::abs(by - ay)};
    }

    void flushRun(int x) {
        if (m_runStart >= 0 && x != m_runStart && m_height != 0)
            m_geometry.spaces.push_back(map(m_runStart, x, 0, m_height));
        m_runStart = -1;
    }

    void flushBar() {
        if (m_barStart >= 0 && m_barEnd != m_barStart && m_barHigh != m_barLow)
            m_geometry.bars.push_back(map(m_barStart, m_barEnd, m_barLow, m_barHigh));
        m_barStart = -1;
    }

    SymbolGeometry& m_geometry;
    RightAngle m_angle;
    int m_height;
    int m_originX = 0;
    int m_originY = 0;
    int m_runStart = -1;
    int m_barStart = -1;
    int m_barEnd = 0;
    int m_barLow = 0;
    int m_barHigh = 0;
};

} // namespace

UnitPoint rotationOffset(int width, int height, double a) {
    const double s = std::sin(a);
    const double c = std::cos(a);
    const double w = width;
    const double h = height;
    if (s >= 0 && c >= 0)
        return {0, roundToInt(w * s)};
    if (s >= 0)
        return {-roundToInt(w * c), roundToInt(w * s - h * c)};
    if (c >= 0)
        return {-roundToInt(h * s), 0};
    return {-roundToInt(w * c) - roundToInt(h * s), -roundToInt(h * c)};
}

int rightAngleDegrees(double degrees) {
    if (degrees == 0.0)
        return 0;
    if (degrees == 90.0)
        return 90;
    if (degrees == 180.0)
        return 180;
    return 270;
}

SymbolGeometry layOutSymbol(TfrBarcode& barcode, int frameWidth, int frameHeight, double angle, bool showText,
                            double zoom, int modul) {
    const RightAngle a = rightAngle(rightAngleDegrees(angle));
    barcode.SetAngle(a.degrees);
    const bool horizontal = a.degrees == 0 || a.degrees == 180;

    // One build serves the measuring and the drawing: building again would give
    // the same pattern and text. A symbol in whole dots is built twice: its
    // width in modules sizes the frame.
    barcode.SetModul(1);
    std::string pattern = barcode.MakePattern();
    const int modules = barcode.PatternWidth(pattern);
    if (modul != 1) {
        barcode.SetModul(modul);
        pattern = barcode.MakePattern();
    }
    const int w = barcode.PatternWidth(pattern);
    const int along = static_cast<int>(core::roundHalfEven(modules * zoom));

    SymbolGeometry geometry;
    geometry.degrees = a.degrees;
    geometry.frameWidth = horizontal ? along : frameWidth;
    geometry.frameHeight = horizontal ? frameHeight : along;
    geometry.modules = modules;
    geometry.width = w;
    if (core::trimBlanks(barcode.Text()) == "0")
        return geometry;
    geometry.drawn = true;
    geometry.logicalWidth = horizontal ? w : frameWidth;
    geometry.logicalHeight = horizontal ? frameHeight : w;
    const int dx = geometry.logicalWidth;
    const int dy = geometry.logicalHeight;

    const int v = (horizontal ? dy : dx) - (showText ? kBarcodeTextBand : 0);
    barcode.SetLeft(0);
    barcode.SetTop(0);
    barcode.SetHeight(v);
    if (a.degrees == 0 && barcode.Typ() == bcCodePostNet) {
        // All PostNet bars stand on one bottom line.
        barcode.SetTop(v);
        barcode.SetHeight(-v);
    } else if (a.degrees == 180) {
        barcode.SetTop(dy - v);
    } else if (a.degrees == 270) {
        barcode.SetLeft(dx - v);
    }
    ElementRecorder(geometry, barcode, a, w).record(barcode, pattern);
    return geometry;
}

} // namespace mirel::barcode
