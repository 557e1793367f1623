// mirel-cli log: the job log. list prints every logged job as one JSON line,
// show N one job; reprint N prints labels of a logged job again, with the same
// codes, after checking that the template and the code store still hold what
// the job printed.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/StoreOptions.h"
#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "jobs/PrintRun.h"
#include "production/JobLog.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace mirel::cli {

// reprintJob calls this with job N's entry and two store positions: firstCodeRecord(entry) plus K
// and plus M. It also passes a print command line that starts with the job's template and a
// --quantity of M-K+1.
int runReprint(const production::JobEntry& of, std::int64_t first, std::int64_t last, const QStringList& printArgs);

namespace {

// runLog prints this for a bare "log" and exits with kExitUsage; for "--help" or "-h" it exits
// with kExitOk.
void printLogUsage() {
    printLine(QStringLiteral(
        "Usage: mirel-cli log list [--db FILE | --store S] | show N | reprint N --labels K..M --yes [print options]\n"
        "The job log of the home folder (joblog.db): every print job with its time, station, template and its\n"
        "SHA-256, outputs, printer and CUPS job, labels, first and last code, and how it ended.\n"
        "  list          every job, one JSON line each, oldest first; jobs a killed run left unfinished are\n"
        "                completed first from the code store's register (--db, --store, --station) and from\n"
        "                CUPS (a job CUPS still holds stays unfinished, with its \"cups_job\", and is named on\n"
        "                stderr)\n"
        "  show N        job N as one JSON line\n"
        "  reprint N     prints labels K to M of job N again (counted one per code), the same codes, with the\n"
        "                print options of mirel-cli print (-o, --png, --printer, --db, --var, --start-at, ...);\n"
        "                the template must be the file job N printed, unchanged, and the code store must still\n"
        "                hold the job's codes. The reprinted codes then exist twice: --yes says so. The reprint\n"
        "                is logged as a job of its own that names job N."));
}

// A JobLogError from opening the log is printed here and becomes nullopt; every caller then
// returns kExitFailure. The log is built inside the optional.
std::optional<production::JobLog> openLog() {
    try {
        return std::optional<production::JobLog>(std::in_place, production::JobLog::defaultPath());
    } catch (const production::JobLogError& e) {
        printError(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// A job number as given on the command line; 0 when it is none.
std::int64_t jobNumber(const QString& text) {
    // "12" gives 12. "0", "-3", "1.5" and "x" all give 0, which callers treat as no job number.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// Completes the jobs a killed run left unfinished, from the register of the
// store the command line names (the default one when it exists). -1 to go on,
// else the exit code (a message has been printed).
int resolveJobs(production::JobLog& log, const QCommandLineParser& parser) {
    // When no store location can be made from the options, the command stops with the usage exit
    // code.
    const auto location = storeLocation(parser);
    if (!location)
        return kExitUsage;
    QStringList waiting;
    // A local location whose file does not exist gives a null store, so only jobs that need no
    // register are completed. A non-local location is always opened, and a failure there ends list
    // with kExitFailure.
    try {
        // Without a store nothing was registered: only jobs that need no
        // register are completed.
        const std::unique_ptr<codes::CodeStore> store =
            location->isLocal() && !QFileInfo(storeFile(*location)).isFile() ? nullptr : openStore(*location, parser);
        jobs::resolveUnfinished(log, store.get(), &waiting);
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    // Jobs that CUPS still holds are named on stderr only after resolution succeeded; list then
    // goes on to print every entry.
    for (const QString& line : waiting)
        printError(line);
    return -1;
}

int listJobs(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints every job of the job log, one JSON line each, oldest first. Jobs a killed run left "
                       "unfinished are completed first from the register of the code store (--db, --store, "
                       "--station; the default store when it exists) and from CUPS: a job CUPS still holds stays "
                       "unfinished and is named on stderr."));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption()});
    // A result of 0 or more ends the command (help answered or bad options); -1 means go on.
    if (const int rc = parseArguments(parser, QStringLiteral("log list"), args); rc >= 0)
        return rc;
    auto log = openLog();
    if (!log)
        return kExitFailure;
    // Unfinished jobs are completed before the entries are read, so the JSON lines show what was
    // just resolved.
    if (const int rc = resolveJobs(*log, parser); rc >= 0)
        return rc;
    try {
        for (const production::JobEntry& entry : log->entries())
            printLine(entry.toJson());
    } catch (const production::JobLogError& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    return kExitOk;
}

int showJob(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints job N of the job log as one JSON line."));
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("The job's number (1, 2, ...)."));
    if (const int rc = answerHelp(parser, QStringLiteral("log show"), args); rc >= 0)
        return rc;
    // Exactly one argument is allowed: "show 3 4" and "show" both fall to the usage error.
    const std::int64_t number = args.size() == 1 ? jobNumber(args[0]) : 0;
    if (number == 0) {
        printError(QStringLiteral("log show: give one job number N (1, 2, ...)"));
        return kExitUsage;
    }
    auto log = openLog();
    if (!log)
        return kExitFailure;
    try {
        const std::optional<production::JobEntry> entry = log->entry(number);
        if (!entry) {
            printError(QStringLiteral("log show: there is no job %1 in the job log").arg(number));
            return kExitFailure;
        }
        printLine(entry->toJson());
    } catch (const production::JobLogError& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    return kExitOk;
}

// Whether print takes a value after option `arg` ("--png", "-o"). An option
// print does not know takes the next argument along, so that print names it
// as the unknown option.
bool takesValue(const std::optional<CommandInfo>& print, const QString& arg) {
    // "--png" gives "png" and "-o" gives "o"; any other leading dash after the first stays in the
    // name.
    const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    if (!print)
        return true;
    const auto option = std::find_if(print->options.begin(), print->options.end(),
                                     [&](const OptionInfo& o) { return o.names.contains(name); });
    // Without print's description, and for any option print does not list, the next argument is
    // taken as a value.
    return option == print->options.end() || !option->valueName.isEmpty();
}

int reprintJob(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints labels K to M of job N again (counted one per code), with the same codes and the print options of "
        "mirel-cli print (-o, --png, --printer, --db, --var, --start-at, ...). The template must be the file job N "
        "printed, unchanged, and the code store must still hold the job's codes. The reprinted codes then exist "
        "twice: --yes says so. The reprint is logged as a job of its own that names job N."));
    parser.addOptions(
        {QCommandLineOption(QStringLiteral("labels"), QStringLiteral("The labels to print again, from 1: K..M."),
                            QStringLiteral("K..M")),
         QCommandLineOption(QStringLiteral("yes"),
                            QStringLiteral("Print the codes again, knowing they then exist twice."))});
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("The job's number."));
    // The help shows print's options except quantity and external; the loop below refuses both of
    // these.
    parser.inheritOptions(QStringLiteral("print"), {QStringLiteral("quantity"), QStringLiteral("external")});
    if (const int rc = answerHelp(parser, QStringLiteral("log reprint"), args); rc >= 0)
        return rc;
    // N must come first; the options follow it.
    if (args.isEmpty() || jobNumber(args[0]) == 0) {
        printError(QStringLiteral("log reprint: give the job number N first, then --labels K..M"));
        return kExitUsage;
    }
    const std::int64_t number = jobNumber(args[0]);
    const std::optional<CommandInfo> print = describeCommand(QStringLiteral("print"));
    QStringList printArgs;
    QString labels;
    bool confirmed = false;
    // The arguments are split by hand. --labels, --yes and the refused options are kept here, and
    // all other options are passed on to print in their given order.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--yes")) {
            confirmed = true;
        } else if (arg == QLatin1String("--labels") && i + 1 < args.size()) {
            labels = args[++i];
        } else if (arg.startsWith(QLatin1String("--labels="))) {
            // Skips the nine characters of "--labels=".
            labels = arg.mid(9);
        } else if (arg == QLatin1String("--quantity") || arg.startsWith(QLatin1String("--quantity=")) ||
                   arg == QLatin1String("--external") || arg.startsWith(QLatin1String("--external="))) {
            // The section before '=' names the option, so "--quantity=5" is reported as
            // "--quantity".
            printError(QStringLiteral("log reprint: %1 does not go with a reprint: it prints the codes of the job")
                           .arg(arg.section(QLatin1Char('='), 0, 0)));
            return kExitUsage;
        } else if (!arg.startsWith(QLatin1Char('-'))) {
            printError(QStringLiteral("log reprint: '%1': the template is the one job %2 printed; give no TEMPLATE")
                           .arg(arg)
                           .arg(number));
            return kExitUsage;
        } else {
            printArgs << arg;
            // The value of an option that takes one goes along with it, as
            // print declares its options.
            if (!arg.contains(QLatin1Char('=')) && takesValue(print, arg) && i + 1 < args.size())
                printArgs << args[++i];
        }
    }
    // Up to 15 digits each, so toLongLong cannot overflow; "3..7" gives first 3 and last 7. A
    // missing --labels leaves the text empty and fails here.
    const QRegularExpressionMatch range =
        QRegularExpression(QStringLiteral("^(\\d{1,15})\\.\\.(\\d{1,15})$")).match(labels);
    if (!range.hasMatch()) {
        printError(QStringLiteral("log reprint: give the labels to print again as --labels K..M (from 1)"));
        return kExitUsage;
    }
    const std::int64_t first = range.captured(1).toLongLong();
    const std::int64_t last = range.captured(2).toLongLong();

    auto log = openLog();
    if (!log)
        return kExitFailure;
    std::optional<production::JobEntry> entry;
    try {
        entry = log->entry(number);
    } catch (const production::JobLogError& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    // The log is closed once the entry is read, before the template checks and the reprint run.
    log.reset();
    if (!entry) {
        printError(QStringLiteral("log reprint: there is no job %1 in the job log").arg(number));
        return kExitFailure;
    }
    // A job with no recorded result, or one that used no codes of the store, has nothing to
    // reprint.
    if (!entry->result || entry->result->codes <= 0) {
        printError(QStringLiteral("log reprint: job %1 printed no code of the code store; there is nothing to print "
                                  "again")
                       .arg(number));
        return kExitFailure;
    }
    const std::int64_t codes = entry->result->codes;
    // For a job that printed 50 codes, "10..20" passes, while "0..5", "20..10" and "45..60" are
    // refused.
    if (first < 1 || first > last || last > codes) {
        printError(
            QStringLiteral("log reprint: --labels %1: job %2 printed labels 1..%3").arg(labels).arg(number).arg(codes));
        return kExitUsage;
    }
    const QString templatePath = entry->start.templatePath;
    if (!QFileInfo(templatePath).isFile()) {
        printError(QStringLiteral("log reprint: %1, the template of job %2, is gone; nothing was printed")
                       .arg(templatePath)
                       .arg(number));
        return kExitFailure;
    }
    // The template's SHA-256 must equal the one logged at the job's start, so a file edited in
    // place under the same path is refused.
    if (production::fileSha256(templatePath) != entry->start.templateSha256) {
        printError(QStringLiteral("log reprint: %1 has changed since job %2 printed it; nothing was printed")
                       .arg(templatePath)
                       .arg(number));
        return kExitFailure;
    }
    // --yes is checked last, so the warning about duplicate codes appears only for a reprint that
    // every other check allows.
    if (!confirmed) {
        printError(QStringLiteral("log reprint: labels %1..%2 of job %3 carry codes printed before; printed again, "
                                  "these codes exist twice. Give --yes to print them again")
                       .arg(first)
                       .arg(last)
                       .arg(number));
        return kExitFailure;
    }
    // The job's own codes: where they begin in the store (a reprint's codes
    // begin where its range did), counted from the job's first label.
    QStringList full{templatePath, QStringLiteral("--quantity"), QString::number(last - first + 1)};
    // The job's own copies per label are added unless the print options carry "--copies-per-label"
    // as a separate argument.
    if (!printArgs.contains(QLatin1String("--copies-per-label")))
        full << QStringLiteral("--copies-per-label") << QString::number(entry->start.copiesPerLabel);
    // The user's print options come after the template and the quantity.
    full << printArgs;
    // With a base of 1000 and labels 3..5, runReprint gets positions 1003 and 1005, and the
    // quantity is 3.
    const std::int64_t base = production::firstCodeRecord(*entry);
    return runReprint(*entry, base + first, base + last, full);
}

// runLog matches the first argument against these names, and logSubcommands hands out the same
// table.
constexpr Subcommand kSubcommands[] = {
    {"list", "every job, one JSON line each, oldest first", listJobs},
    {"show", "N: job N as one JSON line", showJob},
    {"reprint", "N --labels K..M --yes [print options]: labels K to M of job N again, the same codes", reprintJob},
};

} // namespace

// The same table that runLog dispatches on, exposed to other code.
std::span<const Subcommand> logSubcommands() { return kSubcommands; }

int runLog(const QStringList& args) {
    // A bare "log" is a usage error; an explicit help request succeeds.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        printLogUsage();
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    // The subcommand gets the arguments after its name; the first name that matches wins.
    for (const Subcommand& sub : kSubcommands)
        if (args[0] == QLatin1String(sub.name))
            return sub.run(args.mid(1));
    // An unknown name is a usage error, and it is quoted back to the user.
    printError(QStringLiteral("log: unknown subcommand '%1' (see mirel-cli log --help)").arg(args[0]));
    return kExitUsage;
}

} // namespace mirel::cli
