#include "production/SheetLayout.h"

#include "template/BuiltinViews.h"
#include "template/PrinterLayer.h"
#include "template/TfrPages.h"
#include "template/TfrReport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirel::production {

namespace {

constexpr double kUnitsPerMm = 18.0 / 5;

int units(double mm) { return static_cast<int>(std::lround(mm * kUnitsPerMm)); }

// The paper's length as the job measures it: from the tenths of a millimetre
// the page stores.
int paperUnits(double mm) { return static_cast<int>(std::llround(std::lround(mm * 10) * 18.0 / 50.0)); }

// Whole page units for `count` cells from `first` every `step` (mm): the step
// (the exact one rounded down or up) and the first cell that keep the cells
// closest to their places, and how far the furthest lies (mm).
struct AxisFit {
    int first = 0;
    int step = 0;
    double worstMm = 0;
};

// `zeroAllowed`: whether the first cell may start at 0 (a top margin of 0 is
// the printer's own; the cell then starts a unit above or below).
AxisFit fitAxis(double first, double step, int count, bool zeroAllowed) {
    const double exactFirst = first * kUnitsPerMm, exactStep = step * kUnitsPerMm;
    AxisFit best;
    best.worstMm = -1;
    for (const double candidate : {std::floor(exactStep), std::ceil(exactStep)}) {
        const int s = static_cast<int>(candidate);
        // The first cell centred on the spread of the errors, rounded, and the
        // whole units either side of it.
        const double centre = exactFirst + (count - 1) / 2.0 * (exactStep - s);
        std::vector<int> firsts;
        for (const int f : {static_cast<int>(std::floor(centre)), static_cast<int>(std::ceil(centre))}) {
            if (f != 0 || zeroAllowed)
                firsts.push_back(f);
            else
                firsts.insert(firsts.end(), {-1, 1});
        }
        for (const int f : firsts) {
            double worst = 0;
            for (int i = 0; i < count; ++i)
                worst = std::max(worst, std::abs(f + i * s - (exactFirst + i * exactStep)));
            // Of two equally close, the first cell nearer its place.
            if (best.worstMm < 0 || worst / kUnitsPerMm < best.worstMm - 1e-9)
                best = {f, s, worst / kUnitsPerMm};
        }
    }
    return best;
}

} // namespace

tmpl::TfrBandView* masterDataBand(tmpl::TfrPage& page) {
    for (auto& view : page.Objects)
        if (auto* band = dynamic_cast<tmpl::TfrBandView*>(view.get()); band && band->BandType() == tmpl::btMasterData)
            return band;
    return nullptr;
}

const tmpl::TfrBandView* masterDataBand(const tmpl::TfrPage& page) {
    return masterDataBand(const_cast<tmpl::TfrPage&>(page));
}

SheetFit applySheet(tmpl::TfrPage& page, const LabelSheet& sheet) {
    const int paperWidth = paperUnits(sheet.paperWidth), paperHeight = paperUnits(sheet.paperHeight);
    const int columns = std::max(1, sheet.columns), rows = std::max(1, sheet.rows);
    // The band's left edge places the columns; the top margin the rows.
    const AxisFit x = fitAxis(sheet.x0, columns > 1 ? sheet.dx : sheet.width, columns, true);
    const AxisFit y = fitAxis(sheet.y0, rows > 1 ? sheet.dy : sheet.height, rows, false);
    const int width = std::clamp(units(sheet.width), 1, columns > 1 ? x.step : paperWidth);
    const int height = rows > 1 ? y.step : std::max(1, units(sheet.height));
    const int rowStep = height;
    // The rows end where the sheet's last row ends: a row is a band as high as
    // the step to the next, so the last one may reach past the paper's edge
    // (the gap below its label); the bottom margin is then negative. A
    // margin of 0 would be the printer's own.
    int bottomMargin = paperHeight - (y.first + rows * rowStep);
    if (bottomMargin == 0)
        bottomMargin = -1;
    page.Size = tmpl::kCustomPaper;
    page.PaperWidth = static_cast<std::int32_t>(std::lround(sheet.paperWidth * 10));
    page.PaperHeight = static_cast<std::int32_t>(std::lround(sheet.paperHeight * 10));
    page.Orientation = 0;
    page.UseMargins = true;
    page.LeftMargin = std::max(1, x.first);
    page.TopMargin = y.first;
    page.RightMargin = std::max(1, paperWidth - (x.first + (columns - 1) * x.step + width));
    page.BottomMargin = bottomMargin;
    page.Columns = 1;
    page.ColumnGap = 0;

    tmpl::TfrBandView* band = masterDataBand(page);
    if (band == nullptr) {
        auto added = std::make_unique<tmpl::TfrBandView>();
        added->Name = "MasterData1";
        added->SetBandType(tmpl::btMasterData);
        added->FormatStr = "frDBDataSet1";
        added->Left = x.first;
        added->Top = y.first;
        added->Width = width;
        added->Height = rowStep;
        band = added.get();
        page.Objects.push_back(std::move(added));
    }
    // The band's objects keep their place in the label; what lies below the
    // band keeps its distance from the band's bottom.
    const int moveX = x.first - band->Left, grow = rowStep - band->Height;
    const int top = band->Top, bottom = band->Top + band->Height;
    for (auto& view : page.Objects) {
        if (view.get() == band)
            continue;
        if (view->Top >= top && view->Top < bottom) {
            if (!dynamic_cast<tmpl::TfrBandView*>(view.get()))
                view->Left += moveX;
        } else if (view->Top >= bottom) {
            view->Top += grow;
        }
    }
    band->Left = x.first;
    band->Width = width;
    band->Height = rowStep;
    band->Columns = columns;
    band->ColumnWidth = width;
    band->ColumnGap = columns > 1 ? x.step - width : 0;
    band->NewColumnAfter = 1;

    // The page remembers the sheet: a job places each label where the sheet
    // has it, whatever the band's whole units round to.
    page.Sheet = stockSheet(sheet);

    SheetFit fit;
    fit.worstMm = placementError(*page.Sheet);
    fit.unitsWorstMm = std::max(x.worstMm, y.worstMm);
    return fit;
}

std::vector<QRect> labelCells(const tmpl::TfrPage& page) {
    std::vector<QRect> cells;
    const tmpl::TfrBandView* band = masterDataBand(page);
    if (band == nullptr || band->Height <= 0)
        return cells;
    if (page.Sheet) {
        const QSize size(units(page.Sheet->label.width), units(page.Sheet->label.height));
        for (const QPointF& cell : tmpl::stockCells(*page.Sheet)) {
            const tmpl::CellPlacement p = tmpl::placeCell(cell);
            cells.emplace_back(QPoint(p.x, p.y), size);
        }
        return cells;
    }
    const int paperHeight = static_cast<int>(std::llround(page.PaperHeight * 18.0 / 50.0));
    const int top = page.UseMargins ? page.TopMargin : 0;
    const int bottom = paperHeight - (page.UseMargins ? page.BottomMargin : 0);
    const int columns = std::max(1, band->Columns);
    const int width = columns > 1 && band->ColumnWidth > 0 ? band->ColumnWidth : band->Width;
    const int step = band->ColumnWidth + band->ColumnGap;
    for (int y = top; y + band->Height <= bottom && cells.size() < 10000; y += band->Height)
        for (int i = 0; i < columns; ++i)
            cells.emplace_back(band->Left + i * step, y, width, band->Height);
    return cells;
}

tmpl::TfrPage* labelPage(tmpl::TfrReport& report) {
    for (auto& page : report.Pages)
        if (page->Type == tmpl::ptReport && masterDataBand(*page))
            return page.get();
    return nullptr;
}

const LabelSheet* findSheet(const SheetCatalogue& catalogue, const QString& name) {
    const auto key = [](const QString& text) { return text.simplified().remove(QLatin1Char(' ')).toLower(); };
    const QString wanted = key(name);
    // The exact name first: "Avery L7160" before a brand whose name runs on.
    for (const LabelSheet& sheet : catalogue.sheets)
        if (sheet.Name().compare(name.simplified(), Qt::CaseInsensitive) == 0)
            return &sheet;
    for (const LabelSheet& sheet : catalogue.sheets)
        if (key(sheet.Name()) == wanted)
            return &sheet;
    return nullptr;
}

} // namespace mirel::production
