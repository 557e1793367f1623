#pragma once
// What a printer's rasteriser makes of a symbol's bars on its dots, and
// whether a scanner still reads what comes out.
//
// A PDF made without a resolution holds its bars on the dots of one grid (a
// plain PDF: 300 dpi, each bar edge a hair inward). A printer of another
// resolution maps those edges onto its own dots, and its rasteriser paints
// either every dot a bar touches (Ghostscript, poppler with -mono, most
// printer drivers) or the dots whose centre a bar covers. Either way each
// edge moves to a dot boundary of the printer: a bar grows or shrinks by up
// to a dot at each edge and the spaces beside it with it. A scanner tolerates
// part of a module of such error: it measures every element against the
// symbol's module (and the distance from one bar's edge to the next bar's same
// edge, which a uniform growth leaves alone), so a symbol whose module is a
// few printer dots wide survives the move, and one of a dot or two does not.
//
// The line of elements is generic: a linear symbol gives one along its
// direction; a 2D symbol can give each row and column of its modules.

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace mirel::tmpl {

enum class FillRule {
    AnyTouched, // every dot a bar touches is painted
    DotCentre,  // the dots whose centre a bar covers
};

// A line of elements as the output receives it: the bars' edges in dots of
// the grid they were laid out on (counted from the paper's edge, so that the
// phase against another printer's dots is the real one), the module in those
// dots, and how far each bar edge is moved inward as written.
struct ElementLine {
    std::vector<std::pair<double, double>> bars; // begin, end; in order, apart
    double module = 0;
    double gridDpi = 0;
    double inset = 0;
};

// How far an element may print from its width before a scanner misreads it,
// in modules: a bar or space alone, and a bar with its neighbouring space
// (the distance between like edges). Decoders round a pair to whole modules
// and tell narrow from wide halfway between, so both stay clear of a half
// module, with room for the printer's own spread of ink; zxing-cpp's Code 128
// reader, which weighs every element of a character, is the strictest.
inline constexpr double kElementTolerance = 0.4;
inline constexpr double kPairTolerance = 0.4;

// The first element that prints beyond tolerance.
struct PrintedFault {
    double dpi = 0;
    FillRule rule = FillRule::AnyTouched;
    int element = 0;       // from 0, the first bar being 0, the space after it 1, ...
    bool pair = false;     // the element with the one after it is what fails
    double nominal = 0;    // modules
    double printed = 0;    // modules as printed
    double moduleDots = 0; // the module in the printer's dots
};

// The widths of the elements of `line` in dots of a `dpi` printer under `rule`:
// bar, space, bar, ... (a space that closes up is 0).
std::vector<int> printedWidths(const ElementLine& line, double dpi, FillRule rule);

// The first element of `line` that a `dpi` printer under `rule` prints beyond
// tolerance; nullopt when every element keeps its width.
std::optional<PrintedFault> judgeOnDots(const ElementLine& line, double dpi, FillRule rule);

// The same over printers of each of `resolutions` under both rules: the first
// fault found, lowest resolution first.
std::optional<PrintedFault> judgeOnDots(const ElementLine& line, std::span<const double> resolutions);

// The resolutions a plain PDF is made for and refused at when a symbol would
// not keep its widths there: the office printers' 300 and 600 dpi.
inline constexpr double kPlainPdfJudgedDpi[] = {300, 600};
// The label printers' resolution, which a plain PDF cannot serve for small
// modules: a module of 2 or 3 dots of 300 dpi is 1.4 or 2 dots there, and an
// edge moved by up to a dot is most of a module. A PDF for such a printer is
// made with its resolution (--dpi 203); a plain PDF is judged there too, and
// the job says which labels would not scan at 203 dpi.
inline constexpr double kLabelPrinterDpi = 203;

} // namespace mirel::tmpl
