#include "barcode/BarcodePicture.h"

#include "barcode/SymbolDrawing.h"
#include "core/Encoding.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/gui/DeviceGrid.h"
#include "template/MemoLayout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace mirel::barcode {
namespace {

// Cosine and sine of a right angle, exactly.
struct RightAngle {
    int degrees;
    int c;
    int s;
};

RightAngle rightAngle(double degrees) {
    if (degrees == 0.0)
        return {0, 1, 0};
    if (degrees == 90.0)
        return {90, 0, 1};
    if (degrees == 180.0)
        return {180, -1, 0};
    return {270, 0, -1};
}

const QFontMetricsF& barcodeTextMetrics() {
    // Made once, on first use (a QGuiApplication exists by then), and kept for the
    // whole run.
    static const QFontMetricsF* metrics = new QFontMetricsF(barcodeTextFont());
    return *metrics;
}

// The advance width of the human-readable text in the font's units. Its face
// is fixed-pitch and drawn without kerning, so a text of printable ASCII (every
// symbology's text) is as wide as its characters one after the other: each is
// measured once per thread, and no label's text is shaped to be measured.
double textAdvance(const QString& text) {
    thread_local const std::array<double, 128> ascii = [] {
        std::array<double, 128> advances{};
        const QFontMetricsF metrics(barcodeTextFont());
        for (int c = 0x20; c < 0x7F; ++c)
            advances[static_cast<size_t>(c)] = metrics.horizontalAdvance(QString(QChar(c)));
        return advances;
    }();
    double advance = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return QFontMetricsF(barcodeTextFont()).horizontalAdvance(text);
        advance += ascii[c.unicode()];
    }
    return advance;
}

QString shownText(const AnsiString& text) {
    // No symbology holds more than ASCII, so Latin-1 suffices; code page text
    // would still be converted properly.
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127)
            return core::toUnicode(text);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QuietZones quietZones(TfrBarcodeType type, double module) {
    // Modules before and after, by symbology (ISO/IEC 15417, 16388, 16390,
    // 15420 and the codes' own conventions); PostNet's clear zone is 1/8 inch.
    switch (type) {
    case bcCodeEAN13:
    case bcCodeUPC_A: return {11 * module, 7 * module};
    case bcCodeEAN8: return {7 * module, 7 * module};
    case bcCodeUPC_E0:
    case bcCodeUPC_E1: return {9 * module, 7 * module};
    case bcCodeUPC_Supp2:
    case bcCodeUPC_Supp5: return {7 * module, 5 * module};
    case bcCodePostNet: return {91.44 / 8, 91.44 / 8};
    default: return {10 * module, 10 * module};
    }
}

const QFont& barcodeTextFont() {
    static const QFont* font = [] {
        auto* f = new QFont(QString::fromLatin1(kBarcodeFontFamily));
        f->setStyleHint(QFont::TypeWriter);
        f->setPixelSize(kBarcodeFontHeight);
        // The picture is stretched on playback; hinting for 12 pixels would only
        // distort the advance widths.
        f->setHintingPreference(QFont::PreferNoHinting);
        f->setKerning(false);
        return f;
    }();
    return *font;
}

// Records the elements of a pattern as the generator would draw them at a right
// angle, in the picture's coordinates. An element w wide at x covers [x, x + w)
// along the symbol and [0, h) across it (upward for a negative height).
class BarcodePictureRecorder {
public:
    BarcodePictureRecorder(BarcodePicture& picture, const TfrBarcode& barcode, RightAngle angle, int symbolWidth)
        : m_picture(picture), m_angle(angle), m_height(barcode.Height()) {
        m_origin = QPoint(barcode.Left(), barcode.Top()) +
                   RotationOffset(QSize(symbolWidth, m_height), angleRadians(angle.degrees));
    }

    void record(const TfrBarcode& barcode, std::string_view pattern) {
        m_picture.m_bars.reserve(pattern.size() / 2 + 1);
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

    QRect map(int x0, int x1, int y0, int y1) const {
        const int ax = x0 * m_angle.c + y0 * m_angle.s;
        const int ay = -x0 * m_angle.s + y0 * m_angle.c;
        const int bx = x1 * m_angle.c + y1 * m_angle.s;
        const int by = -x1 * m_angle.s + y1 * m_angle.c;
        return QRect(m_origin.x() + std::min(ax, bx), m_origin.y() + std::min(ay, by), std::abs(bx - ax),
                     std::abs(by - ay));
    }

    void flushRun(int x) {
        if (m_runStart >= 0 && x != m_runStart && m_height != 0)
            m_picture.m_spaces.push_back(map(m_runStart, x, 0, m_height));
        m_runStart = -1;
    }

    void flushBar() {
        if (m_barStart >= 0 && m_barEnd != m_barStart && m_barHigh != m_barLow)
            m_picture.m_bars.push_back(map(m_barStart, m_barEnd, m_barLow, m_barHigh));
        m_barStart = -1;
    }

    BarcodePicture& m_picture;
    RightAngle m_angle;
    int m_height;
    QPoint m_origin;
    int m_runStart = -1;
    int m_barStart = -1;
    int m_barEnd = 0;
    int m_barLow = 0;
    int m_barHigh = 0;
};

void BarcodePicture::play(QPainter& painter, const QRectF& frame, double barInset) const {
    if (m_logicalSize.width() <= 0 || m_logicalSize.height() <= 0)
        return;
    painter.save();
    painter.translate(frame.topLeft());
    painter.scale(frame.width() / m_logicalSize.width(), frame.height() / m_logicalSize.height());
    painter.setPen(Qt::NoPen);
    const std::optional<gui::DeviceGrid> grid = gui::DeviceGrid::of(painter);
    // The buffer is kept between calls so that a page of labels allocates it once.
    static thread_local std::vector<QRectF> placed;
    auto drawAll = [&](const std::vector<QRect>& rects, const QColor& color, double inset) {
        if (rects.empty())
            return;
        painter.setBrush(color);
        if (!grid && inset == 0) {
            painter.drawRects(rects.data(), static_cast<int>(rects.size()));
            return;
        }
        placed.clear();
        placed.reserve(rects.size());
        if (!grid) {
            // Drawn in steps of the inset, so that a vector file still holds
            // each bar as a few whole numbers.
            const double step = 1.0 / inset;
            for (const QRect& r : rects)
                placed.push_back(QRectF(r.left() * step, r.top() * step, r.width() * step, r.height() * step)
                                     .adjusted(1, 1, -1, -1));
            painter.save();
            painter.scale(inset, inset);
            painter.drawRects(placed.data(), static_cast<int>(placed.size()));
            painter.restore();
            return;
        }
        // Edges moved onto device pixels where the device has them.
        for (const QRect& r : rects) {
            const QRectF edges =
                grid ? grid->snap(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()) : QRectF(r);
            placed.push_back(edges.adjusted(inset, inset, -inset, -inset));
        }
        painter.save(); // the window and viewport come back with it
        if (grid)
            gui::DeviceGrid::enterDevicePixels(painter);
        painter.drawRects(placed.data(), static_cast<int>(placed.size()));
        painter.restore();
    };
    drawAll(m_spaces, m_spaceColor, 0);
    drawAll(m_bars, m_barColor, barInset);
    if (!m_texts.empty()) {
        painter.setFont(barcodeTextFont());
        for (const BarcodeTextItem& item : m_texts) {
            // Opaque text: the character cells are white behind the glyphs.
            const QTransform base = painter.transform();
            painter.translate(item.origin);
            painter.rotate(-item.angle);
            painter.scale(item.stretch, 1);
            painter.fillRect(QRectF(0, 0, item.width, item.height), Qt::white);
            painter.setPen(Qt::black);
            // Shaped once per thread while it repeats (see tmpl::shapedLine).
            tmpl::shapedLine(item.text, barcodeTextFont(), &barcodeTextFont())->draw(painter, QPointF(0, item.ascent));
            painter.setTransform(base);
        }
    }
    painter.restore();
}

BarcodeLayout makeBarcodePicture(TfrBarcode& barcode, QSize frame, double angle, bool showText, double zoom,
                                 int modul) {
    const RightAngle a = rightAngle(angle);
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

    BarcodeLayout layout;
    layout.frameSize = horizontal ? QSize(along, frame.height()) : QSize(frame.width(), along);
    layout.modules = modules;
    layout.width = w;
    if (core::trimBlanks(barcode.Text()) == "0")
        return layout;

    BarcodePicture picture;
    picture.m_logicalSize = horizontal ? QSize(w, frame.height()) : QSize(frame.width(), w);
    const int dx = picture.m_logicalSize.width();
    const int dy = picture.m_logicalSize.height();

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

    picture.m_spaceColor = toQColor(barcode.Color());
    picture.m_barColor = toQColor(barcode.ColorBar());
    BarcodePictureRecorder(picture, barcode, a, w).record(barcode, pattern);

    if (showText) {
        BarcodeTextItem item;
        item.text = shownText(barcode.Text());
        const QFontMetricsF& metrics = barcodeTextMetrics();
        const double advance = textAdvance(item.text);
        const int tw = static_cast<int>(core::roundHalfEven(advance * modul));
        item.angle = a.degrees;
        item.width = modul == 1 ? tw : advance;
        item.stretch = modul;
        item.ascent = metrics.ascent();
        // The reference line is 12 units from the frame edge; the white cell ends
        // there rather than spilling onto whatever lies beyond the frame.
        item.height = std::min(metrics.height(), static_cast<double>(kBarcodeFontHeight));
        // The text is centred on whole units, the odd half dropped, as the
        // generator places it (the integer halving is meant).
        // NOLINTBEGIN(bugprone-integer-division)
        switch (a.degrees) {
        case 0: item.origin = QPointF((dx - tw) / 2, dy - kBarcodeFontHeight); break;
        case 90: item.origin = QPointF(dx - kBarcodeFontHeight, dy - (dy - tw) / 2); break;
        case 180: item.origin = QPointF(dx - (dx - tw) / 2, kBarcodeFontHeight); break;
        default: item.origin = QPointF(kBarcodeFontHeight, (dy - tw) / 2); break;
        }
        // NOLINTEND(bugprone-integer-division)
        if (!item.text.isEmpty())
            picture.m_texts.push_back(std::move(item));
    }
    layout.picture = std::move(picture);
    return layout;
}

} // namespace mirel::barcode
