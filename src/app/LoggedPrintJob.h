#pragma once
// A label job's sends from its preview, kept as the command line keeps its
// jobs: each print or PDF export is a job of the job log (joblog.db of the home
// folder), written before any label goes out (a log that cannot be written
// prints nothing), with the CUPS job and the result when it ends; the codes on
// the labels sent go into the code register with the job's number as the job.

#include "engine/ui/TfrPreviewForm.h"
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
    QString templatePath;              // absolute
    QString templateSha256;            // of the file's bytes when the job loaded it
    std::int64_t quantity = 0;         // codes asked for
    codes::CodeStore* store = nullptr; // the store the labels read (may be null or closed)
    // The store's records the run skipped before its first label (a reprint).
    std::int64_t skippedRecords = 0;
    // A reprint: the logged job, and which of its codes (from 1).
    std::optional<production::JobEntry> reprintOf;
    std::int64_t reprintFirst = 0;
    std::int64_t reprintLast = 0;
    // Prepares the labels again (the preview's cells changed).
    std::function<bool(const engine::LabelCells&, tmpl::PreparedPageStore&, QWidget*)> prepare;
    // How many of the store's records the job's runs reached (skipped ones included).
    std::function<std::int64_t()> recordsRead;
};

class LoggedPrintJob final : public engine::PreviewJob {
public:
    explicit LoggedPrintJob(LoggedJobSetup setup) : m_setup(std::move(setup)) {}

    bool PrepareAgain(const engine::LabelCells& cells, tmpl::PreparedPageStore& pages, QWidget* parent) override;
    QString BeginSend(const engine::PreviewSend& send) override;
    engine::PreviewSendEnd EndSend(const engine::PreviewSend& send, const engine::OutputResult& result,
                                   const tmpl::PreparedPageSource& pages) override;

    // The log's number of the last send (0 before any).
    std::int64_t lastJob() const { return m_number; }

private:
    LoggedJobSetup m_setup;
    std::optional<production::JobLog> m_log;
    std::int64_t m_number = 0;
};

// The codes on the labels of `pages` sent in `order` (the first `sent` of
// them), as positions among the job's codes from 0, for labels printed
// `copies` times each: [first, last], or nothing when no label was sent.
std::optional<std::pair<std::int64_t, std::int64_t>> codesSent(const tmpl::PreparedPageSource& pages,
                                                               const std::vector<int>& order, int sent, int copies,
                                                               std::int64_t* labels = nullptr);

} // namespace mirel::app
