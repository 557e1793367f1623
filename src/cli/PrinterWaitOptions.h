#pragma once
// The options of the commands that print on a CUPS queue about the wait for the
// printer: --printer-timeout SECONDS (how long the printer has to take the
// job, 60 s unless given) and --leave-queued (a job past that time stays in
// CUPS instead of being cancelled).

#include "output/CupsJob.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace mirel::cli {

const QCommandLineOption& printerTimeoutOption();
const QCommandLineOption& leaveQueuedOption();

// Reads both options into `follow`; false, after one line on stderr, when
// --printer-timeout is no number of seconds above 0 (the command line is
// wrong, exit 2).
bool readPrinterWait(const QCommandLineParser& parser, output::JobFollow& follow);

} // namespace mirel::cli
