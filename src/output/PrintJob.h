#pragma once
// A print job's pages sent to its outputs (PDF, PNG, printer, .frp) as the
// labels are prepared, in constant memory whatever the number of labels.
//
// Without a page check, each page goes to every output as soon as it is
// complete and is then dropped. With one, a symbol that would not scan must
// stop the job before anything is printed or written: every page is checked
// as it is prepared and spooled compactly to a temporary file (a
// PreparedPageStore, the store the preview reads), and only when all passed
// are the spooled pages read back and written to the outputs one at a time.
//
// The outputs are all finished when the whole job went through, and all
// cancelled otherwise: a job that fails or is cancelled leaves no PDF, no PNG
// page, no .frp file and no print job behind.

#include "engine/ReportPreparer.h"
#include "output/PageOutput.h"

#include <QString>
#include <functional>
#include <span>
#include <vector>

namespace mirel::output {

// A label job whose template is loaded: prepares its labels into `out`, the
// code store limited to the job's quantity, each page sent as it is complete.
class LoadedLabelJob {
public:
    virtual ~LoadedLabelJob() = default;
    // `cells`: where the labels start on the first sheet and how many times
    // each prints.
    virtual engine::PrepareResult PrintLoaded(engine::PageSink& out, const engine::PrepareProgress& progress,
                                              const engine::LabelCells& cells) = 0;
};

// Checks one prepared page before any page goes out (for instance that every
// symbol on it scans at the resolution of each output). `index` counts the
// job's pages from 0. Returns an empty text when the page passes, else the
// reason (one line). The check may mark symbols of the page to be left blank
// (TfrPreparedPage::Blanked); the page goes out as the check leaves it.
using PageCheck = std::function<QString(tmpl::TfrPreparedPage& page, int index)>;

struct PrintJobOptions {
    PageCheck check; // none: pages go out as they are prepared
    // With a check: called once every page has passed it and is spooled,
    // before the first page goes out; a reason (one line) stops the job with
    // nothing written. For a check that looks at every page before it decides.
    std::function<QString()> checked;
    engine::PrepareProgress progress; // labels and pages prepared; false cancels
    OutputProgress outputProgress;    // spooled pages written (with a check); false cancels
    // Production printing: the first label goes on cell startAt of the first
    // sheet (the cells before stay empty), each label prints copiesPerLabel
    // times in a row.
    std::int64_t startAt = 1;
    int copiesPerLabel = 1;
    // A test print: every output paints each label's outline and crop marks.
    bool outlines = false;
};

struct PrintJobReport {
    engine::PrepareResult prepared;
    bool cancelled = false;
    QString error;       // an output, the spool or the check failed; why
    int failedPage = -1; // the page the check refused, from 0
    // Objects that failed to paint, from the first output that met any (every
    // output paints the same pages).
    std::vector<tmpl::PaintFailure> failures;

    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Runs the rest of a print job whose template `job` has loaded (PrintLoaded:
// the code store limited to the quantity) into `outputs`, borrowed, which
// receive every page in turn; put a printer last, so an output that fails to
// finish can still keep the printer from printing. Throws PrepareError after
// cancelling every output.
PrintJobReport runPrintJob(LoadedLabelJob& job, std::span<engine::PageSink* const> outputs,
                           const PrintJobOptions& options = {});

// An output that only runs `check` over each page (nothing is written): a job
// checked without printing. Its error is the first page the check refused.
std::unique_ptr<engine::PageSink> checkOutput(PageCheck check);

} // namespace mirel::output
