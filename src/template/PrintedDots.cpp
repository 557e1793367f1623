/*
 * Checks whether a line of bars laid out on one grid keeps its widths when a printer of another
 * resolution rasterises it. paintedDots maps one bar's scaled edges to a half-open range of
 * printer dots under a fill rule. printedWidths turns all the ranges into alternating bar and
 * space widths. judgeOnDots compares those widths, alone and in adjacent pairs, with the nominal
 * widths in modules and reports the first one out of tolerance.
 */
#include "template/PrintedDots.h"

#include <algorithm>
#include <cmath>

namespace mirel::tmpl {
namespace {

// An edge a rounding error off a dot boundary is on it.
constexpr double kOnBoundary = 1e-7;

// The printer's dots a bar from `begin` to `end` (printer dots) paints.
std::pair<long long, long long> paintedDots(double begin, double end, FillRule rule) {
    // Gives a half-open range [first, last). Take a bar from 1.6 to 3.4: under AnyTouched it
    // paints dots 1 to 3 (range 1..4). Under DotCentre it paints only dot 2, since ceil(1.1) = 2
    // and ceil(2.9) = 3.
    if (rule == FillRule::AnyTouched)
        return {static_cast<long long>(std::floor(begin + kOnBoundary)),
                static_cast<long long>(std::ceil(end - kOnBoundary))};
    // Dot k is painted when its centre k + 0.5 lies in [begin, end).
    return {static_cast<long long>(std::ceil(begin - 0.5 - kOnBoundary)),
            static_cast<long long>(std::ceil(end - 0.5 - kOnBoundary))};
}

} // namespace

std::vector<int> printedWidths(const ElementLine& line, double dpi, FillRule rule) {
    std::vector<int> widths;
    // An empty line, or one without a grid resolution, gives no widths.
    if (line.bars.empty() || line.gridDpi <= 0)
        return widths;
    const double scale = dpi / line.gridDpi;
    long long previousEnd = 0;
    for (size_t i = 0; i < line.bars.size(); ++i) {
        const auto [begin, end] = line.bars[i];
        // Each edge first moves inward by the inset on the grid and is then scaled. With grid 300,
        // dpi 600 and no inset, bar (10, 16) becomes 20..32 and prints 12 dots under either rule.
        auto [first, last] = paintedDots((begin + line.inset) * scale, (end - line.inset) * scale, rule);
        // A bar too thin to paint any dot gets width 0, never a negative one.
        last = std::max(last, first);
        if (i > 0)
            widths.push_back(static_cast<int>(std::max(0LL, first - previousEnd)));
        // Dots already counted for an earlier bar are not counted again for this one.
        widths.push_back(static_cast<int>(last - std::max(first, i > 0 ? previousEnd : first)));
        previousEnd = std::max(previousEnd, last);
    }
    return widths;
}

std::optional<PrintedFault> judgeOnDots(const ElementLine& line, double dpi, FillRule rule) {
    // A degenerate line is reported as having no fault.
    if (line.bars.empty() || line.module <= 0 || line.gridDpi <= 0)
        return std::nullopt;
    const std::vector<int> widths = printedWidths(line, dpi, rule);
    const double moduleDots = line.module * dpi / line.gridDpi;
    std::vector<double> nominal;
    nominal.reserve(widths.size());
    // Nominal widths come from the grid edges without the inset, in the same bar, space, bar order
    // as the printed widths.
    for (size_t i = 0; i < line.bars.size(); ++i) {
        if (i > 0)
            nominal.push_back((line.bars[i].first - line.bars[i - 1].second) / line.module);
        nominal.push_back((line.bars[i].second - line.bars[i].first) / line.module);
    }
    const auto fault = [&](size_t element, bool pair, double expected, double printed) {
        return PrintedFault{dpi, rule, static_cast<int>(element), pair, expected, printed, moduleDots};
    };
    for (size_t i = 0; i < widths.size(); ++i) {
        // Example: a module of 3 grid dots at 300 dpi is 2.03 dots at 203. A one-module bar
        // printed as 1 dot then reads 0.49 modules, 0.51 off, which is beyond 0.4.
        const double printed = widths[i] / moduleDots;
        if (widths[i] == 0 || std::abs(printed - nominal[i]) > kElementTolerance)
            return fault(i, false, nominal[i], printed);
        // Each element is checked alone before its pair with the next, so a single-element fault
        // is reported ahead of a pair fault.
        if (i + 1 < widths.size()) {
            const double pair = (widths[i] + widths[i + 1]) / moduleDots;
            const double expected = nominal[i] + nominal[i + 1];
            if (std::abs(pair - expected) > kPairTolerance)
                return fault(i, true, expected, pair);
        }
    }
    return std::nullopt;
}

std::optional<PrintedFault> judgeOnDots(const ElementLine& line, std::span<const double> resolutions) {
    // Resolutions are tried in the order given, with AnyTouched before DotCentre at each one; an
    // empty span gives nullopt.
    for (const double dpi : resolutions)
        for (const FillRule rule : {FillRule::AnyTouched, FillRule::DotCentre})
            if (std::optional<PrintedFault> fault = judgeOnDots(line, dpi, rule))
                return fault;
    return std::nullopt;
}

} // namespace mirel::tmpl
