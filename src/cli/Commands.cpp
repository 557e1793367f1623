/*
 * Holds the table of top-level commands that mirel-cli dispatches to. Each entry pairs a name and
 * a one-line summary with the function that runs it and, for a command with verbs, the function
 * that lists those verbs. commands() hands out a view of that table in the order --help lists it.
 */
#include "cli/Command.h"

#include <array>

namespace mirel::cli {

// Declared so the table can hold their addresses; each takes the arguments after the command's
// name and returns the exit code.
int runEncipher(const QStringList& args);
int runCodes(const QStringList& args);
int runSplit(const QStringList& args);
int runArrange(const QStringList& args);
int runBarcode(const QStringList& args);
int runPdf417(const QStringList& args);
int runTemplate(const QStringList& args);
int runPrint(const QStringList& args);
int runCheck(const QStringList& args);
int runRender(const QStringList& args);
int runLog(const QStringList& args);
int runCalibrate(const QStringList& args);
int runSheets(const QStringList& args);

namespace {

// This order, not the order of the declarations above, is what --help shows (render comes last);
// an entry with no fourth value keeps a null subcommands pointer and has no verbs.
constexpr std::array kCommands = {
    Command{"encipher", "Enciphers a seed into anti-counterfeit codes", runEncipher},
    Command{"codes", "The code store and its register of issued codes", runCodes, codesSubcommands},
    Command{"split", "Cuts a text file of serials into pieces of N lines", runSplit},
    Command{"arrange", "Arranges serials in print order for pages of several labels", runArrange},
    Command{"barcode", "Builds the pattern of a linear barcode or draws it", runBarcode, barcodeSubcommands},
    Command{"pdf417", "Encodes a text as a PDF417 symbol: codewords and image", runPdf417},
    Command{"template", "Dumps label templates as JSON and converts them to current .frf files", runTemplate,
            templateSubcommands},
    Command{"print", "Runs a print job: a template's labels to PDF, PNG pages, a printer or a prepared report",
            runPrint},
    Command{"check", "Checks that every barcode of a print job will scan, without printing", runCheck},
    Command{"log", "The job log: every print job, and reprints of a logged job's labels", runLog, logSubcommands},
    Command{"calibrate", "A printer's calibration: offset and scale, shown, stored, or its calibration page printed",
            runCalibrate},
    Command{"sheets", "Lists the stock label sheets of glabels' catalogue as JSON lines", runSheets},
    Command{"render", "Paints a prepared report file (.frp) into a PDF file or PNG pages", runRender},
};

} // namespace

// The span views the static array itself, so it stays valid for the whole run.
std::span<const Command> commands() { return kCommands; }

} // namespace mirel::cli
