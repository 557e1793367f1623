#include "core/ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

namespace mirel::ui {
namespace {

// `frame` moved the least onto `screen` (its top-left corner kept on it when
// it is larger).
QPoint ontoScreen(QRect frame, const QRect& screen) {
    frame.moveLeft(std::max(screen.left(), std::min(frame.left(), screen.right() - frame.width() + 1)));
    frame.moveTop(std::max(screen.top(), std::min(frame.top(), screen.bottom() - frame.height() + 1)));
    return frame.topLeft();
}

long long area(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

} // namespace

QPoint besidePosition(const QRect& anchor, const QSize& size, const QRect& screen, int gap) {
    const std::array<QPoint, 4> places = {
        QPoint(anchor.right() + 1 + gap, anchor.top()),
        QPoint(anchor.left() - gap - size.width(), anchor.top()),
        QPoint(anchor.left(), anchor.bottom() + 1 + gap),
        QPoint(anchor.left(), anchor.top() - gap - size.height()),
    };
    // Level with the anchor along the side it stands on, but on the screen.
    const auto levelled = [&](size_t i) {
        QRect frame(places[i], size);
        const QPoint on = ontoScreen(frame, screen);
        if (i < 2)
            frame.moveTop(on.y());
        else
            frame.moveLeft(on.x());
        return frame;
    };
    for (size_t i = 0; i < places.size(); ++i) {
        const QRect frame = levelled(i);
        if (screen.contains(frame))
            return frame.topLeft();
    }
    // The anchor's top right corner holds the main window's close button: a
    // place that leaves it free wins, then the one covering the least.
    const QRect corner(anchor.right() - 47, anchor.top(), 48, 48);
    QPoint best;
    bool bestHidesCorner = true;
    long long covered = -1;
    for (size_t i = 0; i < places.size(); ++i) {
        const QPoint on = ontoScreen(levelled(i), screen);
        const QRect frame(on, size);
        const bool hidesCorner = frame.intersects(corner);
        const long long c = area(frame.intersected(anchor));
        if (covered < 0 || (bestHidesCorner && !hidesCorner) || (hidesCorner == bestHidesCorner && c < covered)) {
            covered = c;
            bestHidesCorner = hidesCorner;
            best = on;
        }
    }
    return best;
}

void placeBeside(QWidget& window, const QWidget& anchor) {
    const QWidget* owner = anchor.window();
    const QScreen* screen = owner->screen();
    if (!screen)
        return;
    // A window shown before knows its frame; one not yet shown is placed by
    // its own size, the title bar then comes on top of it.
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    window.move(besidePosition(owner->frameGeometry(), size, screen->availableGeometry()));
}

} // namespace mirel::ui
