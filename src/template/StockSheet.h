#pragma once
// A stock sheet of labels as a template page remembers it and a print job
// places its labels on: the paper, the label's shape and the layouts of the
// sheet's labels, millimetres from the paper's top-left corner. The catalogue
// the sheet is chosen from (production/LabelSheets) fills it in; the template
// keeps it so a job places every label where the sheet has it, to a fraction
// of a page unit, without the catalogue.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QJsonObject;

namespace mirel::tmpl {

// nx x ny labels, the first one's top-left corner at (x0, y0), the next every
// dx across and dy down (mm).
struct StockLayout {
    int columns = 0;
    int rows = 0;
    double x0 = 0, y0 = 0, dx = 0, dy = 0;

    friend bool operator==(const StockLayout&, const StockLayout&) = default;
};

// A circle of a label, mm from its top-left corner: a CD label's centre hole,
// or a circle the sheet marks on a label (a hole punched through it).
struct ShapeHole {
    double x = 0, y = 0, radius = 0;

    friend bool operator==(const ShapeHole&, const ShapeHole&) = default;
};

// What a label is: its bounding box (mm) and what of it is label.
struct LabelShape {
    enum class Kind { Rectangle, Round, Ellipse, Cd };
    Kind kind = Kind::Rectangle;
    double width = 0; // mm: the bounding box
    double height = 0;
    double cornerRadius = 0; // a rectangle's rounded corners
    // A round label's or a CD's radius; a CD whose box is smaller than its disc
    // (a business-card CD) is the disc cut to the box, centred.
    double radius = 0;
    std::vector<ShapeHole> holes;

    // Whether the rectangle (mm from the label's top-left corner) lies on the
    // label: inside its outline and clear of its holes. `slack` (mm) is what an
    // edge may pass by unnoticed.
    bool Holds(const QRectF& area, double slack = 0) const;
    // "rectangle", "rounded", "round", "ellipse", "cd".
    QString KindName() const;

    friend bool operator==(const LabelShape&, const LabelShape&) = default;
};

struct StockSheet {
    QString name;                           // brand and part, "Avery L7160"
    double paperWidth = 0, paperHeight = 0; // mm
    LabelShape label;
    std::vector<StockLayout> layouts;

    friend bool operator==(const StockSheet&, const StockSheet&) = default;
};

// The top-left corner of every label of the sheet (mm), every layout's,
// top to bottom and, within a row, left to right.
std::vector<QPointF> stockCells(const StockSheet& sheet);

// Where a job places a label whose top-left corner the sheet has at `mm`:
// the nearest whole page units, and the fraction of a unit beyond them (at
// most half a unit each way) by which the label's objects are painted moved.
struct CellPlacement {
    int x = 0, y = 0;
    QPointF shift;
};
CellPlacement placeCell(QPointF mm);

// A label's fractional move (page units) as painted on an output of
// `dotsPerUnit` dots per page unit: whole dots, so what is laid out on the
// output's dot grid stays on it; exact without a resolution (0).
double shiftOnDots(double units, double dotsPerUnit);

// The sheet as a JSON object and back (nullopt for one that is not a sheet).
QJsonObject stockSheetJson(const StockSheet& sheet);
std::optional<StockSheet> stockSheetFromJson(const QJsonObject& object);

} // namespace mirel::tmpl
