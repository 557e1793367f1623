/*
 * Drives a label job's pages into a set of borrowed outputs, then either finishes or cancels those
 * outputs. runPrintJob gives the preparer a FanOut, or, when a check is set, a CheckSink whose
 * next stage spools into a PreparedPageStore. In the checked case the spooled pages are replayed
 * through the same FanOut only once preparation, the check and the optional `checked` callback
 * have all succeeded. The report's error and cancelled flag then choose between finishAll and
 * cancelAll. Paint failures are copied from the first output that has any.
 */
#include "output/PrintJob.h"

#include "core/Format.h"
#include "template/PreparedPageStore.h"

#include <algorithm>
#include <optional>

namespace mirel::output {

namespace {

// Hands each page to every output in turn; the first output that fails stops
// the job with its reason.
class FanOut final : public engine::PageSink {
public:
    // The span does not own the outputs, so the caller's array must outlive this FanOut.
    FanOut(std::span<engine::PageSink* const> outputs, bool outlines) : m_outputs(outputs), m_outlines(outlines) {}

    bool AddPage(const tmpl::TfrPreparedPage& prepared) override {
        std::optional<tmpl::TfrPreparedPage> outlined;
        if (m_outlines) {
            outlined = prepared;
            outlined->Outlines = true;
        }
        // The page is copied only for a test print, so a normal page reaches the outputs by
        // reference.
        const tmpl::TfrPreparedPage& page = outlined ? *outlined : prepared;
        for (engine::PageSink* out : m_outputs) {
            // Outputs before the failing one have already taken this page; the cancel in
            // runPrintJob removes what they wrote.
            if (!out->AddPage(page)) {
                // The page number is 1-based: a failure while m_pages is 2 reads "an output failed
                // at page 3".
                m_error = out->Error().isEmpty()
                              ? core::format(QStringLiteral("an output failed at page %1"), m_pages + 1)
                              : out->Error();
                return false;
            }
        }
        ++m_pages;
        return true;
    }
    // The outputs themselves are finished or cancelled by finishAll and cancelAll in runPrintJob,
    // not here, so Cancel has nothing to do.
    bool Finish() override { return m_error.isEmpty(); }
    void Cancel() override {}

private:
    std::span<engine::PageSink* const> m_outputs;
    bool m_outlines;
};

// Runs the check on each page; a page that passes goes on to `next` when there
// is one (the spool, which keeps the pages until every page has passed).
class CheckSink final : public engine::PageSink {
public:
    explicit CheckSink(PageCheck check, std::unique_ptr<engine::PageSink> next = nullptr)
        : m_check(std::move(check)), m_next(std::move(next)) {}

    bool AddPage(const tmpl::TfrPreparedPage& prepared) override {
        // After one refusal every later page is refused too, so the job stops at the first bad
        // page.
        if (!m_error.isEmpty())
            return false;
        // A copy, because the check may mark symbols blank and the incoming page is const.
        tmpl::TfrPreparedPage page = prepared;
        if (const QString reason = m_check(page, m_pages); !reason.isEmpty()) {
            m_failedPage = m_pages;
            // The index stays 0-based in m_failedPage while the message counts from 1: refusing
            // index 4 gives "page 5: …".
            m_error = core::format(QStringLiteral("page %1: %2"), m_pages + 1, reason);
            return false;
        }
        if (m_next && !m_next->AddPage(page)) {
            m_error = m_next->Error();
            return false;
        }
        ++m_pages;
        return true;
    }
    // The spool is finished only when no page was refused.
    bool Finish() override { return m_error.isEmpty() && (!m_next || m_next->Finish()); }
    void Cancel() override {
        if (m_next)
            m_next->Cancel();
    }

    int FailedPage() const { return m_failedPage; }

private:
    PageCheck m_check;
    std::unique_ptr<engine::PageSink> m_next;
    int m_failedPage = -1;
};

void cancelAll(std::span<engine::PageSink* const> outputs) {
    for (engine::PageSink* out : outputs)
        out->Cancel();
}

// Finishes the outputs in order; after the first that fails, the rest are
// cancelled. Returns the failure.
QString finishAll(std::span<engine::PageSink* const> outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i]->Finish()) {
            // With three outputs where the second fails, the first stays finished and only the
            // third is cancelled.
            cancelAll(outputs.subspan(i + 1));
            return outputs[i]->Error().isEmpty() ? QStringLiteral("an output could not be completed")
                                                 : outputs[i]->Error();
        }
    }
    return {};
}

} // namespace

PrintJobReport runPrintJob(LoadedLabelJob& job, std::span<engine::PageSink* const> outputs,
                           const PrintJobOptions& options) {
    PrintJobReport report;
    FanOut fan(outputs, options.outlines);
    tmpl::PreparedPageStore spool;
    std::optional<CheckSink> checked;
    if (options.check)
        checked.emplace(options.check, storeOutput(spool));
    engine::PageSink& first = checked ? static_cast<engine::PageSink&>(*checked) : fan;

    try {
        report.prepared = job.PrintLoaded(
            first, options.progress,
            engine::LabelCells{std::max<std::int64_t>(0, options.startAt - 1), std::max(1, options.copiesPerLabel)});
    } catch (...) {
        // Whatever the preparer throws, the outputs are cancelled first, so nothing half-written
        // remains.
        cancelAll(outputs);
        throw;
    }
    if (!report.prepared.noRecords.empty()) {
        report.error = QString::fromStdString(report.prepared.noRecords);
    } else if (report.prepared.cancelled) {
        // A failing sink leaves its reason here; an empty reason means the progress callback
        // cancelled.
        report.error = first.Error();
        report.cancelled = report.error.isEmpty();
        if (checked)
            report.failedPage = checked->FailedPage();
    } else if (checked && options.checked) {
        report.error = options.checked();
    }
    // The replay runs only when preparation ran to the end, the check passed and the `checked`
    // callback raised no reason.
    if (report.ok() && checked && !report.prepared.cancelled) {
        // Every page passed: the spooled pages go out one at a time.
        const int total = spool.PageCount();
        for (int i = 0; i < total; ++i) {
            try {
                if (!fan.AddPage(spool.Page(i))) {
                    report.error = fan.Error();
                    break;
                }
            } catch (const tmpl::PreparedPageError& e) {
                report.error = QString::fromUtf8(e.what());
                break;
            }
            // Progress counts pages written: after the first of 10 pages it receives (1, 10).
            if (options.outputProgress && !options.outputProgress(i + 1, total)) {
                report.cancelled = true;
                break;
            }
        }
    }
    if (report.ok())
        report.error = finishAll(outputs);
    else
        cancelAll(outputs);
    for (engine::PageSink* out : outputs) {
        if (!out->Failures().empty()) {
            report.failures = out->Failures();
            break;
        }
    }
    return report;
}

std::unique_ptr<engine::PageSink> checkOutput(PageCheck check) { return std::make_unique<CheckSink>(std::move(check)); }

} // namespace mirel::output
