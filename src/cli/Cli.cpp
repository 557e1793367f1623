/*
 * Dispatches the mirel-cli command line. An empty line or a help request prints usage built from
 * the command table, and --version prints the application version. Otherwise the first argument
 * picks a command, whose run gets the remaining arguments and returns the exit code. An exception
 * that escapes a command becomes one error line and kExitFailure, so commands can report a failed
 * job by throwing.
 */
#include "cli/Cli.h"

#include "cli/Command.h"
#include "core/Format.h"

#include <QCoreApplication>
#include <exception>

namespace mirel::cli {
namespace {

void printUsage() {
    QString text = QStringLiteral("Usage: mirel-cli [--help] [--version] COMMAND [ARGS...]\n"
                                  "\n"
                                  "mirel label designer and printer, without a window.\n"
                                  "\n"
                                  "Commands:\n");
    // One line per command: the name padded to 12 columns, then its summary, then the verbs of any
    // subcommands in parentheses, e.g. " (generate, delete, count)".
    for (const Command& command : commands()) {
        text += QStringLiteral("  ") + QString::fromLatin1(command.name).leftJustified(12) +
                QString::fromUtf8(command.summary);
        if (command.subcommands) {
            QStringList verbs;
            for (const Subcommand& sub : command.subcommands())
                verbs << QString::fromLatin1(sub.name);
            text += QStringLiteral(" (") + verbs.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("\n'mirel-cli COMMAND --help' describes a command.");
    printLine(text);
}

} // namespace

int runCli(const QStringList& args) {
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        printUsage();
        // Usage is printed in both cases. A missing command is a usage error (2), while an
        // explicit help request succeeds (0).
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args[0] == QLatin1String("--version")) {
        printLine(QStringLiteral("mirel-cli ") + QCoreApplication::applicationVersion());
        return kExitOk;
    }
    for (const Command& command : commands()) {
        if (args[0] == QLatin1String(command.name)) {
            // Only std::exception is turned into an error line here; anything else thrown leaves
            // runCli.
            try {
                return command.run(args.mid(1));
            } catch (const std::exception& e) {
                printError(QString::fromUtf8(e.what()));
                return kExitFailure;
            }
        }
    }
    printError(QStringLiteral("unknown command '%1' (see mirel-cli --help)").arg(args[0]));
    return kExitUsage;
}

} // namespace mirel::cli
