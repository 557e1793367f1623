// mirel-cli render: paints a prepared report file (.frp) into a PDF file or one
// PNG file a page, after the print job's check of its barcodes.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "output/PageOutput.h"
#include "output/Preflight.h"
#include "template/PreparedPageStore.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace mirel::cli {

// Reads the whole .frp through a callback that checks each page's barcodes and keeps the page in a
// spool store. A sink is created and written only after every page has been read and either no
// symbol failed or --keep-going was given. The exit is 0 only when no object failed to paint and
// no barcode was unscannable; the page count is printed even when it is 1.
int runRender(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Paints the pages of a prepared report file (.frp) into a PDF file (-o) or into PNG files, one a page "
        "(--png). Before anything is written every barcode is checked on its page at the output's resolution: "
        "one that would not scan is listed on stderr and nothing is written (exit 1), unless --keep-going paints "
        "the pages with it left blank (exit 1). Prints {\"pages\":P}; objects that failed to paint are listed on "
        "stderr and exit with 1."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The PDF file to write."), QStringLiteral("OUT.pdf"));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("The folder for the PNG pages (page-0001.png, ...)."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("Resolution of the PNG pages (default 300)."),
                                 QStringLiteral("D"), QStringLiteral("300"));
    const QCommandLineOption keepGoing(QStringLiteral("keep-going"),
                                       QStringLiteral("Paint even when barcodes would not scan, leaving those "
                                                      "symbols blank."));
    parser.addOption(output);
    parser.addOption(png);
    parser.addOption(dpi);
    parser.addOption(keepGoing);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The prepared report file (.frp)."));
    // A code of 0 or more ends the command with that code; -1 goes on.
    if (const int rc = parseArguments(parser, QStringLiteral("render"), args, 1); rc >= 0)
        return rc;
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("render: give exactly one FILE"));
        return kExitUsage;
    }
    // Equal answers mean both or neither was given; exactly one of PDF and PNG output is allowed.
    if (parser.isSet(output) == parser.isSet(png)) {
        printError(QStringLiteral("render: give either -o OUT.pdf or --png DIR"));
        return kExitUsage;
    }
    if (parser.isSet(dpi) && !parser.isSet(png)) {
        printError(QStringLiteral("render: --dpi goes with --png"));
        return kExitUsage;
    }
    // --dpi has the default "300", so the range check below also runs when the option is absent.
    long long resolution = 300;
    if (!optionInteger(parser, QStringLiteral("dpi"), resolution))
        return kExitUsage;
    if (resolution < 1 || resolution > 2400) {
        printError(QStringLiteral("--dpi: %1 is not between 1 and 2400").arg(resolution));
        return kExitUsage;
    }

    const QString path = parser.positionalArguments().front();
    const NamedFile inputs[] = {{QStringLiteral("FILE"), path}};
    // Under --png this value is empty; only the -o file is compared against FILE.
    const NamedFile outputs[] = {{QStringLiteral("-o"), parser.value(output)}};
    if (!distinctFiles(QStringLiteral("render"), inputs, outputs))
        return kExitUsage;
    if (!QFileInfo::exists(path)) {
        printError(QStringLiteral("%1: no such file").arg(path));
        return kExitFailure;
    }
    // The pages are read one at a time into a spool store: a file of any size
    // is painted in the memory of a few pages.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return kExitFailure;
    }
    tmpl::TfrReport report;
    tmpl::PreparedPageStore prepared;
    tmpl::PreparedLoadResult load;
    // A prepared report keeps no labels: each symbol is checked on its page as
    // the page is read, before anything is written.
    const double at = parser.isSet(png) ? static_cast<double>(resolution) : 0.0;
    std::int64_t unscannable = 0;
    mirel::output::FailureDigest digest;
    try {
        load = tmpl::readPreparedFile(file, report, [&](tmpl::TfrPreparedPage&& page) {
            const std::vector<mirel::output::PreflightFailure> failures =
                mirel::output::preflightPage(page, prepared.PageCount(), at);
            for (const mirel::output::PreflightFailure& failure : failures) {
                // Every failure is counted and blanked, but only those the digest lets through are
                // printed; the rest are summed up by MoreLine after the read.
                if (digest.Add(failure))
                    printError(mirel::output::describePreflightFailure(failure));
                // Listing the object in Blanked is what leaves that symbol blank when --keep-going
                // paints the page.
                page.Blanked.push_back(failure.object);
            }
            unscannable += static_cast<std::int64_t>(failures.size());
            prepared.Add(page);
        });
    } catch (const tmpl::PreparedPageError& e) {
        printError(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())));
        return kExitFailure;
    }
    // Compressed pages cannot be read here. Writing them anyway would give blank pages in place of
    // the labels, so the command stops with nothing written.
    if (load.compression == 1 && prepared.PageCount() > 0) {
        // Blank pages written as if they were the labels would hide the loss.
        printError(
            QStringLiteral("%1: its pages are compressed, which this program cannot read; nothing written").arg(path));
        return kExitFailure;
    }
    if (const QString more = digest.MoreLine(); !more.isEmpty())
        printError(more);
    // Returning here happens before the sink exists, so without --keep-going an unscannable
    // barcode leaves no output file at all.
    if (unscannable > 0 && !parser.isSet(keepGoing))
        return kExitFailure;

    // The PDF's second argument is FILE's name without its last suffix; for report.frp it is
    // "report".
    std::unique_ptr<engine::PageSink> sink =
        parser.isSet(output) ? mirel::output::pdfOutput(parser.value(output), QFileInfo(path).completeBaseName())
                             : mirel::output::pngOutput(parser.value(png), static_cast<int>(resolution));
    const mirel::output::OutputResult result = mirel::output::writePages(prepared, *sink);
    for (const tmpl::PaintFailure& failure : result.failures)
        printError(mirel::output::describeFailure(failure));
    if (!result.error.isEmpty()) {
        printError(result.error);
        return kExitFailure;
    }
    printLine(QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("pages"), result.pages}}).toJson(QJsonDocument::Compact)));
    // Paint failures and blanked symbols each make the exit 1, even after the pages were written
    // and counted.
    return result.failures.empty() && unscannable == 0 ? kExitOk : kExitFailure;
}

} // namespace mirel::cli
