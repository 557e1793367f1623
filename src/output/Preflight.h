#pragma once
// The print job's check before anything goes out: every barcode symbol on a
// prepared page must print whole at the output's resolution, with its quiet
// zones inside its label (or the page's printable area, for a symbol outside
// any label) and clear of the other symbols, at a module the output prints
// reliably, with a text its symbology holds. A symbol that fails would not
// scan: the job stops before the first page goes out, or, when the operator
// says so, prints with that symbol left blank, never cut.
//
// One page at a time, so the job can check each page as it is prepared.

#include "output/PrintJob.h"
#include "template/PreparedReport.h"

#include <QRect>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace mirel::output {

struct PreflightFailure {
    enum class Reason {
        OutsideLabel,   // the symbol with its quiet zones runs past its label
        OutsidePage,    // past the page's printable area
        Overlap,        // another symbol lies in its quiet zones
        ModuleTooSmall, // its module is under what the output prints reliably
        Refused,        // its symbology cannot hold the text
        OutsideShape,   // with its quiet zones it leaves the label's shape (round, CD) or crosses a hole
        CheckDigit,     // its text gives a wrong check digit, or leaves it out
        PrinterDots,    // a plain PDF's bars lose their widths on a printer's dots (203, 300 or 600 dpi)
    };
    int page = 0;           // from 0
    std::int64_t label = 0; // the label's number in the job, from 1; 0: outside any label
    int object = 0;         // index in the page stream
    QString name;           // the object's name
    QString className;
    QRect frame;  // page units: the object's frame
    QRect extent; // page units: the frame and where the symbol with its quiet zones would print
    Reason reason = Reason::OutsideLabel;
    // Along the direction that fails: what the symbol needs where it stands
    // (the label's width and what runs past it, or its width at the smallest
    // module) and what it has, millimetres. 0 for a refused text.
    double neededMm = 0;
    double availableMm = 0;
    // For a module too small: the module as it would print and the smallest the
    // output prints reliably, millimetres.
    double moduleMm = 0;
    double minimumModuleMm = 0;
    // For a symbol past its label or the page's printable area: how far it
    // runs past each edge (left, right, top, bottom), millimetres, 0 where it
    // stays inside; whether a quiet zone lies on that side (else the symbol's
    // own edge); and how much wider and taller with its quiet zones it is than
    // the room it has (0: moving it is enough).
    std::array<double, 4> pastMm{};
    std::array<bool, 4> quietSide{};
    double tooWideMm = 0;
    double tooTallMm = 0;
    QString detail; // the encoder's message for a refused text or a wrong check digit
    tmpl::WrongCheckDigit checkDigit;
    // For a plain PDF's symbol that a printer would print beyond tolerance:
    // the printer's resolution and fill rule and the element that fails.
    tmpl::PrintedFault printed;
};

// Checks one symbol where it prints: whole, against its label (a null
// rectangle: it is in none), the page's printable area and the other symbols
// of its page (page units). True when it would not scan: `failure` then holds
// the reason and the room it needs.
bool checkSymbol(const tmpl::SymbolPlacement& symbol, const QRectF& label, const QRectF& printable,
                 std::span<const tmpl::SymbolPlacement* const> others, double dpi, PreflightFailure& failure);

// The symbols of one prepared page (the `index`-th of the job) that would not
// scan at `dpi` dots per inch (0: a plain PDF, see tmpl::kPlainPdfDpi, laid
// out on its grid and judged on the dots of printers of each of
// tmpl::kPlainPdfJudgedDpi under both fill rules).
std::vector<PreflightFailure> preflightPage(const tmpl::TfrPreparedPage& page, int index, double dpi);

// The symbols of one page of a plain PDF that a printer of `dpi` would print
// beyond its symbology's tolerance under either fill rule (reason PrinterDots):
// what the page would lose on a printer it is not made for (203 dpi).
std::vector<PreflightFailure> plainPdfOnPrinter(const tmpl::TfrPreparedPage& page, int index, double dpi);

// The failures of all pages at each of the outputs' resolutions, each symbol
// once (at the first resolution it fails at), in page order.
std::vector<PreflightFailure> preflightPages(std::span<const tmpl::TfrPreparedPage> pages,
                                             std::span<const double> resolutions);

// The print job's page check (PrintJobOptions::check) for outputs at
// `resolutions`: each symbol that would not scan goes to `failed`, once, at the
// first resolution it fails at, in the page's stream order; with `blank` it is
// left blank on the page. The check itself passes every page: whether the job
// goes on is the caller's to say (PrintJobOptions::checked).
PageCheck preflightCheck(std::vector<double> resolutions, std::function<void(const PreflightFailure&)> failed,
                         bool blank);

// The same over pages read one at a time.
std::vector<PreflightFailure> preflightPages(const tmpl::PreparedPageSource& pages,
                                             std::span<const double> resolutions);

// Pages read from another source (borrowed) with the symbols that would not
// scan left blank: what printing anyway prints.
class BlankedPages final : public tmpl::PreparedPageSource {
public:
    explicit BlankedPages(const tmpl::PreparedPageSource& pages) : m_pages(pages) {}
    void SetFailures(std::span<const PreflightFailure> failures);
    // A test print: every page read carries the labels' outlines and crop marks.
    void SetOutlines(bool outlines) { m_outlines = outlines; }
    bool Outlines() const { return m_outlines; }

    int PageCount() const override { return m_pages.PageCount(); }
    tmpl::TfrPreparedPage PageHeader(int index) const override { return m_pages.PageHeader(index); }
    tmpl::TfrPreparedPage Page(int index) const override;

private:
    const tmpl::PreparedPageSource& m_pages;
    std::unordered_map<int, std::vector<int>> m_blanked; // page -> objects
    bool m_outlines = false;
};

// Leaves the failed symbols blank when the pages are painted (printing anyway).
void blankFailedSymbols(std::span<tmpl::TfrPreparedPage> pages, std::span<const PreflightFailure> failures);

// A job's failures told one by one as they come: the first `listed` in full,
// then the labels of the others counted for one closing line, so a job of
// thousands of failing labels does not bury the reason under as many lines.
class FailureDigest {
public:
    static constexpr int kListed = 20;
    explicit FailureDigest(int listed = kListed) : m_listed(listed) {}
    // Whether the failure is one of those listed in full (else it is counted).
    bool Add(const PreflightFailure& failure);
    // The labels with a failure not listed in full, but for those that have
    // one listed (a symbol outside any label counts as a label of its own).
    std::int64_t MoreLabels() const { return m_more; }
    // "… and N more labels with the same problem"; empty when there are none.
    QString MoreLine() const;
    // The same in the operator's words: "…以及另外 N 个标签的同样问题".
    QString MoreText() const;

private:
    int m_listed;
    int m_shown = 0;
    std::int64_t m_more = 0;
    std::vector<std::pair<int, std::int64_t>> m_listedLabels; // page, label
    int m_page = -1;
    std::set<std::int64_t> m_pageLabels; // counted labels of page m_page
};

// How many labels have a symbol that fails (a symbol outside any label counts
// as one label of its own).
std::int64_t failedLabelCount(std::span<const PreflightFailure> failures);

// One line for a job's report: "page 1, label 3, object Code128: needs 63.5 mm,
// the label has 60.0 mm (the symbol with its quiet zones runs past the label)".
QString describePreflightFailure(const PreflightFailure& failure);
// The same as one JSON object on one line, keys in this order: page, label,
// object, class, reason, needed_mm, available_mm, message, and text (the
// reason in the operator's words, as preflightFailureText).
QString preflightFailureJson(const PreflightFailure& failure);
// The reason in the operator's words, for the preview: "条码连同静区超出标签：需要 63.5 mm，标签只有 60.0 mm".
QString preflightFailureText(const PreflightFailure& failure);

} // namespace mirel::output
