#pragma once
// Where mirel-cli print writes: a folder of PNG pages it may replace, and the
// printer calibrations its outputs are painted with.

#include "cli/Command.h"
#include "template/PagePainter.h"

#include <QString>
#include <span>

namespace mirel::cli {

// Refuses a PNG folder that would write over one of `inputs` (a page-NNNN.png
// given as an input), that is a file, or that holds anything but the pages of
// a print job. -1 when it may be written, else the exit code (a message has
// been printed).
int checkPngFolder(const QString& folderPath, std::span<const NamedFile> inputs);

// The calibrations of a job: that of printer `calibrationOf` for the PDF file
// and PNG pages (none when empty), that of `printer` for its own pages (none
// when empty). -1 when read, else the exit code (a message has been printed).
int readCalibrations(const QString& calibrationOf, const QString& printer, tmpl::PageCalibration& file,
                     tmpl::PageCalibration& printerPages);

} // namespace mirel::cli
