/*
 * Sends PDF files to CUPS queues and follows each job to its end, and asks CUPS about queues and
 * earlier jobs, all through libcups functions loaded on first use. Every public function first
 * checks cups().error, so a missing library comes back as an error string and never as a crash.
 * printPdfFile submits the file, then loops: it asks for the job with askJob, asks for the queue
 * with queueState, checks the deadline and calls the watch, sleeping between rounds. The job name
 * it hands out ("Q-12") is the same form that cupsJobStatus later parses back into a job number.
 */
#include "output/CupsJob.h"

#include "core/Format.h"
#include "core/SharedLibrary.h"

#include <QFile>
#include <chrono>
#include <cups/cups.h>
#include <memory>
#include <thread>
#include <vector>

namespace mirel::output {
namespace {

// libcups, loaded by the first print job or queue question: programs that
// never print to a queue do without it and what it pulls in (Avahi, GnuTLS,
// Kerberos).
struct CupsLibrary {
    // Each pointer stays nullptr unless cups() resolves it, and no caller should use one while
    // error is non-empty.
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsPrintFile2) cupsPrintFile2 = nullptr;
    decltype(&::cupsUser) cupsUser = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippAddStrings) ippAddStrings = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippErrorString) ippErrorString = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippGetBoolean) ippGetBoolean = nullptr;
    decltype(&::ippGetCount) ippGetCount = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;
    decltype(&::ippGetStatusCode) ippGetStatusCode = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    QString error; // empty when every function is there
};

// Builds the table once, in a function-local static; C++ runs that initialisation a single time
// even when several threads call this first.
const CupsLibrary& cups() {
    static const CupsLibrary library = [] {
        // Both names are given so that a system with only the unversioned libcups.so can still
        // load it.
        core::SharedLibrary so({"libcups.so.2", "libcups.so"});
        CupsLibrary api;
        bool all = so.Loaded();
        // The && chain stops at the first symbol that fails, so every later pointer stays nullptr
        // and error carries the loader's message.
        all = all && so.Resolve(api.cupsAddOption, "cupsAddOption");
        all = all && so.Resolve(api.cupsCancelJob2, "cupsCancelJob2");
        all = all && so.Resolve(api.cupsDoRequest, "cupsDoRequest");
        all = all && so.Resolve(api.cupsFreeOptions, "cupsFreeOptions");
        all = all && so.Resolve(api.cupsLastError, "cupsLastError");
        all = all && so.Resolve(api.cupsLastErrorString, "cupsLastErrorString");
        all = all && so.Resolve(api.cupsPrintFile2, "cupsPrintFile2");
        all = all && so.Resolve(api.cupsUser, "cupsUser");
        all = all && so.Resolve(api.httpAssembleURIf, "httpAssembleURIf");
        all = all && so.Resolve(api.ippAddString, "ippAddString");
        all = all && so.Resolve(api.ippAddStrings, "ippAddStrings");
        all = all && so.Resolve(api.ippDelete, "ippDelete");
        all = all && so.Resolve(api.ippErrorString, "ippErrorString");
        all = all && so.Resolve(api.ippFindAttribute, "ippFindAttribute");
        all = all && so.Resolve(api.ippGetBoolean, "ippGetBoolean");
        all = all && so.Resolve(api.ippGetCount, "ippGetCount");
        all = all && so.Resolve(api.ippGetInteger, "ippGetInteger");
        all = all && so.Resolve(api.ippGetStatusCode, "ippGetStatusCode");
        all = all && so.Resolve(api.ippGetString, "ippGetString");
        all = all && so.Resolve(api.ippNewRequest, "ippNewRequest");
        all = all && so.Resolve(api.ippPort, "ippPort");
        if (!all)
            api.error = so.Error();
        return api;
    }();
    return library;
}

// How often a job's state is asked while it is waiting or printing.
constexpr auto kWatchInterval = std::chrono::milliseconds(200);

// std::unique_ptr calls this only for a non-null pointer, so a failed request never reaches
// ippDelete.
struct IppDeleter {
    void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using IppResponse = std::unique_ptr<ipp_t, IppDeleter>;

// Keeps the part before the first slash, so "Office/duplex" becomes "Office" and a plain "Office"
// stays unchanged.
QByteArray queueOf(const QString& name) {
    // "Q/instance" is a set of saved options on queue Q.
    return name.section(QLatin1Char('/'), 0, 0).toUtf8();
}

QByteArray printerUri(const QByteArray& queue) {
    char uri[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups().ippPort(),
                            "/printers/%s", queue.constData());
    return uri;
}

// Prefers CUPS' trimmed last-error text and falls back to the name of the last status code when
// that text is null or blank.
QString lastCupsError() {
    const char* message = cups().cupsLastErrorString();
    const QString text = message ? QString::fromUtf8(message).trimmed() : QString();
    return text.isEmpty() ? QString::fromUtf8(cups().ippErrorString(cups().cupsLastError())) : text;
}

// IPP_TAG_ZERO matches the attribute whatever its value tag is. A missing attribute gives an empty
// string, and null or empty values are skipped.
QString stringOf(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = cups().ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (!attribute)
        return {};
    QStringList values;
    // A multi-valued attribute is joined with ", ", so the keywords media-empty and paused come
    // out as "media-empty, paused".
    for (int i = 0; i < cups().ippGetCount(attribute); ++i)
        if (const char* value = cups().ippGetString(attribute, i, nullptr); value && *value)
            values << QString::fromUtf8(value);
    return values.join(QStringLiteral(", "));
}

// Reads only the first value; `otherwise` stands in when the attribute is absent.
int integerOf(ipp_t* response, const char* name, int otherwise) {
    ipp_attribute_t* attribute = cups().ippFindAttribute(response, name, IPP_TAG_ZERO);
    return attribute ? cups().ippGetInteger(attribute, 0) : otherwise;
}

// The reasons CUPS gives, without the ones that say nothing ("none").
QString reasonsOf(ipp_t* response, const char* name) {
    // Splitting on the same ", " that stringOf joins with lets "none" be dropped, so "media-empty,
    // none" becomes "media-empty" and a lone "none" becomes empty.
    QStringList reasons = stringOf(response, name).split(QStringLiteral(", "), Qt::SkipEmptyParts);
    reasons.removeAll(QStringLiteral("none"));
    return reasons.join(QStringLiteral(", "));
}

// CUPS' words on a queue or a job: its message, else its reasons.
QString wordsOf(ipp_t* response, std::initializer_list<const char*> messages, const char* reasons) {
    // The message attributes are tried in the order given, and the first non-empty one wins; the
    // reasons are used only when all of them are empty.
    for (const char* name : messages)
        if (const QString message = stringOf(response, name); !message.isEmpty())
            return message;
    return reasonsOf(response, reasons);
}

// Sends Get-Printer-Attributes for the queue, asking only for the four attributes that queueState
// reads.
IppResponse askPrinter(const QByteArray& queue) {
    static const char* const kAttributes[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                              "printer-is-accepting-jobs"};
    ipp_t* request = cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue).constData());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups().cupsUser());
    cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    // cupsDoRequest consumes the request. It returns null when no answer came, and otherwise a
    // response whose status may still be an error.
    return IppResponse(cups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
}

// Same as askPrinter, but it addresses the job by a job URI built from its number alone, with no
// queue in it.
IppResponse askJob(int id) {
    static const char* const kAttributes[] = {"job-state", "job-state-reasons", "job-state-message",
                                              "job-printer-state-message"};
    char uri[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups().ippPort(),
                            "/jobs/%d", id);
    ipp_t* request = cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups().cupsUser());
    cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    return IppResponse(cups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
}

// Counts as answered only when there is a response and its status lies in the IPP successful range
// (up to IPP_STATUS_OK_EVENTS_COMPLETE).
bool answered(const IppResponse& response) {
    return response && cups().ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Pending and any value this switch does not name both map to Pending.
CupsJobStatus::State stateOf(int state) {
    using State = CupsJobStatus::State;
    switch (state) {
    case IPP_JSTATE_HELD: return State::Held;
    case IPP_JSTATE_PROCESSING: return State::Processing;
    case IPP_JSTATE_STOPPED: return State::Stopped;
    case IPP_JSTATE_CANCELED: return State::Cancelled;
    case IPP_JSTATE_ABORTED: return State::Aborted;
    case IPP_JSTATE_COMPLETED: return State::Completed;
    default: return State::Pending;
    }
}

// "reason" or nothing, for the end of a message.
QString because(const QString& reason) { return reason.isEmpty() ? QString() : QStringLiteral(": ") + reason; }

} // namespace

// There are three outcomes: error set (no library, no response, or an error status), found false
// with no error (CUPS answered "not found"), or found with the fields filled in.
QueueState queueState(const QString& name) {
    QueueState state;
    if (!cups().error.isEmpty()) {
        state.error = cups().error;
        return state;
    }
    const QByteArray queue = queueOf(name);
    const IppResponse response = askPrinter(queue);
    if (!response) {
        state.error = lastCupsError();
        return state;
    }
    const ipp_status_t status = cups().ippGetStatusCode(response.get());
    // A queue CUPS does not know is a normal answer, not an error, so error stays empty.
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return state;
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        state.error = lastCupsError();
        return state;
    }
    state.found = true;
    // A missing or non-boolean printer-is-accepting-jobs counts as not accepting.
    ipp_attribute_t* accepting = cups().ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    state.accepting = accepting && cups().ippGetBoolean(accepting, 0);
    state.stopped = integerOf(response.get(), "printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED;
    state.reason = wordsOf(response.get(), {"printer-state-message"}, "printer-state-reasons");
    state.message = stringOf(response.get(), "printer-state-message");
    state.reasons = reasonsOf(response.get(), "printer-state-reasons").split(QStringLiteral(", "), Qt::SkipEmptyParts);
    // printer-state is read again here, and a missing one counts as idle, the same as above.
    switch (integerOf(response.get(), "printer-state", IPP_PSTATE_IDLE)) {
    case IPP_PSTATE_PROCESSING: state.state = QStringLiteral("processing"); break;
    case IPP_PSTATE_STOPPED: state.state = QStringLiteral("stopped"); break;
    default: state.state = QStringLiteral("idle"); break;
    }
    return state;
}

// Puts the state first, then a parenthesised list of reasons, the quoted message and refusal. For
// example stopped, ["paused"], "paper jam" and not accepting gives stopped (paused; "paper jam";
// not accepting jobs).
QString describeQueueState(const QueueState& state) {
    if (!state.error.isEmpty())
        return core::format(QStringLiteral("unknown (CUPS cannot be asked: %1)"), state.error);
    if (!state.found)
        return QStringLiteral("unknown to CUPS");
    QStringList details = state.reasons;
    if (!state.message.isEmpty())
        details << QLatin1Char('"') + state.message + QLatin1Char('"');
    if (!state.accepting)
        details << QStringLiteral("not accepting jobs");
    return details.isEmpty()
               ? state.state
               : state.state + QStringLiteral(" (") + details.join(QStringLiteral("; ")) + QLatin1Char(')');
}

// The checks run in a fixed order (cannot ask, unknown, not accepting, stopped), so only the first
// problem found is reported. An empty string means the queue can take a job.
QString queueRefusal(const QString& name) {
    const QueueState state = queueState(name);
    if (!state.error.isEmpty())
        return core::format(QStringLiteral("cannot ask CUPS about %1: %2"), name, state.error);
    if (!state.found)
        return core::format(QStringLiteral("%1: CUPS has no such queue"), name);
    if (!state.accepting)
        return core::format(QStringLiteral("%1 is not accepting jobs%2"), name, because(state.reason));
    if (state.stopped)
        return core::format(QStringLiteral("%1 is stopped%2"), name, because(state.reason));
    return {};
}

// Returns when the job completes, fails or is cancelled, or when the deadline passes; between
// checks it blocks the calling thread for kWatchInterval.
CupsJobResult printPdfFile(const QString& name, const QString& pdfPath, const CupsJobOptions& options,
                           const JobFollow& follow) {
    using End = CupsJobResult::End;
    CupsJobResult result;
    if (!cups().error.isEmpty()) {
        result.error = core::format(QStringLiteral("cannot print on %1: %2"), name, cups().error);
        return result;
    }
    const QByteArray queue = queueOf(name);

    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    // cupsAddOption returns the new option count and may move the array, so both are updated
    // together.
    auto add = [&](const QString& option, const QString& value) {
        count = cups().cupsAddOption(option.toUtf8().constData(), value.toUtf8().constData(), count, &cupsOptions);
    };
    if (!options.media.isEmpty())
        add(QStringLiteral("media"), options.media);
    // Copies are sent only above one, and Collate only with them; a single copy leaves both to the
    // queue's defaults.
    if (options.copies > 1) {
        add(QStringLiteral("copies"), QString::number(options.copies));
        if (options.collate)
            add(QStringLiteral("Collate"), QStringLiteral("True"));
    }
    if (!options.sides.isEmpty())
        add(QStringLiteral("sides"), options.sides);
    // landscape is sent with an empty value.
    if (options.landscape)
        add(QStringLiteral("landscape"), QString());
    // Takes name/value pairs, so a trailing name with no value is skipped; ["number-up", "2",
    // "orphan"] adds only number-up=2.
    for (qsizetype i = 0; i + 1 < options.extra.size(); i += 2)
        add(options.extra[i], options.extra[i + 1]);

    const int id = cups().cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), QFile::encodeName(pdfPath).constData(),
                                         options.title.toUtf8().constData(), count, cupsOptions);
    // The options are freed straight after submission, whether or not CUPS took the job.
    cups().cupsFreeOptions(count, cupsOptions);
    // A job number of zero or less means CUPS did not take the document; in that case job stays
    // empty and follow.submitted is not called.
    if (id <= 0) {
        result.end = End::Refused;
        result.reason = lastCupsError();
        result.error = core::format(QStringLiteral("CUPS refused the job on %1: %2"), name, result.reason);
        return result;
    }
    // The name keeps the queue without its instance, so "Office/duplex" with job 12 gives
    // "Office-12".
    result.job = QString::fromUtf8(queue) + QLatin1Char('-') + QString::number(id);
    const auto submitted = std::chrono::steady_clock::now();
    if (follow.submitted)
        follow.submitted(result.job);

    // Returns the text to append to an error and records in cancelFailed whether the cancel
    // request failed.
    auto cancelJob = [&] {
        const bool cancelled =
            cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), id, 0) <= IPP_STATUS_OK_EVENTS_COMPLETE;
        result.cancelFailed = !cancelled;
        return cancelled ? QStringLiteral("; the job was cancelled")
                         : core::format(QStringLiteral("; the job could not be cancelled (%1)"), lastCupsError());
    };
    // A job that cannot go on is cancelled, so that it does not print later
    // behind the back of an operator who was told it failed.
    auto stopJob = [&](const QString& why) {
        result.end = End::Stopped;
        result.error = why + cancelJob();
    };
    // Each round asks about the job, then about its queue, then checks the deadline and calls the
    // watch, in that order. A job that ends and a stopped queue are therefore both reported before
    // any timeout.
    for (;;) {
        const IppResponse job = askJob(id);
        if (!answered(job)) {
            result.end = End::Lost;
            result.reason = lastCupsError();
            result.error = core::format(QStringLiteral("CUPS does not report on job %1 any more (%2); it may or may "
                                                       "not have printed"),
                                        result.job, result.reason);
            return result;
        }
        // A missing job-state counts as pending, so the loop keeps waiting.
        const int state = integerOf(job.get(), "job-state", IPP_JSTATE_PENDING);
        const QString words =
            wordsOf(job.get(), {"job-printer-state-message", "job-state-message"}, "job-state-reasons");
        result.reason = words;
        switch (state) {
        // Completion returns with end left at Completed and error empty, so ok() is true.
        case IPP_JSTATE_COMPLETED: result.reason.clear(); return result;
        case IPP_JSTATE_ABORTED:
            result.end = End::Aborted;
            result.error = core::format(QStringLiteral("CUPS aborted job %1%2"), result.job, because(words));
            return result;
        case IPP_JSTATE_CANCELED:
            result.end = End::CancelledInCups;
            result.error = core::format(QStringLiteral("job %1 was cancelled in CUPS%2"), result.job, because(words));
            return result;
        case IPP_JSTATE_STOPPED:
            stopJob(core::format(QStringLiteral("CUPS stopped job %1%2"), result.job, because(words)));
            return result;
        // For a hold, only the state reasons are quoted, not the messages.
        case IPP_JSTATE_HELD:
            result.reason = reasonsOf(job.get(), "job-state-reasons");
            stopJob(core::format(QStringLiteral("CUPS holds job %1%2"), result.job, because(result.reason)));
            return result;
        default: break;
        }
        // A job waits in a stopped queue until someone starts the queue again.
        result.printer = queueState(name);
        // The stopped check needs found, so a queue CUPS could not be asked about does not end the
        // wait here.
        if (result.printer.found && result.printer.stopped) {
            result.reason = result.printer.reason;
            stopJob(core::format(QStringLiteral("%1 stopped with job %2 in it%3"), name, result.job,
                                 because(result.printer.reason)));
            return result;
        }
        // The wait is measured from submission, not from the first round, so time spent in the
        // loop counts toward the deadline.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - submitted);
        // A deadline of zero or less means no limit. With 60000 ms the message says "within 60 s".
        if (follow.deadline.count() > 0 && waited >= follow.deadline) {
            // One line: the printer, its state, and what became of the job.
            result.end = End::TimedOut;
            result.deadline = follow.deadline;
            result.error = core::format(
                QStringLiteral("%1 has not taken job %2 within %3 s; the printer is %4 and the job %5"), name,
                result.job, static_cast<double>(follow.deadline.count()) / 1000.0, describeQueueState(result.printer),
                jobStateName(stateOf(state)) +
                    (words.isEmpty() ? QString() : QStringLiteral(" (\"") + words + QStringLiteral("\")")));
            // A job left queued skips cancelJob, so cancelFailed stays false and leftQueued tells
            // the caller the job may still print.
            if (follow.leaveQueued) {
                result.leftQueued = true;
                result.error += QStringLiteral("; the job stays queued and prints when the printer takes it");
            } else {
                result.error += cancelJob();
            }
            return result;
        }
        if (follow.watch) {
            JobProgress progress;
            progress.job = result.job;
            progress.state = jobStateName(stateOf(state)) + because(words);
            progress.jobState = stateOf(state);
            progress.jobReason = words;
            progress.printer = result.printer;
            // With a 60000 ms deadline and 1400 ms waited, left is 58600 ms; without a deadline,
            // deadline is 0 and left is -1.
            progress.deadline = follow.deadline.count() > 0 ? follow.deadline : std::chrono::milliseconds(0);
            progress.left = follow.deadline.count() > 0 ? follow.deadline - waited : std::chrono::milliseconds(-1);
            // When the watch returns false the job is cancelled, and cancelled makes ok() false
            // even though error stays empty.
            if (!follow.watch(progress)) {
                cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), id, 0);
                result.end = End::Cancelled;
                result.cancelled = true;
                return result;
            }
        }
        // A 200 ms pause plus the time of the two requests sets the pace of the rounds.
        std::this_thread::sleep_for(kWatchInterval);
    }
}

// An out-of-range enum value falls through the switch to the empty string.
QString jobStateName(JobState state) {
    using State = CupsJobStatus::State;
    switch (state) {
    case State::Pending: return QStringLiteral("pending");
    case State::Held: return QStringLiteral("held");
    case State::Processing: return QStringLiteral("processing");
    case State::Stopped: return QStringLiteral("stopped");
    case State::Cancelled: return QStringLiteral("cancelled");
    case State::Aborted: return QStringLiteral("aborted");
    case State::Completed: return QStringLiteral("completed");
    }
    return {};
}

// Accepts the "QUEUE-NUMBER" names that printPdfFile produces, and needs no queue to ask about the
// job.
CupsJobStatus cupsJobStatus(const QString& job) {
    CupsJobStatus status;
    bool number = false;
    // The last dash is used, so queue names with dashes still parse: "my-queue-12" gives 12. dash
    // > 0 rejects "12" and "-12".
    const int dash = static_cast<int>(job.lastIndexOf(QLatin1Char('-')));
    const int id = dash > 0 ? job.mid(dash + 1).toInt(&number) : 0;
    if (!number || id <= 0) {
        status.error = core::format(QStringLiteral("'%1' is no CUPS job (QUEUE-NUMBER)"), job);
        return status;
    }
    // Malformed names are rejected before the library check, so they get their own message even
    // without libcups.
    if (!cups().error.isEmpty()) {
        status.error = cups().error;
        return status;
    }
    const IppResponse response = askJob(id);
    if (!response) {
        status.error = lastCupsError();
        return status;
    }
    const ipp_status_t answer = cups().ippGetStatusCode(response.get());
    // A job CUPS no longer knows, or has dropped, gives found false with no error.
    if (answer == IPP_STATUS_ERROR_NOT_FOUND || answer == IPP_STATUS_ERROR_GONE)
        return status;
    if (answer > IPP_STATUS_OK_EVENTS_COMPLETE) {
        status.error = lastCupsError();
        return status;
    }
    status.found = true;
    status.state = stateOf(integerOf(response.get(), "job-state", IPP_JSTATE_PENDING));
    status.reason = wordsOf(response.get(), {"job-printer-state-message", "job-state-message"}, "job-state-reasons");
    return status;
}

} // namespace mirel::output
