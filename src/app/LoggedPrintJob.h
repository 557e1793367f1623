#pragma once
// A label job's sends from its preview, an adapter of the job's print run
// (jobs::PrintRun), which keeps them as the command line keeps its jobs: each
// print or PDF export is a job of the job log, written before any label goes
// out (a log that cannot be written prints nothing), with the CUPS job and the
// result when it ends; the codes on the labels sent go into the code register
// with the job's number as the job. Codes printed before are sent only when
// the operator says so.

#include "jobs/PrintRun.h"
#include "preview/TfrPreviewForm.h"
#include "production/JobLog.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace mirel::codes {
class CodeStore;
}

namespace mirel::app {

// What the preview's job is: the labels of a template over the code store,
// or labels of a logged job printed again.
struct LoggedJobSetup {
    QString templatePath;          // absolute
    QString templateSha256;        // of the file's bytes when the job loaded it
    std::int64_t quantity = 0;     // codes asked for
    jobs::PrintRun* run = nullptr; // the job's codes, taken when it started (borrowed)
    // The run's code on the first label (a reprint: the first code printed again).
    std::int64_t firstCode = 0;
    // A reprint: the logged job, and which of its codes (from 1).
    std::optional<production::JobEntry> reprintOf;
    std::int64_t reprintFirst = 0;
    std::int64_t reprintLast = 0;
    // Prepares the labels again (the preview's cells changed).
    std::function<bool(const engine::LabelCells&, tmpl::PreparedPageStore&, QWidget*)> prepare;
    // How many of the run's codes the labels reached, from firstCode.
    std::function<std::int64_t()> recordsRead;
};

class LoggedPrintJob final : public preview::PreviewJob {
public:
    explicit LoggedPrintJob(LoggedJobSetup setup) : m_setup(std::move(setup)) {}

    bool PrepareAgain(const engine::LabelCells& cells, tmpl::PreparedPageStore& pages, QWidget* parent) override;
    preview::PreviewSendStart BeginSend(const preview::PreviewSend& send, const tmpl::PreparedPageSource& pages,
                                        QWidget* parent) override;
    void Submitted(const preview::PreviewSend& send, const QString& cupsJob,
                   const tmpl::PreparedPageSource& pages) override;
    preview::PreviewSendEnd EndSend(const preview::PreviewSend& send, const output::OutputResult& result,
                                    const tmpl::PreparedPageSource& pages) override;

    // The log's number of the last send (0 before any).
    std::int64_t lastJob() const { return m_number; }

private:
    // The codes of the labels in `order` of `pages`: positions among the run's
    // codes, [first, last], within what the labels reached.
    std::optional<std::pair<std::int64_t, std::int64_t>> runCodes(const tmpl::PreparedPageSource& pages,
                                                                  const std::vector<int>& order, int sent, int copies,
                                                                  std::int64_t* labels = nullptr) const;

    // What went out of a send: `pagesSent` of its order, to CUPS job
    // `cupsJob` (empty when none); codes only when `wentOut`.
    jobs::SendResult sendResult(const preview::PreviewSend& send, const tmpl::PreparedPageSource& pages, int pagesSent,
                                bool wentOut, const QString& cupsJob) const;

    LoggedJobSetup m_setup;
    std::int64_t m_number = 0;
    bool m_begun = false;
    QString m_submitProblem; // the log could not note that CUPS took the labels
};

// The codes on the labels of `pages` sent in `order` (the first `sent` of
// them), as positions among the job's codes from 0, for labels printed
// `copies` times each: [first, last], or nothing when no label was sent.
std::optional<std::pair<std::int64_t, std::int64_t>> codesSent(const tmpl::PreparedPageSource& pages,
                                                               const std::vector<int>& order, int sent, int copies,
                                                               std::int64_t* labels = nullptr);

} // namespace mirel::app
