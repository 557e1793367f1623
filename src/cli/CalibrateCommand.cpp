// mirel-cli calibrate: a printer's calibration. Without options it shows what
// is stored; --offset and --scale store new values; --page prints the
// calibration page to the printer with them.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "core/Encoding.h"
#include "core/HomeFolder.h"
#include "core/Numbers.h"
#include "output/PageOutput.h"
#include "output/Printers.h"
#include "production/PrinterCalibration.h"
#include "template/TemplateHost.h"
#include "template/TfrReport.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <cmath>
#include <optional>

namespace mirel::cli {

namespace {

// "X,Y": two numbers; nullopt after one line on stderr.
std::optional<std::pair<double, double>> numberPair(const QCommandLineParser& parser, const QString& option) {
    // The value must split into exactly two comma-separated parts, so "1,2,3" or "5" fails here;
    // each part is trimmed, so "-1.5, 2" yields the pair (-1.5, 2).
    const QStringList parts = parser.value(option).split(QLatin1Char(','));
    if (parts.size() == 2) {
        const auto a = core::tryParseDecimal(core::fromUnicode(parts[0].trimmed()));
        const auto b = core::tryParseDecimal(core::fromUnicode(parts[1].trimmed()));
        // A part that parses to infinity or NaN is refused as well, so only finite numbers reach
        // the range check in runCalibrate.
        if (a && b && std::isfinite(*a) && std::isfinite(*b))
            return std::pair(*a, *b);
    }
    // Reached both for a wrong count of parts and for a part that is not a number; the message
    // repeats the raw option value.
    printError(QStringLiteral("--%1: '%2' is not two numbers X,Y").arg(option, parser.value(option)));
    return std::nullopt;
}

// The page the calibration page takes its paper and label cells from: the
// template's first page, or plain A4 without one.
std::optional<tmpl::TfrPreparedPage> pageOf(const QString& path) {
    tmpl::TfrReport report;
    // An empty path means no template was given or found, so the paper comes from a bare page set
    // up here instead of a file.
    if (path.isEmpty()) {
        tmpl::TfrPage a4;
        a4.Size = 9;
        return production::calibrationPage(a4);
    }
    tmpl::RecordingHost host;
    tmpl::LoadResult load;
    // A load counts as failed even when LoadFromFile returns true if the loader reported a message
    // through the host.
    if (!report.LoadFromFile(path, host, &load) || load.messageShown) {
        // The first message the host recorded is shown with its whitespace collapsed; without one,
        // a generic text is used.
        printError(host.Messages().empty()
                       ? QStringLiteral("%1: the template cannot be read").arg(path)
                       : QStringLiteral("%1: %2").arg(path, host.Messages().front().text.simplified()));
        return std::nullopt;
    }
    // Only the first page of type ptReport is used; pages of other types are skipped, and a
    // template with none is an error.
    for (const auto& page : report.Pages)
        if (page->Type == tmpl::ptReport)
            return production::calibrationPage(*page);
    printError(QStringLiteral("%1: the template has no report page").arg(path));
    return std::nullopt;
}

} // namespace

int runCalibrate(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A printer's calibration, kept in the home folder's calibration.json and applied to every job sent to that "
        "printer (and to PDF and PNG output with print --calibration NAME). Without options shows the stored "
        "values as JSON: {\"printer\":NAME,\"offset_x\":X,\"offset_y\":Y,\"scale_x\":SX,\"scale_y\":SY}. "
        "--offset and --scale store new values (the other one is kept); --page prints the calibration page "
        "(millimetre rulers from the paper's corner, crosshairs at the label corners) on the printer through "
        "CUPS, with the stored calibration, and adds \"job\":\"Q-12\"."));
    const QCommandLineOption printer(QStringLiteral("printer"), QStringLiteral("The printer."), QStringLiteral("NAME"));
    const QCommandLineOption offset(QStringLiteral("offset"),
                                    QStringLiteral("Move everything printed X mm right and Y mm down (negative: "
                                                   "left, up), each from -50 to 50."),
                                    QStringLiteral("X,Y"));
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("Stretch everything printed by SX across and SY down, from the "
                                                  "paper's corner, each from 0.8 to 1.2 (1: as designed)."),
                                   QStringLiteral("SX,SY"));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Print the calibration page on the printer."));
    const QCommandLineOption templateFile(QStringLiteral("template"),
                                          QStringLiteral("The template whose paper and labels the calibration page "
                                                         "shows (default: 模板/infoNO.frf of the home folder, "
                                                         "else plain A4)."),
                                          QStringLiteral("FILE"));
    parser.addOptions({printer, offset, scale, page, templateFile});
    // A non-negative result is an exit code to return at once; a negative one means the arguments
    // were accepted.
    if (const int rc = parseArguments(parser, QStringLiteral("calibrate"), args); rc >= 0)
        return rc;
    if (!parser.isSet(printer)) {
        printError(QStringLiteral("calibrate: give --printer NAME"));
        return kExitUsage;
    }
    // --template only chooses the calibration page's layout, so it is refused unless --page is
    // also given.
    if (parser.isSet(templateFile) && !parser.isSet(page)) {
        printError(QStringLiteral("calibrate: --template goes with --page"));
        return kExitUsage;
    }
    const QString name = parser.value(printer);
    production::CalibrationStore store;
    tmpl::PageCalibration calibration;
    try {
        // The stored values are loaded first so that giving only --offset keeps the stored scale,
        // and only --scale keeps the stored offset.
        calibration = store.of(name);
    } catch (const production::CalibrationError& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    // Recorded before parsing, so a malformed --offset or --scale returns a usage error before
    // anything is stored.
    const bool changing = parser.isSet(offset) || parser.isSet(scale);
    if (parser.isSet(offset)) {
        const auto pair = numberPair(parser, QStringLiteral("offset"));
        if (!pair)
            return kExitUsage;
        std::tie(calibration.offsetX, calibration.offsetY) = *pair;
    }
    if (parser.isSet(scale)) {
        const auto pair = numberPair(parser, QStringLiteral("scale"));
        if (!pair)
            return kExitUsage;
        std::tie(calibration.scaleX, calibration.scaleY) = *pair;
    }
    // The merged values are checked together, stored ones included; a non-empty text names the
    // problem and nothing is stored or printed.
    if (const QString problem = production::calibrationProblem(calibration); !problem.isEmpty()) {
        printError(QStringLiteral("calibrate: %1").arg(problem));
        return kExitUsage;
    }
    // A calibration is stored for a printer that is there: a misspelt name
    // would keep values no job ever takes.
    if (changing || parser.isSet(page)) {
        // Only writing or printing needs an installed printer; showing the stored values works for
        // any name.
        const QStringList installed = QPrinterInfo::availablePrinterNames();
        if (!installed.contains(name)) {
            printError(installed.isEmpty() ? QStringLiteral("%1: no such printer; no printer is installed").arg(name)
                                           : QStringLiteral("%1: no such printer; the installed printers: %2")
                                                 .arg(name, installed.join(QStringLiteral(", "))));
            return kExitFailure;
        }
    }
    // Storing happens only after parsing, validation and the printer check have all passed.
    if (changing) {
        try {
            store.store(name, calibration);
        } catch (const production::CalibrationError& e) {
            printError(QString::fromUtf8(e.what()));
            return kExitFailure;
        }
    }
    // The JSON reflects the calibration in effect: the stored values, or the new ones just stored.
    QString json = production::calibrationJson(name, calibration);
    if (parser.isSet(page)) {
        QString path = parser.value(templateFile);
        // Without --template, the home folder's default template is used if it exists as a file;
        // otherwise the path stays empty and pageOf falls back to A4.
        if (path.isEmpty() && QFileInfo(core::homePath(QStringLiteral("模板/infoNO.frf"))).isFile())
            path = core::homePath(QStringLiteral("模板/infoNO.frf"));
        output::QtPrinterLayer& layer = output::installSystemPrinters();
        // The printer is selected before the page is built, so an unusable printer fails without
        // reading the template.
        if (!layer.SelectPrinter(name)) {
            printError(QStringLiteral("%1: the printer cannot be used").arg(name));
            return kExitFailure;
        }
        const std::optional<tmpl::TfrPreparedPage> sheet = pageOf(path);
        if (!sheet)
            return kExitFailure;
        QString error;
        const QString job = output::printPage(name, *sheet, calibration, QStringLiteral("mirel calibration"), error);
        // Only an empty job id together with an error text counts as failure; an empty id with no
        // error goes on and reports an empty job.
        if (job.isEmpty() && !error.isEmpty()) {
            printError(QStringLiteral("%1: the calibration page was not printed: %2").arg(name, error));
            return kExitFailure;
        }
        // Drops the closing brace so that the job field lands inside the same object, e.g.
        // {...,"scale_y":1} becomes {...,"scale_y":1,"job":"ID"}.
        json.chop(1);
        json += QStringLiteral(",\"job\":\"%1\"}").arg(job);
    }
    printLine(json);
    return kExitOk;
}

} // namespace mirel::cli
