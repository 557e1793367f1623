#pragma once
// Exact paper sizes in PDF files written by Qt. Qt's PDF writer gives every
// page a MediaBox of whole points, so a 60 x 40 mm label (170.08 x 113.39 pt)
// becomes 170 x 113 pt, 39.86 mm high, in the file and on the printer that
// prints it. The writers of this program keep Qt's whole-point page for the
// drawing and set each page's MediaBox to its exact size afterwards; what is
// painted is moved by the difference in height (pdfTopShift), so it keeps its
// place from the paper's top-left corner.

#include <QSizeF>
#include <functional>
#include <span>
#include <string_view>

class QPageLayout;

namespace mirel::engine {

// The paper of a page in points (1/72 inch) from its size in tenths of a
// millimetre, as the page lies.
QSizeF paperPoints(int widthTenths, int heightTenths);

// How far down, in points, a page Qt writes for `layout` has its top edge
// from where the exact paper's top lies: the exact height less Qt's whole
// points. Painting moved up by this keeps its place once the MediaBox is exact.
double pdfTopShift(const QPageLayout& layout, double exactHeightPoints);

// Writes the PDF file `pdf` (as Qt writes it: one page object per page in page
// order, a cross-reference table at the end) through `write`, piece by piece,
// with each page's MediaBox set to the size of the same index in `pointSizes`
// and the cross-reference offsets moved by what the longer numbers add. False,
// before anything is written, when the file is not laid out as expected or
// has another number of pages.
bool writeWithExactPageSizes(std::string_view pdf, std::span<const QSizeF> pointSizes,
                             const std::function<void(std::string_view)>& write);

} // namespace mirel::engine
