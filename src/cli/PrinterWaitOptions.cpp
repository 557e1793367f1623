/*
 * Defines the two CUPS wait options and turns them into a JobFollow. Each option is a
 * function-local static, so the object a command adds to its parser is the same one `isSet` and
 * `value` look up later. readPrinterWait needs a parser that has already processed the command
 * line. It sets `leaveQueued` first and then the deadline: the default when --printer-timeout is
 * absent, otherwise decimal seconds rounded to whole milliseconds.
 */
#include "cli/PrinterWaitOptions.h"

#include "cli/Command.h"
#include "core/Encoding.h"
#include "core/Numbers.h"

#include <cmath>

namespace mirel::cli {
namespace {

// A day: longer than any printer takes a job, short enough to count in milliseconds.
constexpr double kLongestTimeoutSeconds = 24 * 60 * 60;

} // namespace

const QCommandLineOption& printerTimeoutOption() {
    // The help text is built once, with the default timeout's count filled in where %1 stands.
    static const QCommandLineOption option(
        QStringLiteral("printer-timeout"),
        QStringLiteral("How long the printer has to take the job, in seconds (default %1): a printer that has not "
                       "taken it by then (offline, out of paper, not answering) ends the job with exit 1 and its "
                       "state on stderr, and the job is cancelled in CUPS unless --leave-queued.")
            .arg(output::kDefaultPrinterTimeout.count()),
        QStringLiteral("SECONDS"));
    return option;
}

const QCommandLineOption& leaveQueuedOption() {
    static const QCommandLineOption option(
        QStringLiteral("leave-queued"),
        QStringLiteral("A job the printer has not taken within --printer-timeout stays queued in CUPS (it prints when "
                       "the printer takes it) instead of being cancelled."));
    return option;
}

bool readPrinterWait(const QCommandLineParser& parser, output::JobFollow& follow) {
    follow.leaveQueued = parser.isSet(leaveQueuedOption());
    if (!parser.isSet(printerTimeoutOption())) {
        follow.deadline = output::kDefaultPrinterTimeout;
        return true;
    }
    const QString text = parser.value(printerTimeoutOption());
    std::optional<double> seconds;
    try {
        // A text the decimal parser cannot convert throws ConversionError; it is treated like a
        // text that is no number.
        seconds = core::tryParseDecimal(core::fromUnicode(text));
    } catch (const core::ConversionError&) {
        seconds.reset();
    }
    // Rejects NaN and infinities, zero and negatives, and anything above one day (86400 s), so the
    // millisecond count below always fits.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds > kLongestTimeoutSeconds) {
        printError(QStringLiteral("--printer-timeout: expects seconds above 0 and at most %1, not '%2'")
                       .arg(kLongestTimeoutSeconds)
                       .arg(text));
        return false;
    }
    // Rounds to the nearest millisecond: 2.5 gives 2500 ms, and 0.0004 gives llround(0.4) = 0,
    // which the next line raises to 1 ms so that no accepted value becomes a zero deadline.
    follow.deadline = std::chrono::milliseconds(std::llround(*seconds * 1000.0));
    if (follow.deadline.count() < 1)
        follow.deadline = std::chrono::milliseconds(1);
    return true;
}

} // namespace mirel::cli
