// mirel-cli sheets: the stock label sheets of glabels' data package, one JSON
// line each.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "production/LabelSheets.h"

namespace mirel::cli {

// Lists the stock sheet catalogue as JSON lines, filtered by --search. A catalogue that is not
// installed ends the command with exit 1 before anything is listed. Files skipped as not being
// product templates are each named on stderr, but they do not change the exit code, which stays 0.
int runSheets(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the stock label sheets and rolls of glabels' product templates (Debian package glabels-data; "
        "MIREL_SHEETS_DIR names another folder), one JSON line each: {\"brand\",\"part\",\"description\","
        "\"paper\",\"paper_width_mm\",\"paper_height_mm\",\"shape\",\"width_mm\",\"height_mm\",\"columns\",\"rows\","
        "\"x0\",\"y0\",\"dx\",\"dy\",\"labels\",\"placement_error_mm\"} (lengths in mm; x0 to dy of the first "
        "layout, labels over all of them; placement_error_mm: the furthest a label prints from its place on the "
        "sheet, at 203, 300 and 600 dpi and in a PDF), with \"equiv\" for another part number of a sheet, "
        "\"corner_radius_mm\" for rounded corners and \"hole_radius_mm\" for a CD's hole. Files "
        "that are not product templates are skipped and named on stderr. Without the package: one line on "
        "stderr, exit 1."));
    const QCommandLineOption search(QStringLiteral("search"),
                                    QStringLiteral("Only sheets whose brand, part number or description hold every "
                                                   "word of TEXT (letter case ignored; \"avery l7160\")."),
                                    QStringLiteral("TEXT"));
    parser.addOption(search);
    if (const int rc = parseArguments(parser, QStringLiteral("sheets"), args); rc >= 0)
        return rc;
    // The catalogue is read whole here; its `folder` is named in the message when nothing is
    // installed there.
    const production::SheetCatalogue catalogue = production::readSheetCatalogue();
    if (!catalogue.installed) {
        printError(QStringLiteral("sheets: no stock sheet catalogue at %1 (install the package glabels-data)")
                       .arg(catalogue.folder));
        return kExitFailure;
    }
    for (const QString& file : catalogue.skippedFiles)
        printError(QStringLiteral("sheets: %1/%2 holds no product templates; skipped").arg(catalogue.folder, file));
    // Without --search the value is an empty string, and searchSheets receives that text as it is.
    // Each sheet it returns is printed as one JSON line.
    for (const production::LabelSheet* sheet : production::searchSheets(catalogue, parser.value(search)))
        printLine(production::sheetJson(*sheet));
    return kExitOk;
}

} // namespace mirel::cli
