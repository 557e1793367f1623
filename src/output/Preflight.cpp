/*
 * Checks every barcode symbol on a prepared page before it prints, and words each failure in
 * English, in the operator's Chinese and as JSON. checkPage reads the page stream, asks each view
 * for a SymbolPlacement, and moves symbols on stock-sheet labels by the painter's
 * fraction-of-a-unit shift. It then runs checkSymbol (refused text, module size, label overrun,
 * printable-area overrun, overlap), then the label-shape test, then, for a plain PDF, a judgement
 * on printers' dots; the first of these that fails gives that object its single failure. The page
 * and multi-page entry points call this per resolution and keep one failure per object.
 * BlankedPages and blankFailedSymbols turn failures into blanked objects, FailureDigest and
 * failedLabelCount count failing labels, and the text functions read the fields checkSymbol
 * filled.
 */
#include "output/Preflight.h"

#include "core/Encoding.h"
#include "core/Json.h"
#include "template/MemoLayout.h"
#include "template/TfrView.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace mirel::output {
namespace {

using Reason = PreflightFailure::Reason;
using core::jsonString;

// Millimetres per page unit; every *Mm field of a failure is a page-unit distance times this, so
// 36 units become 10 mm.
constexpr double kMillimetresPerUnit = 5.0 / 18.0;
// Page units per tenth of a millimetre, for the printable area and paper size, which are stored in
// tenths: 2100 tenths (210 mm) become 756 units.
constexpr double kUnitsPerTenth = 18.0 / 50.0;
// Page units a symbol may pass an edge by unnoticed: rounding, not ink.
constexpr double kTolerance = 1e-6;

// What passing an edge by does not count: rounding, and on a dot grid the half
// dot by which an edge moves to the nearest dot.
double slack(double dpi) { return kTolerance + (dpi > 0 ? 0.5 * 91.44 / dpi : 0.0); }

// The page's printable area in page units; the paper where it is not known.
QRectF printableArea(const tmpl::TfrPreparedPage& page) {
    const tmpl::PrintableArea& a = page.Printable;
    // Only a positive width and height count as known; zero or negative in either falls back to
    // the whole paper from its origin. For example, offsetLeft 30 tenths puts the left edge at
    // 10.8 units.
    if (a.width > 0 && a.height > 0)
        return QRectF(a.offsetLeft * kUnitsPerTenth, a.offsetTop * kUnitsPerTenth, a.width * kUnitsPerTenth,
                      a.height * kUnitsPerTenth);
    return QRectF(0, 0, page.PaperWidth * kUnitsPerTenth, page.PaperHeight * kUnitsPerTenth);
}

// The label a symbol belongs to: the one that holds the object, else the one
// its object's top-left corner lies in.
const tmpl::LabelCell* labelOf(const tmpl::TfrPreparedPage& page, const tmpl::TfrView& view, int object) {
    // The page's own object-to-label mapping wins; the rectangle search runs only for objects it
    // does not place.
    if (const tmpl::LabelCell* cell = page.LabelOfObject(object))
        return cell;
    for (const tmpl::LabelCell& cell : page.Labels) {
        const QRect& r = cell.rect;
        // The test is half-open, so a corner on the right or bottom edge of one cell belongs to
        // the next cell and adjacent cells never both claim it. The first cell in Labels order
        // that holds the corner wins.
        if (view.Left >= r.left() && view.Left < r.left() + r.width() && view.Top >= r.top() &&
            view.Top < r.top() + r.height())
            return &cell;
    }
    // An object in no cell gets no label: checkPage then records label number 0 and passes a null
    // rectangle, so only the printable area bounds it.
    return nullptr;
}

// How one axis of a symbol's clear area runs past one axis of its container, in page units.
struct Overrun {
    double amount = 0;    // page units past the container's edges
    double needed = 0;    // extent of container and area together
    double available = 0; // the container's extent
};

// Example: an area spanning 5..105 in a container spanning 10..100 gives amount 5 + 5 = 10, needed
// 100 and available 90. An area wholly inside gives amount 0, and needed equals available.
Overrun overrun(double lo, double hi, double containerLo, double containerHi) {
    Overrun o;
    // The overruns on both sides are added, not maxed, so an area sticking out on both sides
    // reports their sum.
    o.amount = std::max(0.0, containerLo - lo) + std::max(0.0, hi - containerHi);
    // The span of the union: the container plus whatever sticks out on either side.
    o.needed = std::max(hi, containerHi) - std::min(lo, containerLo);
    o.available = containerHi - containerLo;
    return o;
}

// One decimal, rounded to nearest, unlike atLeast, which always rounds up; used for needed and
// available figures.
QString millimetres(double mm) { return QString::number(mm, 'f', 1); }

// A distance to move by or to take off, in tenths of a millimetre rounded up,
// so doing what it says is enough.
QString atLeast(double mm) { return QString::number(std::ceil(mm * 10 - 1e-6) / 10, 'f', 1); }

// Which edges a symbol runs past and what to do about it, one part per
// direction: in English after the reason ("its left quiet zone runs 0.6 mm
// past the label: move it 0.6 mm right or make it smaller"), or in the
// operator's words ("左侧静区超出标签 0.6 mm：右移 0.6 mm 或缩小条码").
QString edgesText(const PreflightFailure& f, bool chinese) {
    // The same function serves both overrun reasons; only the name of the container differs.
    const bool label = f.reason == Reason::OutsideLabel;
    const QString where = chinese ? (label ? QStringLiteral("标签") : QStringLiteral("页面可打印区域"))
                                  : (label ? QStringLiteral("the label") : QStringLiteral("the printable area"));
    // Indexed in pastMm order (left, right, top, bottom); each move is the opposite direction,
    // away from the edge that is crossed.
    static const char* const kSides[] = {"left", "right", "top", "bottom"};
    static const char* const kMoves[] = {"right", "left", "down", "up"};
    static const char16_t* const kSidesZh[] = {u"左侧", u"右侧", u"上方", u"下方"};
    static const char16_t* const kMovesZh[] = {u"右移", u"左移", u"下移", u"上移"};
    QStringList parts;
    // Axis 0 covers sides 0 and 1 (left, right) with tooWideMm; axis 1 covers sides 2 and 3 (top,
    // bottom) with tooTallMm.
    for (size_t axis = 0; axis < 2; ++axis) {
        const double tooLong = axis == 0 ? f.tooWideMm : f.tooTallMm;
        QStringList sides;
        QString move;
        for (size_t side = axis * 2; side < axis * 2 + 2; ++side) {
            // checkSymbol already zeroed every side within slack, so only real overruns are named.
            const double past = f.pastMm[side];
            if (past <= 0)
                continue;
            if (chinese) {
                const QString name = QString::fromUtf16(kSidesZh[side]);
                sides << QStringLiteral("%1超出%2 %3 mm")
                             .arg(f.quietSide[side] ? name + QStringLiteral("静区") : QStringLiteral("条码") + name,
                                  where, atLeast(past));
                move = QStringLiteral("%1 %2 mm 或缩小条码").arg(QString::fromUtf16(kMovesZh[side]), atLeast(past));
            } else {
                sides << QStringLiteral("its %1 %2 runs %3 mm past %4")
                             .arg(QLatin1String(kSides[side]),
                                  f.quietSide[side] ? QStringLiteral("quiet zone") : QStringLiteral("edge"),
                                  atLeast(past), where);
                move = QStringLiteral("move it %1 mm %2 or make it smaller")
                           .arg(atLeast(past), QLatin1String(kMoves[side]));
            }
        }
        if (sides.isEmpty())
            continue;
        // When the area is longer than its container by more than slack, no move can fit it, so
        // the advice becomes to shrink it. With both sides of an axis past, this always applies,
        // because the two overruns sum to more than twice the slack. So the single-side move that
        // the second side overwrote never shows.
        if (tooLong > 0)
            move = chinese ? QStringLiteral("条码连同静区比%1%2 %3 mm，须缩小条码")
                                 .arg(where, axis == 0 ? QStringLiteral("宽") : QStringLiteral("高"), atLeast(tooLong))
                           : QStringLiteral("with its quiet zones it is %1 mm %2 than %3: make it smaller")
                                 .arg(atLeast(tooLong), axis == 0 ? QStringLiteral("wider") : QStringLiteral("taller"),
                                      where);
        // One part per failing axis, e.g. "its left quiet zone runs 0.6 mm past the label: move it
        // 0.6 mm right or make it smaller".
        parts << sides.join(chinese ? QStringLiteral("，") : QStringLiteral(", ")) +
                     (chinese ? QStringLiteral("：") : QStringLiteral(": ")) + move;
    }
    // Empty when no side runs past beyond slack; both callers then fall back to the
    // needed/available sentence.
    return parts.join(chinese ? QStringLiteral("；") : QStringLiteral("; "));
}

// A plain PDF's symbol a printer would print beyond tolerance: where, how, and
// what to do ("make the PDF with --dpi 203 for such a printer").
QString printerDotsText(const PreflightFailure& f, bool chinese) {
    const tmpl::PrintedFault& p = f.printed;
    // Elements alternate bar and space from index 0, so an even index is a bar. The ordinal counts
    // bars and spaces separately from 1: element 4 is bar 3, and element 5 is space 3.
    const bool bar = p.element % 2 == 0;
    const int ordinal = p.element / 2 + 1;
    // Precision differs per figure: dpi and nominal width with none, printed width with one
    // decimal, dots per module with two.
    const QString dpi = QString::number(p.dpi, 'f', 0);
    const QString printed = QString::number(p.printed, 'f', 1);
    const QString nominal = QString::number(p.nominal, 'f', 0);
    const QString moduleDots = QString::number(p.moduleDots, 'f', 2);
    if (chinese) {
        const QString rule = p.rule == tmpl::FillRule::AnyTouched ? QStringLiteral("涂满条码触及的每个点")
                                                                  : QStringLiteral("只涂中心被条码覆盖的点");
        const QString element = QStringLiteral("第 %1 个%2%3")
                                    .arg(ordinal)
                                    .arg(bar ? QStringLiteral("条") : QStringLiteral("空"),
                                         p.pair ? QStringLiteral("连同其后相邻单元") : QString());
        // %1 appears twice and both places take the dpi, so the suggested --dpi matches the
        // printer judged.
        return QStringLiteral("未指定分辨率的 PDF 在 %1 dpi 打印机上（%2）%3宽 %4 模块，应为 %5 模块"
                              "（模块只有 %6 个点），扫描器无法识读：为该打印机请用 --dpi %1 生成 PDF，"
                              "或直接打印到打印机，或放大条码")
            .arg(dpi, rule, element, printed, nominal, moduleDots);
    }
    const QString rule = p.rule == tmpl::FillRule::AnyTouched
                             ? QStringLiteral("paints every dot a bar touches")
                             : QStringLiteral("paints the dots whose centre a bar covers");
    // Eight markers filled in order: dpi, fill rule, bar or space, ordinal, pair note, printed
    // width, nominal width, dots per module; %1 again serves both dpi places.
    return QStringLiteral("a PDF made without --dpi, printed at %1 dpi by a printer that %2, prints %3 number %4%5 "
                          "%6 modules wide instead of %7 (a module is %8 dots there), which scanners misread: make "
                          "the PDF with --dpi %1 for such a printer, print to the printer, or make the symbol larger")
        .arg(dpi, rule, bar ? QStringLiteral("bar") : QStringLiteral("space"), QString::number(ordinal),
             p.pair ? QStringLiteral(" with the element after it") : QString(), printed, nominal, moduleDots);
}

// The stable key written as "reason" in the JSON line; the empty return after the switch is
// reached only for a value outside the enumerators.
QString reasonKey(Reason reason) {
    switch (reason) {
    case Reason::OutsideLabel: return QStringLiteral("outside-label");
    case Reason::OutsidePage: return QStringLiteral("outside-page");
    case Reason::Overlap: return QStringLiteral("overlap");
    case Reason::ModuleTooSmall: return QStringLiteral("module-too-small");
    case Reason::Refused: return QStringLiteral("refused");
    case Reason::OutsideShape: return QStringLiteral("outside-shape");
    case Reason::CheckDigit: return QStringLiteral("check-digit");
    case Reason::PrinterDots: return QStringLiteral("printer-dots");
    }
    return {};
}

// What went wrong, in English, after "page P, label L, object O: ".
QString reasonText(const PreflightFailure& f) {
    // Formatted once with one decimal; reasons that never set these print 0.0.
    const QString needed = millimetres(f.neededMm);
    const QString available = millimetres(f.availableMm);
    switch (f.reason) {
    case Reason::OutsideLabel:
    case Reason::OutsidePage: {
        QString text =
            f.reason == Reason::OutsideLabel
                ? QStringLiteral(
                      "needs %1 mm, the label has %2 mm (the symbol with its quiet zones runs past the label)")
                      .arg(needed, available)
                : QStringLiteral("needs %1 mm, the page's printable area has %2 mm (the symbol with its quiet zones "
                                 "runs past it)")
                      .arg(needed, available);
        // The per-edge directions follow the size sentence after a semicolon; with no edge past
        // beyond slack only the sentence remains.
        if (const QString edges = edgesText(f, false); !edges.isEmpty())
            text += QStringLiteral("; ") + edges;
        return text;
    }
    case Reason::Overlap: return QStringLiteral("another symbol lies in its quiet zones");
    case Reason::ModuleTooSmall:
        return QStringLiteral("needs %1 mm, has %2 mm (its module would be under the %3 mm the output prints reliably)")
            .arg(needed, available, QString::number(f.minimumModuleMm, 'f', 3));
    case Reason::Refused:
    // For a refusal or a wrong check digit, the encoder's own message stands as the whole English
    // text.
    case Reason::CheckDigit: return f.detail;
    case Reason::OutsideShape:
        // detail holds the shape's KindName as checkPage sets it.
        return QStringLiteral("the symbol with its quiet zones leaves the %1 label or crosses its hole").arg(f.detail);
    case Reason::PrinterDots: return printerDotsText(f, false);
    }
    return {};
}

// Whether the symbol with its quiet zones lies on the label's shape (its
// round outline, rounded corners, clear of its holes); `label` is the
// label's bounding box, page units.
bool onShape(const tmpl::LabelShape& shape, const QRectF& label, const QRectF& area, double dpi) {
    // Moves the clear area into millimetres relative to the label's top-left corner, the frame
    // Holds is given. For example, an area left of 46 units on a label whose left is 10 becomes 36
    // units, that is 10 mm.
    const QRectF mm((area.left() - label.left()) * kMillimetresPerUnit,
                    (area.top() - label.top()) * kMillimetresPerUnit, area.width() * kMillimetresPerUnit,
                    area.height() * kMillimetresPerUnit);
    // The slack goes to millimetres too, so the shape test allows the same rounding and half dot
    // as the rectangle tests.
    return shape.Holds(mm, slack(dpi) * kMillimetresPerUnit);
}

} // namespace

// Tests run in a fixed order and stop at the first failure: refused text, module too small, past
// the label, past the printable area, overlap. Only the fields of that reason are written into f,
// and the caller's page, label and object fields are left as they are.
bool checkSymbol(const tmpl::SymbolPlacement& s, const QRectF& label, const QRectF& printable,
                 std::span<const tmpl::SymbolPlacement* const> others, double dpi, PreflightFailure& f) {
    if (!s.refused.isEmpty()) {
        // A refusal that carries a non-negative expected check digit is reported as a check-digit
        // problem; any other refusal is a plain one.
        f.reason = s.checkDigit.expected >= 0 ? Reason::CheckDigit : Reason::Refused;
        f.detail = s.refused;
        f.checkDigit = s.checkDigit;
        return true;
    }
    if (s.TooSmall()) {
        f.reason = Reason::ModuleTooSmall;
        // needed is the symbol's length at the smallest reliable module; available is the length
        // it has now.
        f.neededMm = s.neededAtMinimum * kMillimetresPerUnit;
        f.availableMm = s.length * kMillimetresPerUnit;
        f.moduleMm = s.module * kMillimetresPerUnit;
        f.minimumModuleMm = s.minimum * kMillimetresPerUnit;
        return true;
    }
    // Inside the label, then inside the page's printable area.
    const QRectF& a = s.clearArea;
    // The label comes first, so a symbol past both containers is reported against its label. A
    // null rectangle (a symbol in no label, or an unknown area) is skipped.
    for (const auto& [container, reason] :
         {std::pair{label, Reason::OutsideLabel}, std::pair{printable, Reason::OutsidePage}}) {
        if (container.isNull())
            continue;
        const Overrun x = overrun(a.left(), a.right(), container.left(), container.right());
        const Overrun y = overrun(a.top(), a.bottom(), container.top(), container.bottom());
        // Both axes within slack pass; at 203 dpi the slack is about 1e-6 + 45.72 / 203 ≈ 0.225
        // page units.
        if (x.amount <= slack(dpi) && y.amount <= slack(dpi))
            continue;
        // needed and available come from the axis that runs further past; x wins a tie.
        const Overrun& worst = x.amount >= y.amount ? x : y;
        f.reason = reason;
        // Each edge it runs past, and whether its quiet zone or the symbol
        // itself lies there.
        const double past[] = {container.left() - a.left(), a.right() - container.right(), container.top() - a.top(),
                               a.bottom() - container.bottom()};
        const QRectF& bars = s.symbol;
        // A side holds a quiet zone where the clear area reaches beyond the bars by more than
        // kTolerance; otherwise the bars themselves are at that edge.
        const bool quiet[] = {a.left() < bars.left() - kTolerance, a.right() > bars.right() + kTolerance,
                              a.top() < bars.top() - kTolerance, a.bottom() > bars.bottom() + kTolerance};
        for (size_t side = 0; side < 4; ++side) {
            // Overruns within slack are reported as 0, so the text names only real ones.
            f.pastMm[side] = past[side] > slack(dpi) ? past[side] * kMillimetresPerUnit : 0.0;
            f.quietSide[side] = quiet[side];
        }
        // Each of tooWideMm and tooTallMm is positive only when the clear area is longer than the
        // container by more than slack, that is, when moving the symbol cannot help.
        f.tooWideMm = std::max(0.0, a.width() - container.width() - slack(dpi)) * kMillimetresPerUnit;
        f.tooTallMm = std::max(0.0, a.height() - container.height() - slack(dpi)) * kMillimetresPerUnit;
        f.neededMm = worst.needed * kMillimetresPerUnit;
        f.availableMm = worst.available * kMillimetresPerUnit;
        return true;
    }
    // Compares this symbol's clear area with the other symbol's bars, not its quiet zones. It
    // skips itself by pointer identity, so `others` must point at the same objects `s` is one of,
    // and it skips refused symbols.
    for (const tmpl::SymbolPlacement* other : others)
        if (other != &s && other->refused.isEmpty()) {
            const QRectF overlap = a.intersected(other->symbol);
            // The intersection must be wider and taller than kTolerance; rectangles that merely
            // touch give a zero-width intersection and pass.
            if (overlap.width() > kTolerance && overlap.height() > kTolerance) {
                f.reason = Reason::Overlap;
                return true;
            }
        }
    return false;
}

namespace {

// The page's check at `dpi`; a plain PDF's (0) judged on the dots of printers
// of each of `judged`.
std::vector<PreflightFailure> checkPage(const tmpl::TfrPreparedPage& page, int index, double dpi,
                                        std::span<const double> judged) {
    std::vector<PreflightFailure> failures;
    // A view's object index is its position in this list, matching the page's stream order.
    tmpl::ViewList views = tmpl::readPreparedStream(page.Stream);
    tmpl::PaintContext context;
    context.designMode = false;
    // A plain PDF (no resolution) is laid out on the dot grid it is painted on.
    context.dotsPerInch = dpi > 0 ? dpi : tmpl::kPlainPdfDpi;
    context.plainPdf = dpi <= 0;
    // The symbols first, so each can be checked against the others.
    std::vector<int> indices;
    std::vector<tmpl::SymbolPlacement> placements;
    // Views whose PlaceSymbol yields nothing are not symbols; they are neither checked nor counted
    // among `others`.
    for (size_t i = 0; i < views.size(); ++i)
        if (std::optional<tmpl::SymbolPlacement> placement = views[i]->PlaceSymbol(context)) {
            // A label of a stock sheet prints moved by the fraction of a unit
            // its place has beyond whole units, as the painter moves it.
            if (const tmpl::LabelCell* cell = page.LabelOfObject(static_cast<int>(i))) {
                // Converts the label's shift to dots for shiftOnDots, which gives the move in page
                // units applied to the symbol and its clear area.
                const double dotsPerUnit = context.dotsPerInch / tmpl::kPageUnitsPerInch;
                const QPointF move(tmpl::shiftOnDots(cell->shift.x(), dotsPerUnit),
                                   tmpl::shiftOnDots(cell->shift.y(), dotsPerUnit));
                placement->symbol.translate(move);
                placement->clearArea.translate(move);
                // The element bars are in dots along the symbol's direction, so only the move
                // along that axis is scaled to dots: 0.5 units at 8 dots per unit is 4 dots.
                const double along = (placement->along == Qt::Horizontal ? move.x() : move.y()) * dotsPerUnit;
                for (auto& [begin, end] : placement->elements.bars) {
                    begin += along;
                    end += along;
                }
            }
            // indices[k] keeps the stream index of placements[k], since objects without a symbol
            // are skipped.
            indices.push_back(static_cast<int>(i));
            placements.push_back(std::move(*placement));
        }
    // Built only after placements is complete, so no later push_back can reallocate the vector and
    // leave these pointers dangling.
    std::vector<const tmpl::SymbolPlacement*> others;
    others.reserve(placements.size());
    for (const tmpl::SymbolPlacement& p : placements)
        others.push_back(&p);
    const QRectF printable = printableArea(page);
    for (size_t k = 0; k < placements.size(); ++k) {
        const tmpl::TfrView& view = *views[static_cast<size_t>(indices[k])];
        const tmpl::SymbolPlacement& s = placements[k];
        const tmpl::LabelCell* label = labelOf(page, view, indices[k]);
        PreflightFailure f;
        f.page = index;
        f.label = label ? label->number : 0;
        f.object = indices[k];
        f.name = core::toUnicode(view.Name);
        f.className = QString::fromLatin1(view.ClassName());
        // A negative width or height is clamped to 0 so the frame is never inverted.
        f.frame = QRect(view.Left, view.Top, std::max(0, view.Width), std::max(0, view.Height));
        // The extent covers the frame and the clear area, with the area's rectangle rounded
        // outward to whole units.
        f.extent = f.frame.united(s.clearArea.toAlignedRect());
        // The shape test runs only when the rectangle checks pass and there is a label, a page
        // shape and a printable symbol. The slack comes from context.dotsPerInch, so a plain PDF
        // uses its own grid.
        if (checkSymbol(s, label ? label->Exact() : QRectF(), printable, others, context.dotsPerInch, f)) {
            failures.push_back(std::move(f));
        } else if (label && page.Shape && s.Printable() &&
                   !onShape(*page.Shape, label->Exact(), s.clearArea, context.dotsPerInch)) {
            f.reason = Reason::OutsideShape;
            f.detail = page.Shape->KindName();
            failures.push_back(std::move(f));
        } else if (context.plainPdf && s.Printable()) {
            if (const std::optional<tmpl::PrintedFault> fault = tmpl::judgeOnDots(s.elements, judged)) {
                f.reason = Reason::PrinterDots;
                f.printed = *fault;
                f.moduleMm = s.module * kMillimetresPerUnit;
                failures.push_back(std::move(f));
            }
        }
    }
    return failures;
}

} // namespace

std::vector<PreflightFailure> preflightPage(const tmpl::TfrPreparedPage& page, int index, double dpi) {
    // The page's check with plain PDFs judged on every resolution in kPlainPdfJudgedDpi.
    return checkPage(page, index, dpi, tmpl::kPlainPdfJudgedDpi);
}

std::vector<PreflightFailure> plainPdfOnPrinter(const tmpl::TfrPreparedPage& page, int index, double dpi) {
    // Runs the page as a plain PDF (dpi 0) but judges its dots only at `dpi`, then drops every
    // other reason. A symbol stopped earlier by another check therefore yields nothing here.
    const double at[] = {dpi};
    std::vector<PreflightFailure> failures = checkPage(page, index, 0, at);
    std::erase_if(failures, [](const PreflightFailure& f) { return f.reason != Reason::PrinterDots; });
    return failures;
}

namespace {

// Generic over how a page is fetched, so a span of pages and a page source share one loop.
template <class PageAt>
std::vector<PreflightFailure> checkPages(int count, PageAt pageAt, std::span<const double> resolutions) {
    std::vector<PreflightFailure> failures;
    for (int p = 0; p < count; ++p) {
        // For a source read by value, the const reference binds the returned temporary and keeps
        // it alive for the whole iteration.
        const tmpl::TfrPreparedPage& page = pageAt(p);
        // Dedupes object indices per page. Every newly inserted object added exactly one entry, so
        // the last failed.size() entries are exactly this page's; the sort below touches only
        // them.
        std::set<int> failed;
        // The order of `resolutions` decides which failure an object keeps: that of the first
        // resolution it fails at.
        for (const double dpi : resolutions)
            for (PreflightFailure& f : preflightPage(page, p, dpi))
                if (failed.insert(f.object).second)
                    failures.push_back(std::move(f));
        // In stream order within the page.
        std::stable_sort(failures.end() - static_cast<std::ptrdiff_t>(failed.size()), failures.end(),
                         [](const PreflightFailure& a, const PreflightFailure& b) { return a.object < b.object; });
    }
    return failures;
}

} // namespace

std::vector<PreflightFailure> preflightPages(std::span<const tmpl::TfrPreparedPage> pages,
                                             std::span<const double> resolutions) {
    // The span version indexes the pages directly; the page number passed on is the position in
    // the span.
    return checkPages(
        static_cast<int>(pages.size()),
        [&](int p) -> const tmpl::TfrPreparedPage& { return pages[static_cast<size_t>(p)]; }, resolutions);
}

std::vector<PreflightFailure> preflightPages(const tmpl::PreparedPageSource& pages,
                                             std::span<const double> resolutions) {
    // The source version reads each page once through Page(p), so the pages need not all be in
    // memory.
    return checkPages(
        pages.PageCount(), [&](int p) { return pages.Page(p); }, resolutions);
}

void BlankedPages::SetFailures(std::span<const PreflightFailure> failures) {
    // Replaces any earlier failures; each page keeps its failed objects once, in first-seen order.
    m_blanked.clear();
    for (const PreflightFailure& f : failures) {
        std::vector<int>& objects = m_blanked[f.page];
        if (std::find(objects.begin(), objects.end(), f.object) == objects.end())
            objects.push_back(f.object);
    }
}

tmpl::TfrPreparedPage BlankedPages::Page(int index) const {
    // Each call reads the page afresh from the borrowed source and adds only objects not already
    // blanked; the source's own pages are not changed.
    tmpl::TfrPreparedPage page = m_pages.Page(index);
    if (const auto found = m_blanked.find(index); found != m_blanked.end())
        for (const int object : found->second)
            if (std::find(page.Blanked.begin(), page.Blanked.end(), object) == page.Blanked.end())
                page.Blanked.push_back(object);
    // Outlines can only be switched on here; a source page that already has them keeps them.
    if (m_outlines)
        page.Outlines = true;
    return page;
}

PageCheck preflightCheck(std::vector<double> resolutions, std::function<void(const PreflightFailure&)> failed,
                         bool blank) {
    // Resolutions and callback are moved into the returned callable, which holds them for the
    // whole job.
    return [resolutions = std::move(resolutions), failed = std::move(failed), blank](tmpl::TfrPreparedPage& page,
                                                                                     int index) {
        std::vector<PreflightFailure> failures;
        std::set<int> seen;
        for (const double dpi : resolutions)
            for (PreflightFailure& f : preflightPage(page, index, dpi))
                if (seen.insert(f.object).second)
                    failures.push_back(std::move(f));
        // Objects come in ascending stream order, with each keeping the failure of the first
        // resolution it fails at.
        std::stable_sort(failures.begin(), failures.end(),
                         [](const PreflightFailure& a, const PreflightFailure& b) { return a.object < b.object; });
        for (const PreflightFailure& f : failures) {
            // An empty callback is allowed and is skipped for each failure.
            if (failed)
                failed(f);
            if (blank)
                page.Blanked.push_back(f.object);
        }
        return QString();
    };
}

void blankFailedSymbols(std::span<tmpl::TfrPreparedPage> pages, std::span<const PreflightFailure> failures) {
    // Failures whose page lies outside the span are ignored; an object already blanked is not
    // added twice.
    for (const PreflightFailure& f : failures)
        if (f.page >= 0 && static_cast<size_t>(f.page) < pages.size()) {
            std::vector<int>& blanked = pages[static_cast<size_t>(f.page)].Blanked;
            if (std::find(blanked.begin(), blanked.end(), f.object) == blanked.end())
                blanked.push_back(f.object);
        }
}

bool FailureDigest::Add(const PreflightFailure& f) {
    // Only labels numbered above 0 are stored, and with page -1, so a listed label matches by its
    // job-wide number alone.
    const std::pair<int, std::int64_t> label{f.label > 0 ? -1 : f.page, f.label};
    // The first m_listed failures are shown whatever they are, and their labels are remembered so
    // that later failures on them are not counted.
    if (m_shown < m_listed) {
        ++m_shown;
        if (f.label > 0)
            m_listedLabels.push_back(label);
        return true;
    }
    // After the list, each failure outside any label counts one more every time; there is no label
    // to merge it with.
    if (f.label <= 0) {
        ++m_more;
        return false;
    }
    // A label with a failure already listed in full is not counted among the others.
    if (std::find(m_listedLabels.begin(), m_listedLabels.end(), label) != m_listedLabels.end())
        return false;
    // A label lies on one page: the labels counted are kept for the page at hand.
    if (f.page != m_page) {
        m_page = f.page;
        m_pageLabels.clear();
    }
    // Example: label 7 with three failing symbols after the list adds 1 for the first and nothing
    // for the next two.
    if (m_pageLabels.insert(f.label).second)
        ++m_more;
    return false;
}

QString FailureDigest::MoreLine() const {
    // No line at all when every failure was listed.
    if (m_more == 0)
        return {};
    return m_more == 1 ? QStringLiteral("… and 1 more label with the same problem")
                       : QStringLiteral("… and %1 more labels with the same problem").arg(m_more);
}

QString FailureDigest::MoreText() const {
    // One wording for any count, since the Chinese text has no plural.
    return m_more == 0 ? QString() : QStringLiteral("…以及另外 %1 个标签的同样问题").arg(m_more);
}

std::int64_t failedLabelCount(std::span<const PreflightFailure> failures) {
    // Labels are counted by job-wide number; each symbol outside any label counts on its own.
    std::set<std::int64_t> labels;
    std::int64_t outside = 0;
    std::set<std::pair<int, int>> seen;
    for (const PreflightFailure& f : failures) {
        // A (page, object) pair is counted once even when it is present for several resolutions.
        // Example: two symbols on label 3, one on label 5 and one outside any label give 3.
        if (!seen.insert({f.page, f.object}).second)
            continue;
        if (f.label > 0)
            labels.insert(f.label);
        else
            ++outside;
    }
    return static_cast<std::int64_t>(labels.size()) + outside;
}

QString describePreflightFailure(const PreflightFailure& f) {
    // The object is shown by name, else by its 1-based stream index; the page is also 1-based.
    const QString object = f.name.isEmpty() ? QString::number(f.object + 1) : f.name;
    if (f.label > 0)
        return QStringLiteral("page %1, label %2, object %3: %4")
            .arg(QString::number(f.page + 1), QString::number(f.label), object, reasonText(f));
    return QStringLiteral("page %1, object %2: %3").arg(QString::number(f.page + 1), object, reasonText(f));
}

QString preflightFailureJson(const PreflightFailure& f) {
    // The page is 1-based and the label is as stored (0 outside any label); "object" is the name,
    // possibly empty. The millimetre figures are bare numbers with one decimal, and the strings go
    // through jsonString.
    return QStringLiteral("{\"page\":%1,\"label\":%2,\"object\":%3,\"class\":%4,\"reason\":%5,\"needed_mm\":%6,"
                          "\"available_mm\":%7,\"message\":%8,\"text\":%9}")
        .arg(QString::number(f.page + 1), QString::number(f.label), jsonString(f.name), jsonString(f.className),
             jsonString(reasonKey(f.reason)), millimetres(f.neededMm), millimetres(f.availableMm),
             jsonString(reasonText(f)), jsonString(preflightFailureText(f)));
}

QString preflightFailureText(const PreflightFailure& f) {
    const QString needed = millimetres(f.neededMm);
    const QString available = millimetres(f.availableMm);
    // For the overrun reasons, the per-edge text replaces the size sentence whenever any edge is
    // past beyond slack.
    if (f.reason == Reason::OutsideLabel || f.reason == Reason::OutsidePage)
        if (const QString edges = edgesText(f, true); !edges.isEmpty())
            return edges;
    switch (f.reason) {
    case Reason::OutsideLabel:
        return QStringLiteral("条码连同静区超出标签：需要 %1 mm，标签只有 %2 mm").arg(needed, available);
    case Reason::OutsidePage:
        return QStringLiteral("条码连同静区超出页面可打印区域：需要 %1 mm，只有 %2 mm").arg(needed, available);
    case Reason::Overlap: return QStringLiteral("条码的静区内有其他条码");
    case Reason::ModuleTooSmall:
        return QStringLiteral("条码模块 %1 mm，小于可靠打印的 %2 mm：需要 %3 mm，只有 %4 mm")
            .arg(QString::number(f.moduleMm, 'f', 3), QString::number(f.minimumModuleMm, 'f', 3), needed, available);
    case Reason::Refused: return QStringLiteral("条码内容无法编码：%1").arg(f.detail);
    case Reason::OutsideShape: {
        // Maps the shape's kind name to a word; any name not listed is shown as rounded corners.
        const QString shape = f.detail == QLatin1String("round")     ? QStringLiteral("圆形")
                              : f.detail == QLatin1String("cd")      ? QStringLiteral("光盘")
                              : f.detail == QLatin1String("ellipse") ? QStringLiteral("椭圆")
                                                                     : QStringLiteral("圆角");
        return QStringLiteral("条码连同静区超出%1标签或压在标签的孔上：请移到标签上的完整区域").arg(shape);
    }
    case Reason::CheckDigit: {
        const tmpl::WrongCheckDigit& c = f.checkDigit;
        QString text = QStringLiteral("校验位错误：应为 %1").arg(c.expected);
        // Text one digit short of the symbology's count means the check digit was left out; fewer
        // still means zeros are assumed in front; otherwise only the expected digit is given.
        if (c.textDigits == c.symbolDigits - 1)
            text += QStringLiteral("（缺少校验位：%1 共 %2 位数字，这里只有 %3 位）")
                        .arg(c.symbology, QString::number(c.symbolDigits), QString::number(c.textDigits));
        else if (c.textDigits < c.symbolDigits)
            text += QStringLiteral("（%1 共 %2 位数字，这里只有 %3 位，前面补 0）")
                        .arg(c.symbology, QString::number(c.symbolDigits), QString::number(c.textDigits));
        return text;
    }
    case Reason::PrinterDots: return printerDotsText(f, true);
    }
    return {};
}

} // namespace mirel::output
