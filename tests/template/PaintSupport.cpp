/*
 * Renders views into an in-memory image for test checks and then inspects the pixels. paintUnits
 * and paintOne draw views at kScale pixels per unit onto white, and inkBox, darkAt and colorAt map
 * unit coordinates back to pixels in that same image. Any pixel whose gray value is below 128
 * counts as ink. MeasuredFont gives the text ink bounds that painted output can be compared
 * against.
 */
#include "PaintSupport.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mirel::tmpl::test {

QImage paintUnits(ViewList& views, int width, int height, std::vector<PaintFailure>* failures, bool designMode) {
    // The image is the unit size times kScale, truncated, so every later pixel lookup must scale
    // by the same kScale.
    QImage image(static_cast<int>(width * kScale), static_cast<int>(height * kScale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    PaintContext context;
    context.scaleX = kScale;
    context.scaleY = kScale;
    context.designMode = designMode;
    // Drawing problems go into failures instead of stopping the paint, so one image can hold many
    // views.
    paintObjects(painter, views, context, failures);
    return image;
}

QImage paintOne(std::unique_ptr<TfrView> view, int width, int height, std::vector<PaintFailure>* failures,
                bool designMode) {
    ViewList views;
    views.push_back(std::move(view));
    return paintUnits(views, width, height, failures, designMode);
}

QRectF inkBox(const QImage& image, const QRectF& area) {
    // QRect corners are inclusive, so the right and bottom are ceil minus one; at scale 4, an area
    // from 0 to 2 units covers pixels 0 through 7. An empty area means the whole image.
    QRect pixels = area.isEmpty() ? image.rect()
                                  : QRect(QPoint(static_cast<int>(std::floor(area.left() * kScale)),
                                                 static_cast<int>(std::floor(area.top() * kScale))),
                                          QPoint(static_cast<int>(std::ceil(area.right() * kScale)) - 1,
                                                 static_cast<int>(std::ceil(area.bottom() * kScale)) - 1));
    // Clipping keeps the scan inside the image when the area runs past its edges.
    pixels &= image.rect();
    // The starting values lie outside the range, so any dark pixel replaces them, and right
    // staying at -1 means none was found.
    int left = pixels.right() + 1, right = -1, top = pixels.bottom() + 1, bottom = -1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qGray(line[x]) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // When no pixel is dark, the result is an empty rectangle.
    if (right < 0)
        return {};
    // Adding one to right and bottom makes the box cover the last dark pixel in full.
    return QRectF(QPointF(left / kScale, top / kScale), QPointF((right + 1) / kScale, (bottom + 1) / kScale));
}

bool darkAt(const QImage& image, double x, double y) { return qGray(colorAt(image, x, y)) < 128; }

QRgb colorAt(const QImage& image, double x, double y) {
    // Both coordinates are truncated toward zero before lookup.
    return image.pixel(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
}

MeasuredFont::MeasuredFont(const char* family, int points) : font(QString::fromUtf8(family)), metrics(font) {
    // The font is drawn at a large pixel size, and ink divides the result by 100 to bring the
    // bounds back down.
    font.setPixelSize(points * 127);
    font.setHintingPreference(QFont::PreferNoHinting);
    // The metrics were built from the font before it was resized, so they must be rebuilt here or
    // they would measure the old size.
    metrics = QFontMetricsF(font);
}

QRectF MeasuredFont::ink(const QString& text) const {
    const QRectF r = metrics.tightBoundingRect(text);
    return QRectF(r.left() / 100.0, r.top() / 100.0, r.width() / 100.0, r.height() / 100.0);
}

} // namespace mirel::tmpl::test
