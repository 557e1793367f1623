#pragma once
// A stock sheet laid onto a template's page, and the label cells a page
// prints. Page units are whole (18 per 5 mm, 0.28 mm), so a sheet whose pitch
// is no whole number of them is laid out with the steps and first cell that
// keep every label closest to its place on the sheet; the fit says how close.

#include "production/LabelSheets.h"

#include <QRect>
#include <vector>

namespace mirel::tmpl {
class TfrPage;
class TfrReport;
class TfrBandView;
} // namespace mirel::tmpl

namespace mirel::production {

struct SheetFit {
    // The furthest any label's corner prints from its place on the sheet (see
    // placementError).
    double worstMm = 0;
    // The same for the band's whole units alone: where a reader that does not
    // know the page's sheet prints the labels.
    double unitsWorstMm = 0;
};

// Gives the page the sheet's paper (a custom size in tenths of a millimetre,
// portrait), margins, one page column, and its master data band (added when
// the page has none) the sheet's columns, column width and gap and a row's
// height, so the band prints one label per cell, across then down (the bottom
// margin ends the data area where the last row's step ends, past the paper's
// edge when the gap below the last row is more than the paper has). The
// band's objects move with it, and what lies below the band moves by what
// its height changed. The page keeps the sheet (TfrPage::Sheet), so a job
// fills every label of every layout at its exact place.
SheetFit applySheet(tmpl::TfrPage& page, const LabelSheet& sheet);

// The page's master data band, nullptr when it has none.
tmpl::TfrBandView* masterDataBand(tmpl::TfrPage& page);
const tmpl::TfrBandView* masterDataBand(const tmpl::TfrPage& page);

// The cells a page's master data band fills on one sheet, page units from the
// paper's corner: the labels of the page's stock sheet (the whole units
// nearest their places), else across then down, as far as the page's margins
// allow (page headers aside). Empty without a master data band.
std::vector<QRect> labelCells(const tmpl::TfrPage& page);

// The page of a template whose labels a job places: the first report page
// with a master data band; nullptr for none.
tmpl::TfrPage* labelPage(tmpl::TfrReport& report);

// The sheet of the catalogue named "BRAND PART" (letter case and the space
// between ignored), nullptr for none.
const LabelSheet* findSheet(const SheetCatalogue& catalogue, const QString& name);

} // namespace mirel::production
