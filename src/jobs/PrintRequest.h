#pragma once
// A print request, as mirel-cli print and log reprint make it from their
// options: a label job loaded and checked, where its labels go and how. The
// request is run through a PrintRun: it takes the job's codes, refuses codes
// printed before unless asked, logs the job, checks every symbol at each
// output's resolution, writes the outputs and records what went out.

#include "jobs/LabelJob.h"
#include "output/CupsJob.h"
#include "output/PageOutput.h"
#include "output/PrintJob.h"
#include "production/JobLog.h"
#include "template/PagePainter.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace mirel::codes {
class CodeStore;
}

namespace mirel::jobs {

// A reprint: the logged job whose codes `first`..`last` (from 1) print again.
struct Reprint {
    production::JobEntry of;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

struct PrintRequest {
    QString templatePath;
    // The outputs, empty for none: a PDF file, a folder of PNG pages, a
    // prepared report file, an installed printer.
    QString pdf;
    QString png;
    QString frp;
    QString printer;
    int resolution = 300;                     // of the PNG pages, and of the PDF file when pdfAtResolution
    bool pdfAtResolution = false;             // the PDF file's symbols in whole dots of `resolution`
    tmpl::PageCalibration fileCalibration;    // the PDF file and PNG pages
    tmpl::PageCalibration printerCalibration; // the printer's
    output::JobFollow follow;
    bool keepGoing = false;   // print with the symbols that would not scan left blank
    std::int64_t startAt = 1; // the first label's cell
    int copiesPerLabel = 1;
    bool outlines = false;
    bool allowReprint = false; // codes printed before are printed again
    QString jobNumber;         // the register's name of the job; empty: the log's number
    std::optional<Reprint> reprint;
};

// How a request ended.
struct PrintOutcome {
    bool ok = false; // the labels went out and were recorded
    QString failure; // when not ok: the last line to show, empty when the messages said it all
    int pages = 0;
    std::int64_t labels = 0;
    QString cupsJob;         // the CUPS job that printed them ("Q-12"), when a queue did
    bool someFailed = false; // symbols left blank, or objects that failed to paint
};

// One line for the operator (stderr): warnings, symbols that would not scan,
// objects that failed to paint, failures.
using PrintMessages = std::function<void(const QString&)>;

// Runs a loaded job into `outputs` and reports what preparing it met: the
// warnings, the objects that failed to paint, the job's failure. True when
// the job went through.
bool runLabelJob(const QString& templatePath, LabelJob& job, std::span<engine::PageSink* const> outputs,
                 const output::PrintJobOptions& options, output::PrintJobReport& report, const PrintMessages& message);

// Runs the request on `job` (loaded, its code store adapter on `store`).
PrintOutcome runPrintRequest(const PrintRequest& request, LabelJob& job, codes::CodeStore* store,
                             const PrintMessages& message);

} // namespace mirel::jobs
