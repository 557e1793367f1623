#include "cli/PrintOutputs.h"

#include "cli/Cli.h"
#include "cli/JobOptions.h"
#include "core/Files.h"
#include "core/Format.h"
#include "production/PrinterCalibration.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace mirel::cli {

int checkPngFolder(const QString& folderPath, std::span<const NamedFile> inputs) {
    for (const NamedFile& input : inputs) {
        const QFileInfo file(input.path);
        if (!input.path.isEmpty() && file.exists() && core::sameFile(file.absolutePath(), folderPath) &&
            QRegularExpression(QStringLiteral("^page-\\d{4,}\\.png$")).match(file.fileName()).hasMatch()) {
            printError(core::format(QStringLiteral("print: --png %1 would write over %2 %3; nothing was changed"),
                                    folderPath, input.role, input.path));
            return kExitUsage;
        }
    }

    // A PNG job replaces the pages of an earlier one whole; a folder that
    // holds anything else is not its to replace.
    const QFileInfo folder(folderPath);
    if (folder.exists() && !folder.isDir())
        return fail(QStringLiteral("--png %1: a file, not a folder; nothing was printed").arg(folder.filePath()));
    if (folder.isDir()) {
        const QRegularExpression pageName(QStringLiteral("^page-\\d{4,}\\.png$"));
        for (const QString& name :
             QDir(folder.filePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (!pageName.match(name).hasMatch()) {
                printError(QStringLiteral("print: --png %1 holds %2, which is no page of a print job; give an empty "
                                          "folder or one of a job's pages; nothing was changed")
                               .arg(folder.filePath(), name));
                return kExitUsage;
            }
        }
    }
    return -1;
}

int readCalibrations(const QString& calibrationOf, const QString& printer, tmpl::PageCalibration& fileCalibration,
                     tmpl::PageCalibration& printerCalibration) {
    // The printer's calibration moves and stretches its pages; a file is
    // painted with one only when asked. A calibration file that cannot be
    // read stops the job: labels printed without their correction are waste.
    try {
        const production::CalibrationStore calibrations;
        if (!calibrationOf.isEmpty()) {
            const auto stored = calibrations.all();
            const auto found = stored.find(calibrationOf);
            // A printer without an entry prints as designed; a name that is
            // neither stored nor installed is a typing error.
            if (found != stored.end())
                fileCalibration = found->second;
            else if (!QPrinterInfo::availablePrinterNames().contains(calibrationOf))
                return fail(QStringLiteral("--calibration %1: no such printer, and no calibration is stored for it "
                                           "in %2")
                                .arg(calibrationOf, calibrations.path()));
        }
        if (!printer.isEmpty())
            printerCalibration = calibrations.of(printer);
    } catch (const production::CalibrationError& e) {
        return fail(QString::fromUtf8(e.what()) + QStringLiteral("; nothing was printed"));
    }
    return -1;
}

} // namespace mirel::cli
