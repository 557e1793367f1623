#pragma once
// Where a window of the program opens: beside the window it belongs to, not
// over it, so the main window with its close button stays in sight.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace mirel::ui {

// The top-left corner for a window frame of `size` beside the frame `anchor`
// on the screen area `screen`: right of it, top edges level, when it fits;
// else left of it; else below, left edges level; else above. When it fits
// nowhere, the place of those four, pushed onto the screen, that leaves the
// anchor's top right corner (the close button) free and covers the least of
// it. `gap` pixels lie between the two frames.
QPoint besidePosition(const QRect& anchor, const QSize& size, const QRect& screen, int gap = 8);

// Moves the top-level `window` beside the window of `anchor` on the anchor's
// screen. Call before showing it, or from its showEvent.
void placeBeside(QWidget& window, const QWidget& anchor);

} // namespace mirel::ui
