// mirel-cli check: a print job run up to its check of every barcode.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/JobOptions.h"
#include "jobs/PrintRequest.h"
#include "output/Preflight.h"
#include "output/PrintJob.h"
#include "output/Printers.h"

namespace mirel::cli {

int runCheck(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a print job up to its check: prepares the labels of TEMPLATE as print does and checks every barcode "
        "at the output's resolution (--dpi, or the printer's; without either, a plain PDF file's 300 dpi). "
        "Prints one JSON line per symbol that would not scan: {\"page\":P,\"label\":L,\"object\":NAME,"
        "\"class\":CLASS,\"reason\":R,\"needed_mm\":N,\"available_mm\":A,\"message\":TEXT,\"text\":CHINESE}; "
        "R is outside-label, outside-page, overlap, module-too-small, refused or check-digit; exits with 1 "
        "when there is any. Nothing is written."));
    // The shared job options are added to this parser and checked by checkJobOptions, just as
    // print uses them.
    const JobOptions job;
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("The resolution the labels print at."),
                                 QStringLiteral("D"));
    job.AddTo(parser);
    parser.addOption(dpi);
    parser.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The label template (.frf)."));
    // Exactly one positional argument, the template, is required.
    if (const int rc = parseArguments(parser, QStringLiteral("check"), args, 1); rc >= 0)
        return rc;
    if (const int rc = checkJobOptions(parser, job, QStringLiteral("check")); rc >= 0)
        return rc;
    // The resolution must come from one source only, either given directly or read from the
    // printer.
    if (parser.isSet(dpi) && parser.isSet(job.printer)) {
        printError(QStringLiteral("check: give --dpi or --printer, not both"));
        return kExitUsage;
    }
    // Stays 0 unless --dpi is given; readResolution returns a non-negative exit code when the
    // value is not acceptable.
    long long resolution = 0;
    if (parser.isSet(dpi))
        if (const int rc = readResolution(parser, resolution); rc >= 0)
            return rc;

    LoadedJob loaded;
    if (const int rc = loadJob(parser, job, loaded, false); rc >= 0)
        return rc;
    // With --printer, the printer's own output resolution replaces --dpi, which cannot also be set
    // here.
    const double at = parser.isSet(job.printer) ? output::printerOutputResolution(parser.value(job.printer))
                                                : static_cast<double>(resolution);
    std::int64_t unscannable = 0;
    // Each failure found is printed at once as its own JSON line and counted, so the exit code can
    // reflect whether there was any.
    const auto check = output::checkOutput(output::preflightCheck(
        {at},
        [&unscannable](const output::PreflightFailure& failure) {
            printLine(output::preflightFailureJson(failure));
            ++unscannable;
        },
        false));
    // The check is the job's only page sink, which is why nothing is written to a file or a
    // printer.
    engine::PageSink* const outputs[] = {check.get()};
    output::PrintJobReport report;
    // A job that cannot run reports through printError and exits with failure, whether or not
    // symbols were counted.
    if (!jobs::runLabelJob(parser.positionalArguments().front(), loaded.job, outputs, {}, report, printError))
        return kExitFailure;
    // Any unscannable symbol makes the command fail, even though the job itself ran.
    return unscannable == 0 ? kExitOk : kExitFailure;
}

} // namespace mirel::cli
