// mirel-cli template dump / convert: templates (.frf, .frt), dictionary files
// (.frd) and prepared reports (.frp) as JSON, and conversion to a current .frf.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "template/PreparedReport.h"
#include "template/TemplateJson.h"
#include "template/TfrReport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <optional>

namespace mirel::cli {

namespace {

// Exit code when the reader showed a message: the read went wrong even though output may still be
// printed.
constexpr int kExitMessageShown = 3;

// The reader's messages go to stderr; the password comes from --password.
class CliHost final : public tmpl::TemplateHost {
public:
    // The password is held as the reader's byte string, already converted from the command line's
    // text.
    explicit CliHost(std::optional<AnsiString> password) : m_password(std::move(password)) {}

    // Carriage returns become spaces and the ends are trimmed before printing as "caption: text".
    // Each printed message is counted for ReportSilentFailure.
    void ShowError(const QString& text, const QString& caption) override {
        QString oneLine = text;
        oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
        printError(caption + QStringLiteral(": ") + oneLine.trimmed());
        ++m_printed;
    }
    // A password question with no --password prints a hint and counts it as a printed message, so
    // it is not taken for a wrong password later.
    std::optional<AnsiString> AskPassword() override {
        m_asked = true;
        if (!m_password) {
            printError(QStringLiteral("the template is password protected; give its password with --password"));
            ++m_printed;
        }
        return m_password;
    }
    // A read that ended with a message this host did not print was a wrong
    // password: say so.
    void ReportSilentFailure(bool messageShown) {
        // A read that shows a message after asking for the password, while this host printed
        // nothing, is reported as a wrong password. Reads that never asked stay silent here.
        if (messageShown && m_asked && m_printed == 0)
            printError(QStringLiteral("wrong password: the template was not loaded"));
    }

private:
    std::optional<AnsiString> m_password;
    // Set by AskPassword; a read that never asked cannot be a password failure.
    bool m_asked = false;
    // How many lines this host printed during the read.
    int m_printed = 0;
};

enum class FileKind { Template, NewReportTemplate, Dictionary, Prepared };

// The suffix is compared in lower case, so "A.FRD" is a dictionary. Any other suffix, including
// none, is read as a template.
FileKind kindOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("frt"))
        return FileKind::NewReportTemplate;
    if (suffix == QLatin1String("frd"))
        return FileKind::Dictionary;
    if (suffix == QLatin1String("frp"))
        return FileKind::Prepared;
    return FileKind::Template;
}

// The file's bytes, or nothing after one line on stderr.
std::optional<std::string> readInput(const QString& path) {
    if (!QFileInfo::exists(path)) {
        printError(QStringLiteral("%1: no such file").arg(path));
        return std::nullopt;
    }
    try {
        // readFileBytes reports its failures as FileError, whose text is printed as the one stderr
        // line.
        return core::readFileBytes(path);
    } catch (const core::FileError& e) {
        printError(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// One read's report, its result and, for a .frt only, the description and picture the template
// carries.
struct Loaded {
    tmpl::TfrReport report;
    tmpl::LoadResult result;
    tmpl::NewReportTemplate parts;
};

// Reads a template, a new-report template or a dictionary file into a report.
void loadReport(const std::string& bytes, FileKind kind, const QString& path, tmpl::TemplateHost& host, Loaded& into) {
    if (kind == FileKind::NewReportTemplate) {
        // A .frt fills the result through the pointer and returns its extra parts; the other kinds
        // leave `parts` default.
        into.parts = into.report.LoadFromTemplateBytes(bytes, host, &into.result);
    } else if (kind == FileKind::Dictionary) {
        into.report.Dictionary.LoadFromBytes(bytes);
        // A dictionary file carries no version of its own, so the result claims the current one;
        // messageShown is left at its default.
        into.result.version = tmpl::kCurrentVersion;
    } else {
        // FileName is set before LoadFromBytes, which reads with the host and `true` passed.
        into.report.FileName = path;
        into.result = into.report.LoadFromBytes(bytes, host, true);
    }
}

int runDump(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a label template (.frf; .frt, .frd or .frp by extension) and prints what it holds as JSON."));
    const QCommandLineOption password(
        QStringLiteral("password"), QStringLiteral("Answer to the template's password question."), QStringLiteral("P"));
    parser.addOption(password);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to read."));
    if (const int rc = parseArguments(parser, QStringLiteral("template dump"), args, 1); rc >= 0)
        return rc;
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("template dump: give exactly one FILE"));
        return kExitUsage;
    }
    const QString path = parser.positionalArguments().front();
    const std::optional<std::string> bytes = readInput(path);
    if (!bytes)
        return kExitFailure;
    // Both subcommands hand the reader the same CliHost built from --password; an absent option
    // yields no password, so a question is answered with nothing.
    CliHost host(parser.isSet(password) ? std::optional(core::fromUnicode(parser.value(password))) : std::nullopt);
    const FileKind kind = kindOf(path);
    QJsonObject json;
    bool shown = false;
    // A prepared report is read without the host, so `shown` stays false and the exit is 0.
    if (kind == FileKind::Prepared) {
        tmpl::TfrReport report;
        tmpl::TfrPreparedPages pages;
        const tmpl::PreparedLoadResult load = pages.LoadFromBytes(*bytes, report);
        json = tmpl::preparedJson(pages, load, report);
    } else {
        Loaded loaded;
        loadReport(*bytes, kind, path, host, loaded);
        shown = loaded.result.messageShown;
        // Called before the JSON is printed, so the wrong-password line precedes the output on the
        // terminal.
        host.ReportSilentFailure(shown);
        if (kind == FileKind::Dictionary) {
            json = QJsonObject{{QStringLiteral("dictionary"), tmpl::dictionaryJson(loaded.report.Dictionary)}};
        } else {
            json = tmpl::reportJson(loaded.report, loaded.result.version);
            if (kind == FileKind::NewReportTemplate) {
                QJsonArray description;
                for (const AnsiString& line : loaded.parts.description)
                    description.append(core::toUnicode(line));
                json[QStringLiteral("description")] = description;
                // The picture size is stored as a double, the number type a QJsonValue holds.
                json[QStringLiteral("pictureBytes")] = static_cast<double>(loaded.parts.picture.size());
            }
        }
    }
    printRaw(QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString());
    // The JSON is printed even after a message was shown; only the exit code, 3, tells the caller
    // the read went wrong.
    return shown ? kExitMessageShown : kExitOk;
}

int runConvert(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a label template (.frf, .frt, or a .frd dictionary) and writes it as a current .frf file."));
    const QCommandLineOption password(
        QStringLiteral("password"), QStringLiteral("Answer to the template's password question."), QStringLiteral("P"));
    parser.addOption(password);
    parser.addPositionalArgument(QStringLiteral("IN"), QStringLiteral("The file to read."));
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("The .frf file to write."));
    if (const int rc = parseArguments(parser, QStringLiteral("template convert"), args, 2); rc >= 0)
        return rc;
    if (parser.positionalArguments().size() != 2) {
        printError(QStringLiteral("template convert: give IN and OUT"));
        return kExitUsage;
    }
    const QString in = parser.positionalArguments()[0];
    const QString out = parser.positionalArguments()[1];
    const NamedFile inputs[] = {{QStringLiteral("IN"), in}};
    const NamedFile outputs[] = {{QStringLiteral("OUT"), out}};
    // The file check runs before anything is read, so IN and OUT naming the same file never loads.
    if (!distinctFiles(QStringLiteral("template convert"), inputs, outputs))
        return kExitUsage;
    const FileKind kind = kindOf(in);
    // A .frp is refused by its suffix alone, before its bytes are read.
    if (kind == FileKind::Prepared) {
        printError(QStringLiteral("%1: a prepared report holds no template to convert").arg(in));
        return kExitFailure;
    }
    const std::optional<std::string> bytes = readInput(in);
    if (!bytes)
        return kExitFailure;
    CliHost host(parser.isSet(password) ? std::optional(core::fromUnicode(parser.value(password))) : std::nullopt);
    Loaded loaded;
    loadReport(*bytes, kind, in, host, loaded);
    host.ReportSilentFailure(loaded.result.messageShown);
    // A shown message stops before SaveToFile, so OUT keeps whatever it held.
    if (loaded.result.messageShown) {
        // What a failed read leaves is not the template: keep OUT as it was.
        printError(QStringLiteral("%1 was not written").arg(out));
        return kExitMessageShown;
    }
    try {
        loaded.report.SaveToFile(out);
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    return kExitOk;
}

// Shared by runTemplate's dispatch and templateSubcommands, so the two list the same names.
constexpr Subcommand kSubcommands[] = {
    {"dump", "a template (.frf, .frt, .frd, .frp by extension) as JSON", runDump},
    {"convert", "a template written as a current .frf file", runConvert},
};

} // namespace

std::span<const Subcommand> templateSubcommands() { return kSubcommands; }

int runTemplate(const QStringList& args) {
    const QString usage = QStringLiteral("Usage: mirel-cli template dump FILE [--password P]\n"
                                         "       mirel-cli template convert IN OUT [--password P]");
    // No arguments prints the usage and fails with the usage code; an explicit --help or -h prints
    // it and succeeds.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        printLine(usage);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    for (const Subcommand& sub : kSubcommands)
        if (args[0] == QLatin1String(sub.name))
            return sub.run(args.mid(1));
    printError(QStringLiteral("template: unknown subcommand '%1' (dump, convert)").arg(args[0]));
    return kExitUsage;
}

} // namespace mirel::cli
