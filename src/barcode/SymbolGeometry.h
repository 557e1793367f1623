#pragma once
// Where the elements of a linear symbol lie in a barcode object's frame, in
// whole picture units and without any drawing: the frame's size for the symbol,
// and the space runs and bars as rectangles. The barcode picture draws them
// with Qt; a program that only writes a symbol image fills them itself.

#include "barcode/TfrBarcode.h"

#include <vector>

namespace mirel::barcode {

// The band beside the bars that the human-readable text takes, in page units.
inline constexpr int kBarcodeTextBand = 14;

// A rectangle of whole picture units: columns left .. left + width - 1 and rows
// top .. top + height - 1.
struct UnitRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct UnitPoint {
    int x = 0;
    int y = 0;
};

// The offset from (Left, Top) to the rotated origin, so that a symbol of
// `width` by `height` turned by a radians has its bounding box at (Left, Top).
UnitPoint rotationOffset(int width, int height, double a);

// The right angle a barcode object is laid out at: 0, 90, 180 or 270 (any other
// angle is laid out as 270, as the barcode editor shows it).
int rightAngleDegrees(double degrees);

struct SymbolGeometry {
    int degrees = 0;
    // The object's new frame size in page units: the symbol's width in modules
    // times the zoom along the symbol, the frame's own size across it.
    int frameWidth = 0;
    int frameHeight = 0;
    // The symbol's width in modules (at Modul 1) and in picture units (at the
    // Modul it was recorded with).
    int modules = 0;
    int width = 0;
    // False when the symbol shows "0" (a label whose text could not be
    // evaluated): then nothing is drawn, and the rest stays empty.
    bool drawn = false;
    // The picture's own coordinate system, stretched into the frame on playback.
    int logicalWidth = 0;
    int logicalHeight = 0;
    // Runs of spaces and full bars in the space colour (a short bar breaks a
    // run), and the bars, neighbouring bars of the same extent merged.
    std::vector<UnitRect> spaces;
    std::vector<UnitRect> bars;
};

// Lays out the symbol of `barcode` for an object frame of `frameWidth` by
// `frameHeight` page units at `angle` degrees, with room for the human-readable
// text or without, `zoom` page units per module, the elements recorded at
// `modul` picture units a module. Sets the generator's Angle, Modul, Left, Top
// and Height; errors of the pattern build pass to the caller.
SymbolGeometry layOutSymbol(TfrBarcode& barcode, int frameWidth, int frameHeight, double angle, bool showText,
                            double zoom, int modul = 1);

} // namespace mirel::barcode
