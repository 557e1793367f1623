// mirel-cli print: a print job without a window. Loads a template, answers the
// label variables from --var, a system.ini or the main window's initial texts,
// limits the code store to the quantity, prepares the labels, checks that every
// barcode will scan at each output's resolution, and writes them out: as a
// prepared report (.frp), a PDF file, PNG pages or to a printer, any of them
// together. mirel-cli check runs the same job up to the check.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/StoreOptions.h"
#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/HomeFolder.h"
#include "core/Numbers.h"
#include "engine/CupsJob.h"
#include "engine/PageOutput.h"
#include "engine/Preflight.h"
#include "engine/PrintJob.h"
#include "engine/Printers.h"
#include "jobs/LabelJob.h"
#include "production/JobLog.h"
#include "production/PrinterCalibration.h"
#include "template/PreparedReport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace mirel::cli {

namespace {

// The reader's messages and the password question, for a job that must not go
// on with a template the reader refused.
class PrintHost final : public tmpl::TemplateHost {
public:
    explicit PrintHost(std::optional<AnsiString> password) : m_password(std::move(password)) {}

    void ShowError(const QString& text, const QString& caption) override {
        QString oneLine = text;
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
        m_message = caption + QStringLiteral(": ") + oneLine.trimmed();
    }
    std::optional<AnsiString> AskPassword() override {
        m_asked = true;
        return m_password;
    }

    // Why the template was not loaded, for one line on stderr.
    QString Reason(const QString& path) const {
        if (!m_message.isEmpty())
            return QStringLiteral("%1: %2").arg(path, m_message);
        if (m_asked && !m_password)
            return QStringLiteral("%1: the template is password protected; give its password with --password")
                .arg(path);
        return QStringLiteral("%1: wrong password, the template was not loaded").arg(path);
    }

private:
    std::optional<AnsiString> m_password;
    QString m_message;
    bool m_asked = false;
};

int fail(const QString& message) {
    printError(message);
    return kExitFailure;
}

// Most labels a job may ask for: beyond any code store, and still exact as a
// whole number in a double.
constexpr double kMostLabels = 1e15;

// The most cells a job may leave empty on its first sheet, and the most copies
// of one label: beyond any sheet or roll, small enough to step through.
constexpr long long kMostCells = 10000;
constexpr long long kMostCopies = 10000;

// A JSON string holding `text`.
QString jsonText(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// What a print job and its check read from the command line: the template's
// data and where the labels go.
struct JobOptions {
    QCommandLineOption db = dbOption();
    QCommandLineOption quantity{QStringLiteral("quantity"),
                                QStringLiteral("Labels to print at most from the code store (default 100)."),
                                QStringLiteral("N")};
    QCommandLineOption var{QStringLiteral("var"),
                           QStringLiteral("A label variable as typed into its field (repeatable): "
                                          "条形码编号, 编头, 编尾, 数量, 数据扩充1, 数据扩充2, 二维码."),
                           QStringLiteral("NAME=VALUE")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("A system.ini whose section kz gives the label data."),
                                QStringLiteral("system.ini")};
    QCommandLineOption printer{QStringLiteral("printer"),
                               QStringLiteral("An installed printer to send the labels to; its paper, printable "
                                              "area and resolution are used for the layout."),
                               QStringLiteral("NAME")};
    QCommandLineOption external{QStringLiteral("external"),
                                QStringLiteral("Qt Sql driver of an external table (QSQLITE, QPSQL, QODBC, ...)."),
                                QStringLiteral("DRIVER")};
    QCommandLineOption connection{QStringLiteral("connection"),
                                  QStringLiteral("The external database: an SQLite file, an ODBC connection "
                                                 "string, or Host=..;Port=..;User=..;Password=..;Database=.."),
                                  QStringLiteral("TEXT")};
    QCommandLineOption table{QStringLiteral("table"), QStringLiteral("The external table."), QStringLiteral("NAME")};
    QCommandLineOption password{QStringLiteral("password"),
                                QStringLiteral("Answer to the template's password question."), QStringLiteral("P")};

    void AddTo(QCommandLineParser& parser) const {
        parser.addOptions({db, storeOption(), stationOption(), waitOption(), quantity, var, settings, printer, external,
                           connection, table, password});
    }
};

// A print job with its template loaded. Not moved: the adapters point at the store.
struct LoadedJob {
    jobs::LabelJob job;
    std::unique_ptr<codes::CodeStore> store;
};

// Checks the options a job reads; -1 when they are right, else the exit code
// (a message has been printed).
int checkJobOptions(const QCommandLineParser& parser, const JobOptions& o, const QString& command) {
    if (parser.positionalArguments().size() != 1) {
        printError(command + QStringLiteral(": give exactly one TEMPLATE"));
        return kExitUsage;
    }
    const bool anyExternal = parser.isSet(o.external) || parser.isSet(o.connection) || parser.isSet(o.table);
    if (anyExternal && !(parser.isSet(o.external) && parser.isSet(o.connection) && parser.isSet(o.table))) {
        printError(command + QStringLiteral(": an external table needs --external, --connection and --table"));
        return kExitUsage;
    }
    return -1;
}

// Reads the resolution option; -1 to go on, else the exit code.
int readResolution(const QCommandLineParser& parser, long long& resolution) {
    if (!optionInteger(parser, QStringLiteral("dpi"), resolution))
        return kExitUsage;
    if (resolution < 1 || resolution > 2400) {
        printError(QStringLiteral("--dpi: %1 is not between 1 and 2400").arg(resolution));
        return kExitUsage;
    }
    return -1;
}

// Loads the template as a print job would, ready to prepare its labels
// (`printing`: the job is to be printed, not only checked). Returns -1 when
// it is loaded, else the exit code (a message has been printed).
int loadJob(const QCommandLineParser& parser, const JobOptions& o, LoadedJob& prepared, bool printing) {
    const QString templatePath = parser.positionalArguments().front();
    jobs::LabelJob& job = prepared.job;
    if (parser.isSet(o.settings)) {
        try {
            jobs::applySystemIni(job.Fields, core::readFileBytes(parser.value(o.settings)));
        } catch (const core::FileError& e) {
            return fail(QString::fromUtf8(e.what()));
        }
    }
    for (const QString& assignment : parser.values(o.var)) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            printError(QStringLiteral("--var %1: give NAME=VALUE").arg(assignment));
            return kExitUsage;
        }
        const QString name = assignment.left(eq);
        try {
            if (!jobs::setLabelVariable(job.Fields, core::fromUnicode(name),
                                        core::fromUnicode(assignment.mid(eq + 1)))) {
                printError(QStringLiteral("--var %1: not a label variable that can be set "
                                          "(条形码编号, 编头, 编尾, 数量, 数据扩充1, 数据扩充2, 二维码)")
                               .arg(name));
                return kExitUsage;
            }
        } catch (const core::ConversionError& e) {
            printError(QStringLiteral("--var %1: %2").arg(name, QString::fromUtf8(e.what())));
            return kExitUsage;
        }
    }
    if (parser.isSet(o.quantity)) {
        const std::optional<double> n = core::tryParseDecimal(core::fromUnicode(parser.value(o.quantity)));
        if (!n || !std::isfinite(*n)) {
            printError(QStringLiteral("--quantity: '%1' is not a number").arg(parser.value(o.quantity)));
            return kExitUsage;
        }
        if (*n < 0 || *n > kMostLabels) {
            printError(core::format(QStringLiteral("--quantity: %1 is not from 0 to %2"), parser.value(o.quantity),
                                    kMostLabels));
            return kExitUsage;
        }
        job.Fields.quantity = *n;
    }

    // A template path that names no file is no job: without this check the
    // engine would go on with whatever template it holds.
    if (!QFileInfo(templatePath).isFile())
        return fail(core::format(QStringLiteral("模板文件不存在: %1"), templatePath));
    // A printer is checked before anything is prepared, and made current before
    // the template is read, so the pages take the paper it provides and the
    // labels keep clear of what it cannot print.
    if (parser.isSet(o.printer)) {
        const QString name = parser.value(o.printer);
        const QStringList installed = QPrinterInfo::availablePrinterNames();
        if (!installed.contains(name)) {
            return fail(installed.isEmpty() ? QStringLiteral("%1: no such printer; no printer is installed").arg(name)
                                            : QStringLiteral("%1: no such printer; the installed printers: %2")
                                                  .arg(name, installed.join(QStringLiteral(", "))));
        }
        // A queue that would keep or refuse the job is refused now, with CUPS' reason.
        if (printing)
            if (const QString refusal = engine::queueRefusal(name); !refusal.isEmpty())
                return fail(refusal);
        engine::QtPrinterLayer& layer = engine::installSystemPrinters();
        if (!layer.SelectPrinter(name))
            return fail(QStringLiteral("%1: the printer cannot be used").arg(name));
    }
    const auto location = storeLocation(parser);
    if (!location)
        return kExitUsage;
    const QString dbPath = storeFile(*location);
    // A code store named on the command line must exist: a missing one would be
    // created empty and print no label.
    if (parser.isSet(o.db) && !QFileInfo(dbPath).isFile())
        return fail(QStringLiteral("%1: no such file").arg(dbPath));

    try {
        prepared.store = openStore(*location, parser);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    job.CodeStoreAdapter.SetStore(prepared.store.get());
    if (parser.isSet(o.external)) {
        try {
            job.ExternalAdapter.Open({parser.value(o.external), parser.value(o.connection), parser.value(o.table)});
        } catch (const engine::DatasetError& e) {
            return fail(QString::fromUtf8(e.what()));
        }
    }

    PrintHost host(parser.isSet(o.password) ? std::optional(core::fromUnicode(parser.value(o.password)))
                                            : std::nullopt);
    tmpl::LoadResult load;
    job.LoadTemplate(templatePath, host, &load);
    if (load.messageShown)
        return fail(host.Reason(templatePath));
    // A template that names its own printer made that one current as it was
    // read; the pages are laid out for the printer they go to.
    if (parser.isSet(o.printer))
        tmpl::printers().SelectPrinter(parser.value(o.printer));

    return -1;
}

// Runs the loaded job into `outputs` and reports what preparing it met: the
// warnings, the objects that failed to paint, the job's failure. Returns -1
// when the job went through, else the exit code (a message has been printed).
int runJob(const QString& templatePath, LoadedJob& loaded, std::span<engine::PageSink* const> outputs,
           const engine::PrintJobOptions& options, engine::PrintJobReport& report) {
    try {
        report = engine::runPrintJob(loaded.job, outputs, options);
    } catch (const std::exception& e) {
        return fail(core::format(QStringLiteral("%1: %2"), templatePath, e.what()));
    }
    const engine::PrepareResult& result = report.prepared;
    for (const std::string& warning : result.warnings)
        printError(core::format(QStringLiteral("warning: %1, printed as \"0\""), warning));
    if (result.failedBarcodeTexts > static_cast<std::int64_t>(result.warnings.size()))
        printError(core::format(QStringLiteral("warning: %1 barcode texts in all could not be evaluated"),
                                result.failedBarcodeTexts));
    // Every output paints the same pages, so an object that fails, fails in
    // each: it is listed once.
    for (const tmpl::PaintFailure& failure : report.failures)
        printError(engine::describeFailure(failure));
    if (!report.error.isEmpty())
        return fail(report.error);
    if (report.cancelled)
        return fail(core::format(QStringLiteral("%1: the job was cancelled"), templatePath));
    if (!result.built)
        return fail(core::format(QStringLiteral("%1: the template has no report page to print"), templatePath));
    return -1;
}

// A reprint's job: the logged job whose codes K..M print again.
struct Reprint {
    production::JobEntry of;
    std::int64_t first = 0; // code positions in the job, from 1
    std::int64_t last = 0;
};

// The print job; a reprint runs it with the logged job's template and codes.
int runPrintOrReprint(const QStringList& args, const Reprint* reprint);

} // namespace

int runPrint(const QStringList& args) { return runPrintOrReprint(args, nullptr); }

int runReprint(const production::JobEntry& of, std::int64_t first, std::int64_t last, const QStringList& printArgs) {
    const Reprint reprint{of, first, last};
    return runPrintOrReprint(printArgs, &reprint);
}

namespace {

int runPrintOrReprint(const QStringList& args, const Reprint* reprint) {
    QCommandLineParser parser;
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
    const QCommandLineOption calibration(QStringLiteral("calibration"),
                                         QStringLiteral("Paint the PDF file and PNG pages with the stored calibration "
                                                        "of printer NAME (see calibrate); a printer's own job always "
                                                        "takes its own."),
                                         QStringLiteral("NAME"));
    job.AddTo(parser);
    parser.addOptions({output, png, dpi, frp, keepGoing, jobNumber, startAt, copiesPerLabel, outlines, calibration});
    parser.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The label template (.frf)."));
    if (const int rc = parseArguments(parser, QStringLiteral("print"), args, 1); rc >= 0)
        return rc;
    if (const int rc = checkJobOptions(parser, job, QStringLiteral("print")); rc >= 0)
        return rc;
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
    const NamedFile inputs[] = {{QStringLiteral("the template"), templatePath},
                                {QStringLiteral("the code store"), storeFile(*location)},
                                {QStringLiteral("--settings"), parser.value(job.settings)},
                                {QStringLiteral("--connection"),
                                 parser.value(job.external).compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0
                                     ? parser.value(job.connection)
                                     : QString()}};
    const NamedFile outputFiles[] = {{QStringLiteral("-o"), parser.value(output)},
                                     {QStringLiteral("--frp"), parser.value(frp)}};
    if (!distinctFiles(QStringLiteral("print"), inputs, outputFiles))
        return kExitUsage;
    if (parser.isSet(png)) {
        for (const NamedFile& input : inputs) {
            const QFileInfo file(input.path);
            if (!input.path.isEmpty() && file.exists() && core::sameFile(file.absolutePath(), parser.value(png)) &&
                QRegularExpression(QStringLiteral("^page-\\d{4,}\\.png$")).match(file.fileName()).hasMatch()) {
                printError(core::format(QStringLiteral("print: --png %1 would write over %2 %3; nothing was changed"),
                                        parser.value(png), input.role, input.path));
                return kExitUsage;
            }
        }
    }

    if (parser.isSet(calibration) && !parser.isSet(output) && !parser.isSet(png)) {
        printError(QStringLiteral("print: --calibration goes with -o or --png"));
        return kExitUsage;
    }
    // The printer's calibration moves and stretches its pages; a file is
    // painted with one only when asked. A calibration file that cannot be
    // read stops the job: labels printed without their correction are waste.
    tmpl::PageCalibration fileCalibration, printerCalibration;
    try {
        const production::CalibrationStore calibrations;
        if (parser.isSet(calibration)) {
            const auto stored = calibrations.all();
            const auto found = stored.find(parser.value(calibration));
            // A printer without an entry prints as designed; a name that is
            // neither stored nor installed is a typing error.
            if (found != stored.end())
                fileCalibration = found->second;
            else if (!QPrinterInfo::availablePrinterNames().contains(parser.value(calibration)))
                return fail(QStringLiteral("--calibration %1: no such printer, and no calibration is stored for it "
                                           "in %2")
                                .arg(parser.value(calibration), calibrations.path()));
        }
        if (parser.isSet(job.printer))
            printerCalibration = calibrations.of(parser.value(job.printer));
    } catch (const production::CalibrationError& e) {
        return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
    }

    LoadedJob loaded;
    if (const int rc = loadJob(parser, job, loaded, true); rc >= 0)
        return rc;

    // The outputs take each page as soon as it is prepared; a printer comes
    // last, so a file that cannot be completed keeps it from printing.
    std::vector<std::unique_ptr<engine::PageSink>> sinks;
    if (parser.isSet(frp))
        sinks.push_back(engine::preparedFileOutput(parser.value(frp), loaded.job.Report));
    if (parser.isSet(output)) {
        sinks.push_back(engine::pdfOutput(parser.value(output), QFileInfo(templatePath).completeBaseName(),
                                          parser.isSet(dpi) ? static_cast<int>(resolution) : 0));
        sinks.back()->SetCalibration(fileCalibration);
    }
    if (parser.isSet(png)) {
        sinks.push_back(engine::pngOutput(parser.value(png), static_cast<int>(resolution)));
        sinks.back()->SetCalibration(fileCalibration);
    }
    if (parser.isSet(job.printer)) {
        engine::PrintOptions options;
        options.jobName = QFileInfo(templatePath).completeBaseName();
        std::unique_ptr<engine::PageSink> sink = engine::printerOutput(parser.value(job.printer), options);
        if (!sink)
            return fail(QStringLiteral("%1: no such printer").arg(parser.value(job.printer)));
        sink->SetCalibration(printerCalibration);
        sinks.push_back(std::move(sink));
    }
    std::vector<engine::PageSink*> outputs;
    outputs.reserve(sinks.size());
    for (const auto& sink : sinks)
        outputs.push_back(sink.get());

    // Every symbol is checked at the resolution of each output as its page is
    // prepared; the pages wait in a spool until all are checked, and nothing
    // is written when a symbol would not scan (unless --keep-going leaves it
    // blank).
    std::vector<double> resolutions;
    if (parser.isSet(output))
        resolutions.push_back(parser.isSet(dpi) ? static_cast<double>(resolution) : 0.0);
    if (parser.isSet(png))
        resolutions.push_back(static_cast<double>(resolution));
    if (parser.isSet(job.printer))
        resolutions.push_back(engine::printerOutputResolution(parser.value(job.printer)));
    std::int64_t unscannable = 0;
    // The first failures in full, then one line for the labels of the rest.
    engine::FailureDigest digest;
    engine::PrintJobOptions options;
    options.check = engine::preflightCheck(
        resolutions,
        [&unscannable, &digest](const engine::PreflightFailure& failure) {
            if (digest.Add(failure))
                printError(engine::describePreflightFailure(failure));
            ++unscannable;
        },
        parser.isSet(keepGoing));
    options.checked = [&] {
        if (const QString more = digest.MoreLine(); !more.isEmpty())
            printError(more);
        return unscannable > 0 && !parser.isSet(keepGoing)
                   ? core::format(QStringLiteral("%1: %2 barcodes would not scan; nothing was printed "
                                                 "(--keep-going prints the labels with them left blank)"),
                                  templatePath, unscannable)
                   : QString();
    };
    options.startAt = firstCell;
    options.copiesPerLabel = static_cast<int>(copies);
    options.outlines = parser.isSet(outlines);
    if (reprint) {
        // The job's codes must still be where the job found them: its first and
        // last code at the same places, with the same IDs (IDs only grow, so
        // nothing can have come in between).
        const production::JobEntry& of = reprint->of;
        const std::int64_t base = production::firstCodeRecord(of);
        bool same = false;
        try {
            const auto firstRecord = loaded.store->records(base, 1);
            const auto lastRecord = loaded.store->records(base + of.result->codes - 1, 1);
            same = !firstRecord.empty() && !lastRecord.empty() && firstRecord.front().id == of.result->firstId &&
                   core::toUnicode(firstRecord.front().key1) == of.result->firstCode &&
                   lastRecord.front().id == of.result->lastId &&
                   core::toUnicode(lastRecord.front().key1) == of.result->lastCode;
        } catch (const codes::CodeStoreError& e) {
            return fail(QString::fromUtf8(e.what()));
        }
        if (!same)
            return fail(core::format(QStringLiteral("%1: the code store no longer holds the codes of job %2 "
                                                    "(%3 to %4); nothing was printed"),
                                     loaded.store->description(), of.number, of.result->firstCode,
                                     of.result->lastCode));
        loaded.job.CodeStoreAdapter.SetSkip(reprint->first - 1);
    }

    // The job goes into the log before any label is printed: a job the log
    // cannot keep is not printed. Its number is the register's job unless
    // --job names another.
    std::optional<production::JobLog> log;
    std::int64_t logged = 0;
    {
        production::JobStart start;
        start.station = loaded.store->station().isEmpty() ? QSysInfo::machineHostName() : loaded.store->station();
        start.templatePath = QFileInfo(templatePath).absoluteFilePath();
        start.templateSha256 = production::fileSha256(templatePath);
        QStringList files;
        for (const QCommandLineOption* file : {&output, &png, &frp})
            if (parser.isSet(*file))
                files << QFileInfo(parser.value(*file)).absoluteFilePath();
        start.outputs = files.join(QStringLiteral(", "));
        start.printer = parser.value(job.printer);
        start.quantity = core::roundHalfEven(loaded.job.Fields.quantity);
        start.startAt = firstCell;
        start.copiesPerLabel = static_cast<int>(copies);
        if (reprint) {
            start.reprintOf = reprint->of.number;
            start.reprintFirst = reprint->first;
            start.reprintLast = reprint->last;
        }
        try {
            log.emplace(production::JobLog::defaultPath());
            logged = log->begin(start);
        } catch (const production::JobLogError& e) {
            return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        }
    }
    const QString registerJob = parser.isSet(jobNumber) ? parser.value(jobNumber) : QString::number(logged);

    engine::PrintJobReport report;
    const int jobRc = runJob(templatePath, loaded, outputs, options, report);
    QString printJob;
    for (const auto& sink : sinks)
        if (const QString printed = engine::printJobOf(*sink); !printed.isEmpty())
            printJob = printed;
    {
        production::JobResult result;
        result.result = jobRc < 0          ? QStringLiteral("printed")
                        : report.cancelled ? QStringLiteral("cancelled")
                                           : QStringLiteral("failed");
        if (jobRc >= 0)
            result.message = !report.error.isEmpty()  ? report.error
                             : !report.prepared.built ? QStringLiteral("no report page to print")
                                                      : QStringLiteral("the job was stopped");
        else if (unscannable > 0)
            result.message = core::format(QStringLiteral("%1 barcodes left blank"), unscannable);
        else if (!report.failures.empty())
            result.message = core::format(QStringLiteral("%1 objects failed to paint"), report.failures.size());
        result.cupsJob = printJob;
        result.pages = report.prepared.pages;
        result.labels = report.prepared.labels;
        const codes::CodeStore& store = *loaded.store;
        const std::int64_t skipped = reprint ? reprint->first - 1 : 0;
        if (jobRc < 0) {
            result.codes = std::max<std::int64_t>(0, loaded.job.CodeStoreAdapter.RecordsRead() - skipped);
            try {
                if (result.codes > 0) {
                    const auto firstRecord = store.records(skipped, 1);
                    const auto lastRecord = store.records(skipped + result.codes - 1, 1);
                    if (!firstRecord.empty() && !lastRecord.empty()) {
                        result.firstId = firstRecord.front().id;
                        result.firstCode = core::toUnicode(firstRecord.front().key1);
                        result.lastId = lastRecord.front().id;
                        result.lastCode = core::toUnicode(lastRecord.front().key1);
                    }
                }
            } catch (const codes::CodeStoreError& e) {
                printError(QString::fromUtf8(e.what()) + QStringLiteral(" (the job log names no code of this job)"));
            }
        }
        try {
            log->end(logged, result);
        } catch (const production::JobLogError& e) {
            printError(QString::fromUtf8(e.what()));
            if (jobRc < 0)
                return kExitFailure;
        }
    }
    if (jobRc >= 0)
        return jobRc;
    const bool failed = unscannable > 0 || !report.failures.empty();
    // The labels went out: the register notes each code printed on them, with
    // the job and where the labels went.
    jobs::LabelJob& printed = loaded.job;
    // A reprint's codes are the ones after those it skipped, and its register
    // job names the job it printed again.
    const std::int64_t skippedCodes = reprint ? reprint->first - 1 : 0;
    const std::int64_t printedCodes = printed.CodeStoreAdapter.RecordsRead() - skippedCodes;
    if (!sinks.empty() && printedCodes > 0) {
        QStringList where;
        if (!printJob.isEmpty())
            where << printJob;
        if (parser.isSet(output))
            where << QFileInfo(parser.value(output)).absoluteFilePath();
        if (parser.isSet(png))
            where << QFileInfo(parser.value(png)).absoluteFilePath();
        try {
            loaded.store->recordPrinted(
                printedCodes,
                codes::PrintRecord{reprint ? production::reprintJobText(registerJob, reprint->of.number) : registerJob,
                                   where.join(QStringLiteral(", "))},
                skippedCodes);
        } catch (const codes::CodeStoreError& e) {
            return fail(QString::fromUtf8(e.what()) + QStringLiteral(" (the labels were printed; the register does not "
                                                                     "know it)"));
        }
    }
    // The keys in this order (a QJsonObject would sort them); "job" names the
    // CUPS job that printed the labels.
    QString json =
        core::format(QStringLiteral("{\"pages\":%1,\"labels\":%2"), report.prepared.pages, report.prepared.labels);
    if (copies > 1)
        json += core::format(QStringLiteral(",\"codes\":%1,\"copies_per_label\":%2"), report.prepared.labels / copies,
                             copies);
    if (!printJob.isEmpty())
        json += QStringLiteral(",\"job\":") + jsonText(printJob);
    printLine(json + QLatin1Char('}'));
    return failed ? kExitFailure : kExitOk;
}

} // namespace

int runCheck(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a print job up to its check: prepares the labels of TEMPLATE as print does and checks every barcode "
        "at the output's resolution (--dpi, or the printer's; without either, a plain PDF file's 300 dpi). "
        "Prints one JSON line per symbol that would not scan: {\"page\":P,\"label\":L,\"object\":NAME,"
        "\"class\":CLASS,\"reason\":R,\"needed_mm\":N,\"available_mm\":A,\"message\":TEXT,\"text\":CHINESE}; "
        "R is outside-label, outside-page, overlap, module-too-small, refused or check-digit; exits with 1 "
        "when there is any. Nothing is written."));
    const JobOptions job;
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("The resolution the labels print at."),
                                 QStringLiteral("D"));
    job.AddTo(parser);
    parser.addOption(dpi);
    parser.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The label template (.frf)."));
    if (const int rc = parseArguments(parser, QStringLiteral("check"), args, 1); rc >= 0)
        return rc;
    if (const int rc = checkJobOptions(parser, job, QStringLiteral("check")); rc >= 0)
        return rc;
    if (parser.isSet(dpi) && parser.isSet(job.printer)) {
        printError(QStringLiteral("check: give --dpi or --printer, not both"));
        return kExitUsage;
    }
    long long resolution = 0;
    if (parser.isSet(dpi))
        if (const int rc = readResolution(parser, resolution); rc >= 0)
            return rc;

    LoadedJob loaded;
    if (const int rc = loadJob(parser, job, loaded, false); rc >= 0)
        return rc;
    const double at = parser.isSet(job.printer) ? engine::printerOutputResolution(parser.value(job.printer))
                                                : static_cast<double>(resolution);
    std::int64_t unscannable = 0;
    const auto check = engine::checkOutput(engine::preflightCheck(
        {at},
        [&unscannable](const engine::PreflightFailure& failure) {
            printLine(engine::preflightFailureJson(failure));
            ++unscannable;
        },
        false));
    engine::PageSink* const outputs[] = {check.get()};
    engine::PrintJobReport report;
    if (const int rc = runJob(parser.positionalArguments().front(), loaded, outputs, {}, report); rc >= 0)
        return rc;
    return unscannable == 0 ? kExitOk : kExitFailure;
}

} // namespace mirel::cli
