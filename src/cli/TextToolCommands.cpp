// mirel-cli split and arrange: the serial text tools on files of any size.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "core/Files.h"
#include "core/Format.h"
#include "texttools/Arrange.h"
#include "texttools/Split.h"
#include "texttools/TextFile.h"

namespace mirel::cli {
namespace {

// The single FILE argument, or a usage error printed.
bool onlyFile(const QCommandLineParser& parser, const QString& name, QString& file) {
    // FILE must be the only positional argument; the message names the command for its --help.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printError(QStringLiteral("%1: give exactly one FILE (see mirel-cli %1 --help)").arg(name));
        return false;
    }
    file = positional[0];
    return true;
}

// Runs a file job; the faults of the input and of the files end it with one line.
template <class Job>
int runJob(const QString& name, Job job) {
    // Only TextToolError and FileError become one stderr line and exit 1. Any other exception
    // leaves runJob unchanged, and a job that returns normally gives exit 0.
    try {
        job();
        return kExitOk;
    } catch (const texttools::TextToolError& e) {
        printError(name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (const core::FileError& e) {
        printError(name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    return kExitFailure;
}

} // namespace

// Checks the options in order: FILE, the required --start and --end, their range, and then exactly
// one of --auto or -o. The piece or pieces are written only when all of these pass. With --auto
// every written name is printed on stdout as it is produced.
int runSplit(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cuts a text file of serials into pieces. Lines S to E go to OUT; with --auto every\n"
                       "piece of that length from S on is written beside FILE, named by the number of its\n"
                       "last line followed by FILE's name (500list.txt, 1000list.txt, ...), and the names\n"
                       "written are printed. Lines past the end of FILE are empty. Pieces are code page\n"
                       "text (GB18030), each line followed by CR LF; a UTF-8 FILE is converted."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The text file to split."));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("First line of the piece (1-based)."),
                                   QStringLiteral("S"));
    const QCommandLineOption end(QStringLiteral("end"), QStringLiteral("Last line of the piece."), QStringLiteral("E"));
    const QCommandLineOption automatic(QStringLiteral("auto"),
                                       QStringLiteral("Write every piece of that length beside FILE."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The piece file (exact name; without --auto)."),
                                    QStringLiteral("OUT"));
    parser.addOptions({start, end, automatic, output});
    if (const int rc = parseArguments(parser, QStringLiteral("split"), args, 1); rc >= 0)
        return rc;
    QString file;
    if (!onlyFile(parser, QStringLiteral("split"), file))
        return kExitUsage;
    if (!parser.isSet(start) || !parser.isSet(end)) {
        printError(QStringLiteral("split: --start and --end are required"));
        return kExitUsage;
    }
    long long first = 0;
    long long last = 0;
    // Either value failing to parse ends with the usage code; optionInteger is expected to have
    // printed its own message.
    if (!optionInteger(parser, QStringLiteral("start"), first) || !optionInteger(parser, QStringLiteral("end"), last))
        return kExitUsage;
    if (first < 1) {
        printError(QStringLiteral("split: --start must be 1 or more"));
        return kExitUsage;
    }
    // Start and end are inclusive: --start 1 --end 500 is a piece of 500 lines, and --start 5
    // --end 5 is one line.
    if (last < first) {
        printError(QStringLiteral("split: --end must not be before --start"));
        return kExitUsage;
    }
    const bool isAuto = parser.isSet(automatic);
    // The same truth value means both or neither was given; the message names whichever rule was
    // broken.
    if (isAuto == parser.isSet(output)) {
        printError(isAuto ? QStringLiteral("split: --auto writes beside FILE and takes no -o")
                          : QStringLiteral("split: -o OUT is required without --auto"));
        return kExitUsage;
    }
    const NamedFile inputs[] = {{QStringLiteral("FILE"), file}};
    // Under --auto this value is empty; the pieces land beside FILE under names built from it.
    const NamedFile outputs[] = {{QStringLiteral("-o"), parser.value(output)}};
    if (!distinctFiles(QStringLiteral("split"), inputs, outputs))
        return kExitUsage;
    return runJob(QStringLiteral("split"), [&] {
        if (isAuto)
            texttools::splitAutomatically(file, first, last, [](const QString& name) { printLine(name); });
        else
            texttools::writePiece(file, first, last, parser.value(output));
    });
}

// Writes the serials of FILE in label order for P pages of L labels. For example, with P = 2 and L
// = 3, page 1 gets serials 1, 3, 5 and page 2 gets 2, 4, 6, from (c - 1) * P + r. A FILE with
// fewer than P * L serials still succeeds, with a warning on stderr.
int runArrange(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Arranges serials in print order for P pages of L labels: label position c of page r\n"
                       "gets serial (c - 1) * P + r. OUT lists the serials page by page, without surrounding\n"
                       "blanks, as code page text (GB18030) with CR LF; labels past the end of a short FILE\n"
                       "are empty lines."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The serials, one per line."));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("Number of pages P."), QStringLiteral("P"));
    const QCommandLineOption labels(QStringLiteral("labels"), QStringLiteral("Labels per page L."),
                                    QStringLiteral("L"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The arranged list (exact name)."), QStringLiteral("OUT"));
    parser.addOptions({pages, labels, output});
    if (const int rc = parseArguments(parser, QStringLiteral("arrange"), args, 1); rc >= 0)
        return rc;
    QString file;
    if (!onlyFile(parser, QStringLiteral("arrange"), file))
        return kExitUsage;
    // All three options are required; no default stands for any of them.
    if (!parser.isSet(pages) || !parser.isSet(labels) || !parser.isSet(output)) {
        printError(QStringLiteral("arrange: --pages, --labels and -o are required"));
        return kExitUsage;
    }
    long long p = 0;
    long long l = 0;
    if (!optionInteger(parser, QStringLiteral("pages"), p) || !optionInteger(parser, QStringLiteral("labels"), l))
        return kExitUsage;
    if (p < 1 || l < 1) {
        // When both values are below 1 only --pages is named.
        printError(QStringLiteral("arrange: --%1 must be a whole number above 0").arg(p < 1 ? "pages" : "labels"));
        return kExitUsage;
    }
    const NamedFile inputs[] = {{QStringLiteral("FILE"), file}};
    const NamedFile outputs[] = {{QStringLiteral("-o"), parser.value(output)}};
    if (!distinctFiles(QStringLiteral("arrange"), inputs, outputs))
        return kExitUsage;
    return runJob(QStringLiteral("arrange"), [&] {
        const std::int64_t serials = texttools::arrangeFile(file, p, l, parser.value(output));
        // P * L is computed in 64 bits. With P = 2, L = 3 and 4 serials, the warning says the last
        // 2 labels are empty, and the exit stays 0.
        if (serials < static_cast<std::int64_t>(p) * l)
            printError(core::format(
                QStringLiteral("arrange: %1 holds %2 serials for %3 labels; the last %4 labels are empty"), file,
                serials, static_cast<std::int64_t>(p) * l, static_cast<std::int64_t>(p) * l - serials));
    });
}

} // namespace mirel::cli
