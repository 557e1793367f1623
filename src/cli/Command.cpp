/*
 * Gives every command a shared way to declare and parse its command line. OptionParser passes
 * options and positional arguments on to QCommandLineParser and also records them in a
 * CommandInfo. A command declares its options, then calls parseArguments, or answerHelp if it
 * parses its own arguments, and goes on only when that returns -1. describeCommands and
 * describeCommand set g_described and run commands with --help; parseArguments and answerHelp then
 * store the declaration there and return 0 before any work is done. The print functions write
 * UTF-8 to stdout or, with a "mirel-cli: " prefix, to stderr.
 */
#include "cli/Command.h"

#include "cli/Cli.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Numbers.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace mirel::cli {

namespace {

// Set while describeCommands() runs: the parsers' declarations go here, and no
// command goes past parsing its command line.
std::vector<CommandInfo>* g_described = nullptr;

// Options a parser was given past OptionParser (through a QCommandLineParser
// reference): its help lists them, its declaration does not.
QStringList undeclaredOptions(const OptionParser& parser) {
    // Matches Qt's help lines for options: two spaces, a dash, then everything up to the two
    // spaces before the description. For example, "  -o, --output <FILE>  The file to write."
    // gives "-o, --output " after the cut at '<', and so the names o and output.
    static const QRegularExpression optionLine(QStringLiteral("^  (-[^ ].*?)(?:  |$)"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression optionName(QStringLiteral("--?([A-Za-z0-9][A-Za-z0-9-]*)"));
    QStringList undeclared;
    const QString help = parser.helpText();
    for (auto line = optionLine.globalMatch(help); line.hasNext();) {
        const QString names = line.next().captured(1).section(QLatin1Char('<'), 0, 0);
        for (auto name = optionName.globalMatch(names); name.hasNext();) {
            const QString found = name.next().captured(1);
            // A name that appears in the help but not in info().options must have been added
            // through the base class, bypassing the record.
            const bool declared = std::any_of(parser.info().options.begin(), parser.info().options.end(),
                                              [&](const OptionInfo& o) { return o.names.contains(found); });
            if (!declared)
                undeclared << found;
        }
    }
    return undeclared;
}

const CommandInfo* describedAs(const OptionParser& parser, const QString& name) {
    // Outside describing, returns nullptr and the command goes on to parse normally.
    if (!g_described)
        return nullptr;
    // Throws rather than record a declaration that lacks options the help shows.
    if (const QStringList undeclared = undeclaredOptions(parser); !undeclared.isEmpty())
        throw std::logic_error(core::format(QStringLiteral("%1: options %2 were added past OptionParser"), name,
                                            undeclared.join(QStringLiteral(", ")))
                                   .toStdString());
    CommandInfo info = parser.info();
    info.name = name;
    g_described->push_back(std::move(info));
    // The pointer into the vector is only valid until the next push_back; callers only test it for
    // null.
    return &g_described->back();
}

// Whether an option's value may be empty: free text (value name TEXT) and
// passwords (P), as its declaration names its value.
bool mayBeEmpty(const OptionParser& parser, const QString& option) {
    // The first declaration that has the name decides. An option that was never declared counts as
    // not allowed to be empty.
    for (const OptionInfo& declared : parser.info().options)
        if (declared.names.contains(option))
            return declared.valueName == QLatin1String("TEXT") || declared.valueName == QLatin1String("P");
    return false;
}

void printHelp(const QCommandLineParser& parser, const QString& name) {
    // The parser names the executable alone; name the subcommand too.
    QString text = parser.helpText();
    // Finds the space that ends the executable's name, searching from just past "Usage: ".
    // Everything before it is replaced, so "Usage: X [options]" becomes "Usage: mirel-cli codes
    // generate [options]".
    const qsizetype afterUsage = text.indexOf(QLatin1Char(' '), 7);
    if (text.startsWith(QLatin1String("Usage: ")) && afterUsage > 0)
        text.replace(0, afterUsage, QStringLiteral("Usage: mirel-cli ") + name);
    printRaw(text.toStdString());
}

const QCommandLineOption& helpOption() {
    // One static option is shared by all parsers, so isSet(helpOption()) asks about the option
    // each parser was given.
    static const QCommandLineOption option(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                           QStringLiteral("Shows this help."));
    return option;
}

} // namespace

void OptionParser::setApplicationDescription(const QString& description) {
    // Each setter records its declaration in m_info before passing it to the base class, so info()
    // describes what the help text shows.
    m_info.description = description;
    QCommandLineParser::setApplicationDescription(description);
}

bool OptionParser::addOption(const QCommandLineOption& option) {
    m_info.options.push_back({option.names(), option.valueName(), option.description()});
    return QCommandLineParser::addOption(option);
}

bool OptionParser::addOptions(const QList<QCommandLineOption>& options) {
    bool added = true;
    for (const QCommandLineOption& option : options)
        added = addOption(option) && added;
    return added;
}

void OptionParser::addPositionalArgument(const QString& name, const QString& description, const QString& syntax) {
    m_info.arguments.push_back({name, description, syntax});
    QCommandLineParser::addPositionalArgument(name, description, syntax);
}

// Only records the inheritance in the description; no options are copied.
void OptionParser::inheritOptions(const QString& command, const QStringList& refused) {
    m_info.inherits = command;
    m_info.refused = refused;
}

std::vector<CommandInfo> describeCommands() {
    std::vector<CommandInfo> described;
    // The Reset destructor clears g_described even if a command throws, so later ordinary runs
    // parse instead of only declaring.
    g_described = &described;
    struct Reset {
        ~Reset() { g_described = nullptr; }
    } reset;
    const QStringList help{QStringLiteral("--help")};
    // Each run must append exactly one declaration. A command that returns before parseArguments
    // or answerHelp appends none and triggers the logic_error.
    auto run = [&](const Command& command, const QStringList& args, const QString& name) {
        const size_t before = described.size();
        command.run(args);
        if (described.size() != before + 1)
            throw std::logic_error(
                core::format(QStringLiteral("%1 declares no command line through parseArguments or answerHelp"), name)
                    .toStdString());
    };
    for (const Command& command : commands()) {
        const QString name = QString::fromLatin1(command.name);
        if (command.subcommands) {
            for (const Subcommand& sub : command.subcommands())
                run(command, QStringList{QString::fromLatin1(sub.name)} + help,
                    name + QLatin1Char(' ') + QString::fromLatin1(sub.name));
        } else {
            run(command, help, name);
        }
    }
    return described;
}

// Looks only at commands without subcommands. Returns nullopt for an unknown name, for a command
// with subcommands, or for a command that declared nothing.
std::optional<CommandInfo> describeCommand(const QString& name) {
    for (const Command& command : commands()) {
        if (command.subcommands || name != QLatin1String(command.name))
            continue;
        std::vector<CommandInfo> described;
        g_described = &described;
        struct Reset {
            ~Reset() { g_described = nullptr; }
        } reset;
        command.run({QStringLiteral("--help")});
        if (described.size() == 1)
            return described.front();
    }
    return std::nullopt;
}

void printRaw(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void printLine(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString& message) {
    // Flushing stdout first keeps earlier output ahead of the error when both streams go to one
    // terminal or file.
    std::fflush(stdout);
    // One line, whatever the message holds: a database driver's message may
    // run over several.
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = message.trimmed();
    line.replace(lineBreaks, QStringLiteral(" "));
    const QByteArray utf8 = (QStringLiteral("mirel-cli: ") + line).toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fputc('\n', stderr);
}

// For commands that parse their own arguments: it only checks whether --help or -h appears
// anywhere, and returns -1 to let the caller go on.
int answerHelp(OptionParser& parser, const QString& name, const QStringList& args) {
    parser.addOption(helpOption());
    if (describedAs(parser, name))
        return kExitOk;
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        printHelp(parser, name);
        return kExitOk;
    }
    return -1;
}

int parseArguments(OptionParser& parser, const QString& name, const QStringList& args, int positionals) {
    // A single-dash word such as -store is read as the long option --store, not as the letters s,
    // t, o, r, e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(helpOption());
    if (describedAs(parser, name))
        return kExitOk;
    QStringList argv = args;
    // parse treats the first element as the program name and skips it, so a placeholder is put in
    // front.
    argv.prepend(QStringLiteral("mirel-cli ") + name);
    if (!parser.parse(argv)) {
        printError(name + QStringLiteral(": ") + parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(helpOption())) {
        printHelp(parser, name);
        return kExitOk;
    }
    const QStringList given = parser.positionalArguments();
    // For example, with 1 positional allowed and arguments "a b", it prints "unexpected argument
    // 'b'" and exits 2.
    if (given.size() > positionals) {
        printError(core::format(QStringLiteral("%1: unexpected argument '%2' (see mirel-cli %1 --help)"), name,
                                given[positionals]));
        return kExitUsage;
    }
    if (given.contains(QString())) {
        printError(name + QStringLiteral(": an argument is empty"));
        return kExitUsage;
    }
    for (const QString& option : parser.optionNames()) {
        // Free text and a password may be empty; a file, a name or a number may not.
        if (parser.values(option).contains(QString()) && !mayBeEmpty(parser, option)) {
            printError(core::format(QStringLiteral("%1: %2%3 is empty"), name,
                                    option.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), option));
            return kExitUsage;
        }
    }
    return -1;
}

// An output with an empty path (an unset option) is skipped. Each output is compared with every
// input and with the outputs before it, and the first clash is reported and returns false. Callers
// run this before opening the store, which is why the message can say nothing was changed.
bool distinctFiles(const QString& name, std::span<const NamedFile> inputs, std::span<const NamedFile> outputs) {
    auto clash = [&](const NamedFile& output, const NamedFile& other) {
        printError(core::format(QStringLiteral("%1: %2 %3 is the same file as %4 %5; nothing was changed"), name,
                                output.role, output.path, other.role, other.path));
        return false;
    };
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        if (output.path.isEmpty())
            continue;
        for (const NamedFile& input : inputs)
            if (core::sameFile(output.path, input.path))
                return clash(output, input);
        for (size_t j = 0; j < i; ++j)
            if (core::sameFile(output.path, outputs[j].path))
                return clash(output, outputs[j]);
    }
    return true;
}

bool optionInteger(const QCommandLineParser& parser, const QString& option, long long& value) {
    const QString text = parser.value(option);
    // Text that tryParseInteger rejects is reported, e.g. "--limit: 'ten' is not a whole number",
    // and value is left as it was.
    if (const auto v = core::tryParseInteger(text.toStdString())) {
        value = *v;
        return true;
    }
    printError(QStringLiteral("--%1: '%2' is not a whole number").arg(option, text));
    return false;
}

} // namespace mirel::cli
