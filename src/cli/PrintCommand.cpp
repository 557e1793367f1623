// mirel-cli print and log reprint: a print job without a window. Reads and
// checks the command line (the outputs against the inputs, the PNG folder,
// the calibrations, the first cell and copies), loads the template and hands
// the request to the print run (jobs/PrintRequest), then prints its summary.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/JobOptions.h"
#include "cli/PrintOutputs.h"
#include "cli/PrinterWaitOptions.h"
#include "cli/StoreOptions.h"
#include "core/Format.h"
#include "core/Json.h"
#include "engine/SqlTableDataset.h"
#include "jobs/PrintRequest.h"
#include "production/JobLog.h"
#include "production/SheetLayout.h"

namespace mirel::cli {

namespace {

// The most cells a job may leave empty on its first sheet, and the most copies
// of one label: beyond any sheet or roll, small enough to step through.
constexpr long long kMostCells = 10000;
// Both bounds are checked before the values are used, which also keeps copies within int for the
// request.
constexpr long long kMostCopies = 10000;

// The print job; a reprint runs it with the logged job's template and codes.
int runPrintOrReprint(const QStringList& args, const jobs::Reprint* reprint) {
    // Every check returns its exit code as soon as it fails, in order: options, outputs, numbers,
    // files, calibrations, template. Only then does the print run start. A null reprint makes a
    // plain print job.
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a print job: prepares the labels of TEMPLATE over the code store (or an external table) "
        "and writes them as a PDF file (-o), PNG pages (--png), to a printer (--printer) or as a prepared report "
        "(--frp); several outputs may be given together. Before anything is written every barcode is checked at "
        "each output's resolution: a symbol that would not scan (it runs past its label with its quiet zones, its "
        "module is too small, its text does not encode) is listed on stderr, one line each, and nothing is "
        "written (exit 1), unless --keep-going prints the labels with those symbols left blank (exit 1). Prints "
        "{\"pages\":P,\"labels\":L}; objects that failed to paint are listed on stderr and exit with 1."));
    const JobOptions job;
    const QCommandLineOption frp(QStringLiteral("frp"), QStringLiteral("The prepared report to write."),
                                 QStringLiteral("OUT.frp"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The PDF file to write."), QStringLiteral("OUT.pdf"));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("The folder for the PNG pages (page-0001.png, ...)."),
                                 QStringLiteral("DIR"));
    // The default value does not make isSet true, so the checks below and pdfAtResolution see only
    // an explicit --dpi.
    const QCommandLineOption dpi(QStringLiteral("dpi"),
                                 QStringLiteral("Resolution of the PNG pages (default 300), and of the printer a PDF "
                                                "file is made for: its barcodes are then laid out in whole dots of "
                                                "it (without, a plain PDF for printers of 300 and 600 dpi)."),
                                 QStringLiteral("D"), QStringLiteral("300"));
    const QCommandLineOption jobNumber(QStringLiteral("job"),
                                       QStringLiteral("The job number the register records with each printed code."),
                                       QStringLiteral("TEXT"));
    const QCommandLineOption keepGoing(QStringLiteral("keep-going"),
                                       QStringLiteral("Print even when barcodes would not scan, leaving those "
                                                      "symbols blank."));
    const QCommandLineOption startAt(QStringLiteral("start-at"),
                                     QStringLiteral("The cell of the first sheet the first label goes on (default 1): "
                                                    "the cells before it are left empty, for a partly used sheet."),
                                     QStringLiteral("N"));
    const QCommandLineOption copiesPerLabel(QStringLiteral("copies-per-label"),
                                            QStringLiteral("Each label printed K times in a row, the same code on "
                                                           "each (default 1)."),
                                            QStringLiteral("K"));
    const QCommandLineOption outlines(QStringLiteral("outlines"),
                                      QStringLiteral("A test print: each label's outline and crop marks at its "
                                                     "corners printed over the labels."));
    const QCommandLineOption allowReprint(QStringLiteral("allow-reprint"),
                                          QStringLiteral("Print codes that were printed before (or imported again "
                                                         "after they were issued); the job is logged as a reprint."));
    const QCommandLineOption calibration(QStringLiteral("calibration"),
                                         QStringLiteral("Paint the PDF file and PNG pages with the stored calibration "
                                                        "of printer NAME (see calibrate); a printer's own job always "
                                                        "takes its own."),
                                         QStringLiteral("NAME"));
    job.AddTo(parser);
    parser.addOptions({output, png, dpi, frp, keepGoing, jobNumber, startAt, copiesPerLabel, outlines, calibration,
                       allowReprint, printerTimeoutOption(), leaveQueuedOption()});
    parser.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The label template (.frf)."));
    // The trailing 1 goes with the single TEMPLATE argument that front() reads below.
    if (const int rc = parseArguments(parser, QStringLiteral("print"), args, 1); rc >= 0)
        return rc;
    if (const int rc = checkJobOptions(parser, job, QStringLiteral("print")); rc >= 0)
        return rc;
    // The printer counts as an output here, though it is no file.
    if (!parser.isSet(output) && !parser.isSet(png) && !parser.isSet(job.printer) && !parser.isSet(frp)) {
        printError(QStringLiteral("print: give an output: -o OUT.pdf, --png DIR, --printer NAME or --frp OUT.frp"));
        return kExitUsage;
    }
    if (parser.isSet(dpi) && !parser.isSet(png) && !parser.isSet(output)) {
        printError(QStringLiteral("print: --dpi goes with --png or -o"));
        return kExitUsage;
    }
    long long resolution = 300;
    if (const int rc = readResolution(parser, resolution); rc >= 0)
        return rc;
    mirel::output::JobFollow follow;
    if (!readPrinterWait(parser, follow))
        return kExitUsage;
    // Both stay 1 when their option is absent, and that value passes the range checks below.
    long long firstCell = 1, copies = 1;
    if ((parser.isSet(startAt) && !optionInteger(parser, QStringLiteral("start-at"), firstCell)) ||
        (parser.isSet(copiesPerLabel) && !optionInteger(parser, QStringLiteral("copies-per-label"), copies)))
        return kExitUsage;
    if (firstCell < 1 || firstCell > kMostCells) {
        printError(core::format(QStringLiteral("--start-at: %1 is not from 1 to %2"), firstCell, kMostCells));
        return kExitUsage;
    }
    if (copies < 1 || copies > kMostCopies) {
        printError(core::format(QStringLiteral("--copies-per-label: %1 is not from 1 to %2"), copies, kMostCopies));
        return kExitUsage;
    }
    const QString templatePath = parser.positionalArguments().front();

    // Outputs are written whole or not at all, but one written over an input
    // (the template, the store) would destroy it.
    const auto location = storeLocation(parser);
    if (!location)
        return kExitUsage;
    // A connection string is compared as a file only for SQLite (driver name in any case) or a CSV
    // driver. For other drivers the entry is left empty and so names no file.
    const NamedFile inputs[] = {
        {QStringLiteral("the template"), templatePath},
        {QStringLiteral("the code store"), storeFile(*location)},
        {QStringLiteral("--settings"), parser.value(job.settings)},
        {QStringLiteral("--connection"),
         parser.value(job.external).compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0 ||
                 engine::isCsvDriver(parser.value(job.external))
             ? parser.value(job.connection)
             : QString()}};
    // The PNG folder is left out here because checkPngFolder compares it against the same inputs
    // on its own.
    const NamedFile outputFiles[] = {{QStringLiteral("-o"), parser.value(output)},
                                     {QStringLiteral("--frp"), parser.value(frp)}};
    if (!distinctFiles(QStringLiteral("print"), inputs, outputFiles))
        return kExitUsage;
    // checkPngFolder refuses a folder that is a file, one holding any entry not named like
    // page-0001.png, or one holding an input file with such a name. It returns -1 to go on.
    if (parser.isSet(png))
        if (const int rc = checkPngFolder(parser.value(png), inputs); rc >= 0)
            return rc;

    // A printer output takes its printer's own calibration, so --calibration only applies to the
    // file outputs.
    if (parser.isSet(calibration) && !parser.isSet(output) && !parser.isSet(png)) {
        printError(QStringLiteral("print: --calibration goes with -o or --png"));
        return kExitUsage;
    }
    // Each calibration stays default-constructed unless its name is given: --calibration for the
    // file outputs, --printer for the printer.
    tmpl::PageCalibration fileCalibration, printerCalibration;
    if (const int rc =
            readCalibrations(parser.value(calibration), parser.value(job.printer), fileCalibration, printerCalibration);
        rc >= 0)
        return rc;

    LoadedJob loaded;
    if (const int rc = loadJob(parser, job, loaded, true); rc >= 0)
        return rc;
    // The first label goes on a cell of the first sheet (or page); a cell past
    // its last would print blank sheets.
    if (const tmpl::TfrPage* page = production::labelPage(loaded.job.Report)) {
        // A page with no label cells skips the check. On a sheet of 24 cells, --start-at 25 is
        // refused with "give 1 to 24".
        const auto cells = static_cast<long long>(production::labelCells(*page).size());
        if (cells > 0 && firstCell > cells) {
            printError(core::format(QStringLiteral("--start-at: %1 is past the last label of the %2: give 1 to %3"),
                                    firstCell, page->Sheet ? page->Sheet->name : QStringLiteral("page"), cells));
            return kExitUsage;
        }
    }

    jobs::PrintRequest request;
    request.templatePath = templatePath;
    request.pdf = parser.value(output);
    request.png = parser.value(png);
    request.frp = parser.value(frp);
    request.printer = parser.value(job.printer);
    request.resolution = static_cast<int>(resolution);
    // The resolution is 300 even without --dpi, so this flag is what tells an explicit value from
    // the default.
    request.pdfAtResolution = parser.isSet(dpi);
    request.fileCalibration = fileCalibration;
    request.printerCalibration = printerCalibration;
    request.follow = follow;
    request.keepGoing = parser.isSet(keepGoing);
    request.startAt = firstCell;
    request.copiesPerLabel = static_cast<int>(copies);
    request.outlines = parser.isSet(outlines);
    request.allowReprint = parser.isSet(allowReprint);
    request.jobNumber = parser.value(jobNumber);
    // The reprint is copied into the request, so the pointer need only live through this call.
    if (reprint)
        request.reprint = *reprint;
    // printError is passed in so the print run can report each failing item on stderr while it
    // works.
    const jobs::PrintOutcome done = jobs::runPrintRequest(request, loaded.job, loaded.store.get(), printError);
    if (!done.ok) {
        // The outcome's own message is printed only when it has one; the exit is 1 either way.
        if (!done.failure.isEmpty())
            printError(done.failure);
        return kExitFailure;
    }
    // The keys in this order (a QJsonObject would sort them); "job" names the
    // CUPS job that printed the labels.
    QString json = core::format(QStringLiteral("{\"pages\":%1,\"labels\":%2"), done.pages, done.labels);
    if (copies > 1)
        json += core::format(QStringLiteral(",\"codes\":%1,\"copies_per_label\":%2"), done.labels / copies, copies);
    if (!done.cupsJob.isEmpty())
        json += QStringLiteral(",\"job\":") + core::jsonString(done.cupsJob);
    printLine(json + QLatin1Char('}'));
    // The summary is printed even when some objects failed to paint; only the exit code tells that
    // case apart.
    return done.someFailed ? kExitFailure : kExitOk;
}

} // namespace

int runPrint(const QStringList& args) { return runPrintOrReprint(args, nullptr); }

int runReprint(const production::JobEntry& of, std::int64_t first, std::int64_t last, const QStringList& printArgs) {
    // The reprint covers the logged entry from first to last. Its address stays valid for the
    // whole call below.
    const jobs::Reprint reprint{of, first, last};
    return runPrintOrReprint(printArgs, &reprint);
}

} // namespace mirel::cli
