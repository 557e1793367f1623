#pragma once
// Where a barcode symbol prints, and the rules that make it scan: what the
// barcode objects draw and what the print job checks before anything goes
// out (every symbol whole, with its quiet zones, inside its label).
//
// On an output of known resolution (PNG pages, a printer, a PDF made for a
// printer) a symbol is laid out in whole printer dots, counted from the
// paper's top-left corner: a module is a whole number of dots, so every bar
// and space of one width is the same width everywhere in the symbol, as a
// scanner expects. A PDF made without a resolution (a plain PDF) is laid out
// on the dots of 300 dpi, which are whole dots of 600 dpi too, with its bars
// narrowed by a hair (kPlainPdfInsetDots): printed at either, by a rasteriser
// that paints every dot a bar touches or only the dots a bar covers at least
// half, every bar and space keeps its width. The screen keeps exact sizes.

#include "template/PrintedDots.h"

#include <QRectF>
#include <QString>
#include <Qt>
#include <exception>

class QPainter;

namespace mirel::tmpl {

// The dot grid of a plain PDF (see above).
inline constexpr double kPlainPdfDpi = 300;
// How far a plain PDF moves each bar edge inward, in its grid's dots: a 64th
// of a dot at 300 dpi keeps a bar edge that rounding puts a hair past a dot
// boundary from taking the next dot under a rasteriser that paints every dot a
// bar touches, and is far under what an antialiasing one (poppler samples a
// dot 4 x 4 times) could see at 600 dpi, so neither rule loses or gains a dot.
inline constexpr double kPlainPdfInsetDots = 1.0 / 64;

struct PaintContext;

// A text whose symbol would carry a wrong check digit (or leave it out): the
// digit the symbol needs, and how many digits the text and the symbol have.
struct WrongCheckDigit {
    int expected = -1; // -1: the check digit is right
    int textDigits = 0;
    int symbolDigits = 0;
    QString symbology; // its name, as the barcode editor lists it
};

struct SymbolPlacement {
    // Page units from the paper's corner: where the bars (and the modules of a
    // 2D symbol) lie as printed.
    QRectF symbol;
    // The symbol grown by its symbology's quiet zones: it must lie inside the
    // label and stay free of other ink.
    QRectF clearArea;
    // The direction the symbol reads in as it lies on the page.
    Qt::Orientation along = Qt::Horizontal;
    // The narrow module as printed, and the smallest one the output prints
    // reliably (minimumModule), page units.
    double module = 0;
    double minimum = 0;
    // How long the symbol with its quiet zones is along its direction (for a 2D
    // symbol the frame it is fitted into), and how long it would be at the
    // smallest module; page units.
    double length = 0;
    double neededAtMinimum = 0;
    // The encoder's message for a text the symbology cannot hold (then the
    // geometry is the object's frame); empty when the text encodes.
    QString refused;
    // The bars along the symbol as the output receives them (laid out on a dot
    // grid; empty otherwise): what a printer of another resolution makes of
    // them decides whether a plain PDF scans there.
    ElementLine elements;
    // Set with `refused` for a wrong or missing check digit: no reader decodes
    // such a symbol.
    WrongCheckDigit checkDigit;

    bool TooSmall() const { return module < minimum - 1e-9; }
    bool Printable() const { return refused.isEmpty() && !TooSmall(); }
};

// The smallest module that prints reliably: 2 dots of the output (at 300 dpi
// or below a module is never made smaller, see moduleDots), or 2 dots of a
// 300 dpi printer (0.17 mm) where the resolution is not known.
inline constexpr int kMinimumModuleDots = 2;
inline constexpr double kMinimumModuleWithoutResolution = 2.0 / 300.0 * 91.44; // page units

// Dots of an output per page unit; 0 when its resolution is not known.
double dotsPerUnit(const PaintContext& context);

// The module of a linear symbol in whole dots of a `dpi` output for a nominal
// module of `units` page units: the largest whole dot count not above it, but
// at least 2 dots at 300 dpi or below (and at least 1). Never above 49.
int moduleDots(double units, double dpi);

// The smallest module an output prints reliably, page units.
double minimumModule(double dpi);

// The placement of an object's frame that holds no symbol (a frame without
// area), and of one whose text the symbology refuses (`why`): in both the
// geometry is the frame.
SymbolPlacement emptyPlacement(const QRectF& frame, double dpi);
SymbolPlacement refusedPlacement(const QRectF& frame, const QString& why);

// What a 2D symbol object's PlaceSymbol gives for its frame: the placement of
// the layout `layOut` makes (an optional of a type with a `placement`), the
// empty one where it makes none, and the refused one where the encoder throws
// (its message is the reason).
template <class LayOut>
SymbolPlacement placementIn(const QRectF& frame, double dpi, LayOut&& layOut) {
    try {
        if (const auto layout = layOut())
            return layout->placement;
        return emptyPlacement(frame, dpi);
    } catch (const std::exception& e) {
        return refusedPlacement(frame, QString::fromUtf8(e.what()));
    }
}

// How far, in dots, symbols drawn in whole dots move their bar edges inward on
// a painter that writes vectors (a PDF file, a printer whose job goes out as
// a PDF): the printer's rasteriser paints every dot a shape touches, so an
// edge a rounding error past a dot boundary would widen a bar by a dot. 0 on
// a raster device, whose pixels the bars are drawn on exactly.
double barInsetDots(const QPainter& painter);
// The same for a paint: kPlainPdfInsetDots for a plain PDF.
double barInsetDots(const QPainter& painter, const PaintContext& context);

// A position in page units on the dot grid of an output (`dotsPerUnit` > 0):
// the nearest dot edge, in dots from the paper's corner.
long long toDots(double units, double dotsPerUnit);

} // namespace mirel::tmpl
