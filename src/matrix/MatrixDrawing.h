#pragma once
// Draws a module matrix with a painter: one rectangle for each run of dark
// modules in a row, in module coordinates (module (x, y) covers x..x+1,
// y..y+1); the caller's transform makes modules whole dots.

#include "matrix/MatrixSymbol.h"

class QPainter;

namespace mirel::matrix {

// `inset` moves every edge inward by that much (in modules), for a vector
// output whose rasteriser paints every dot a shape touches. Black, no pen.
void drawModules(QPainter& painter, const MatrixModules& modules, double inset = 0);

} // namespace mirel::matrix
