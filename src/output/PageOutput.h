#pragma once
// Output of prepared pages: to a printer (QPrinter at the printer's resolution,
// every bar edge on its dots), to a PDF file (vector text and bars, fonts
// embedded, Chinese included), to PNG files (one a page, at a chosen
// resolution, painted on every core), to a prepared report file (.frp) and to
// a spool store. Every output paints through tmpl::paintPreparedPage, page by
// page as the pages come, keeps no page it has written, and collects the
// objects that failed to paint.

#include "engine/PageSink.h"
#include "output/CupsJob.h"
#include "template/PagePainter.h"
#include "template/PreparedReport.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPrinter;

namespace mirel::tmpl {
class PreparedPageStore;
class TfrReport;
} // namespace mirel::tmpl

namespace mirel::output {

// A PDF file, written when the sink finishes (atomically: an earlier file of
// that name stays until the new one is complete), every page exactly its
// paper's size. Page units become device units at 1200 dpi. A PDF made for a
// printer of `dpi` dots per inch has its barcodes in whole dots of it, counted
// from each page's top-left corner; without (0) it is a plain PDF, its
// barcodes on the dots of 300 dpi (see tmpl::kPlainPdfDpi).
std::unique_ptr<engine::PageSink> pdfOutput(const QString& path, const QString& title = QString(), int dpi = 0);

// PNG files in `folder` (created when missing), named page-0001.png,
// page-0002.png, ... at `dpi` pixels per inch, on white. Pages are painted
// and encoded by `threads` threads at once (0: one per core the process may
// use), each file named after its page's place, so the files are the same as
// one thread makes them.
std::unique_ptr<engine::PageSink> pngOutput(const QString& folder, int dpi = 300, int threads = 0);
QString pngPageName(int index); // "page-0001.png" for index 0

struct PrintOptions {
    int copies = 1;
    int resolution = 0; // dots per inch; 0: the printer's own
    QString jobName = QStringLiteral("mirel");
    // How the finished job is followed in CUPS: its deadline, what becomes of
    // a job past it, the watch called meanwhile (see CupsJob.h).
    JobFollow follow;
};
// A job on an installed printer; nullptr when no printer has that name. Each
// page's paper settings are applied to the printer before it is painted; the
// paper's corner is the device origin, and device pixels are the printer's
// dots (PrintOptions::resolution, or the printer's own), so bar edges fall on
// them. The pages go to CUPS as one PDF document when the sink finishes, and
// Finish() returns once CUPS has completed, stopped or aborted the job, or the
// printer's deadline passed; a job CUPS refuses or does not complete fails
// with CUPS' reason in Error(). The PDF document sent (a spool file in the
// temporary folder) is removed as soon as CUPS has its copy; one a killed
// program left there is removed by the next printer output.
std::unique_ptr<engine::PageSink> printerOutput(const QString& printerName, const PrintOptions& options = {});
// A job on a printer set up by the caller: a QPrinter writing a PDF file, or
// one the print dialog set up for a CUPS queue, whose job is followed as above
// (`follow` as in PrintOptions). The printer must outlive the sink.
std::unique_ptr<engine::PageSink> printerOutput(QPrinter& printer, const JobFollow& follow = {});
// Prints one page on an installed printer, painted with `calibration`, after
// checking that the queue takes jobs, and follows it until CUPS completed it
// (a calibration page, a test page). The CUPS job ("Q-12"), or empty with the
// reason in `error`.
QString printPage(const QString& printerName, const tmpl::TfrPreparedPage& page,
                  const tmpl::PageCalibration& calibration, const QString& jobName, QString& error);
// The CUPS job of a printer sink once CUPS took it ("Q-12"); empty for any
// other sink and before.
QString printJobOf(const engine::PageSink& sink);
// How the CUPS job of a printer sink ended (see CupsJob.h); nothing for any
// other sink and before its job went to CUPS.
std::optional<CupsJobResult> cupsResultOf(const engine::PageSink& sink);
// The resolution a job on that printer is painted at (see printerOutput), dots
// per inch.
int printerOutputResolution(const QString& printerName, const PrintOptions& options = {});

// A prepared report file (.frp) written page by page as the pages come, with
// the current printer's name and `report`'s generator version, as the
// preview's save writes it; it replaces an earlier file of that name only
// when it is complete. The report must outlive the sink.
std::unique_ptr<engine::PageSink> preparedFileOutput(const QString& path, const tmpl::TfrReport& report);

// Keeps the pages in a spool store (borrowed); Cancel empties it.
std::unique_ptr<engine::PageSink> storeOutput(tmpl::PreparedPageStore& store);

// What an output of many pages came to.
struct OutputResult {
    int pages = 0; // pages sent; of an output that failed or was cancelled, how far it got
    bool cancelled = false;
    QString error; // empty when the output succeeded
    QString job;   // the CUPS job that printed them ("Q-12"), when a queue did
    // Objects that could not be painted, with the index of their page in the
    // output (from 0; a print order's results give the page's place in the report).
    std::vector<tmpl::PaintFailure> failures;
    // How the CUPS job ended, when the pages went to a CUPS queue.
    std::optional<CupsJobResult> cups;

    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Called after each page with the pages done and the total; returning false
// cancels the output.
using OutputProgress = std::function<bool(int done, int total)>;

// Sends the pages to the sink, finishes it, and reports. A cancelled output
// leaves nothing behind.
OutputResult writePages(std::span<const tmpl::TfrPreparedPage> pages, engine::PageSink& sink,
                        const OutputProgress& progress = {});
// The same for pages read one at a time (from a spool store, a .frp file).
OutputResult writePages(const tmpl::PreparedPageSource& pages, engine::PageSink& sink,
                        const OutputProgress& progress = {});
// The pages of `order` (their indices from 0, in sending order; a page may
// come more than once), read one at a time. The failures name each page by
// its place in the report.
OutputResult writePages(const tmpl::PreparedPageSource& pages, std::span<const int> order, engine::PageSink& sink,
                        const OutputProgress& progress = {});

// One line per failure for a job's report: "page 3, object Bar1
// (TfrBarCodeView) at 20,40: Barcode must be numeric".
QString describeFailure(const tmpl::PaintFailure& failure);

} // namespace mirel::output
