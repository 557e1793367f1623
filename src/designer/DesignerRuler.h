#pragma once
// A ruler in millimetres beside the designer's page, marking the paper's
// extent and where the mouse is.

#include <QWidget>

namespace mirel::designer {

class DesignerRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThickness = 22;
    DesignerRuler(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Where the paper's edge lies in the ruler's pixels, and the zoom.
    void SetScale(double origin, double zoom, double lengthUnits);
    void SetPointer(double units); // the mouse position, marked on the ruler

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    double m_origin = 0;
    double m_zoom = 1;
    double m_length = 0;
    double m_pointer = -1;
};

} // namespace mirel::designer
