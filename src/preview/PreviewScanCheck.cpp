/*
 * Checks prepared pages for unscannable symbols in time slices. Start resets the resolution, the
 * page counter and the findings. Each Continue call then reads pages from where the last one
 * stopped and appends their preflight failures, stopping when its budget runs out. Marks, Labels
 * and Question turn the collected failures into crossed-out page marks, a sorted label list and
 * the prompt shown to the operator before printing.
 */
#include "preview/PreviewScanCheck.h"

#include "core/Format.h"

#include <QElapsedTimer>
#include <algorithm>

namespace mirel::preview {

void PreviewScanCheck::Start(double dpi) {
    m_dpi = dpi;
    m_checkedPages = 0;
    m_unscannable.clear();
}

bool PreviewScanCheck::Continue(int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    const int count = m_pages.PageCount();
    // The count before this slice lets the return value report only what this call found, not
    // earlier findings.
    const size_t before = m_unscannable.size();
    while (m_checkedPages < count) {
        // A page that throws while being read is skipped but still counted below, so one bad page
        // cannot stall the check.
        try {
            for (output::PreflightFailure& f :
                 output::preflightPage(m_pages.Page(m_checkedPages), m_checkedPages, m_dpi))
                m_unscannable.push_back(std::move(f));
        } catch (const tmpl::PreparedPageError&) {
            // A page that cannot be read back is shown with its reason when painted.
        }
        ++m_checkedPages;
        // The budget is tested only after a page is done, so a budget of 0 still checks one page,
        // and a negative budget never breaks.
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            break;
    }
    return m_unscannable.size() > before;
}

std::vector<tmpl::PaintFailure> PreviewScanCheck::Marks() const {
    std::vector<tmpl::PaintFailure> marks;
    marks.reserve(m_unscannable.size());
    for (const output::PreflightFailure& f : m_unscannable) {
        tmpl::PaintFailure m;
        m.page = f.page;
        m.object = f.object;
        m.name = f.name;
        m.className = f.className;
        m.frame = f.extent;
        m.message = output::preflightFailureText(f);
        m.wouldNotScan = true;
        marks.push_back(std::move(m));
    }
    return marks;
}

std::vector<std::int64_t> PreviewScanCheck::Labels() const {
    std::vector<std::int64_t> labels;
    // Failures with a label of 0 or less are not tied to a label and are left out.
    for (const output::PreflightFailure& f : m_unscannable)
        if (f.label > 0)
            labels.push_back(f.label);
    // Sorting first lets unique drop every repeat, e.g. 7, 3, 7 becomes 3, 7.
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

QString PreviewScanCheck::Question() const {
    QString question =
        QStringLiteral("%1 个标签的条码无法扫描，仍然打印吗？\n").arg(output::failedLabelCount(m_unscannable));
    output::FailureDigest digest;
    // Only failures that digest.Add accepts are listed one by one; MoreText then adds whatever
    // summary the digest gives for the rest.
    for (const output::PreflightFailure& f : m_unscannable)
        if (digest.Add(f)) {
            // Pages and unnamed objects are shown counted from 1, so object 0 on page 0 reads as
            // object 1 on page 1.
            const QString object = f.name.isEmpty() ? QString::number(f.object + 1) : f.name;
            question += f.label > 0 ? core::format(QStringLiteral("\n第 %1 页，标签 %2，%3：%4"), f.page + 1, f.label,
                                                   object, output::preflightFailureText(f))
                                    : core::format(QStringLiteral("\n第 %1 页，%2：%3"), f.page + 1, object,
                                                   output::preflightFailureText(f));
        }
    if (const QString more = digest.MoreText(); !more.isEmpty())
        question += QLatin1Char('\n') + more;
    return question;
}

} // namespace mirel::preview
