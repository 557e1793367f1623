/*
 * Works out a symbol image's pixel size from its layout, then paints each row's bars black on
 * white into one pixel line and copies that line down the rest of the row.
 */
#include "pdf417/Pdf417Image.h"

#include <algorithm>

namespace mirel::pdf417 {

SymbolImageSize symbolImageSize(const Pdf417Symbol& symbol, bool truncated, int barWidth, int rowHeight, int quiet) {
    const SymbolDimensions size = symbol.SymbolSize();
    // A full row adds the start pattern, two indicators and the stop pattern (17 + 17 + 17 + 18 =
    // 69) to the data columns. A truncated row keeps the start pattern, the left indicator and a
    // one-module bar (35).
    const long long modules = 17LL * size.columns + (truncated ? 35 : 69);
    return {modules * barWidth + 2LL * quiet, 1LL * size.rows * rowHeight + 2LL * quiet};
}

core::GreyImage symbolImage(Pdf417Symbol& symbol, bool truncated, int barWidth, int rowHeight, int quiet) {
    const SymbolImageSize size = symbolImageSize(symbol, truncated, barWidth, rowHeight, quiet);
    core::GreyImage image(static_cast<int>(size.width), static_cast<int>(size.height), 255);
    // Must run before RowModules, which reads the layout this stores. It throws when the data does
    // not fit.
    const SymbolLayout layout = symbol.PrepareMatrix();
    ModuleRow modules;
    for (int row = 0; row < layout.rows; ++row) {
        symbol.RowModules(row, truncated, modules);
        const int top = quiet + row * rowHeight;
        std::uint8_t* line = image.row(top);
        for (int m = 0; m < modules.size(); ++m)
            if (modules.bar(m))
                std::fill_n(line + quiet + m * barWidth, barWidth, std::uint8_t{0});
        // The row's other lines are copies of its first.
        for (int y = top + 1; y < top + rowHeight; ++y)
            std::copy_n(line, image.width, image.row(y));
    }
    return image;
}

} // namespace mirel::pdf417
