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
class TfrBandView;
} // namespace mirel::tmpl

namespace mirel::production {

struct SheetFit {
    double worstMm = 0; // the furthest any label's corner lies from its place on the sheet
};

// Gives the page the sheet's paper (a custom size in tenths of a millimetre,
// portrait), margins, one page column, and its master data band (added when
// the page has none) the sheet's columns, column width and gap and a row's
// height, so the band prints one label per cell, across then down (the bottom
// margin ends the data area where the last row's step ends, past the paper's
// edge when the gap below the last row is more than the paper has). The
// band's objects move with it, and what lies below the band moves by what
// its height changed.
SheetFit applySheet(tmpl::TfrPage& page, const LabelSheet& sheet);

// The page's master data band, nullptr when it has none.
tmpl::TfrBandView* masterDataBand(tmpl::TfrPage& page);
const tmpl::TfrBandView* masterDataBand(const tmpl::TfrPage& page);

// The cells a page's master data band fills on one sheet, page units from the
// paper's corner, across then down, as far as the page's margins allow (page
// headers aside). Empty without a master data band.
std::vector<QRect> labelCells(const tmpl::TfrPage& page);

} // namespace mirel::production
