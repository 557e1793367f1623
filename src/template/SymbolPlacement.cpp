/*
 * Turns page-unit barcode geometry into whole printer dots and builds the placements for a frame
 * with no symbol or a refused text. moduleDots and minimumModule share kMinimumModuleDots, so at
 * 300 dpi and below the floor a module is raised to matches the size TooSmall compares against.
 * barInsetDots takes the edge shift from the painter's engine or device.
 */
#include "template/SymbolPlacement.h"

#include "template/MemoLayout.h"
#include "template/TfrView.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mirel::tmpl {

double dotsPerUnit(const PaintContext& context) {
    return context.dotsPerInch > 0 ? context.dotsPerInch / kPageUnitsPerInch : 0.0;
}

int moduleDots(double units, double dpi) {
    // A hair of tolerance: 2.0000000001 page units at 91.44 dpi is 2 dots.
    const double exact = units * dpi / kPageUnitsPerInch;
    // Floors the exact count: 2.7 dots at 300 dpi gives 2, and 1.2 dots at 200 dpi gives 1, which
    // is raised to 2 below. A count of a million or more skips the int cast and takes the ceiling
    // of 49.
    int dots = exact < 1e6 ? static_cast<int>(std::floor(exact + 1e-9)) : 49;
    if (dpi <= 300)
        dots = std::max(dots, kMinimumModuleDots);
    return std::clamp(dots, 1, 49);
}

double minimumModule(double dpi) {
    return dpi > 0 ? kMinimumModuleDots * kPageUnitsPerInch / dpi : kMinimumModuleWithoutResolution;
}

SymbolPlacement emptyPlacement(const QRectF& frame, double dpi) {
    SymbolPlacement none;
    // expandedTo(0,0) turns a negative width or height into zero and keeps the top-left corner.
    none.symbol = none.clearArea = QRectF(frame.topLeft(), frame.size().expandedTo(QSizeF(0, 0)));
    none.minimum = minimumModule(dpi);
    return none;
}

SymbolPlacement refusedPlacement(const QRectF& frame, const QString& why) {
    SymbolPlacement refused;
    refused.symbol = refused.clearArea = frame;
    refused.refused = why;
    return refused;
}

long long toDots(double units, double dotsPerUnit) { return std::llround(units * dotsPerUnit); }

double barInsetDots(const QPainter& painter) {
    // A 64th of a dot: far below what a printer or a reader can see, far above
    // the rounding of a PDF's numbers.
    constexpr double kInset = 1.0 / 64;
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = painter.device();
    if ((engine && engine->type() == QPaintEngine::Pdf) || (device && device->devType() == QInternal::Printer))
        return kInset;
    return 0;
}

double barInsetDots(const QPainter& painter, const PaintContext& context) {
    return context.plainPdf ? kPlainPdfInsetDots : barInsetDots(painter);
}

} // namespace mirel::tmpl
