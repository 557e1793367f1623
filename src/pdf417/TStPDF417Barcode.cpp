/*
 * Keeps a PDF417 generator's codewords and raster image in step with its settings. Each setter
 * checks its value, stores it, regenerates the codewords when they depend on it and renders again,
 * and it puts the previous value back if that throws. renderInto lays out the caption bands, quiet
 * zone and alignment, and paintSymbol fills pixel lines from the symbol's module rows. paintVector
 * draws the layout recorded in m_rendered as rectangles on any QPainter, so what Paint and
 * DrawBitmap show depends on the last rendering. RenderScaled renders a separate image for a
 * device resolution and then renders the generator's own image again.
 */
#include "pdf417/TStPDF417Barcode.h"

#include "core/gui/DeviceGrid.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace mirel::pdf417 {

namespace {

// Saturates the 64-bit layout arithmetic into int instead of wrapping, so 3,000,000,000 becomes
// 2,147,483,647 and a large negative becomes INT_MIN.
int clampToInt(long long value) {
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Pixels per inch of the screen the generator's own image is meant for.
QPointF screenResolution() {
    // A screen is queried only when the application object is a QGuiApplication; with no
    // application, or only a QCoreApplication, 96 x 96 is assumed.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
    return {96.0, 96.0};
}

// Converts a screen-pixel length to device pixels and truncates the result: bar width 2 at 300 dpi
// on a 96 dpi screen gives 2*300/96 = 6.25, so 6. Negative results clamp to 0.
int scaled(int value, int resolution, qreal screen) {
    const double v = std::trunc(static_cast<double>(value) * resolution / screen);
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

// Codewords for the empty Code are generated before rendering, because paintSymbol reads the
// prepared matrix, so Bitmap() is usable at once.
TStPDF417Barcode::TStPDF417Barcode() {
    m_symbol.GenerateSymbol();
    RenderImage(m_width, m_height);
}

// Codewords are rebuilt only when asked. The image is always rendered again at the current Width x
// Height.
void TStPDF417Barcode::refresh(bool regenerate) {
    if (regenerate)
        m_symbol.GenerateSymbol();
    RenderImage(m_width, m_height);
}

template <class Restore>
void TStPDF417Barcode::refreshOrRestore(bool regenerate, Restore restore) {
    // On any failure, restore runs and the same refresh is tried again to rebuild the symbol and
    // image for the old value. An E2DBarcodeError from that retry is swallowed so the first
    // exception is what leaves. Any other exception from the retry propagates in its place.
    try {
        refresh(regenerate);
    } catch (...) {
        // Whatever failed (a generator error, or a GLI escape that is not a
        // number), the previous value comes back with its symbol and image.
        restore();
        try {
            refresh(regenerate);
        } catch (const E2DBarcodeError&) {
        }
        // Rethrows the exception caught by catch (...), not one from the retry.
        throw;
    }
}

void TStPDF417Barcode::SetCode(const AnsiString& value) {
    if (value == m_symbol.Code())
        return;
    // Copied before SetCode overwrites it; the restore lambda moves it back and runs at most once.
    AnsiString previous = m_symbol.Code();
    m_symbol.SetCode(value);
    refreshOrRestore(true, [&] { m_symbol.SetCode(std::move(previous)); });
}

void TStPDF417Barcode::SetExtendedSyntax(bool value) {
    if (value == m_extendedSyntax)
        return;
    m_extendedSyntax = value;
    // A bool that differed from the new value must have been !value, so no copy is kept.
    refreshOrRestore(true, [&] { m_extendedSyntax = !value; });
}

void TStPDF417Barcode::SetECCLevel(TStPDF417ECCLevels value) {
    assert(value >= ecAuto && value <= ecLevel8);
    // ecAuto (0) maps to the symbol's level -1 and ecLevelN to N, e.g. ecLevel2 (3) gives 2;
    // ECCLevel() adds the 1 back.
    const int level = static_cast<int>(value) - 1;
    const int previous = m_symbol.ECCLevel();
    if (level == previous)
        return;
    m_symbol.SetECCLevel(level);
    refreshOrRestore(true, [&] { m_symbol.SetECCLevel(previous); });
}

void TStPDF417Barcode::SetNumColumns(int value) {
    // The range is checked before the same-value test, so an out-of-range value always throws and
    // nothing is stored.
    if (value < 0 || value > kMaxColumns)
        throw E2DBarcodeError("Invalid Number of columns");
    const int previous = m_symbol.NumColumns();
    if (value == previous)
        return;
    m_symbol.SetNumColumns(value);
    refreshOrRestore(true, [&] { m_symbol.SetNumColumns(previous); });
}

void TStPDF417Barcode::SetNumRows(int value) {
    if (value < 0 || value > kMaxRows)
        throw E2DBarcodeError("Invalid number of rows");
    const int previous = m_symbol.NumRows();
    if (value == previous)
        return;
    m_symbol.SetNumRows(value);
    refreshOrRestore(true, [&] { m_symbol.SetNumRows(previous); });
}

// A drawing setting after its checks: store, render, restore on failure.
template <class T>
void TStPDF417Barcode::assignAndRender(T& field, const T& value) {
    // The field holds the new value while rendering. Codewords are not regenerated because drawing
    // settings do not shape them.
    T previous = std::move(field);
    field = value;
    refreshOrRestore(false, [&] { field = std::move(previous); });
}

void TStPDF417Barcode::SetTruncated(bool value) {
    if (value == m_truncated)
        return;
    assignAndRender(m_truncated, value);
}

void TStPDF417Barcode::SetBarWidth(int value) {
    if (value < 1)
        throw E2DBarcodeError("Bar Width cannot be less than one");
    if (value == m_barWidth)
        return;
    assignAndRender(m_barWidth, value);
}

void TStPDF417Barcode::SetBarHeightToWidth(int value) {
    // Zero is refused only when BarHeight is also 0 and RelativeBarHeight is off, since
    // symbolPixelHeight would then have no row height. A repeated value returns before the
    // negative check.
    if (value == 0 && m_barHeight == 0 && !m_relativeBarHeight)
        throw E2DBarcodeError("Either BarHeight or BarHeightToWidth is required");
    if (value == m_barHeightToWidth)
        return;
    if (value < 0)
        throw E2DBarcodeError("BarHeightToWidth cannot be less than one");
    assignAndRender(m_barHeightToWidth, value);
}

void TStPDF417Barcode::SetBarHeight(int value) {
    // BarHeight is read only while BarHeightToWidth is 0, so a small value is refused only when
    // nothing else gives rows a height.
    if (value < 1 && m_barHeightToWidth == 0 && !m_relativeBarHeight)
        throw E2DBarcodeError("Either BarHeight or BarHeightToWidth is required");
    if (value < 0)
        throw E2DBarcodeError("Bar Height cannot be less than one");
    if (value == m_barHeight)
        return;
    assignAndRender(m_barHeight, value);
}

void TStPDF417Barcode::SetRelativeBarHeight(bool value) {
    // Turning relative height off needs one of the other two height settings to be nonzero.
    if (!value && m_barHeightToWidth == 0 && m_barHeight == 0)
        throw E2DBarcodeError("Either BarHeight or BarHeightToWidth is required");
    if (value == m_relativeBarHeight)
        return;
    assignAndRender(m_relativeBarHeight, value);
}

void TStPDF417Barcode::SetQuietZone(int value) {
    if (value == m_quietZone)
        return;
    // The same-value check comes first, so only a changed negative value throws.
    if (value < 0)
        throw E2DBarcodeError("Invalid Quiet Zone");
    assignAndRender(m_quietZone, value);
}

void TStPDF417Barcode::SetAlignment(TAlignment value) {
    if (value == m_alignment)
        return;
    assignAndRender(m_alignment, value);
}

void TStPDF417Barcode::SetCaptionLayout(TTextLayout value) {
    if (value == m_captionLayout)
        return;
    assignAndRender(m_captionLayout, value);
}

void TStPDF417Barcode::SetCaption(const AnsiString& value) {
    if (value == m_caption)
        return;
    assignAndRender(m_caption, value);
}

void TStPDF417Barcode::SetBackgroundColor(const QColor& value) {
    if (value == m_backgroundColor)
        return;
    assignAndRender(m_backgroundColor, value);
}

long long TStPDF417Barcode::symbolPixelWidth(int barWidth) const {
    // By the PDF417 structure, each data column is 17 modules, and start, stop and both row
    // indicators add 69; truncated, only start, left indicator and a one-module stop add 35. For
    // example, 4 columns at bar width 2 give (68+69)*2 = 274 pixels.
    const long long modules = 17LL * m_symbol.SymbolSize().columns + (m_truncated ? 35 : 69);
    return modules * barWidth;
}

long long TStPDF417Barcode::symbolPixelHeight(long long available, int barWidth) const {
    if (m_relativeBarHeight)
        return available;
    // With the defaults, 4 modules times bar width 2 gives 8-pixel rows, so 10 rows are 80 pixels;
    // otherwise BarHeight is taken as pixels directly.
    const long long rowHeight = m_barHeightToWidth != 0 ? 1LL * m_barHeightToWidth * barWidth : m_barHeight;
    return m_symbol.SymbolSize().rows * rowHeight;
}

int TStPDF417Barcode::SymbolPixelWidth() const { return clampToInt(symbolPixelWidth(m_barWidth)); }

int TStPDF417Barcode::SymbolPixelHeight(int available) const {
    return clampToInt(symbolPixelHeight(available, m_barWidth));
}

void TStPDF417Barcode::RenderImage(int width, int height) {
    // Negative sizes give an empty image. The rendering goes into locals, so if renderInto throws,
    // the previous image, rectangle and layout stay as they were.
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    RenderedLayout layout;
    renderInto(image, m_barWidth, layout);
    m_image = std::move(image);
    m_barcodeRect = layout.rect;
    m_rendered = std::move(layout);
}

void TStPDF417Barcode::renderInto(QImage& image, int barWidth, RenderedLayout& layout) {
    BarcodeRect& rect = layout.rect;
    layout.barWidth = barWidth;
    const long long w = image.width();
    const long long h = image.height();
    // The whole image starts as background, which is why paintSymbol needs to write only module
    // pixels and later lines can be whole-line copies.
    image.fill(m_backgroundColor.rgb());

    // The caption's place; its font is only consulted when there is a caption.
    const bool hasCaption = !m_caption.empty() && !image.isNull();
    // An empty (null) image has no paint device to measure on, so th, tw and ascent stay 0.
    QString caption;
    int th = 0;
    int tw = 0;
    int ascent = 0;
    if (hasCaption) {
        caption = core::toUnicode(m_caption);
        // Measured against the image, so the metrics follow its dots per meter, which RenderScaled
        // sets for the device.
        const QFontMetrics metrics(m_font, &image);
        th = metrics.height();
        tw = metrics.horizontalAdvance(caption);
        ascent = metrics.ascent();
    }
    long long captionX = 0;
    // Right-justified text ends at the image edge. Centred text with w=273 and tw=60 starts at
    // 136-30 = 106. A caption wider than the image starts at 0.
    if (m_alignment == taRightJustify)
        captionX = w - tw > 0 ? w - tw : 0;
    else if (m_alignment == taCenter)
        captionX = w - tw > 0 ? w / 2 - tw / 2 : 0;
    long long captionY = 0;
    long long topBand = 0;
    long long bottomBand = 0;
    // Top and bottom layouts reserve a band of the text height plus 4 pixels above or below the
    // symbol. Centre reserves none, and its caption covers the middle of the symbol.
    switch (m_captionLayout) {
    case tlTop:
        if (!m_caption.empty())
            topBand = th + 4;
        break;
    case tlCenter: captionY = h - th > 0 ? h / 2 - th / 2 : 0; break;
    case tlBottom:
        // The bottom caption sits 2 pixels above the image's lower edge.
        captionY = h - 2 - th > 0 ? h - 2 - th : 0;
        if (!m_caption.empty())
            bottomBand = th + 4;
        break;
    }

    // Centre the symbol vertically when it is lower than the room between the
    // quiet zones and bands; place it horizontally by the alignment when it is
    // narrower than the image between the quiet zones.
    const long long quiet = m_quietZone;
    // This can be negative when quiet zones and bands exceed the height. The rows are then
    // squeezed or vanish.
    const long long available = h - 2 * quiet - topBand - bottomBand;
    const long long sh = symbolPixelHeight(available, barWidth);
    const long long sw = symbolPixelWidth(barWidth);
    // Example: h=81, quiet 8 and no caption give available 65. Six rows of 8 give sh=48, so d=8
    // and the rect runs from 16 to 65, 49 lines.
    if (available > sh) {
        const long long d = (available - sh) / 2;
        topBand += d;
        bottomBand += d;
    }
    long long leftMargin = quiet;
    long long rightMargin = quiet;
    // A symbol as wide as the inner width or wider keeps both quiet margins; it starts at the left
    // quiet zone and is cut at the image edge. Centred with w=273 and sw=206 gives margins of 33.
    if (sw < w - 2 * quiet) {
        if (m_alignment == taLeftJustify) {
            rightMargin = w - sw - quiet;
        } else if (m_alignment == taRightJustify) {
            leftMargin = w - sw - quiet;
        } else {
            leftMargin = (w - sw) / 2;
            rightMargin = leftMargin;
        }
    }
    rect = {clampToInt(leftMargin), clampToInt(quiet + topBand), clampToInt(w - rightMargin),
            clampToInt(h - quiet - bottomBand)};
    // The symbol is painted before the caption so that the caption box overwrites symbol pixels
    // where they overlap.
    paintSymbol(image, rect, barWidth);

    if (hasCaption) {
        // Recorded for paintVector, which redraws the caption from these values.
        layout.captionBox = QRect(static_cast<int>(captionX), static_cast<int>(captionY), tw, th);
        layout.captionAscent = ascent;
        layout.caption = caption;
        QPainter painter(&image);
        painter.setFont(m_font);
        painter.fillRect(QRect(static_cast<int>(captionX), static_cast<int>(captionY), tw, th), m_backgroundColor);
        painter.setPen(m_fontColor);
        // drawText takes a baseline, hence the ascent below the box top.
        painter.drawText(QPoint(static_cast<int>(captionX), static_cast<int>(captionY) + ascent), caption);
    }
}

void TStPDF417Barcode::paintSymbol(QImage& image, const BarcodeRect& rect, int barWidth) {
    const SymbolLayout layout = m_symbol.PrepareMatrix();
    // Rows share the rectangle's height in whole pixels; lines below the last row
    // stay background, and with more rows than lines nothing shows.
    const long long rowHeight = (static_cast<long long>(rect.bottom) - rect.top) / layout.rows;
    const long long w = image.width();
    const long long h = image.height();
    const QRgb bar = m_color.rgb();
    const QRgb background = m_backgroundColor.rgb();
    uchar* const bits = image.isNull() ? nullptr : image.bits();
    // Whole lines are copied, including the background outside the symbol, which the first line
    // already holds.
    const long long stride = image.bytesPerLine();
    ModuleRow modules;
    for (int row = 0; row < layout.rows; ++row) {
        // Every row's codewords are looked up, painted or not, so that an invalid
        // codeword fails the same way at any size.
        m_symbol.RowModules(row, m_truncated, modules);
        if (rowHeight <= 0 || bits == nullptr || barWidth <= 0 || rect.left >= w)
            continue;
        // Rows are clipped to the image lines, so a rect below the image paints nothing.
        const long long y0 = std::max<long long>(rect.top + row * rowHeight, 0);
        const long long y1 = std::min<long long>(rect.top + (row + 1) * rowHeight, h);
        if (y0 >= y1)
            continue;
        // Paint the row's first line module by module, as far as the image
        // reaches, in the bar or the background colour; the other lines are
        // copies of it.
        auto* line = reinterpret_cast<QRgb*>(bits + y0 * stride);
        // Counts the modules that start left of the image edge: w=273, left=8 and bar width 2 give
        // (265+1)/2 = 133, and the last module is clipped to 1 pixel.
        const long long visible = std::min<long long>(modules.size(), (w - rect.left + barWidth - 1) / barWidth);
        for (int m = 0; m < visible; ++m) {
            const QRgb colour = modules.bar(m) ? bar : background;
            // 1LL keeps m * barWidth from overflowing int at large bar widths.
            const long long x0 = rect.left + 1LL * m * barWidth;
            const long long x1 = std::min<long long>(x0 + barWidth, w);
            for (long long x = x0; x < x1; ++x)
                line[x] = colour;
        }
        for (long long y = y0 + 1; y < y1; ++y)
            std::memcpy(bits + y * stride, line, static_cast<std::size_t>(stride));
    }
}

void TStPDF417Barcode::Paint(QPainter& painter) {
    // Rendering first makes m_rendered follow settings that are stored without rendering, such as
    // Width, Height, Color and Font.
    RenderImage(m_width, m_height);
    paintVector(painter);
}

void TStPDF417Barcode::DrawBitmap(QPainter& painter, const QRectF& target, const QRectF& source) const {
    // Empty rectangles draw nothing, which also keeps the scale below from dividing by zero.
    if (target.isEmpty() || source.isEmpty())
        return;
    painter.save();
    // When the source covers the whole image, everything drawn maps inside target and no clip is
    // needed.
    const bool whole = source.contains(QRectF(0, 0, m_image.width(), m_image.height()));
    if (!whole)
        painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(target.topLeft());
    // Maps source onto target: source 0,0,273,81 into a 546 x 162 target scales by 2 in each
    // direction.
    painter.scale(target.width() / source.width(), target.height() / source.height());
    painter.translate(-source.topLeft());
    paintVector(painter);
    painter.restore();
}

void TStPDF417Barcode::paintVector(QPainter& painter) const {
    const long long w = m_image.width();
    const long long h = m_image.height();
    if (w <= 0 || h <= 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    // When a device grid exists, every rectangle passes through its snap; otherwise image
    // coordinates are used unchanged.
    const std::optional<gui::DeviceGrid> grid = gui::DeviceGrid::of(painter);
    auto place = [&](double x0, double y0, double x1, double y1) {
        return grid ? grid->snap(x0, y0, x1, y1) : QRectF(QPointF(x0, y0), QPointF(x1, y1));
    };
    const QRectF background = place(0, 0, static_cast<double>(w), static_cast<double>(h));

    // The rows as paintSymbol paints them into the image: the same row height,
    // the same modules, cut at the image's edges; runs of dark modules become
    // one rectangle each. The buffer is kept between calls.
    const BarcodeRect& rect = m_rendered.rect;
    const int barWidth = m_rendered.barWidth;
    const SymbolLayout layout = m_symbol.Layout(); // as the rendering prepared it
    // Guards zero rows, which paintSymbol's division does not.
    const long long rowHeight = layout.rows > 0 ? (static_cast<long long>(rect.bottom) - rect.top) / layout.rows : 0;
    // Reused across calls on the same thread to avoid reallocating, and cleared each time.
    static thread_local std::vector<QRectF> bars;
    bars.clear();
    if (rowHeight > 0 && barWidth > 0 && rect.left < w) {
        ModuleRow modules;
        for (int row = 0; row < layout.rows; ++row) {
            const long long y0 = std::max<long long>(rect.top + row * rowHeight, 0);
            const long long y1 = std::min<long long>(rect.top + (row + 1) * rowHeight, h);
            if (y0 >= y1)
                continue;
            // Only rows with visible lines are looked up here; RenderImage has already looked up
            // every row.
            m_symbol.RowModules(row, m_truncated, modules);
            const long long visible = std::min<long long>(modules.size(), (w - rect.left + barWidth - 1) / barWidth);
            // Merges dark runs: modules 1 1 0 1 give the rectangles [0,2) and [3,4) in module
            // units.
            for (long long m = 0; m < visible;) {
                if (!modules.bar(static_cast<int>(m))) {
                    ++m;
                    continue;
                }
                long long end = m + 1;
                while (end < visible && modules.bar(static_cast<int>(end)))
                    ++end;
                const long long x0 = rect.left + m * barWidth;
                const long long x1 = std::min<long long>(rect.left + end * barWidth, w);
                bars.push_back(place(static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                                     static_cast<double>(y1)));
                m = end;
            }
        }
    }
    // The inner save lets the caption below draw in image coordinates even after
    // enterDevicePixels.
    painter.save(); // the window and viewport come back with it
    if (grid)
        gui::DeviceGrid::enterDevicePixels(painter);
    painter.setBrush(m_backgroundColor);
    painter.drawRect(background);
    if (!bars.empty()) {
        painter.setBrush(m_color);
        painter.drawRects(bars.data(), static_cast<int>(bars.size()));
    }
    painter.restore();

    if (!m_rendered.caption.isEmpty()) {
        // The caption font at the image's resolution, so the text is as large
        // against the symbol as in the image.
        QFont font = m_font;
        // A point-sized font is converted to pixels at the image's dpi: 8 pt at 96 dpi gives
        // 10.67, so 11 pixels, with at least 1.
        if (font.pixelSize() <= 0)
            font.setPixelSize(std::max(1, qRound(font.pointSizeF() * m_image.logicalDpiY() / 72.0)));
        painter.setBrush(m_backgroundColor);
        // The pen is still NoPen from above, so only the box's background fill is drawn.
        painter.drawRect(m_rendered.captionBox);
        painter.setFont(font);
        painter.setPen(m_fontColor);
        painter.drawText(QPoint(m_rendered.captionBox.left(), m_rendered.captionBox.top() + m_rendered.captionAscent),
                         m_rendered.caption);
    }
    painter.restore();
}

QSize TStPDF417Barcode::RenderScaled(QImage& target, int resolutionX, int resolutionY) {
    int barWidth = m_barWidth;
    int width = m_width;
    int height = m_height;
    // Both resolutions must be nonzero to scale; a negative one makes scaled return 0 and so gives
    // an empty image.
    if (resolutionX != 0 && resolutionY != 0) {
        const QPointF screen = screenResolution();
        barWidth = scaled(m_barWidth, resolutionX, screen.x());
        width = scaled(m_width, resolutionX, screen.x());
        height = scaled(m_height, resolutionY, screen.y());
    }
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    if (resolutionX > 0 && resolutionY > 0) {
        // The caption's point size is measured at the device's resolution.
        image.setDotsPerMeterX(qRound(resolutionX / 0.0254));
        image.setDotsPerMeterY(qRound(resolutionY / 0.0254));
    }
    RenderedLayout layout;
    renderInto(image, barWidth, layout);
    // The target is written only after renderInto succeeds, so an exception leaves it unchanged.
    target = image;
    // The generator's own image, rectangle and recorded layout are rendered again at Width x
    // Height with the screen bar width.
    RenderImage(m_width, m_height);
    // Returns the computed size, not the image's, so a negative Width with no scaling comes back
    // negative even though the image is empty.
    return {width, height};
}

} // namespace mirel::pdf417
