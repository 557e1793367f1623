/*
 * Paints a module matrix as black rectangles, merging each run of adjacent dark modules in a row
 * into one rectangle shrunk by the inset, and draws them all in one call.
 */
#include "matrix/MatrixDrawing.h"

#include <QPainter>
#include <QRectF>
#include <vector>

namespace mirel::matrix {

void drawModules(QPainter& painter, const MatrixModules& modules, double inset) {
    std::vector<QRectF> runs;
    for (int y = 0; y < modules.height; ++y) {
        for (int x = 0; x < modules.width;) {
            if (!modules.at(x, y)) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < modules.width && modules.at(end, y))
                ++end;
            // Example: dark modules 2 to 4 of row 5 with inset 0.1 give a rectangle at (2.1, 5.1),
            // 2.8 wide and 0.8 high.
            runs.emplace_back(QRectF(x, y, end - x, 1).adjusted(inset, inset, -inset, -inset));
            x = end;
        }
    }
    // save and restore leave the caller's pen and brush as they were.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(runs.data(), static_cast<int>(runs.size()));
    painter.restore();
}

} // namespace mirel::matrix
