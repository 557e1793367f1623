#pragma once
// How large a PDF417 symbol can be drawn in a label object's frame: the data
// columns that give the largest module for the frame's shape, with the quiet
// zone of 2 modules on every side inside the frame and rows 3 to 4 modules
// high. In whole printer dots the module and the row height are whole dots.

#include <optional>

namespace mirel::pdf417 {

inline constexpr int kQuietZoneModules = 2;
inline constexpr int kMinRowHeightModules = 3;
inline constexpr int kMaxRowHeightModules = 4;
// The module of the generator's default image at one pixel a page unit: the
// largest a template object draws at Zoom 1.
inline constexpr double kDefaultModuleUnits = 2.0;

struct Pdf417Fit {
    int columns = 0; // data columns
    int rows = 0;
    double module = 0; // in the frame's units (dots, or page units)
    double rowHeight = 0;
    int widthModules() const { return 17 * columns + 69; }
    double width() const { return widthModules() * module; }
    double height() const { return rows * rowHeight; }
};

// The fit for `codewordCount` codewords (the descriptor and the data) and
// `eccCount` correction codewords in a frame `width` x `height` (along the rows
// and across them), with no module above `maxModule`. `wholeUnits`: module and
// row height are whole units (dots). Among the column counts whose symbol
// holds the data (at most 30 columns, 90 rows, 928 codewords) the largest
// module wins, then the taller rows, then fewer columns. nullopt when no size
// holds the data; the fit's module is 0 when the frame is too small for any.
std::optional<Pdf417Fit> fitPdf417(int codewordCount, int eccCount, double width, double height, double maxModule,
                                   bool wholeUnits);

} // namespace mirel::pdf417
