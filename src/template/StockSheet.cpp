/*
 * Geometry and serialisation for stock label sheets. inOutline tests one point against a label's
 * outer shape within a tolerance. LabelShape::Holds builds on it by testing a rectangle's four
 * corners and then its distance from each hole. stockCells expands every layout into label corners
 * in reading order, and placeCell and shiftOnDots turn a corner in millimetres into whole page
 * units plus a fractional shift. stockSheetJson and stockSheetFromJson map a sheet to JSON arrays
 * and back, the reader rejecting sheets whose shape, layouts or sizes are out of range.
 */
#include "template/StockSheet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace mirel::tmpl {

namespace {

using Kind = LabelShape::Kind;

// Indexed by static_cast<int>(Kind) and searched by position in stockSheetFromJson, so its order
// must follow the enum's.
constexpr const char* kKindNames[] = {"rectangle", "round", "ellipse", "cd"};

// Whether point (x, y) lies in the shape's outline (holes aside).
bool inOutline(const LabelShape& s, double x, double y, double slack) {
    // The slack-widened bounding box is checked first, which also cuts a Round or Cd disc to its
    // box.
    if (x < -slack || y < -slack || x > s.width + slack || y > s.height + slack)
        return false;
    switch (s.kind) {
    case Kind::Rectangle: {
        // The corner radius is limited to half the shorter side, so a 50 x 30 label with
        // cornerRadius 20 uses 15.
        const double r = std::min({s.cornerRadius, s.width / 2, s.height / 2});
        if (r <= 0)
            return true;
        // In a corner's square the point must lie within its quarter circle.
        const double cx = std::clamp(x, r, s.width - r), cy = std::clamp(y, r, s.height - r);
        // Example: 50 x 30 with radius 5 and point (0,0). The point clamps to (5,5), its distance
        // is 7.07, which is more than 5, so it lies outside.
        return std::hypot(x - cx, y - cy) <= r + slack;
    }
    case Kind::Round:
    case Kind::Cd: return std::hypot(x - s.width / 2, y - s.height / 2) <= s.radius + slack;
    case Kind::Ellipse: {
        // Slack widens both semi-axes before the unit-circle test.
        const double a = s.width / 2 + slack, b = s.height / 2 + slack;
        const double u = (x - s.width / 2) / a, v = (y - s.height / 2) / b;
        return u * u + v * v <= 1;
    }
    }
    return true;
}

} // namespace

bool LabelShape::Holds(const QRectF& area, double slack) const {
    // The outline is convex: the rectangle lies in it when its corners do.
    for (const QPointF& p : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
        if (!inOutline(*this, p.x(), p.y(), slack))
            return false;
    for (const ShapeHole& hole : holes) {
        // (nx, ny) is the area's point nearest the hole's centre. With a hole at (10,10) of radius
        // 3 and an area starting at x 12, the distance is 2 < 3, so the area is refused.
        const double nx = std::clamp(hole.x, area.left(), area.right());
        const double ny = std::clamp(hole.y, area.top(), area.bottom());
        if (std::hypot(hole.x - nx, hole.y - ny) < hole.radius - slack)
            return false;
    }
    return true;
}

QString LabelShape::KindName() const {
    if (kind == Kind::Rectangle && cornerRadius > 0)
        return QStringLiteral("rounded");
    return QString::fromLatin1(kKindNames[static_cast<int>(kind)]);
}

std::vector<QPointF> stockCells(const StockSheet& sheet) {
    std::vector<QPointF> cells;
    for (const StockLayout& l : sheet.layouts)
        for (int row = 0; row < l.rows; ++row)
            for (int column = 0; column < l.columns; ++column)
                cells.emplace_back(l.x0 + column * l.dx, l.y0 + row * l.dy);
    // Labels of one row (within a hundredth of a millimetre) left to right.
    std::stable_sort(cells.begin(), cells.end(), [](const QPointF& a, const QPointF& b) {
        // Positions within 0.01 mm in y count as one row.
        if (std::abs(a.y() - b.y()) > 0.01)
            return a.y() < b.y();
        // x values within 0.01 compare as equal, and stable_sort keeps such cells in layout order.
        return a.x() < b.x() - 0.01;
    });
    return cells;
}

CellPlacement placeCell(QPointF mm) {
    constexpr double kUnitsPerMm = 18.0 / 5;
    // 18/5 = 3.6 units per mm. Example: 10.1 mm gives 36.36, placed at 36 with a shift of 0.36.
    const double x = mm.x() * kUnitsPerMm, y = mm.y() * kUnitsPerMm;
    CellPlacement p;
    p.x = static_cast<int>(std::lround(x));
    p.y = static_cast<int>(std::lround(y));
    p.shift = QPointF(x - p.x, y - p.y);
    return p;
}

double shiftOnDots(double units, double dotsPerUnit) {
    // Example: 0.36 units at 10 dots per unit gives round(3.6) / 10 = 0.4.
    return dotsPerUnit > 0 ? std::round(units * dotsPerUnit) / dotsPerUnit : units;
}

QJsonObject stockSheetJson(const StockSheet& s) {
    QJsonArray layouts;
    for (const StockLayout& l : s.layouts)
        layouts.append(QJsonArray{l.columns, l.rows, l.x0, l.y0, l.dx, l.dy});
    QJsonArray holes;
    for (const ShapeHole& h : s.label.holes)
        holes.append(QJsonArray{h.x, h.y, h.radius});
    return QJsonObject{
        {QStringLiteral("name"), s.name},
        {QStringLiteral("paper_width"), s.paperWidth},
        {QStringLiteral("paper_height"), s.paperHeight},
        {QStringLiteral("shape"), QString::fromLatin1(kKindNames[static_cast<int>(s.label.kind)])},
        {QStringLiteral("width"), s.label.width},
        {QStringLiteral("height"), s.label.height},
        {QStringLiteral("corner_radius"), s.label.cornerRadius},
        {QStringLiteral("radius"), s.label.radius},
        {QStringLiteral("holes"), holes},
        {QStringLiteral("layouts"), layouts},
    };
}

std::optional<StockSheet> stockSheetFromJson(const QJsonObject& o) {
    StockSheet s;
    s.name = o.value(QStringLiteral("name")).toString();
    s.paperWidth = o.value(QStringLiteral("paper_width")).toDouble();
    s.paperHeight = o.value(QStringLiteral("paper_height")).toDouble();
    const QString kind = o.value(QStringLiteral("shape")).toString();
    const auto* found = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                     [&](const char* name) { return kind == QLatin1String(name); });
    // An unknown or missing shape name makes the whole object no sheet.
    if (found == std::end(kKindNames))
        return std::nullopt;
    s.label.kind = static_cast<Kind>(found - std::begin(kKindNames));
    s.label.width = o.value(QStringLiteral("width")).toDouble();
    s.label.height = o.value(QStringLiteral("height")).toDouble();
    s.label.cornerRadius = o.value(QStringLiteral("corner_radius")).toDouble();
    s.label.radius = o.value(QStringLiteral("radius")).toDouble();
    for (const QJsonValue value : o.value(QStringLiteral("holes")).toArray()) {
        const QJsonArray h = value.toArray();
        // A hole entry of the wrong length is skipped, whereas a layout entry of the wrong length
        // rejects the sheet.
        if (h.size() == 3)
            s.label.holes.push_back({h[0].toDouble(), h[1].toDouble(), h[2].toDouble()});
    }
    for (const QJsonValue value : o.value(QStringLiteral("layouts")).toArray()) {
        const QJsonArray l = value.toArray();
        if (l.size() != 6)
            return std::nullopt;
        const StockLayout layout{l[0].toInt(),    l[1].toInt(),    l[2].toDouble(),
                                 l[3].toDouble(), l[4].toDouble(), l[5].toDouble()};
        // A layout of more labels than any sheet holds is no layout.
        if (layout.columns < 1 || layout.rows < 1 || layout.columns > 1000 || layout.rows > 1000)
            return std::nullopt;
        s.layouts.push_back(layout);
    }
    // Values must be finite and below 1e5 mm in magnitude.
    const auto finite = [](double v) { return std::isfinite(v) && std::abs(v) < 1e5; };
    // The negated comparisons also reject NaN sizes. At least one layout is required.
    if (s.layouts.empty() || !(s.label.width > 0) || !(s.label.height > 0) || !(s.paperWidth > 0) ||
        !(s.paperHeight > 0) ||
        !std::all_of(
            s.layouts.begin(), s.layouts.end(),
            [&](const StockLayout& l) { return finite(l.x0) && finite(l.y0) && finite(l.dx) && finite(l.dy); }) ||
        !finite(s.label.width) || !finite(s.label.height) || !finite(s.paperWidth) || !finite(s.paperHeight))
        return std::nullopt;
    return s;
}

} // namespace mirel::tmpl
