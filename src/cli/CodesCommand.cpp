// mirel-cli codes: the code store without a window (generate, delete, count,
// list, import, export, backup).

#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/StoreOptions.h"
#include "codes/CodeDraw.h"
#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/HomeFolder.h"
#include "core/Json.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace mirel::cli {
namespace {

// The store the command line names, opened; nothing after a usage line.
struct OpenedStore {
    // Where the store lives, as storeLocation read it from --db, --store or the home folder's
    // settings; openStore takes it back to open the store.
    codes::StoreLocation location;
    QString file; // the local store's file, empty for a server
};

// An empty result means the location options were refused. Callers then return kExitUsage without
// printing anything more. The file is only used to check that no input or output of the command is
// the store itself.
std::optional<OpenedStore> namedStore(const QCommandLineParser& parser) {
    const auto location = storeLocation(parser);
    if (!location)
        return std::nullopt;
    return OpenedStore{*location, storeFile(*location)};
}

// Progress on stderr, only when a person watches it there: "generate 40960/1000000".
// Redrawn at most ten times a second.
codes::Progress terminalProgress(const QString& what) {
    // When stderr is a pipe or a log file, the empty Progress draws nothing, so no carriage
    // returns end up in captured output.
    if (!::isatty(STDERR_FILENO))
        return {};
    // Held through a shared_ptr because the lambda is not mutable and could not restart a timer
    // captured by value; every copy of the callback also shares one clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [what, timer](std::int64_t done, std::int64_t total) {
        // The last call always draws, whatever the timer says, so the final count is shown. For
        // example, a call at done 40960 of 1000000, 120 ms after the last draw, rewrites the line
        // as "generate 40960/1000000", and a call 30 ms later is skipped.
        if (done == total || timer->elapsed() >= 100) {
            timer->restart();
            const QByteArray text = core::format(QStringLiteral("\r%1 %2/%3"), what, done, total).toUtf8();
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
            // Only the final draw ends the line, so later output starts below the count instead of
            // over it.
            if (done == total)
                std::fputc('\n', stderr);
            std::fflush(stderr);
        }
        // Returns true on every call, drawn or not.
        return true;
    };
}

// Exactly one positional argument, else a usage error.
std::optional<QString> onePositional(const QCommandLineParser& parser, const QString& name, const char* what) {
    // With name "import" and what "FILE", a missing argument prints "codes import: expects one
    // FILE". parseArguments has already refused more arguments than were declared, so this mostly
    // catches none.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printError(QStringLiteral("codes %1: expects one %2").arg(name, QLatin1String(what)));
        return std::nullopt;
    }
    return positional.first();
}

// A file about to be written: its folder must exist and be writable, so that a
// command fails before it changes the store rather than after.
bool writableTarget(const QString& path, const QString& option) {
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    // Refused when the path names a folder, when its folder is missing, or when that folder is not
    // writable. For example, "--list out/a.txt" with no folder out prints "--list: cannot write
    // out/a.txt". Whether the file itself exists is not checked.
    if (info.isDir() || !folder.isDir() || !folder.isWritable()) {
        printError(QStringLiteral("%1: cannot write %2").arg(option, path));
        return false;
    }
    return true;
}

// The steps are ordered so that every refusal comes before the store is opened or created:
// required options, the count, the store location, distinct files, the list target, the seed's
// room, and only then generate.
int runGenerate(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Replaces the store's codes with COUNT fresh codes from SEED, numbered 1..COUNT. No code repeats, "
        "and none the register holds is issued again: past the 1,024 codes of one seed the run goes on in the "
        "seed's further blocks, every code as long as the first (2 characters and 2 per seed byte). A run needing "
        "more codes than the seed offers (1,024 for an empty seed, 262,144 for one byte, 67,108,864 for two) is "
        "refused. Prints the codes and the blocks they came from."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed text (converted to the code page)."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Number of codes, 0 or more."),
                                   QStringLiteral("N"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Also write the code list (lines \"k code\", CR LF) to FILE."),
                                  QStringLiteral("FILE"));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption(), seed, count, list});
    if (const int rc = parseArguments(parser, QStringLiteral("codes generate"), args); rc >= 0)
        return rc;
    // Both options are required even though a count of 0 is allowed, so a forgotten option is
    // never read as an empty seed or no codes.
    if (!parser.isSet(seed) || !parser.isSet(count)) {
        printError(QStringLiteral("codes generate: --seed and --count are required"));
        return kExitUsage;
    }
    std::int64_t n = 0;
    try {
        // parseQuantity throws CodeStoreError for text it does not accept. That is a mistake on
        // the command line, so it exits 2 rather than 1.
        n = codes::parseQuantity(parser.value(count).toStdString());
    } catch (const codes::CodeStoreError& e) {
        printError(QStringLiteral("--count: ") + QString::fromUtf8(e.what()));
        return kExitUsage;
    }
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    // The seed is converted to code-page bytes once, and requireSeedRoom and generate both get the
    // same bytes. Its size in bytes, not in characters, is what the help text's room figures
    // count.
    const std::string seedBytes = core::fromUnicode(parser.value(seed));
    const NamedFile stores[] = {{QStringLiteral("the code store"), where->file}};
    // An unset --list gives an empty path, which distinctFiles skips, so only a given list is
    // compared with the store's file.
    const NamedFile outputs[] = {{QStringLiteral("--list"), parser.value(list)}};
    if (!distinctFiles(QStringLiteral("codes generate"), stores, outputs))
        return kExitUsage;
    // An unwritable list target is a job failure (1), found before the store exists.
    if (parser.isSet(list) && !writableTarget(parser.value(list), QStringLiteral("--list")))
        return kExitFailure;
    // A run longer than the seed allows is refused before the store is
    // opened (or created); the store checks again with the codes issued before.
    try {
        // Refusal here leaves the store untouched. Per the help text, a two-byte seed refuses a
        // count above 67,108,864.
        codes::requireSeedRoom(seedBytes, n);
    } catch (const codes::CodeStoreError& e) {
        printError(QStringLiteral("codes generate: ") + QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    // opened owns the store and store only refers to it, so opened must stay alive until the
    // report below has been read.
    const auto opened = openStore(where->location, parser);
    codes::CodeStore& store = *opened;
    // All or nothing: the list goes to a temporary file beside its target and
    // is on the disk before the store changes; it replaces the target once the
    // store holds the new codes.
    codes::CodeList codeList = parser.isSet(list) ? codes::CodeList(parser.value(list)) : codes::CodeList::discarding();
    // An exception from generate reaches runCli, which prints it and returns 1.
    store.generate(seedBytes, n, codeList, terminalProgress(QStringLiteral("generate")));
    if (parser.isSet(list)) {
        try {
            // A failed commit leaves the store already changed, and the message says so to keep
            // the two from looking consistent.
            codeList.commit();
        } catch (const core::FileError& e) {
            printError(QString::fromUtf8(e.what()) + QStringLiteral(" (the store holds the new codes)"));
            return kExitFailure;
        }
    }
    const codes::GenerationReport& run = store.lastGeneration();
    // For example, codes 2048 from blocks 3 through 4 prints "2048 codes from 2 blocks of the seed
    // (3..4)". A run with no blocks prints "0 codes".
    if (run.blocks > 0)
        printLine(core::format(QStringLiteral("%1 codes from %2 %3 of the seed (%4..%5)"), run.codes, run.blocks,
                               run.blocks == 1 ? QStringLiteral("block") : QStringLiteral("blocks"), run.firstBlock,
                               run.lastBlock));
    else
        printLine(QStringLiteral("0 codes"));
    return kExitOk;
}

int runDelete(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral("Deletes every code of the store."));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption()});
    if (const int rc = parseArguments(parser, QStringLiteral("codes delete"), args); rc >= 0)
        return rc;
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    // Nothing is confirmed: the store is emptied as soon as it opens.
    openStore(where->location, parser)->deleteAll();
    return kExitOk;
}

int runCount(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the number of codes in the store."));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption()});
    if (const int rc = parseArguments(parser, QStringLiteral("codes count"), args); rc >= 0)
        return rc;
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    // The count is printed alone on one line, so a script can read it directly.
    printLine(QString::number(openStore(where->location, parser)->count()));
    return kExitOk;
}

int runList(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the store's records in ID order, one a line: ID, NO, key0, key1 separated by TABs (UTF-8)."));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("Print at most N records."),
                                   QStringLiteral("N"));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption(), limit});
    if (const int rc = parseArguments(parser, QStringLiteral("codes list"), args); rc >= 0)
        return rc;
    // -1 means --limit was not given. A given value is checked below to be 0 or more, so -1 never
    // comes from the user, and --limit 0 prints no records.
    long long most = -1;
    if (parser.isSet(limit)) {
        // optionInteger prints its own message for text that is not a whole number.
        if (!optionInteger(parser, QStringLiteral("limit"), most))
            return kExitUsage;
        if (most < 0) {
            printError(QStringLiteral("--limit: must be 0 or more"));
            return kExitUsage;
        }
    }
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    const auto opened = openStore(where->location, parser);
    const codes::CodeStore& store = *opened;
    // One buffer is reused for every record and reset by the assignment from to_string.
    std::string line;
    for (codes::CodeReader reader = store.reader(most); !reader.atEnd(); reader.next()) {
        const codes::CodeRecord& r = reader.current();
        line = std::to_string(r.id);
        // Each field goes from the code page to UTF-8 with a TAB in front. For example, id 7, NO
        // "A1", an empty key0 and key1 "X9" print "7\tA1\t\tX9", so every line keeps four columns
        // even when a field is empty.
        for (const AnsiString* field : {&r.no, &r.key0, &r.key1}) {
            line += '\t';
            line += core::toUtf8(*field);
        }
        line += '\n';
        // printRaw adds no newline and converts nothing, hence the explicit '\n'.
        printRaw(line);
    }
    return kExitOk;
}

int runImport(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Replaces the store's codes with the lines of FILE: NO, key0 and key1 separated by a TAB or a space. "
        "Registers each code (key1) as issued, and says how many the register held already."));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption()});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Text file, UTF-8 or GB18030."));
    // A count of 1 lets parsing refuse a second FILE; onePositional then refuses none.
    if (const int rc = parseArguments(parser, QStringLiteral("codes import"), args, 1); rc >= 0)
        return rc;
    const auto file = onePositional(parser, QStringLiteral("import"), "FILE");
    if (!file)
        return kExitUsage;
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    const NamedFile stores[] = {{QStringLiteral("the code store"), where->file}};
    const NamedFile inputs[] = {{QStringLiteral("FILE"), *file}};
    if (!distinctFiles(QStringLiteral("codes import"), stores, inputs))
        return kExitUsage;
    // Read and checked before the store is opened, so that a missing file or
    // one that is no text creates and changes nothing.
    const std::string bytes = core::readFileBytes(*file);
    codes::checkImportText(bytes, *file);
    const auto store = openStore(where->location, parser);
    // Import writes no code list; the discarding list only fills importBytes's parameter.
    codes::CodeList codeList = codes::CodeList::discarding();
    store->importBytes(bytes, codeList, terminalProgress(QStringLiteral("import")));
    const codes::ImportReport& report = store->lastImport();
    QString said = core::format(QStringLiteral("%1 lines imported"), report.lines);
    // For example, alreadyIssued 5 with examples A, B and C adds "; 5 of their codes were issued
    // before and are not issued again (A, B, C, ...)". The ", ..." is added only when there are
    // more codes than examples.
    if (report.alreadyIssued > 0) {
        QStringList examples;
        for (const AnsiString& code : report.examples)
            examples << core::toUnicode(code);
        said += core::format(QStringLiteral("; %1 of their codes were issued before and are not issued again (%2%3)"),
                             report.alreadyIssued, examples.join(QStringLiteral(", ")),
                             report.alreadyIssued > static_cast<std::int64_t>(examples.size()) ? QStringLiteral(", ...")
                                                                                               : QString());
    }
    printLine(said);
    return kExitOk;
}

int runExport(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes every record of the store, one a line: NO, a space and key1 when key0 is empty, "
                       "otherwise NO TAB key0 TAB key1 (GB18030, CR LF)."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The file to write."), QStringLiteral("FILE"));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption(), output});
    if (const int rc = parseArguments(parser, QStringLiteral("codes export"), args); rc >= 0)
        return rc;
    // -o is required so the export never goes to a default place. Without it the command exits 2
    // before the store opens.
    if (!parser.isSet(output)) {
        printError(QStringLiteral("codes export: -o FILE is required"));
        return kExitUsage;
    }
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    const NamedFile stores[] = {{QStringLiteral("the code store"), where->file}};
    const NamedFile outputs[] = {{QStringLiteral("-o"), parser.value(output)}};
    if (!distinctFiles(QStringLiteral("codes export"), stores, outputs))
        return kExitUsage;
    // Line layout and encoding are left to exportTo; the command only guards the target against
    // being the store's own file.
    openStore(where->location, parser)->exportTo(parser.value(output));
    return kExitOk;
}

int runBackup(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Copies the store's database file to TARGET, which must not exist yet."));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption()});
    parser.addPositionalArgument(QStringLiteral("TARGET"), QStringLiteral("The backup file to create."));
    if (const int rc = parseArguments(parser, QStringLiteral("codes backup"), args, 1); rc >= 0)
        return rc;
    const auto target = onePositional(parser, QStringLiteral("backup"), "TARGET");
    if (!target)
        return kExitUsage;
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    const NamedFile stores[] = {{QStringLiteral("the code store"), where->file}};
    const NamedFile outputs[] = {{QStringLiteral("TARGET"), *target}};
    if (!distinctFiles(QStringLiteral("codes backup"), stores, outputs))
        return kExitUsage;
    // Only CodeStoreError, whether from opening the store or from backupTo, gets the two-line
    // report here; other exceptions go on to runCli.
    try {
        openStore(where->location, parser)->backupTo(*target);
    } catch (const codes::CodeStoreError& e) {
        // The outcome line goes to stdout and the detail to stderr. printError flushes stdout
        // first, so the outcome line comes first in a shared terminal.
        printLine(QStringLiteral("备份失败！"));
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    printLine(QStringLiteral("备份成功！"));
    return kExitOk;
}

// Empty text becomes JSON null rather than "", e.g. a print with no station gives "station":null.
QString jsonOrNull(const QString& text) { return text.isEmpty() ? QStringLiteral("null") : core::jsonString(text); }

int runVerify(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Answers what the register knows of CODE, as one JSON object: issued or not, when and how (seed, block, "
        "start), how many times it was printed, on which job and station, with how many labels and whether its "
        "symbols were left blank, and how many times it was checked, among them the checks of the "
        "verification service mirel-verify (web_checks; web: the latest, with a salted hash of the client's "
        "address). Records this check."));
    parser.addOptions({dbOption(), storeOption(), stationOption(), waitOption()});
    parser.addPositionalArgument(QStringLiteral("CODE"), QStringLiteral("The code as printed on the label."));
    if (const int rc = parseArguments(parser, QStringLiteral("codes verify"), args, 1); rc >= 0)
        return rc;
    const auto code = onePositional(parser, QStringLiteral("verify"), "CODE");
    if (!code)
        return kExitUsage;
    const auto where = namedStore(parser);
    if (!where)
        return kExitUsage;
    // Blanks a scanner or a person adds around the code are not part of it.
    const QString wanted = code->trimmed();
    // Per the help text, verify also records this check, so even this read-only-looking subcommand
    // writes to the store.
    const codes::CodeHistory history = openStore(where->location, parser)->verify(core::fromUnicode(wanted));
    QString json = QStringLiteral("{\"code\":") + core::jsonString(wanted) + QStringLiteral(",\"issued\":") +
                   (history.issued ? QStringLiteral("true") : QStringLiteral("false"));
    // issued_at, origin and issued_station appear only for an issued code. seed, block and start
    // appear only when the register also knows the seed.
    if (history.issued) {
        json += QStringLiteral(",\"issued_at\":") + core::jsonString(history.issuedAt) +
                QStringLiteral(",\"origin\":") + core::jsonString(history.origin) +
                QStringLiteral(",\"issued_station\":") + jsonOrNull(history.station);
        if (history.seed)
            json += QStringLiteral(",\"seed\":") + core::jsonString(core::toUnicode(*history.seed)) +
                    core::format(QStringLiteral(",\"block\":%1,\"start\":%2"), history.block, history.start);
    }
    json += core::format(QStringLiteral(",\"printed\":%1,\"prints\":["), history.printed);
    for (size_t i = 0; i < history.prints.size(); ++i) {
        const codes::CodePrint& print = history.prints[i];
        // A comma goes before every element but the first, so two prints give [{...},{...}] and
        // none gives [].
        json += (i ? QStringLiteral(",") : QString()) + QStringLiteral("{\"at\":") + core::jsonString(print.at) +
                QStringLiteral(",\"job\":") + jsonOrNull(print.job) + QStringLiteral(",\"output\":") +
                jsonOrNull(print.output) + QStringLiteral(",\"station\":") + jsonOrNull(print.station) +
                core::format(QStringLiteral(",\"copies\":%1,\"blank_symbols\":%2}"), print.copies,
                             print.blank ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // This closes the prints array and opens the web array, so both arrays are always present,
    // even when empty.
    json +=
        core::format(QStringLiteral("],\"checks\":%1,\"web_checks\":%2,\"web\":["), history.checks, history.webChecks);
    for (size_t i = 0; i < history.web.size(); ++i)
        json += (i ? QStringLiteral(",") : QString()) + QStringLiteral("{\"at\":") +
                core::jsonString(history.web[i].at) + QStringLiteral(",\"client\":") +
                jsonOrNull(history.web[i].client) + QLatin1Char('}');
    json += QStringLiteral("]}");
    printLine(json);
    return kExitOk;
}

// Table order is the order of 'codes --help'. Each run receives the arguments that follow the
// subcommand's name.
constexpr Subcommand kSubcommands[] = {
    {"generate", "--seed TEXT --count N [--list FILE]: replace the codes with N fresh, never issued ones", runGenerate},
    {"delete", "delete every code", runDelete},
    {"count", "print the number of codes", runCount},
    {"list", "[--limit N]: print the records (ID, NO, key0, key1; TABs, UTF-8)", runList},
    {"import", "FILE: replace the codes with the lines of a text file", runImport},
    {"export", "-o FILE: write every record as a text line (GB18030, CR LF)", runExport},
    {"backup", "TARGET: copy the database file to a new file", runBackup},
    {"verify", "CODE: what the register knows of a code, as JSON (records the check)", runVerify},
};

void printCodesUsage() {
    QString text = QStringLiteral(
        "Usage: mirel-cli codes SUBCOMMAND [--db FILE | --store DRIVER:CONNECTION] [--station NAME] [ARGS...]\n"
        "\n"
        "The anti-counterfeit code store (table reg) and its register of issued codes:\n"
        "an SQLite file (--db FILE or --store QSQLITE:FILE, default dbno.csh in the home\n"
        "folder, created when missing) or a PostgreSQL server that several stations share\n"
        "(--store QPSQL:Host=...;Port=...;User=...;Password=...;Database=...). Without\n"
        "either, the section [store] of the home folder's system.ini decides.\n"
        "\n"
        "Subcommands:\n");
    // Subcommand names are padded to 10 columns, narrower than the 12 used by the top-level
    // command list.
    for (const Subcommand& sub : kSubcommands)
        text += QStringLiteral("  ") + QString::fromLatin1(sub.name).leftJustified(10) +
                QString::fromUtf8(sub.summary) + QLatin1Char('\n');
    text += QStringLiteral("\n'mirel-cli codes SUBCOMMAND --help' describes one.");
    printLine(text);
}

} // namespace

// The span refers to the static table, so it stays valid for the whole program.
std::span<const Subcommand> codesSubcommands() { return kSubcommands; }

// Unlike runCli, the bare word "help" is not accepted here. Exceptions from a subcommand are not
// caught here but by runCli.
int runCodes(const QStringList& args) {
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        printCodesUsage();
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    for (const Subcommand& sub : kSubcommands)
        if (args[0] == QLatin1String(sub.name))
            return sub.run(args.mid(1));
    printError(QStringLiteral("codes: unknown subcommand '%1' (see mirel-cli codes --help)").arg(args[0]));
    return kExitUsage;
}

} // namespace mirel::cli
