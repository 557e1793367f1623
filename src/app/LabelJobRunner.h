#pragma once
// The label jobs as the main window starts them: a print job and a design job
// through the report engine. The window checks what the operator can mend
// (an empty template path, a quantity that is no number) and hands the rest to
// a runner; the runner owns the engine, its template and its two dataset
// adapters, frDBDataSet1 over the code store and frDBDataSet2 over the
// external table.

#include "engine/ReportNames.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace mirel::codes {
class CodeStore;
}

namespace mirel::production {
struct JobEntry;
}

namespace mirel::app {

class ExternalSource;

// The window's answer to the engine's question for a name: a label variable read
// from the window's fields, left empty for any other name (the engine then
// resolves it itself).
using VariableAnswerer = engine::GetValueCallback;

// The data sources of a job, as they stand when it starts (not owned; a null
// or closed code store prints no code-store records).
struct LabelJobSources {
    codes::CodeStore* codeStore = nullptr; // its register notes the codes printed
    const ExternalSource* external = nullptr;
};

class LabelJobRunner {
public:
    virtual ~LabelJobRunner() = default;

    // Print job: loads the template at `templatePath` (a path that names no file
    // keeps the engine's current template), limits frDBDataSet1 to `quantity`
    // records, sets the title "条码标签打印预览", prepares the labels asking
    // `variables` for every name first, and shows them in the modal preview when
    // labels were built. Returns whether labels were built. Throws
    // std::exception with the message to show when the engine fails.
    virtual bool print(QWidget* parent, const QString& templatePath, std::int64_t quantity,
                       const LabelJobSources& sources, const VariableAnswerer& variables) = 0;

    // Reprint: labels `first` to `last` (from 1, one per code) of the logged
    // job `of` again, with the same codes, its template and copies per label,
    // shown in the preview like a print job; what is sent from it is logged as
    // a reprint of `of`. Throws std::exception with the message to show when
    // the template changed or the code store no longer holds the job's codes.
    virtual bool reprint(QWidget* parent, const production::JobEntry& of, std::int64_t first, std::int64_t last,
                         const LabelJobSources& sources, const VariableAnswerer& variables) = 0;

    // Design job: loads the template and opens the modal designer on it.
    // Returns the file the designer saved the template to last (a new name
    // when it was saved as one), empty when it saved nothing.
    virtual QString design(QWidget* parent, const QString& templatePath, const LabelJobSources& sources,
                           const VariableAnswerer& variables) = 0;

    // Shows the prepared report (.frp) at `path` in the modal preview, to look
    // at and print again. A file that cannot be read is said in a message box.
    virtual void showPrepared(QWidget* parent, const QString& path) = 0;

    // The record counters of frDBDataSet1 and frDBDataSet2 that "no" reads:
    // 0 at the first record of a run, one more per record, kept after a run.
    virtual std::int64_t codeStoreCounter() const = 0;
    virtual std::int64_t externalCounter() const = 0;
};

} // namespace mirel::app
