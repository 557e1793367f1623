// mirel-cli print: a print job without a window. Loads a template, answers the
// label variables from --var, a system.ini or the main window's initial texts,
// limits the code store to the quantity, prepares the labels, checks that every
// barcode will scan at each output's resolution, and writes them out: as a
// prepared report (.frp), a PDF file, PNG pages or to a printer, any of them
// together. mirel-cli check runs the same job up to the check.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/PrinterWaitOptions.h"
#include "cli/StoreOptions.h"
#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/HomeFolder.h"
#include "core/Numbers.h"
#include "engine/SqlTableDataset.h"
#include "jobs/LabelJob.h"
#include "jobs/PrintRun.h"
#include "output/CupsJob.h"
#include "output/PageOutput.h"
#include "output/Preflight.h"
#include "output/PrintJob.h"
#include "output/Printers.h"
#include "production/JobLog.h"
#include "production/LabelSheets.h"
#include "production/PrinterCalibration.h"
#include "production/SheetLayout.h"
#include "template/PreparedReport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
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
                                QStringLiteral("Qt Sql driver of an external table (QSQLITE, QPSQL, QODBC, ...), "
                                               "or CSV for a CSV file."),
                                QStringLiteral("DRIVER")};
    QCommandLineOption connection{QStringLiteral("connection"),
                                  QStringLiteral("The external database: an SQLite file, an ODBC connection "
                                                 "string, or Host=..;Port=..;User=..;Password=..;Database=..; "
                                                 "for CSV the file"),
                                  QStringLiteral("TEXT")};
    QCommandLineOption table{QStringLiteral("table"), QStringLiteral("The external table (not needed for CSV)."),
                             QStringLiteral("NAME")};
    QCommandLineOption password{QStringLiteral("password"),
                                QStringLiteral("Answer to the template's password question."), QStringLiteral("P")};
    QCommandLineOption sheet{QStringLiteral("sheet"),
                             QStringLiteral("The stock sheet of glabels' catalogue to print on, \"BRAND PART\" "
                                            "(\"Avery L7160\"; see sheets), in place of the template's own: its "
                                            "paper, and each label where the sheet has it."),
                             QStringLiteral("NAME")};

    void AddTo(OptionParser& parser) const {
        parser.addOptions({db, storeOption(), stationOption(), waitOption(), quantity, var, settings, printer, external,
                           connection, table, password, sheet});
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
    // A CSV file is one table: --table is not needed.
    const bool csv = engine::isCsvDriver(parser.value(o.external));
    if (anyExternal && !(parser.isSet(o.external) && parser.isSet(o.connection) && (csv || parser.isSet(o.table)))) {
        printError(command + QStringLiteral(": an external table needs --external, --connection and --table "
                                            "(a CSV file: --external CSV --connection FILE)"));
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

    // A sheet named on the command line is laid onto the template's label page
    // as the page setup lays it, in place of the one the template keeps.
    if (parser.isSet(o.sheet)) {
        const production::SheetCatalogue catalogue = production::readSheetCatalogue();
        if (!catalogue.installed)
            return fail(QStringLiteral("--sheet: no stock sheet catalogue at %1 (install the package glabels-data)")
                            .arg(catalogue.folder));
        const production::LabelSheet* sheet = production::findSheet(catalogue, parser.value(o.sheet));
        if (sheet == nullptr) {
            printError(QStringLiteral("--sheet %1: no such sheet in %2 (mirel-cli sheets --search TEXT lists them)")
                           .arg(parser.value(o.sheet), catalogue.folder));
            return kExitUsage;
        }
        tmpl::TfrPage* page = production::labelPage(job.Report);
        for (auto it = job.Report.Pages.begin(); page == nullptr && it != job.Report.Pages.end(); ++it)
            if ((*it)->Type == tmpl::ptReport)
                page = it->get();
        if (page == nullptr)
            return fail(core::format(QStringLiteral("%1: the template has no report page to print"), templatePath));
        production::applySheet(*page, *sheet);
    }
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
    engine::JobFollow follow;
    if (!readPrinterWait(parser, follow))
        return kExitUsage;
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
    const NamedFile inputs[] = {
        {QStringLiteral("the template"), templatePath},
        {QStringLiteral("the code store"), storeFile(*location)},
        {QStringLiteral("--settings"), parser.value(job.settings)},
        {QStringLiteral("--connection"),
         parser.value(job.external).compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0 ||
                 engine::isCsvDriver(parser.value(job.external))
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

    // A PNG job replaces the pages of an earlier one whole; a folder that
    // holds anything else is not its to replace.
    if (parser.isSet(png)) {
        const QFileInfo folder(parser.value(png));
        if (folder.exists() && !folder.isDir())
            return fail(QStringLiteral("--png %1: a file, not a folder; nothing was printed").arg(folder.filePath()));
        if (folder.isDir()) {
            const QRegularExpression pageName(QStringLiteral("^page-\\d{4,}\\.png$"));
            for (const QString& name :
                 QDir(folder.filePath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (!pageName.match(name).hasMatch()) {
                    printError(
                        QStringLiteral("print: --png %1 holds %2, which is no page of a print job; give an empty "
                                       "folder or one of a job's pages; nothing was changed")
                            .arg(folder.filePath(), name));
                    return kExitUsage;
                }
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
    // The first label goes on a cell of the first sheet (or page); a cell past
    // its last would print blank sheets.
    if (const tmpl::TfrPage* page = production::labelPage(loaded.job.Report)) {
        const auto cells = static_cast<long long>(production::labelCells(*page).size());
        if (cells > 0 && firstCell > cells) {
            printError(core::format(QStringLiteral("--start-at: %1 is past the last label of the %2: give 1 to %3"),
                                    firstCell, page->Sheet ? page->Sheet->name : QStringLiteral("page"), cells));
            return kExitUsage;
        }
    }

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
    std::set<std::int64_t> blankLabels; // labels whose symbols are left blank (with --keep-going)
    // The first failures in full, then one line for the labels of the rest.
    engine::FailureDigest digest;
    engine::PrintJobOptions options;
    options.check = engine::preflightCheck(
        resolutions,
        [&unscannable, &blankLabels, &digest](const engine::PreflightFailure& failure) {
            if (digest.Add(failure))
                printError(engine::describePreflightFailure(failure));
            ++unscannable;
            blankLabels.insert(failure.label);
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
    // The run takes its codes by identity now: the labels carry them, and
    // the register notes them, whatever the store holds by the time the
    // labels are out. A reprint takes the logged job's codes, which must
    // still be those the job printed (the same IDs and codes at both ends).
    std::int64_t skip = 0, limit = core::roundHalfEven(loaded.job.Fields.quantity), offset = 0;
    if (reprint) {
        skip = production::firstCodeRecord(reprint->of);
        limit = reprint->of.result->codes;
        offset = reprint->first - 1 - skip;
    }
    std::optional<jobs::PrintRun> run;
    try {
        run.emplace(loaded.store.get(), skip, limit);
    } catch (const codes::CodeStoreError& e) {
        return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
    }
    const codes::CodeSnapshot& taken = run->codes();
    if (reprint) {
        const production::JobEntry& of = reprint->of;
        bool same = false;
        try {
            same = taken.size() == of.result->codes && taken.at(0).id == of.result->firstId &&
                   core::toUnicode(taken.at(0).key1) == of.result->firstCode &&
                   taken.at(taken.size() - 1).id == of.result->lastId &&
                   core::toUnicode(taken.at(taken.size() - 1).key1) == of.result->lastCode;
        } catch (const codes::CodeStoreError& e) {
            return fail(QString::fromUtf8(e.what()));
        }
        if (!same)
            return fail(core::format(QStringLiteral("%1: the code store no longer holds the codes of job %2 "
                                                    "(%3 to %4); nothing was printed"),
                                     loaded.store->description(), of.number, of.result->firstCode,
                                     of.result->lastCode));
    }
    loaded.job.CodeStoreAdapter.SetSnapshot(&taken, offset);

    // A code leaves the printer once: codes printed before (or imported again
    // after they were issued) are printed again only when asked for (a
    // reprint of a logged job asked already, --yes), and never while another
    // job prints them. The codes are reserved for this job until it ends.
    codes::PrintedBefore before;
    {
        const bool anyway = reprint || parser.isSet(allowReprint);
        try {
            before = reprint ? run->reserve(offset, reprint->last - reprint->first + 1, true)
                             : run->reserve(0, taken.size(), anyway);
        } catch (const codes::CodeStoreError& e) {
            return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        }
        QStringList examples;
        for (const AnsiString& code : before.examples)
            examples << core::toUnicode(code);
        const QString more = std::max(before.codes, before.running) > static_cast<std::int64_t>(examples.size())
                                 ? QStringLiteral(", ...")
                                 : QString();
        if (before.running > 0)
            return fail(core::format(QStringLiteral("%1: %2 codes of this job are being printed by another job now "
                                                    "(%3%4); nothing was printed"),
                                     loaded.store->description(), before.running, examples.join(QStringLiteral(", ")),
                                     more));
        if (before.codes > 0 && !anyway)
            return fail(core::format(QStringLiteral("%1: %2 codes of this job were printed before (%3%4); printed "
                                                    "again, the same code would be on two labels. Nothing was "
                                                    "printed; --allow-reprint prints them again"),
                                     loaded.store->description(), before.codes, examples.join(QStringLiteral(", ")),
                                     more));
        if (reprint)
            before = {};
    }

    // The job goes into the log before any label is printed: a job the log
    // cannot keep is not printed. Its number is the register's job unless
    // --job names another.
    {
        production::JobStart start;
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
            run->begin(start, parser.value(jobNumber), before.codes > 0);
        } catch (const production::JobLogError& e) {
            return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        } catch (const codes::CodeStoreError& e) {
            return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
        }
    }

    // The outputs take each page as soon as it is prepared; a printer comes
    // last, so a file that cannot be completed keeps it from printing. Files
    // are written under staged names and take theirs once the register holds
    // the job's codes.
    std::vector<std::unique_ptr<engine::PageSink>> sinks;
    if (parser.isSet(frp))
        sinks.push_back(engine::preparedFileOutput(run->stage(parser.value(frp)), loaded.job.Report));
    if (parser.isSet(output)) {
        sinks.push_back(engine::pdfOutput(run->stage(parser.value(output)), QFileInfo(templatePath).completeBaseName(),
                                          parser.isSet(dpi) ? static_cast<int>(resolution) : 0));
        sinks.back()->SetCalibration(fileCalibration);
    }
    if (parser.isSet(png)) {
        sinks.push_back(engine::pngOutput(run->stage(parser.value(png)), static_cast<int>(resolution)));
        sinks.back()->SetCalibration(fileCalibration);
    }
    if (parser.isSet(job.printer)) {
        engine::PrintOptions options;
        options.jobName = QFileInfo(templatePath).completeBaseName();
        options.follow = follow;
        std::unique_ptr<engine::PageSink> sink = engine::printerOutput(parser.value(job.printer), options);
        if (!sink) {
            jobs::SendResult none;
            none.result = QStringLiteral("failed");
            none.message = QStringLiteral("%1: no such printer").arg(parser.value(job.printer));
            run->complete(none);
            return fail(none.message);
        }
        sink->SetCalibration(printerCalibration);
        sinks.push_back(std::move(sink));
    }
    std::vector<engine::PageSink*> outputs;
    outputs.reserve(sinks.size());
    for (const auto& sink : sinks)
        outputs.push_back(sink.get());

    engine::PrintJobReport report;
    const int jobRc = runJob(templatePath, loaded, outputs, options, report);
    jobs::runStep("outputs-written");
    QString printJob;
    for (const auto& sink : sinks)
        if (const QString printed = engine::printJobOf(*sink); !printed.isEmpty())
            printJob = printed;
    jobs::SendResult sent;
    sent.result = jobRc < 0          ? QStringLiteral("printed")
                  : report.cancelled ? QStringLiteral("cancelled")
                                     : QStringLiteral("failed");
    if (jobRc >= 0)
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
    sent.cupsJob = printJob;
    sent.pages = report.prepared.pages;
    sent.labels = report.prepared.labels;
    sent.firstCode = offset;
    sent.codes = sinks.empty() ? 0 : loaded.job.CodeStoreAdapter.RecordsRead();
    sent.blankLabels = static_cast<std::int64_t>(blankLabels.size());
    for (const std::int64_t label : blankLabels)
        if (label > 0)
            sent.blankCodes.push_back(offset + (label - 1) / copies);
    sent.blankCodes.erase(std::unique(sent.blankCodes.begin(), sent.blankCodes.end()), sent.blankCodes.end());
    {
        QStringList where;
        if (!printJob.isEmpty())
            where << printJob;
        if (parser.isSet(output))
            where << QFileInfo(parser.value(output)).absoluteFilePath();
        if (parser.isSet(png))
            where << QFileInfo(parser.value(png)).absoluteFilePath();
        if (parser.isSet(frp))
            where << QFileInfo(parser.value(frp)).absoluteFilePath();
        sent.output = where.join(QStringLiteral(", "));
    }
    const jobs::SendRecord recorded = run->complete(sent);
    if (!recorded.logProblem.isEmpty())
        printError(recorded.logProblem);
    if (jobRc >= 0)
        return jobRc;
    if (!recorded.registerProblem.isEmpty())
        return fail(recorded.registerProblem +
                    QStringLiteral(" (the labels were printed; the register does not know it)"));
    if (!recorded.logProblem.isEmpty())
        return kExitFailure;
    const bool failed = unscannable > 0 || !report.failures.empty();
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
    OptionParser parser;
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
