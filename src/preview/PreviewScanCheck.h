#pragma once
// PreviewScanCheck: the preview's check of every symbol on its pages before
// they print. It reads the pages one at a time and checks each as the printer
// at the resolution given would print it (output/Preflight.h), a slice of
// pages at a time, so that the window that drives it from its timer stays
// responsive over thousands of pages. It keeps what it found, never the pages.

#include "output/Preflight.h"
#include "template/PagePainter.h"
#include "template/PreparedReport.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace mirel::preview {

class PreviewScanCheck {
public:
    // `pages` is borrowed; it may be replaced in place (Start again then).
    explicit PreviewScanCheck(const tmpl::PreparedPageSource& pages) : m_pages(pages) {}

    // Starts over at `dpi` dots per inch (0: a plain PDF's dot grid), with
    // nothing checked and nothing found.
    void Start(double dpi);
    // Checks the next page, then more while `budgetMs` milliseconds last (a
    // negative budget: every page left). True when it found symbols that
    // would not scan on the pages it checked now.
    bool Continue(int budgetMs);

    // The resolution of the last Start; negative before any.
    double Dpi() const { return m_dpi; }
    int CheckedPages() const { return m_checkedPages; }
    bool Done() const { return m_checkedPages >= m_pages.PageCount(); }
    // The symbols found so far that would not scan, in page order.
    const std::vector<output::PreflightFailure>& Unscannable() const { return m_unscannable; }
    // The same as the page view crosses them out: where the symbol prints,
    // and why, in the operator's words.
    std::vector<tmpl::PaintFailure> Marks() const;
    // The labels (numbers in the job, from 1) whose symbols would not scan,
    // each once, ascending.
    std::vector<std::int64_t> Labels() const;
    // The question asked before such labels print anyway: how many, then the
    // first of them with the reason, then how many labels more.
    QString Question() const;

private:
    const tmpl::PreparedPageSource& m_pages;
    double m_dpi = -1;
    int m_checkedPages = 0;
    std::vector<output::PreflightFailure> m_unscannable;
};

} // namespace mirel::preview
