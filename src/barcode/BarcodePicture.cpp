#include "barcode/BarcodePicture.h"

#include "barcode/SymbolDrawing.h"
#include "core/Encoding.h"
#include "core/Numbers.h"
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
    const SymbolGeometry geometry = layOutSymbol(barcode, frame.width(), frame.height(), angle, showText, zoom, modul);
    BarcodeLayout layout;
    layout.frameSize = QSize(geometry.frameWidth, geometry.frameHeight);
    layout.modules = geometry.modules;
    layout.width = geometry.width;
    if (!geometry.drawn)
        return layout;

    BarcodePicture picture;
    picture.m_logicalSize = QSize(geometry.logicalWidth, geometry.logicalHeight);
    const int dx = geometry.logicalWidth;
    const int dy = geometry.logicalHeight;
    picture.m_spaceColor = toQColor(barcode.Color());
    picture.m_barColor = toQColor(barcode.ColorBar());
    const auto toQRects = [](const std::vector<UnitRect>& rects) {
        std::vector<QRect> out;
        out.reserve(rects.size());
        for (const UnitRect& r : rects)
            out.emplace_back(r.left, r.top, r.width, r.height);
        return out;
    };
    picture.m_spaces = toQRects(geometry.spaces);
    picture.m_bars = toQRects(geometry.bars);

    if (showText) {
        BarcodeTextItem item;
        item.text = shownText(barcode.Text());
        const QFontMetricsF& metrics = barcodeTextMetrics();
        const double advance = textAdvance(item.text);
        const int tw = static_cast<int>(core::roundHalfEven(advance * modul));
        item.angle = geometry.degrees;
        item.width = modul == 1 ? tw : advance;
        item.stretch = modul;
        item.ascent = metrics.ascent();
        // The reference line is 12 units from the frame edge; the white cell ends
        // there rather than spilling onto whatever lies beyond the frame.
        item.height = std::min(metrics.height(), static_cast<double>(kBarcodeFontHeight));
        // The text is centred on whole units, the odd half dropped, as the
        // generator places it (the integer halving is meant).
        // NOLINTBEGIN(bugprone-integer-division)
        switch (geometry.degrees) {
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
