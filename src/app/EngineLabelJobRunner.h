#pragma once
// The label jobs through the report engine: one jobs::LabelJob for the whole
// run, so the template loaded by one job stays for the next. The code-store
// adapter frDBDataSet1 reads the window's code store; the external adapter
// frDBDataSet2 reads the table page "wbsj" opened, on that page's own
// connection. Both are attached only while a job runs: the window may reopen
// its store or close its table between jobs.
//
// A print job loads the template through the dialog host (the reader's
// messages and the password question are dialogs), prepares the labels with a
// progress window whose button cancels, and shows them in the modal preview
// "条码标签打印预览".

#include "app/LabelJobRunner.h"
#include "jobs/LabelJob.h"

namespace mirel::tmpl {
class PreparedPageStore;
}

namespace mirel::app {

class EngineLabelJobRunner final : public LabelJobRunner {
public:
    // How long a preparation runs before its progress window shows.
    static constexpr int kProgressDelayMs = 400;

    EngineLabelJobRunner();

    bool print(QWidget* parent, const QString& templatePath, std::int64_t quantity, const LabelJobSources& sources,
               const VariableAnswerer& variables) override;
    bool reprint(QWidget* parent, const production::JobEntry& of, std::int64_t first, std::int64_t last,
                 const LabelJobSources& sources, const VariableAnswerer& variables) override;
    QString design(QWidget* parent, const QString& templatePath, const LabelJobSources& sources,
                   const VariableAnswerer& variables) override;
    void showPrepared(QWidget* parent, const QString& path) override;
    std::int64_t codeStoreCounter() const override { return m_job.CodeStoreAdapter.RecNo(); }
    std::int64_t externalCounter() const override { return m_job.ExternalAdapter.RecNo(); }

    // The engine's state: the template loaded last, the title, the adapters.
    const jobs::LabelJob& job() const { return m_job; }
    // The labels and pages the last print job prepared (0 when it built none).
    std::int64_t lastLabels() const { return m_lastLabels; }
    int lastPages() const { return m_lastPages; }
    // The job log's number of the last send from the last print job's preview
    // (0 when nothing was sent).
    std::int64_t lastLoggedJob() const { return m_lastLoggedJob; }

    // Tests show the progress window at once (0) to press its button.
    void setProgressDelay(int milliseconds) { m_progressDelay = milliseconds; }

private:
    class Attached;
    struct Run;

    // Loads the template, prepares its labels and shows them in the preview,
    // whose sends are logged.
    bool run(QWidget* parent, const Run& job, const LabelJobSources& sources, const VariableAnswerer& variables);
    // Prepares the loaded template's labels into `pages`; false when cancelled
    // or none were built (the operator was told). Throws on a failed spool.
    bool prepare(QWidget* parent, tmpl::PreparedPageStore& pages, const engine::LabelCells& cells);

    jobs::LabelJob m_job;
    int m_progressDelay = kProgressDelayMs;
    std::int64_t m_lastLabels = 0;
    int m_lastPages = 0;
    std::int64_t m_lastLoggedJob = 0;
    bool m_running = false;
};

} // namespace mirel::app
