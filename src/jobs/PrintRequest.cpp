#include "jobs/PrintRequest.h"

#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Format.h"
#include "core/Numbers.h"
#include "jobs/PrintRun.h"
#include "output/Preflight.h"
#include "output/Printers.h"
#include "template/PrintedDots.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirel::jobs {

bool runLabelJob(const QString& templatePath, LabelJob& job, std::span<engine::PageSink* const> outputs,
                 const output::PrintJobOptions& options, output::PrintJobReport& report, const PrintMessages& message) {
    const auto fail = [&](const QString& text) {
        message(text);
        return false;
    };
    try {
        report = output::runPrintJob(job, outputs, options);
    } catch (const std::exception& e) {
        // Also the job log's reason.
        report.error = core::format(QStringLiteral("%1: %2"), templatePath, e.what());
        return fail(report.error);
    }
    const engine::PrepareResult& result = report.prepared;
    for (const std::string& warning : result.warnings)
        message(core::format(QStringLiteral("warning: %1, printed as \"0\""), warning));
    if (result.failedBarcodeTexts > static_cast<std::int64_t>(result.warnings.size()))
        message(core::format(QStringLiteral("warning: %1 barcode texts in all could not be evaluated"),
                             result.failedBarcodeTexts));
    // Every output paints the same pages, so an object that fails, fails in
    // each: it is listed once.
    for (const tmpl::PaintFailure& failure : report.failures)
        message(output::describeFailure(failure));
    if (!report.error.isEmpty())
        return fail(report.error);
    if (report.cancelled)
        return fail(core::format(QStringLiteral("%1: the job was cancelled"), templatePath));
    if (!result.built)
        return fail(core::format(QStringLiteral("%1: the template has no report page to print"), templatePath));
    return true;
}

PrintOutcome runPrintRequest(const PrintRequest& request, LabelJob& job, codes::CodeStore* store,
                             const PrintMessages& message) {
    const auto failed = [](const QString& text) {
        PrintOutcome outcome;
        outcome.failure = text;
        return outcome;
    };
    const long long copies = request.copiesPerLabel;
    // Every symbol is checked at the resolution of each output as its page is
    // prepared; the pages wait in a spool until all are checked, and nothing
    // is written when a symbol would not scan (unless --keep-going leaves it
    // blank).
    std::vector<double> resolutions;
    if (!request.pdf.isEmpty())
        resolutions.push_back(request.pdfAtResolution ? static_cast<double>(request.resolution) : 0.0);
    if (!request.png.isEmpty())
        resolutions.push_back(static_cast<double>(request.resolution));
    if (!request.printer.isEmpty())
        resolutions.push_back(output::printerOutputResolution(request.printer));
    std::int64_t unscannable = 0;
    std::set<std::int64_t> blankLabels; // labels whose symbols are left blank (with --keep-going)
    // The first failures in full, then one line for the labels of the rest.
    output::FailureDigest digest;
    output::PrintJobOptions options;
    options.check = output::preflightCheck(
        resolutions,
        [&unscannable, &blankLabels, &digest, &message](const output::PreflightFailure& failure) {
            if (digest.Add(failure))
                message(output::describePreflightFailure(failure));
            ++unscannable;
            blankLabels.insert(failure.label);
        },
        request.keepGoing);
    // A plain PDF is made for printers of 300 and 600 dpi; the labels whose
    // symbols a label printer of 203 dpi would not print readable are named
    // once, with what to do, so the file is not sent to one unknowingly.
    std::int64_t offGridLabels = 0;
    std::optional<output::PreflightFailure> firstOffGrid;
    if (!request.pdf.isEmpty() && !request.pdfAtResolution) {
        options.check = [check = std::move(options.check), &offGridLabels, &firstOffGrid](tmpl::TfrPreparedPage& page,
                                                                                          int index) {
            std::set<std::int64_t> labels;
            for (output::PreflightFailure& f : output::plainPdfOnPrinter(page, index, tmpl::kLabelPrinterDpi)) {
                labels.insert(f.label > 0 ? f.label : -1 - f.object);
                if (!firstOffGrid)
                    firstOffGrid = std::move(f);
            }
            offGridLabels += static_cast<std::int64_t>(labels.size());
            return check(page, index);
        };
    }
    options.checked = [&] {
        if (const QString more = digest.MoreLine(); !more.isEmpty())
            message(more);
        return unscannable > 0 && !request.keepGoing
                   ? core::format(QStringLiteral("%1: %2 barcodes would not scan; nothing was printed "
                                                 "(--keep-going prints the labels with them left blank)"),
                                  request.templatePath, unscannable)
                   : QString();
    };
    options.startAt = request.startAt;
    options.copiesPerLabel = static_cast<int>(copies);
    options.outlines = request.outlines;
    // The run takes its codes by identity now: the labels carry them, and
    // the register notes them, whatever the store holds by the time the
    // labels are out. A reprint takes the logged job's codes, which must
    // still be those the job printed (the same IDs and codes at both ends).
    std::int64_t skip = 0, limit = core::roundHalfEven(job.Fields.quantity), offset = 0;
    if (request.reprint) {
        skip = production::firstCodeRecord(request.reprint->of);
        limit = request.reprint->of.result->codes;
        offset = request.reprint->first - 1 - skip;
    }
    std::optional<jobs::PrintRun> run;
    try {
        run.emplace(store, skip, limit);
    } catch (const codes::CodeStoreError& e) {
        return failed(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
    }
    const codes::CodeSnapshot& taken = run->codes();
    if (request.reprint) {
        const production::JobEntry& of = request.reprint->of;
        bool same = false;
        try {
            same = taken.size() == of.result->codes && taken.at(0).id == of.result->firstId &&
                   core::toUnicode(taken.at(0).key1) == of.result->firstCode &&
                   taken.at(taken.size() - 1).id == of.result->lastId &&
                   core::toUnicode(taken.at(taken.size() - 1).key1) == of.result->lastCode;
        } catch (const codes::CodeStoreError& e) {
            return failed(QString::fromUtf8(e.what()));
        }
        if (!same)
            return failed(core::format(QStringLiteral("%1: the code store no longer holds the codes of job %2 "
                                                      "(%3 to %4); nothing was printed"),
                                       store->description(), of.number, of.result->firstCode, of.result->lastCode));
    }
    job.CodeStoreAdapter.SetSnapshot(&taken, offset);
    job.RequireRecords = true;

    // A code leaves the printer once: codes printed before (or imported again
    // after they were issued) are printed again only when asked for (a
    // reprint of a logged job asked already, --yes), and never while another
    // job prints them. The codes are reserved for this job until it ends.
    codes::PrintedBefore before;
    {
        const bool anyway = request.reprint || request.allowReprint;
        try {
            before = request.reprint ? run->reserve(offset, request.reprint->last - request.reprint->first + 1, true)
                                     : run->reserve(0, taken.size(), anyway);
        } catch (const codes::CodeStoreError& e) {
            return failed(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        }
        QStringList examples;
        for (const AnsiString& code : before.examples)
            examples << core::toUnicode(code);
        const QString more = std::max(before.codes, before.running) > static_cast<std::int64_t>(examples.size())
                                 ? QStringLiteral(", ...")
                                 : QString();
        if (before.running > 0)
            return failed(core::format(QStringLiteral("%1: %2 codes of this job are being printed by another job now "
                                                      "(%3%4); nothing was printed"),
                                       store->description(), before.running, examples.join(QStringLiteral(", ")),
                                       more));
        if (before.codes > 0 && !anyway)
            return failed(core::format(QStringLiteral("%1: %2 codes of this job were printed before (%3%4); printed "
                                                      "again, the same code would be on two labels. Nothing was "
                                                      "printed; --allow-reprint prints them again"),
                                       store->description(), before.codes, examples.join(QStringLiteral(", ")), more));
        if (request.reprint)
            before = {};
    }

    // The job goes into the log before any label is printed: a job the log
    // cannot keep is not printed. Its number is the register's job unless
    // --job names another.
    {
        production::JobStart start;
        start.templatePath = QFileInfo(request.templatePath).absoluteFilePath();
        start.templateSha256 = production::fileSha256(request.templatePath);
        QStringList files;
        for (const QString* file : {&request.pdf, &request.png, &request.frp})
            if (!file->isEmpty())
                files << QFileInfo(*file).absoluteFilePath();
        start.outputs = files.join(QStringLiteral(", "));
        start.printer = request.printer;
        start.quantity = core::roundHalfEven(job.Fields.quantity);
        start.startAt = request.startAt;
        start.copiesPerLabel = static_cast<int>(copies);
        if (request.reprint) {
            start.reprintOf = request.reprint->of.number;
            start.reprintFirst = request.reprint->first;
            start.reprintLast = request.reprint->last;
        } else if (before.codes > 0) {
            // Printed again on purpose: a reprint of the job that printed the
            // first of them, when the log names it.
            bool number = false;
            const std::int64_t of = before.lastJob.section(QLatin1Char(' '), 0, 0).toLongLong(&number);
            if (number && of > 0) {
                start.reprintOf = of;
                start.reprintFirst = 1;
                start.reprintLast = taken.size();
            }
        }
        try {
            run->begin(start, request.jobNumber, before.codes > 0);
        } catch (const production::JobLogError& e) {
            return failed(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        } catch (const codes::CodeStoreError& e) {
            return failed(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        }
    }

    // What went out, as the log and the register note it: also when CUPS
    // takes the labels (they may print after this program ended).
    std::int64_t preparedLabels = 0;
    int preparedPages = 0;
    options.progress = [&preparedLabels, &preparedPages](std::int64_t labels, int pages) {
        preparedLabels = labels;
        preparedPages = pages;
        return true;
    };
    const auto wentOut = [&](const QString& printJob) {
        jobs::SendResult sent;
        sent.cupsJob = printJob;
        sent.pages = preparedPages;
        sent.labels = preparedLabels;
        sent.firstCode = offset;
        sent.codes = job.CodeStoreAdapter.RecordsRead();
        sent.blankLabels = static_cast<std::int64_t>(blankLabels.size());
        for (const std::int64_t label : blankLabels)
            if (label > 0)
                sent.blankCodes.push_back(offset + (label - 1) / copies);
        sent.blankCodes.erase(std::unique(sent.blankCodes.begin(), sent.blankCodes.end()), sent.blankCodes.end());
        QStringList where;
        if (!printJob.isEmpty())
            where << printJob;
        for (const QString* file : {&request.pdf, &request.png, &request.frp})
            if (!file->isEmpty())
                where << QFileInfo(*file).absoluteFilePath();
        sent.output = where.join(QStringLiteral(", "));
        return sent;
    };
    QString submittedProblem;
    output::JobFollow follow = request.follow;
    follow.submitted = [&](const QString& cupsJob) { submittedProblem = run->submitted(cupsJob, wentOut(cupsJob)); };

    // The outputs take each page as soon as it is prepared; a printer comes
    // last, so a file that cannot be completed keeps it from printing. Files
    // are written under staged names and take theirs once the register holds
    // the job's codes.
    std::vector<std::unique_ptr<engine::PageSink>> sinks;
    if (!request.frp.isEmpty())
        sinks.push_back(output::preparedFileOutput(run->stage(request.frp), job.Report));
    if (!request.pdf.isEmpty()) {
        sinks.push_back(output::pdfOutput(run->stage(request.pdf), QFileInfo(request.templatePath).completeBaseName(),
                                          request.pdfAtResolution ? static_cast<int>(request.resolution) : 0));
        sinks.back()->SetCalibration(request.fileCalibration);
    }
    if (!request.png.isEmpty()) {
        sinks.push_back(output::pngOutput(run->stage(request.png), static_cast<int>(request.resolution)));
        sinks.back()->SetCalibration(request.fileCalibration);
    }
    if (!request.printer.isEmpty()) {
        output::PrintOptions options;
        options.jobName = QFileInfo(request.templatePath).completeBaseName();
        options.follow = follow;
        std::unique_ptr<engine::PageSink> sink = output::printerOutput(request.printer, options);
        if (!sink) {
            jobs::SendResult none;
            none.result = QStringLiteral("failed");
            none.message = QStringLiteral("%1: no such printer").arg(request.printer);
            run->complete(none);
            return failed(none.message);
        }
        sink->SetCalibration(request.printerCalibration);
        sinks.push_back(std::move(sink));
    }
    std::vector<engine::PageSink*> outputs;
    outputs.reserve(sinks.size());
    for (const auto& sink : sinks)
        outputs.push_back(sink.get());

    output::PrintJobReport report;
    const bool jobFailed = !runLabelJob(request.templatePath, job, outputs, options, report, message);
    if (jobFailed && !report.prepared.noRecords.empty() && store && taken.size() == 0)
        message(limit == 0 ? core::format(QStringLiteral("%1: the quantity is 0"), store->description())
                           : core::format(QStringLiteral("%1: the code store holds no codes to print (codes "
                                                         "generate or codes import fills it)"),
                                          store->description()));
    jobs::runStep("outputs-written");
    QString printJob;
    for (const auto& sink : sinks)
        if (const QString printed = output::printJobOf(*sink); !printed.isEmpty())
            printJob = printed;
    jobs::SendResult sent = wentOut(printJob);
    sent.result = !jobFailed         ? QStringLiteral("printed")
                  : report.cancelled ? QStringLiteral("cancelled")
                                     : QStringLiteral("failed");
    if (jobFailed)
        sent.message = !report.error.isEmpty()  ? report.error
                       : !report.prepared.built ? QStringLiteral("no report page to print")
                                                : QStringLiteral("the job was stopped");
    else if (unscannable > 0)
        sent.message = core::format(QStringLiteral("%1 barcodes left blank on %2 labels"), unscannable,
                                    static_cast<std::int64_t>(blankLabels.size()));
    else if (!report.failures.empty())
        sent.message = core::format(QStringLiteral("%1 objects failed to paint"), report.failures.size());
    if (before.codes > 0) {
        const QString again =
            core::format(QStringLiteral("%1 codes printed before were printed again (--allow-reprint)"), before.codes);
        sent.message = sent.message.isEmpty() ? again : sent.message + QStringLiteral("; ") + again;
    }
    sent.pages = report.prepared.pages;
    sent.labels = report.prepared.labels;
    if (sinks.empty())
        sent.codes = 0;
    if (!submittedProblem.isEmpty())
        message(submittedProblem);
    const jobs::SendRecord recorded = run->complete(sent);
    if (!recorded.logProblem.isEmpty())
        message(recorded.logProblem);
    if (jobFailed)
        return failed({});
    if (!recorded.registerProblem.isEmpty())
        return failed(recorded.registerProblem +
                      QStringLiteral(" (the labels were printed; the register does not know it)"));
    if (!recorded.logProblem.isEmpty())
        return failed({});
    // Said once the PDF is written.
    if (firstOffGrid)
        message(core::format(QStringLiteral("%1 is made for printers of 300 and 600 dpi: printed at 203 dpi, "
                                            "the barcodes of %2 labels would not scan; the first: %3"),
                             request.pdf, offGridLabels, output::describePreflightFailure(*firstOffGrid)));
    PrintOutcome done;
    done.ok = true;
    done.pages = report.prepared.pages;
    done.labels = report.prepared.labels;
    done.cupsJob = printJob;
    done.someFailed = unscannable > 0 || !report.failures.empty();
    return done;
}

} // namespace mirel::jobs
