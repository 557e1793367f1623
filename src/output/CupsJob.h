#pragma once
// Print jobs on CUPS queues, followed to their end.
//
// A job goes to CUPS as one PDF document through libcups, which hands back the
// job's number. The job is then watched until CUPS reports it completed (the
// printer took all of it), or stopped, held, cancelled or aborted, so that a
// job the printer never got is reported with CUPS' own reason and never as
// printed. Queues are named as CUPS lists them ("Q", or "Q/instance", of which
// the queue is the part before the slash); the CUPS server is the one libcups
// finds (CUPS_SERVER, client.conf, the local scheduler).
//
// A printer has a deadline to take a job (CUPS completes it once the printer
// took all of it): one that has not taken it by then (offline, out of paper,
// a network printer that does not answer) ends the wait with the printer's
// state, and the job is cancelled unless the caller leaves it queued.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace mirel::output {

// What CUPS says about a queue.
struct QueueState {
    bool found = false;     // CUPS knows the queue
    bool accepting = false; // it takes new jobs
    bool stopped = false;   // it holds its jobs instead of printing them
    QString reason;         // CUPS' words on its state (state message, else state reasons)
    QString error;          // why CUPS could not be asked, when it could not
    QString state;          // "idle", "processing" or "stopped"
    QStringList reasons;    // the printer-state-reasons keywords ("media-empty", "paused-error"), without "none"
    QString message;        // the printer-state-message, when there is one
};
QueueState queueState(const QString& queue);

// A queue's state in one line, for a message: "stopped (paused): paper jam".
QString describeQueueState(const QueueState& state);

// Why a queue cannot print a job now, in one line with CUPS' reason
// ("Q is not accepting jobs: closed for maintenance"); empty when it can.
QString queueRefusal(const QString& queue);

struct CupsJobOptions {
    QString title;
    int copies = 1;
    bool collate = false;
    QString media; // a media keyword: "A4", "Custom.70x37mm"
    QString sides; // "one-sided", "two-sided-long-edge", ...; empty: the queue's default
    bool landscape = false;
    QStringList extra; // further CUPS options as name, value, name, value, ...
};

// A job's state in CUPS.
enum class JobState { Pending, Held, Processing, Stopped, Cancelled, Aborted, Completed };
// "pending", "held", "processing", "stopped", "cancelled", "aborted", "completed".
QString jobStateName(JobState state);

// What a job waiting in CUPS looks like while it is followed.
struct JobProgress {
    QString job;   // "Q-12"
    QString state; // CUPS' word on the job: "processing: Sending data to printer"
    JobState jobState = JobState::Pending;
    QString jobReason;                     // CUPS' words on the job ("Sending data to printer")
    QueueState printer;                    // the queue as CUPS sees it now
    std::chrono::milliseconds left{-1};    // time left before the deadline; negative: no deadline
    std::chrono::milliseconds deadline{0}; // the whole deadline; 0: none
};

// Called about five times a second while CUPS holds the job; returning false
// cancels the job.
using JobWatch = std::function<bool(const JobProgress& progress)>;

// The time a printer has to take a job unless the operator gives another.
inline constexpr std::chrono::seconds kDefaultPrinterTimeout{60};

// How a job is followed once CUPS took it.
struct JobFollow {
    // How long the printer has to take the whole job; 0 or less: no limit.
    std::chrono::milliseconds deadline{kDefaultPrinterTimeout};
    // A job past its deadline stays queued (it prints when the printer takes
    // it) instead of being cancelled.
    bool leaveQueued = false;
    JobWatch watch;
    // Called once CUPS took the document, with the job ("Q-12"), before the
    // wait for the printer begins.
    std::function<void(const QString& job)> submitted;
};

struct CupsJobResult {
    enum class End {
        Completed,       // the printer took the whole job
        Refused,         // CUPS did not take the document
        Aborted,         // CUPS aborted the job
        CancelledInCups, // someone cancelled the job in CUPS
        Stopped,         // CUPS stopped or holds the job, or its queue stopped (the job was cancelled)
        Lost,            // CUPS no longer answers about the job
        TimedOut,        // the printer did not take it within the deadline
        Cancelled,       // the watch cancelled it (the operator)
    };
    QString job;   // "Q-12" once CUPS took the document; empty before
    QString error; // empty when the job completed
    bool cancelled = false;
    End end = End::Completed;
    QString reason;                        // CUPS' words on the job or queue, as the error quotes them
    QueueState printer;                    // the queue when the wait ended (TimedOut, Stopped)
    std::chrono::milliseconds deadline{0}; // the deadline that passed (TimedOut)
    bool leftQueued = false;               // a job past its deadline that was left in CUPS
    bool cancelFailed = false;             // a job that should have been cancelled and could not be
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Sends a PDF file to a queue and follows the job until it ends. A job that
// CUPS stops or holds (its queue stopped, a hold) is cancelled, so that a job
// reported as failed is never printed later behind the operator's back; so is
// a job the printer has not taken by the deadline, unless follow.leaveQueued.
// The file may be removed once follow.submitted was called: CUPS keeps its
// own copy.
CupsJobResult printPdfFile(const QString& queue, const QString& pdfPath, const CupsJobOptions& options,
                           const JobFollow& follow = {});

// What CUPS says about a job it took earlier, by its name ("Q-12"): for a job
// whose program ended before the job did.
struct CupsJobStatus {
    using State = JobState;
    bool found = false; // CUPS knows the job (it forgets old jobs after a while)
    State state = State::Pending;
    QString reason; // CUPS' words on the job
    QString error;  // why CUPS could not be asked, when it could not
    // The job will not change any more: completed, cancelled or aborted.
    bool ended() const {
        return found && (state == State::Completed || state == State::Cancelled || state == State::Aborted);
    }
};
CupsJobStatus cupsJobStatus(const QString& job);

} // namespace mirel::output
