/*
 * Tries each column count up to kMaxColumns and lets symbolSize choose the rows for it. Sizes that
 * cannot hold the data, or whose descriptor would exceed 928, are skipped. Each remaining size
 * gets a module fitted to the frame and maxModule, and the largest module wins, then the tallest
 * rows.
 */
#include "pdf417/Pdf417Fit.h"

#include "pdf417/Pdf417Symbol.h"

#include <algorithm>
#include <cmath>

namespace mirel::pdf417 {

std::optional<Pdf417Fit> fitPdf417(int codewordCount, int eccCount, double width, double height, double maxModule,
                                   bool wholeUnits) {
    // Rounds down to whole units with a 1e-9 slack, so a quotient such as 2.9999999999 from
    // division still counts as 3.
    const auto whole = [&](double v) { return wholeUnits ? std::floor(v + 1e-9) : v; };
    std::optional<Pdf417Fit> best;
    for (int columns = 1; columns <= kMaxColumns; ++columns) {
        const SymbolDimensions size = symbolSize(columns, 0, eccCount, codewordCount);
        const int capacity = size.columns * size.rows;
        if (capacity < codewordCount + eccCount || capacity - eccCount > kMaxCodeword)
            continue;
        Pdf417Fit fit;
        fit.columns = size.columns;
        fit.rows = size.rows;
        const double across = fit.widthModules() + 2 * kQuietZoneModules;
        const double down = fit.rows * kMinRowHeightModules + 2 * kQuietZoneModules;
        // Example: 2 columns give 103 + 4 = 107 modules across, so a frame 214 wide allows a
        // module of 2.
        fit.module = std::max(0.0, std::min({whole(width / across), whole(height / down), whole(maxModule)}));
        // Rows as tall as the height allows, up to 4 modules; at least 3, which
        // the module was chosen for.
        fit.rowHeight = std::min(kMaxRowHeightModules * fit.module,
                                 whole((height - 2 * kQuietZoneModules * fit.module) / fit.rows));
        fit.rowHeight = std::max(fit.rowHeight, kMinRowHeightModules * fit.module);
        // Only a strictly larger value replaces the best, so on a tie the fit with fewer columns,
        // which is found first, stays.
        const bool better = !best || fit.module > best->module + 1e-12 ||
                            (std::abs(fit.module - best->module) <= 1e-12 && fit.rowHeight > best->rowHeight + 1e-12);
        if (better)
            best = fit;
    }
    return best;
}

} // namespace mirel::pdf417
