#pragma once
// Whole printer dots for symbols: where a symbol's bars and modules fall on the
// device's own pixels. Both symbol libraries (linear barcodes and PDF417) draw
// through it.

#include <QRectF>
#include <cmath>
#include <optional>

class QPainter;

namespace mirel::gui {

// The device pixels under the painter's coordinates, where the device has
// pixels of its own (an image, a printer at its resolution, a widget) and the
// coordinates are only scaled, moved or turned by right angles. Bar and module
// edges are moved onto them: each logical axis maps to one device axis as
// device = a * v + b, the symbol's origin (v = 0) goes to the nearest device
// pixel, round(b), and every edge v to round(b) + round(a * v). So every bar,
// space and module is a whole number of pixels, elements of the same width
// differ by at most one pixel, and the symbol's width is within half a pixel
// of the exact one. A PDF or a recorded picture keeps the exact coordinates.
class DeviceGrid {
public:
    // None where the exact coordinates are kept: a device without pixels of
    // its own, a transform that shears or turns by other angles, or less than
    // one device pixel per unit.
    static std::optional<DeviceGrid> of(const QPainter& painter);

    // The rectangle (x0, y0)-(x1, y1) of the painter's coordinates in device
    // pixels, its edges on whole pixels.
    QRectF snap(double x0, double y0, double x1, double y1) const {
        const double ax = m_x.snap(x0), bx = m_x.snap(x1), ay = m_y.snap(y0), by = m_y.snap(y1);
        return (m_turned ? QRectF(QPointF(ay, ax), QPointF(by, bx)) : QRectF(QPointF(ax, ay), QPointF(bx, by)))
            .normalized();
    }

    // Makes the painter draw in device pixels, so whole-pixel rectangles stay
    // exact (mapping them back through the painter's transform could leave them
    // a hair off a pixel, which antialiasing shows as a grey column).
    static void enterDevicePixels(QPainter& painter);

private:
    struct Axis {
        Axis() = default;
        Axis(double scale, double offset) : a(scale), origin(std::round(offset)) {}
        double snap(double v) const { return origin + std::round(a * v); }
        double a = 1;
        double origin = 0;
    };
    Axis m_x;
    Axis m_y;
    bool m_turned = false;
};

} // namespace mirel::gui
