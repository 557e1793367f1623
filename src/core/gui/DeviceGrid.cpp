#include "core/gui/DeviceGrid.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace mirel::gui {

std::optional<DeviceGrid> DeviceGrid::of(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (device == nullptr)
        return std::nullopt;
    switch (device->devType()) {
    case QInternal::Image:
    case QInternal::Pixmap:
    case QInternal::Printer:
    case QInternal::Widget: break;
    default: return std::nullopt;
    }
    const QTransform m = painter.deviceTransform();
    if (!m.isAffine())
        return std::nullopt;
    constexpr double kTiny = 1e-12;
    DeviceGrid grid;
    if (std::abs(m.m12()) < kTiny && std::abs(m.m21()) < kTiny) {
        grid.m_x = Axis(m.m11(), m.dx());
        grid.m_y = Axis(m.m22(), m.dy());
    } else if (std::abs(m.m11()) < kTiny && std::abs(m.m22()) < kTiny) {
        // Turned by a quarter: x runs along the device's y axis.
        grid.m_x = Axis(m.m12(), m.dy());
        grid.m_y = Axis(m.m21(), m.dx());
        grid.m_turned = true;
    } else {
        return std::nullopt;
    }
    // Below one device pixel per unit (a preview zoomed far out) a whole
    // pixel per module would change the symbol's look; it is drawn as it is.
    if (std::abs(grid.m_x.a) < 1 || std::abs(grid.m_y.a) < 1)
        return std::nullopt;
    return grid;
}

void DeviceGrid::enterDevicePixels(QPainter& painter) {
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
}

} // namespace mirel::gui
