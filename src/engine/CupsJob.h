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

#include <QString>
#include <QStringList>
#include <functional>

namespace mirel::engine {

// What CUPS says about a queue.
struct QueueState {
    bool found = false;     // CUPS knows the queue
    bool accepting = false; // it takes new jobs
    bool stopped = false;   // it holds its jobs instead of printing them
    QString reason;         // CUPS' words on its state (state message, else state reasons)
    QString error;          // why CUPS could not be asked, when it could not
};
QueueState queueState(const QString& queue);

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

// Called about five times a second while CUPS holds the job, with CUPS' word on
// it ("pending", "processing: Sending data to printer"); returning false
// cancels the job.
using JobWatch = std::function<bool(const QString& state)>;

struct CupsJobResult {
    QString job;   // "Q-12" once CUPS took the document; empty before
    QString error; // empty when the job completed
    bool cancelled = false;
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Sends a PDF file to a queue and follows the job until it ends. A job that
// CUPS stops or holds (its queue stopped, a hold) is cancelled, so that a job
// reported as failed is never printed later behind the operator's back.
CupsJobResult printPdfFile(const QString& queue, const QString& pdfPath, const CupsJobOptions& options,
                           const JobWatch& watch = {});

} // namespace mirel::engine
