#pragma once
// The subcommand table and the small helpers every subcommand uses.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <span>
#include <string_view>
#include <vector>

namespace mirel::cli {

struct Command {
    const char* name;
    const char* summary;                 // one line for `mirel-cli --help`
    int (*run)(const QStringList& args); // args after the subcommand name
};

// Every subcommand, in the order `--help` lists them.
std::span<const Command> commands();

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
int parseArguments(QCommandLineParser& parser, const QString& name, const QStringList& args, int positionals = 0);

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
