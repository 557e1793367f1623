#pragma once
// Stock label sheets and rolls: the product templates glabels' data package
// installs (/usr/share/libglabels-3.0/templates/*-templates.xml), read at run
// time as data. Each <Template> names a brand and part, its paper (an id of
// the folder's paper-sizes.xml, or "Other" with its own width and height), and
// one label shape with its layouts of nx x ny labels from (x0, y0) every
// (dx, dy). Lengths carry a unit (pt, in, mm, cm, pc; a bare number is
// points) and are held here in millimetres. A template with "equiv" is another
// part number of the same sheet.

#include "template/StockSheet.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace mirel::production {

struct LabelSheet {
    QString brand;
    QString part;
    QString description;
    QString equivalentOf;  // the part this one is another number of; empty for the part itself
    QString paper;         // the paper's id ("A4", "US-Letter"), "Other" for a size of its own
    double paperWidth = 0; // mm
    double paperHeight = 0;
    QString shape;    // "rectangle", "round", "ellipse", "cd"
    double width = 0; // mm: the label (a round label or a CD: its diameter)
    double height = 0;
    double cornerRadius = 0; // a rectangle's rounded corners (mm)
    double radius = 0;       // a round label's or a CD's (mm)
    // A CD's centre hole and the circles the sheet marks on a label (mm from
    // its top-left corner).
    std::vector<tmpl::ShapeHole> holes;
    // The first layout: columns x rows labels, the first one's top-left corner
    // at (x0, y0) from the paper's, the next every dx across and dy down.
    int columns = 0;
    int rows = 0;
    double x0 = 0, y0 = 0, dx = 0, dy = 0;
    int layouts = 0; // layouts the sheet holds
    std::vector<tmpl::StockLayout> allLayouts;

    QString Name() const { return brand + QLatin1Char(' ') + part; }
};

struct SheetCatalogue {
    QString folder;                 // where the files were read from
    bool installed = false;         // the folder exists
    std::vector<LabelSheet> sheets; // in the order of the files (by name) and within them
    // Files that are not understood (not XML, not product templates) and
    // templates without a usable label or layout, skipped.
    QStringList skippedFiles;
    int skippedTemplates = 0;
};

// The sheet as a template page keeps it: paper, label shape, every layout.
tmpl::StockSheet stockSheet(const LabelSheet& sheet);

// The furthest (mm) any label's top-left corner of the sheet prints from its
// place on the sheet, where a job places it: in whole page units and the
// fraction beyond, the fraction on the dot grid of a 203, 300 and 600 dpi
// printer and exact in a PDF.
double placementError(const tmpl::StockSheet& sheet);

// The folder of glabels' product templates: MIREL_SHEETS_DIR when set, else
// libglabels-3.0/templates in the first of the XDG data folders that has it.
QString sheetFolder();

// Reads every *.xml product file of the folder (paper-sizes.xml gives the paper
// ids). Never throws: what cannot be read is skipped and counted.
SheetCatalogue readSheetCatalogue(const QString& folder = sheetFolder());

// The sheets whose brand and part (with and without the space between), or
// description, hold every word of `text`, letter case ignored; all of them
// for an empty text.
std::vector<const LabelSheet*> searchSheets(const SheetCatalogue& catalogue, const QString& text);

// One JSON object on one line: brand, part, description, paper,
// paper_width_mm, paper_height_mm, shape, width_mm, height_mm, columns, rows,
// x0, y0, dx, dy (mm), "equiv" for another part number of a sheet, labels
// (the sheet's labels over all its layouts), corner_radius_mm and
// hole_radius_mm where they apply, and placement_error_mm (placementError).
QString sheetJson(const LabelSheet& sheet);

} // namespace mirel::production
