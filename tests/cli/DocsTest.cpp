// mirel-cli's descriptions: its --help, its manual page and its bash
// completion must each name every command, verb and option the commands
// declare. The manual page and the completion are the ones the build made.

#include "cli/Docs.h"
#include "cli/Command.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using mirel::cli::CommandInfo;
using mirel::cli::OptionInfo;
using mirel::test::runProgram;

// Option names are stored without dashes; a one-letter name gets one dash and any longer name gets
// two, so "o" becomes "-o" and "type" becomes "--type".
QString dashed(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

// Reads a file that the build placed in MIREL_DOC_DIR, decoded as UTF-8.
QString builtFile(const char* name) {
    QFile file(QStringLiteral(MIREL_DOC_DIR "/") + QLatin1String(name));
    // A file that cannot be opened gives an empty string, so callers treat an empty result as "no
    // such file".
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Calls describeCommands() once, on the first call, and keeps the result in a function-local
// static that every test here shares by reference.
const std::vector<CommandInfo>& described() {
    static const std::vector<CommandInfo> commands = mirel::cli::describeCommands();
    return commands;
}

// What the completion offers for the words of a command line (the last one
// being completed), one word a line, from a bash that sourced it.
std::map<QString, QStringList> completions(const std::vector<QStringList>& lines, const QString& folder = {}) {
    // The script runs under bash -c. The completion file arrives as "$1", because the argument
    // after the script fills $0.
    QString script = QStringLiteral("source \"$1\"\n");
    for (const QStringList& line : lines) {
        // Each word is wrapped in single quotes, so an empty word still takes its own slot in
        // COMP_WORDS and stands for the word being completed.
        QStringList quoted;
        for (const QString& word : line)
            quoted << QLatin1Char('\'') + word + QLatin1Char('\'');
        // COMP_WORDS starts with mirel-cli, so the last word's index equals line.size(). For
        // {"barcode","render","-"}, COMP_WORDS holds four words and COMP_CWORD is 3. After each
        // call, an "@@" marker line carries the joined words, then every COMPREPLY entry follows
        // on its own line.
        script += QStringLiteral("COMP_WORDS=(mirel-cli %1); COMP_CWORD=%2; COMPREPLY=(); _mirel_cli\n"
                                 "echo '@@%3'; printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                      .arg(quoted.join(QLatin1Char(' ')))
                      .arg(line.size())
                      .arg(line.join(QLatin1Char(' ')));
    }
    // Runs in the given folder when there is one, so file and folder completion look there.
    QProcess bash;
    if (!folder.isEmpty())
        bash.setWorkingDirectory(folder);
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), script, QStringLiteral("bash"), QStringLiteral(MIREL_DOC_DIR "/mirel-cli.bash")});
    // A timeout fails the test, but the output read so far is still parsed.
    EXPECT_TRUE(bash.waitForFinished(60000));
    // On a non-zero exit, bash's stderr is printed, for example when the completion file failed to
    // source.
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    // Each marker line switches the key, and the words after it go to that key. The line of one
    // empty word joins to "", so its key is the empty string. A line whose COMPREPLY is empty
    // leaves no entry at all, which is why callers check count() before at().
    std::map<QString, QStringList> offered;
    QString current;
    for (const QString& line : QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("@@")))
            current = line.mid(2);
        else if (!line.isEmpty())
            offered[current] << line;
    }
    return offered;
}

} // namespace

// Every command and verb the program dispatches declares its command line,
// and the help of the program names them all.
TEST(CliDocs, HelpNamesEveryCommandAndVerb) {
    // The program's top-level help must succeed before its text is searched.
    const auto help = runProgram({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    const QString text = QString::fromStdString(help.out);
    for (const mirel::cli::Command& command : mirel::cli::commands()) {
        const QString name = QString::fromLatin1(command.name);
        // Finds the help line that starts with two spaces and the command's name. The space
        // required after the name keeps a name from matching the start of a longer one.
        const qsizetype at = text.indexOf(QStringLiteral("\n  ") + name + QLatin1Char(' '));
        ASSERT_GE(at, 0) << name.toStdString();
        // Takes that line without its newlines. If it is the last line, indexOf returns -1, the
        // length turns negative, and mid() returns the rest of the text.
        const QString line = text.mid(at + 1, text.indexOf(QLatin1Char('\n'), at + 1) - at - 1);
        // subcommands may be empty. When it is set, every verb must be named on the command's own
        // help line.
        if (command.subcommands) {
            for (const mirel::cli::Subcommand& sub : command.subcommands())
                EXPECT_TRUE(line.contains(QString::fromLatin1(sub.name))) << line.toStdString() << ": " << sub.name;
        }
    }
    // A command with verbs counts once per verb, and a command without verbs counts once. Three
    // verbs of one command plus two plain commands must give five described entries.
    size_t verbs = 0;
    for (const mirel::cli::Command& command : mirel::cli::commands())
        verbs += command.subcommands ? command.subcommands().size() : 1;
    EXPECT_EQ(described().size(), verbs);
}

// Each command's --help lists its arguments and every option it declares.
TEST(CliDocs, EachCommandsHelpListsItsOptions) {
    for (const CommandInfo& command : described()) {
        // A verb's name is "command verb"; splitting it gives two arguments, then --help is added.
        // For example: barcode render --help.
        const auto help = runProgram(command.name.split(QLatin1Char(' ')) + QStringList{QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command.name.toStdString();
        const QString text = QString::fromStdString(help.out);
        // The usage line must name the full command, verb included.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Usage: mirel-cli ") + command.name)) << text.toStdString();
        // Every name of every option is checked, short and long alike, in dashed form.
        for (const OptionInfo& option : command.options)
            for (const QString& name : option.names)
                EXPECT_TRUE(text.contains(dashed(name))) << command.name.toStdString() << ": " << name.toStdString();
        for (const auto& argument : command.arguments)
            EXPECT_TRUE(text.contains(argument.name)) << command.name.toStdString();
    }
}

// The manual page the build made describes every command, argument and option.
TEST(CliDocs, ManualPageDescribesEveryOption) {
    // The manual page is the one the build wrote, not one generated here.
    const QString page = builtFile("mirel-cli.1");
    // Empty means the page is missing or could not be read.
    ASSERT_FALSE(page.isEmpty()) << "no " MIREL_DOC_DIR "/mirel-cli.1";
    // No @COMMANDS@ marker may remain in the page.
    EXPECT_FALSE(page.contains(QLatin1String("@COMMANDS@")));
    for (const CommandInfo& command : described()) {
        // Each command's section starts with a .SS line that holds its quoted name. For example:
        // .SS "barcode render".
        const qsizetype at = page.indexOf(QStringLiteral(".SS \"") + command.name + QLatin1Char('"'));
        ASSERT_GE(at, 0) << command.name.toStdString();
        // The section runs up to the next .SS line. For the last section end is -1, so mid() gets
        // -1 and takes the rest of the page.
        const qsizetype end = page.indexOf(QLatin1String(".SS "), at + 1);
        const QString section = page.mid(at, end < 0 ? -1 : end - at);
        for (const OptionInfo& option : command.options) {
            // Options named help are not required in the manual page.
            if (option.names.contains(QLatin1String("help")))
                continue;
            for (const QString& name : option.names) {
                // troff writes each hyphen as \- and bold as \fB…\fR, so "type" must appear as
                // \fB\-\-type\fR.
                QString troff = dashed(name);
                troff.replace(QLatin1Char('-'), QLatin1String("\\-"));
                EXPECT_TRUE(section.contains(QStringLiteral("\\fB") + troff + QStringLiteral("\\fR")))
                    << command.name.toStdString() << ": " << name.toStdString();
            }
        }
        // Each argument must begin an italic .TP term inside the command's section.
        for (const auto& argument : command.arguments)
            EXPECT_TRUE(section.contains(QStringLiteral(".TP\n\\fI") + argument.name))
                << command.name.toStdString() << ": " << argument.name.toStdString();
    }
}

// The completion offers every command, verb and option, barcode types for
// --type, the CUPS-independent values it knows, and files where a command
// takes a file.
TEST(CliDocs, CompletionOffersEveryCommandVerbAndOption) {
    // One empty word completes the first word after mirel-cli, which should offer the top-level
    // commands.
    std::vector<QStringList> lines{{QString()}};
    std::map<QString, QStringList> verbs;
    for (const CommandInfo& command : described()) {
        // Each command line is followed by "-", so its key is, for example, "barcode render -" and
        // options are offered.
        lines.push_back(command.name.split(QLatin1Char(' ')) + QStringList{QStringLiteral("-")});
        // Names with a space are verbs, grouped by command: "barcode render" adds "render" under
        // "barcode".
        if (command.name.contains(QLatin1Char(' ')))
            verbs[command.name.section(QLatin1Char(' '), 0, 0)] << command.name.section(QLatin1Char(' '), 1);
    }
    // Each command with verbs gets a line of the command and an empty word, whose key ends in a
    // space, for example "barcode ".
    for (const auto& [command, _] : verbs)
        lines.push_back({command, QString()});
    // All lines go through one bash run.
    const auto offered = completions(lines);

    // A missing key yields an empty list, so the expectations fail with a name instead of at()
    // throwing.
    const QStringList top = offered.count(QString()) ? offered.at(QString()) : QStringList();
    // The top level is checked against the dispatched commands, not against the described verbs.
    for (const mirel::cli::Command& command : mirel::cli::commands())
        EXPECT_TRUE(top.contains(QString::fromLatin1(command.name))) << command.name;
    for (const auto& [command, names] : verbs) {
        const QStringList got =
            offered.count(command + QLatin1Char(' ')) ? offered.at(command + QLatin1Char(' ')) : QStringList();
        for (const QString& verb : names)
            EXPECT_TRUE(got.contains(verb)) << command.toStdString() << " " << verb.toStdString();
    }
    for (const CommandInfo& command : described()) {
        // The key is the joined line: the command's words, a space and "-".
        const QString key = command.name + QStringLiteral(" -");
        const QStringList got = offered.count(key) ? offered.at(key) : QStringList();
        // The options checked are those allOptions() gives for this command together with the
        // described ones.
        for (const OptionInfo& option : mirel::cli::allOptions(command, described()))
            for (const QString& name : option.names)
                if (name.size() > 1) {
                    EXPECT_TRUE(got.contains(dashed(name))) << command.name.toStdString() << ": " << name.toStdString();
                }
    }
}

// Value and file completion, with bash working in a temporary folder.
TEST(CliDocs, CompletionOffersValuesAndFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A file and a folder give file and folder completion something to match by prefix.
    mirel::test::writeFile(folder.filePath(QStringLiteral("labels.frf")), "x");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("pages")));
    const struct {
        QStringList line;
        QStringList expected; // among the words offered
        QStringList absent;
    } cases[] = {
        {{QStringLiteral("barcode"), QStringLiteral("render"), QStringLiteral("--type"), QStringLiteral("Code3")},
         {QStringLiteral("Code39"), QStringLiteral("Code39\\ Extended")},
         {QStringLiteral("EAN13")}},
        {{QStringLiteral("barcode"), QStringLiteral("pattern"), QStringLiteral("--type"), QString()},
         {QStringLiteral("EAN13"), QStringLiteral("UPC\\ Supp5"), QStringLiteral("22")},
         {}},
        {{QStringLiteral("print"), QStringLiteral("lab")}, {QStringLiteral("labels.frf")}, {}},
        {{QStringLiteral("print"), QStringLiteral("labels.frf"), QStringLiteral("--quantity"), QStringLiteral("5"),
          QStringLiteral("--")},
         {QStringLiteral("--keep-going"), QStringLiteral("--png")},
         {QStringLiteral("labels.frf")}},
        {{QStringLiteral("print"), QStringLiteral("labels.frf"), QStringLiteral("--png"), QStringLiteral("pa")},
         {QStringLiteral("pages")},
         {}},
        {{QStringLiteral("print"), QStringLiteral("labels.frf"), QStringLiteral("--external"), QString()},
         {QStringLiteral("QSQLITE"), QStringLiteral("QPSQL")},
         {}},
        {{QStringLiteral("codes"), QStringLiteral("verify"), QString()}, {}, {QStringLiteral("labels.frf")}},
        {{QStringLiteral("codes"), QStringLiteral("import"), QString()}, {QStringLiteral("labels.frf")}, {}},
        {{QStringLiteral("pdf417"), QStringLiteral("--ecc"), QString()},
         {QStringLiteral("auto"), QStringLiteral("8")},
         {}},
        {{QStringLiteral("log"), QStringLiteral("reprint"), QStringLiteral("3"), QStringLiteral("--labels"), QString()},
         {},
         {QStringLiteral("labels.frf")}},
        {{QStringLiteral("log"), QStringLiteral("reprint"), QStringLiteral("3"), QStringLiteral("--")},
         {QStringLiteral("--labels"), QStringLiteral("--yes"), QStringLiteral("--printer")},
         {QStringLiteral("--quantity"), QStringLiteral("--external")}},
    };
    std::vector<QStringList> lines;
    for (const auto& c : cases)
        lines.push_back(c.line);
    // The working directory is the folder, so "lab" can complete to labels.frf and "pa" to pages.
    const auto offered = completions(lines, folder.path());
    for (const auto& c : cases) {
        // The key is built the same way the marker was, so a trailing empty word leaves a trailing
        // space.
        const QString key = c.line.join(QLatin1Char(' '));
        const QStringList got = offered.count(key) ? offered.at(key) : QStringList();
        // A failure prints the whole offered list, which shows what came instead.
        for (const QString& word : c.expected)
            EXPECT_TRUE(got.contains(word)) << key.toStdString() << ": " << word.toStdString() << " not in "
                                            << got.join(QLatin1Char(' ')).toStdString();
        for (const QString& word : c.absent)
            EXPECT_FALSE(got.contains(word)) << key.toStdString() << ": " << word.toStdString();
    }
}
