/*
 * Reads label sheet templates from a folder of XML product files into a catalogue, with every
 * length converted to millimetres. readSheetCatalogue first reads the paper ids of
 * paper-sizes.xml, then hands each other *.xml file to readProductFile, which passes each
 * <Template> to readTemplate. A file's sheets join the catalogue only when the whole file parsed,
 * and templates that fail readTemplate's checks are counted as skipped. After all files are read,
 * each "equiv" entry becomes a copy of the sheet it names within the same brand. stockSheet turns
 * a sheet into the template's StockSheet, which sheetJson uses for the label count and
 * placementError.
 */
#include "production/LabelSheets.h"

#include "core/Json.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <optional>

namespace mirel::production {

namespace {

// A length as the product files write it: "63.5mm", "0.125in", "181.4pt",
// "2cm", "1pc", or a bare number of points. nullopt for anything else.
std::optional<double> lengthMm(QStringView text) {
    // Static, so it is compiled once. It takes a signed decimal with an optional exponent and an
    // optional unit, with spaces allowed around them; "63.5 mm" passes, "63,5mm" and "5 ft" give
    // nullopt.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(pt|in|mm|cm|pc)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    // No unit, or "pt", counts as points: "181.4pt" gives 181.4 × 25.4 / 72 ≈ 63.99 mm. A pica is
    // a sixth of an inch, so "1pc" gives about 4.233 mm.
    const double perUnit = unit == QLatin1String("in")   ? 25.4
                           : unit == QLatin1String("mm") ? 1.0
                           : unit == QLatin1String("cm") ? 10.0
                           : unit == QLatin1String("pc") ? 25.4 / 6
                                                         : 25.4 / 72;
    return value * perUnit;
}

struct PaperSize {
    double width = 0, height = 0; // mm
};

// Maps each <Paper-size> id to its size. An unreadable file gives an empty map. A size whose width
// or height does not parse is left out, and a repeated id keeps the last one. A parse error ends
// the loop, keeping the sizes read before it.
std::map<QString, PaperSize> readPaperSizes(const QString& path) {
    std::map<QString, PaperSize> sizes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sizes;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Paper-size")) {
            const auto a = xml.attributes();
            const auto w = lengthMm(a.value(QLatin1String("width")));
            const auto h = lengthMm(a.value(QLatin1String("height")));
            if (w && h)
                sizes[a.value(QLatin1String("id")).toString()] = {*w, *h};
        }
    }
    return sizes;
}

// Only these shapes are read. A Label- element of any other shape is skipped, so a template with
// only such labels fails the final check unless it is an "equiv".
const QString kShapes[] = {QStringLiteral("rectangle"), QStringLiteral("round"), QStringLiteral("ellipse"),
                           QStringLiteral("cd")};

// Reads one <Template> element (the reader on its start) into `sheet`; false
// when it holds no label with a layout (or an "equiv" with nothing else).
bool readTemplate(QXmlStreamReader& xml, LabelSheet& sheet, const std::map<QString, PaperSize>& papers) {
    const auto a = xml.attributes();
    sheet.brand = a.value(QLatin1String("brand")).toString().trimmed();
    sheet.part = a.value(QLatin1String("part")).toString().trimmed();
    sheet.description = a.value(QLatin1String("_description")).toString();
    if (sheet.description.isEmpty())
        sheet.description = a.value(QLatin1String("description")).toString();
    sheet.equivalentOf = a.value(QLatin1String("equiv")).toString().trimmed();
    sheet.paper = a.value(QLatin1String("size")).toString().trimmed();
    // A paper id known from paper-sizes.xml gives the size. Otherwise the template's own width and
    // height are used. When those are missing, the size is 0 and the final check refuses the
    // template.
    if (const auto found = papers.find(sheet.paper); found != papers.end()) {
        sheet.paperWidth = found->second.width;
        sheet.paperHeight = found->second.height;
    } else {
        sheet.paperWidth = lengthMm(a.value(QLatin1String("width"))).value_or(0);
        sheet.paperHeight = lengthMm(a.value(QLatin1String("height"))).value_or(0);
    }
    bool labelRead = false;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Only the first label of a known shape is read, and later Label- elements are skipped. A
        // label of an unknown shape leaves labelRead false, so a later known one can still be
        // taken.
        if (!labelRead && name.startsWith(QLatin1String("Label-"))) {
            const QString shape = name.mid(6);
            const auto la = xml.attributes();
            if (std::find(std::begin(kShapes), std::end(kShapes), shape) != std::end(kShapes)) {
                sheet.shape = shape;
                const auto length = [&](const char* name) { return lengthMm(la.value(QLatin1String(name))); };
                // Width and height fall back to the diameter: radius "30mm" alone gives a 60 × 60
                // mm label. A centre hole is added only for a cd, placed at the label's middle.
                if (shape == QLatin1String("round") || shape == QLatin1String("cd")) {
                    sheet.radius = length("radius").value_or(0);
                    sheet.width = length("width").value_or(2 * sheet.radius);
                    sheet.height = length("height").value_or(2 * sheet.radius);
                    if (const auto hole = length("hole"); hole && *hole > 0 && shape == QLatin1String("cd"))
                        sheet.holes.push_back({sheet.width / 2, sheet.height / 2, *hole});
                } else {
                    sheet.width = length("width").value_or(0);
                    sheet.height = length("height").value_or(0);
                    if (shape == QLatin1String("rectangle"))
                        sheet.cornerRadius = std::max(0.0, length("round").value_or(0));
                }
                // Walks the label's children. Each one is skipped to its end element after its
                // attributes are read, so the next call finds the following sibling and not a
                // grandchild.
                while (xml.readNextStartElement()) {
                    const auto l = xml.attributes();
                    const auto at = [&](const char* name) { return lengthMm(l.value(QLatin1String(name))); };
                    if (xml.name() == QLatin1String("Layout")) {
                        // A missing or non-numeric nx or ny gives 0, which fails the final check.
                        // A missing offset or step gives 0.
                        const tmpl::StockLayout layout{l.value(QLatin1String("nx")).toInt(),
                                                       l.value(QLatin1String("ny")).toInt(),
                                                       at("x0").value_or(0),
                                                       at("y0").value_or(0),
                                                       at("dx").value_or(0),
                                                       at("dy").value_or(0)};
                        // The first layout also fills the flat fields. Every layout, the first
                        // included, goes into allLayouts.
                        if (++sheet.layouts == 1) {
                            sheet.columns = layout.columns;
                            sheet.rows = layout.rows;
                            sheet.x0 = layout.x0;
                            sheet.y0 = layout.y0;
                            sheet.dx = layout.dx;
                            sheet.dy = layout.dy;
                        }
                        sheet.allLayouts.push_back(layout);
                    } else if (xml.name() == QLatin1String("Markup-circle")) {
                        // A circle marked on the label: nothing to print across.
                        const auto x = at("x0"), y = at("y0"), r = at("radius");
                        if (x && y && r && *r > 0)
                            sheet.holes.push_back({*x, *y, *r});
                    }
                    xml.skipCurrentElement();
                }
                // The inner loop already left the reader on the label's end element. Skipping
                // again at the bottom would read on into the template's next elements.
                labelRead = true;
                continue;
            }
        }
        xml.skipCurrentElement();
    }
    // An "equiv" template needs only its part here; paper, label and layout come later from the
    // sheet it names.
    if (!sheet.equivalentOf.isEmpty())
        return !sheet.part.isEmpty();
    // A step is required only where there is a second column or row, so a 1 × 10 roll with dx 0
    // passes. Every layout must hold 1 to 10000 labels: 3 × 7 passes, 200 × 100 does not.
    return !sheet.brand.isEmpty() && !sheet.part.isEmpty() && labelRead && sheet.columns > 0 && sheet.rows > 0 &&
           sheet.width > 0 && sheet.height > 0 && sheet.paperWidth > 0 && sheet.paperHeight > 0 &&
           (sheet.columns == 1 || sheet.dx > 0) && (sheet.rows == 1 || sheet.dy > 0) &&
           std::all_of(sheet.allLayouts.begin(), sheet.allLayouts.end(), [](const tmpl::StockLayout& l) {
               return l.columns > 0 && l.rows > 0 && l.columns * l.rows <= 10000;
           });
}

// Reads one product file into `into`; false when it is not one (not XML, or
// not a <Glabels-templates> document), leaving `into` as it was.
bool readProductFile(const QString& path, const std::map<QString, PaperSize>& papers, SheetCatalogue& into) {
    // Sheets are collected apart and added only when the file parsed without error, so a broken
    // file adds neither sheets nor a skipped count. An unopenable file also returns false and is
    // listed by the caller.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Glabels-templates"))
        return false;
    std::vector<LabelSheet> sheets;
    int skipped = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Template")) {
            xml.skipCurrentElement();
            continue;
        }
        LabelSheet sheet;
        if (readTemplate(xml, sheet, papers))
            sheets.push_back(std::move(sheet));
        else
            ++skipped;
    }
    // readNextStartElement also returns false on a parse error, so the loop ends there, and this
    // check tells that case from a normal end.
    if (xml.hasError())
        return false;
    for (LabelSheet& sheet : sheets)
        into.sheets.push_back(std::move(sheet));
    into.skippedTemplates += skipped;
    return true;
}

} // namespace

tmpl::StockSheet stockSheet(const LabelSheet& s) {
    tmpl::StockSheet stock;
    stock.name = s.Name();
    stock.paperWidth = s.paperWidth;
    stock.paperHeight = s.paperHeight;
    using Kind = tmpl::LabelShape::Kind;
    // Any shape other than the three named, "rectangle" included, maps to Rectangle.
    stock.label.kind = s.shape == QLatin1String("round")     ? Kind::Round
                       : s.shape == QLatin1String("ellipse") ? Kind::Ellipse
                       : s.shape == QLatin1String("cd")      ? Kind::Cd
                                                             : Kind::Rectangle;
    stock.label.width = s.width;
    stock.label.height = s.height;
    stock.label.cornerRadius = s.cornerRadius;
    stock.label.radius = s.radius;
    stock.label.holes = s.holes;
    stock.layouts = s.allLayouts;
    // A sheet whose allLayouts is empty, such as one filled in by hand, still gets one layout from
    // its flat fields.
    if (stock.layouts.empty())
        stock.layouts.push_back({s.columns, s.rows, s.x0, s.y0, s.dx, s.dy});
    return stock;
}

double placementError(const tmpl::StockSheet& sheet) {
    // Page units are 3.6 per mm, so 91.44 per inch. At 300 dpi, dpi / kUnitsPerInch gives about
    // 3.28 dots per unit.
    constexpr double kUnitsPerMm = 18.0 / 5, kUnitsPerInch = 91.44;
    double worst = 0;
    for (const QPointF& cell : tmpl::stockCells(sheet)) {
        const tmpl::CellPlacement p = tmpl::placeCell(cell);
        // Each cell is placed at whole units plus a shift, and the shift is rendered for each of
        // the four densities, 0 included. The result is the largest distance, converted back to
        // mm, from the cell's own corner.
        for (const double dpi : {0.0, 203.0, 300.0, 600.0}) {
            const double x = p.x + tmpl::shiftOnDots(p.shift.x(), dpi / kUnitsPerInch);
            const double y = p.y + tmpl::shiftOnDots(p.shift.y(), dpi / kUnitsPerInch);
            worst = std::max(worst, std::hypot(x / kUnitsPerMm - cell.x(), y / kUnitsPerMm - cell.y()));
        }
    }
    return worst;
}

// The environment variable wins even when it names a missing folder. QStandardPaths searches the
// generic data folders in order. When none has the templates, the /usr/share path is returned, and
// readSheetCatalogue marks it not installed if it is absent.
QString sheetFolder() {
    const QString own = qEnvironmentVariable("MIREL_SHEETS_DIR");
    if (!own.isEmpty())
        return own;
    const QString relative = QStringLiteral("libglabels-3.0/templates");
    const QString found =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative, QStandardPaths::LocateDirectory);
    return found.isEmpty() ? QStringLiteral("/usr/share/") + relative : found;
}

SheetCatalogue readSheetCatalogue(const QString& folder) {
    SheetCatalogue catalogue;
    catalogue.folder = folder;
    const QDir dir(folder);
    // An empty or missing folder returns a catalogue with only its folder set. Files are read in
    // name order, which fixes the order of the sheets.
    catalogue.installed = !folder.isEmpty() && dir.exists();
    if (!catalogue.installed)
        return catalogue;
    const auto papers = readPaperSizes(dir.filePath(QStringLiteral("paper-sizes.xml")));
    // The package's other data files (paper sizes, categories, vendors) are
    // no product files, and not counted as skipped.
    const QStringList known = {QStringLiteral("paper-sizes.xml"), QStringLiteral("categories.xml"),
                               QStringLiteral("vendors.xml")};
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        if (known.contains(name))
            continue;
        if (!readProductFile(dir.filePath(name), papers, catalogue))
            catalogue.skippedFiles << name;
    }
    // Another part number of a sheet takes that sheet's paper, label and
    // layout; one whose sheet is not in the catalogue is left out.
    std::map<QString, const LabelSheet*> byName;
    for (const LabelSheet& sheet : catalogue.sheets)
        if (sheet.equivalentOf.isEmpty())
            byName.emplace(sheet.brand.toLower() + QLatin1Char('\n') + sheet.part.toLower(), &sheet);
    std::vector<LabelSheet> resolved;
    resolved.reserve(catalogue.sheets.size());
    for (const LabelSheet& sheet : catalogue.sheets) {
        if (sheet.equivalentOf.isEmpty()) {
            resolved.push_back(sheet);
            continue;
        }
        // The lookup uses the entry's own brand, so an equivalent is found only within one brand.
        // An equiv naming another equiv is never found, since only base sheets are keyed.
        const auto found = byName.find(sheet.brand.toLower() + QLatin1Char('\n') + sheet.equivalentOf.toLower());
        if (found == byName.end()) {
            ++catalogue.skippedTemplates;
            continue;
        }
        // The copy keeps the base sheet's brand, paper, label and layouts. It takes the part and
        // equivalentOf from the entry, and its description only when the entry has one.
        LabelSheet copy = *found->second;
        copy.part = sheet.part;
        copy.equivalentOf = sheet.equivalentOf;
        if (!sheet.description.isEmpty())
            copy.description = sheet.description;
        resolved.push_back(std::move(copy));
    }
    catalogue.sheets = std::move(resolved);
    return catalogue;
}

std::vector<const LabelSheet*> searchSheets(const SheetCatalogue& catalogue, const QString& text) {
    // The text is split on any whitespace. An empty text gives no words, and all_of over no words
    // is true, so every sheet matches.
    const QStringList words = text.simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<const LabelSheet*> found;
    for (const LabelSheet& sheet : catalogue.sheets) {
        // Brand and part appear both with and without a space, so "avery5160" matches. Matching is
        // by substring, so "51" also finds "5160". The pointers returned stay valid only while the
        // catalogue is unchanged.
        const QString haystack =
            (sheet.brand + QLatin1Char(' ') + sheet.part + QLatin1Char(' ') + sheet.brand + sheet.part +
             QLatin1Char(' ') + sheet.equivalentOf + QLatin1Char(' ') + sheet.description)
                .toLower();
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return haystack.contains(w); }))
            found.push_back(&sheet);
    }
    return found;
}

QString sheetJson(const LabelSheet& s) {
    const auto text = [](const QString& value) { return core::jsonString(value); };
    // Millimetres to a thousandth, trailing zeros dropped.
    const auto mm = [](double value) {
        // Rounds to 1/1000 and prints three decimals, then strips trailing zeros and a bare dot.
        // 63.5 gives "63.500", then "63.5"; 100 gives "100"; 0.0004 gives "0".
        return QString::number(std::round(value * 1000) / 1000, 'f', 3)
            .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    };
    QString json = QStringLiteral("{\"brand\":%1,\"part\":%2,\"description\":%3,\"paper\":%4,\"paper_width_mm\":%5,"
                                  "\"paper_height_mm\":%6,\"shape\":%7,\"width_mm\":%8,\"height_mm\":%9")
                       .arg(text(s.brand), text(s.part), text(s.description), text(s.paper), mm(s.paperWidth),
                            mm(s.paperHeight), text(s.shape), mm(s.width), mm(s.height));
    json += QStringLiteral(",\"columns\":%1,\"rows\":%2,\"x0\":%3,\"y0\":%4,\"dx\":%5,\"dy\":%6")
                .arg(s.columns)
                .arg(s.rows)
                .arg(mm(s.x0), mm(s.y0), mm(s.dx), mm(s.dy));
    if (!s.equivalentOf.isEmpty())
        json += QStringLiteral(",\"equiv\":") + text(s.equivalentOf);
    const tmpl::StockSheet stock = stockSheet(s);
    json += QStringLiteral(",\"labels\":%1").arg(stockCells(stock).size());
    if (s.cornerRadius > 0)
        json += QStringLiteral(",\"corner_radius_mm\":") + mm(s.cornerRadius);
    // This is the first hole, which is the centre hole when the template gave one.
    if (s.shape == QLatin1String("cd") && !s.holes.empty())
        json += QStringLiteral(",\"hole_radius_mm\":") + mm(s.holes.front().radius);
    json += QStringLiteral(",\"placement_error_mm\":") + mm(placementError(stock));
    return json + QLatin1Char('}');
}

} // namespace mirel::production
