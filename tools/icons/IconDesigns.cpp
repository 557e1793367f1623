/*
 * Paints one IconDesign: a gradient tile, the white label with its red header strip, then the bars
 * and the grey text line. barsWidth sums the pattern's digits and scales them by module, so
 * "1111211" at 16 px gives 8 modules × 1 = 8 pixels.
 */
#include "icons/IconDesigns.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mirel::icons {

int barsWidth(const IconDesign& design) {
    int modules = 0;
    for (const char element : design.pattern)
        modules += element - '0';
    return modules * design.module;
}

QImage drawIcon(const IconDesign& d) {
    QImage image(d.size, d.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(d.tileInset, d.tileInset, d.size - 2 * d.tileInset, d.size - 2 * d.tileInset);
    QLinearGradient blue(tile.topLeft(), tile.bottomRight());
    blue.setColorAt(0, QColor(0x1e, 0x5a, 0x96));
    blue.setColorAt(1, QColor(0x14, 0x3f, 0x6b));
    painter.setBrush(blue);
    painter.drawRoundedRect(tile, d.tileRadius, d.tileRadius);

    // The label, its top corners rounded under the red strip.
    const QRectF label(d.labelX, d.labelY, d.labelW, d.labelH);
    QPainterPath labelPath;
    labelPath.addRoundedRect(label, d.labelRadius, d.labelRadius);
    painter.setBrush(Qt::white);
    painter.drawPath(labelPath);
    painter.save();
    // The strip is a plain rectangle clipped to the rounded label path, which rounds only its top
    // corners; save and restore keep the clip off later drawing.
    painter.setClipPath(labelPath);
    painter.fillRect(QRect(d.labelX, d.labelY, d.labelW, d.header), QColor(0xc8, 0x10, 0x2e));
    painter.restore();

    // Bars and the text line on whole pixels, without smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    int x = d.barsX;
    bool bar = true;
    // Starting with a bar, the elements alternate bar and space, and x advances by each element's
    // width. At 16 px from x = 4, the bars fall at 4, 6, 8 and 11.
    for (const char element : d.pattern) {
        const int width = (element - '0') * d.module;
        if (bar)
            painter.fillRect(QRect(x, d.barsY, width, d.barsH), QColor(0x1f, 0x2a, 0x37));
        x += width;
        bar = !bar;
    }
    if (d.textH > 0)
        painter.fillRect(QRect(d.barsX, d.textY, d.textW, d.textH), QColor(0x7a, 0x86, 0x94));
    painter.end();
    return image;
}

} // namespace mirel::icons
