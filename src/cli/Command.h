#pragma once
// The subcommand table and the small helpers every subcommand uses.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mirel::cli {

// A verb of a command with verbs (codes generate, log show, ...).
struct Subcommand {
    const char* name;
    const char* summary;                 // one line for `mirel-cli COMMAND --help`
    int (*run)(const QStringList& args); // args after the verb
};

struct Command {
    const char* name;
    const char* summary;                 // one line for `mirel-cli --help`
    int (*run)(const QStringList& args); // args after the subcommand name
    // The verbs, for a command that has them; `--help` lists their names after
    // the summary.
    std::span<const Subcommand> (*subcommands)() = nullptr;
};

// Every subcommand, in the order `--help` lists them.
std::span<const Command> commands();

// The verbs of the commands that have them.
std::span<const Subcommand> codesSubcommands();
std::span<const Subcommand> barcodeSubcommands();
std::span<const Subcommand> templateSubcommands();
std::span<const Subcommand> logSubcommands();

// One option as a command declares it: what its --help, the manual page and
// the shell completion say of it.
struct OptionInfo {
    QStringList names; // "o", "output"
    QString valueName; // empty for a switch
    QString description;
};

struct ArgumentInfo {
    QString name; // FILE, TEMPLATE, CODE, ...
    QString description;
    QString syntax; // as the usage line shows it, e.g. "[FILE...]"; empty: the name
};

// A command or verb as its parser declares it ("codes generate").
struct CommandInfo {
    QString name;
    QString description;
    std::vector<OptionInfo> options;
    std::vector<ArgumentInfo> arguments;
    // A command that also takes every option of another one (log reprint
    // takes print's), and the options of that one it refuses.
    QString inherits;
    QStringList refused;
};

// The parser every command reads its command line with: a QCommandLineParser
// that keeps what it is told, so that --help, the manual page and the shell
// completion are made from the one declaration.
class OptionParser : public QCommandLineParser {
public:
    void setApplicationDescription(const QString& description);
    bool addOption(const QCommandLineOption& option);
    bool addOptions(const QList<QCommandLineOption>& options);
    void addPositionalArgument(const QString& name, const QString& description, const QString& syntax = QString());
    // For a command that passes options on to another: see CommandInfo.
    void inheritOptions(const QString& command, const QStringList& refused);

    const CommandInfo& info() const { return m_info; }

private:
    CommandInfo m_info;
};

// Runs every command and verb up to the parsing of its command line and
// returns what their parsers declare, in the order --help lists them.
std::vector<CommandInfo> describeCommands();
// The same for one command without verbs ("print"); nothing for another name.
std::optional<CommandInfo> describeCommand(const QString& name);

// Output: UTF-8 on stdout; messages on stderr, one line each.
void printLine(const QString& line);
void printRaw(std::string_view bytes);
void printError(const QString& message);

// Parses `args` for subcommand `name` with `parser` (options already added).
// Handles --help. A command line is wrong (one line, exit code 2) when it holds
// more than `positionals` arguments that are no option, an empty argument, or
// an option with an empty value (paths, names, numbers; only free text, value
// name TEXT, and a password, P, may be empty). Returns -1 to go on, else the
// exit code to return at once.
// While describeCommands() runs, records the parser's declaration and returns 0.
int parseArguments(OptionParser& parser, const QString& name, const QStringList& args, int positionals = 0);
// For a command that reads its command line itself: while describeCommands()
// runs, records the declaration and returns 0; prints the help and returns 0
// when `args` asks for it; else returns -1.
int answerHelp(OptionParser& parser, const QString& name, const QStringList& args);

// A file a command is given, with the words that name its role in a message:
// {"-o", "out.pdf"}, {"the code store", "dbno.csh"}.
struct NamedFile {
    QString role;
    QString path;
};
// Refuses a command whose outputs would destroy what it reads: false, after one
// line on stderr, when an output is the same file as an input or as another
// output (after resolving links, hard links included). Empty paths are skipped.
bool distinctFiles(const QString& name, std::span<const NamedFile> inputs, std::span<const NamedFile> outputs);

// Reads a whole number option; on failure prints "<option>: ..." and returns false.
bool optionInteger(const QCommandLineParser& parser, const QString& option, long long& value);

} // namespace mirel::cli
