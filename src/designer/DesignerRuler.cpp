/*
 * Paints a millimetre scale for one axis of the page view. SetScale gives the paper edge's pixel
 * position, the zoom and the paper length in units, SetPointer gives a mouse position in units,
 * and each call repaints. A negative pointer, as at the start, hides the red mark.
 */
#include "designer/DesignerRuler.h"

#include <QPainter>

namespace mirel::designer {

DesignerRuler::DesignerRuler(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation) {
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
}

void DesignerRuler::SetScale(double origin, double zoom, double lengthUnits) {
    m_origin = origin;
    m_zoom = zoom;
    m_length = lengthUnits;
    update();
}

void DesignerRuler::SetPointer(double units) {
    m_pointer = units;
    update();
}

void DesignerRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const bool horizontal = m_orientation == Qt::Horizontal;
    // One millimetre is 3.6 units and a unit is zoom pixels, so at zoom 1 a millimetre is 3.6
    // pixels, and paper 720 units long is 200 mm.
    const double pixelsPerMm = m_zoom * 18.0 / 5.0;
    const double lengthMm = m_length * 5.0 / 18.0;
    // The paper's extent is white on the ruler.
    const double end = m_origin + lengthMm * pixelsPerMm;
    if (horizontal)
        painter.fillRect(QRectF(m_origin, 0, end - m_origin, height()), Qt::white);
    else
        painter.fillRect(QRectF(0, m_origin, width(), end - m_origin), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 60));
    // Label every 10 mm, or every 50 mm when they would crowd.
    const int labelStep = pixelsPerMm * 10 < 28 ? 50 : 10;
    const int tick = pixelsPerMm < 2 ? 5 : 1;
    for (int mm = 0; mm <= lengthMm; mm += tick) {
        const double p = m_origin + mm * pixelsPerMm;
        // With a thickness of 22, ticks are 11 pixels long at each centimetre, 7 at each half and
        // 4 otherwise.
        const int len = mm % 10 == 0 ? kThickness / 2 : mm % 5 == 0 ? kThickness / 3 : kThickness / 5;
        if (horizontal)
            painter.drawLine(QPointF(p, kThickness - len), QPointF(p, kThickness));
        else
            painter.drawLine(QPointF(kThickness - len, p), QPointF(kThickness, p));
        if (mm % labelStep == 0) {
            const QString label = QString::number(mm);
            if (horizontal)
                painter.drawText(QPointF(p + 2, 9), label);
            else
                painter.drawText(QRectF(0, p + 1, kThickness - 2, 10), Qt::AlignLeft | Qt::AlignTop, label);
        }
    }
    if (m_pointer >= 0) {
        // Units times zoom gives pixels, the same scale as the paper marks above.
        const double p = m_origin + m_pointer * m_zoom;
        painter.setPen(QColor(200, 0, 0));
        if (horizontal)
            painter.drawLine(QPointF(p, 0), QPointF(p, kThickness));
        else
            painter.drawLine(QPointF(0, p), QPointF(kThickness, p));
    }
}

} // namespace mirel::designer
