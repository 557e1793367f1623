#include "cli/JobOptions.h"

#include "cli/Cli.h"
#include "cli/StoreOptions.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Numbers.h"
#include "engine/SqlTableDataset.h"
#include "output/CupsJob.h"
#include "output/Printers.h"
#include "production/LabelSheets.h"
#include "production/SheetLayout.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <cmath>
#include <optional>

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

// Most labels a job may ask for: beyond any code store, and still exact as a
// whole number in a double.
constexpr double kMostLabels = 1e15;

} // namespace

int fail(const QString& message) {
    printError(message);
    return kExitFailure;
}

void JobOptions::AddTo(OptionParser& parser) const {
    parser.addOptions({db, storeOption(), stationOption(), waitOption(), quantity, var, settings, printer, external,
                       connection, table, password, sheet});
}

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
            if (const QString refusal = output::queueRefusal(name); !refusal.isEmpty())
                return fail(refusal);
        output::QtPrinterLayer& layer = output::installSystemPrinters();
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

} // namespace mirel::cli
