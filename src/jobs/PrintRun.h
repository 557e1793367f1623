#pragma once
// A print run: the one place that decides what a print job records, for
// `mirel-cli print`, `mirel-cli log reprint` and the window's preview alike.
//
// The run takes the codes it will print from the code store by identity (ID
// and code) when it starts, so the labels carry, and the register notes,
// exactly those codes whatever another station or window does to the store
// meanwhile. Before anything is prepared the register is asked which of them
// were printed before (a code leaves the printer once, unless someone decides
// otherwise). Each send of the run is a job of the job log, opened before
// anything goes out; when it ends, the register notes every code that went
// out (copies and labels with symbols left blank included) and the log entry
// is completed, the register first: a register row names its log entry, so a
// run cut off between the two is completed from the register at the next
// start (see resolveUnfinished).

#include "codes/CodeSnapshot.h"
#include "codes/CodeStore.h"
#include "production/JobLog.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirel::jobs {

// How one send of a run ended.
struct SendResult {
    QString result;  // "printed", "failed" or "cancelled"
    QString message; // why it failed, or what the operator should know, one line
    QString cupsJob; // the CUPS job ("Q-12"), empty when none
    int pages = 0;
    std::int64_t labels = 0; // labels that went out, every copy counted
    // The codes on the labels that went out: positions among the run's codes.
    std::int64_t firstCode = 0;
    std::int64_t codes = 0;
    // Each label went out this many times over (the print dialog's copies);
    // copies per label are counted by the log entry's start.
    int copies = 1;
    // Positions of the codes whose labels went out with a symbol left blank,
    // and how many labels that was.
    std::vector<std::int64_t> blankCodes;
    std::int64_t blankLabels = 0;
    QString output; // where the labels went, for the register ("Q-12, /x/labels.pdf")
};

// What completing a send met: empty texts when the register and the log took it.
struct SendRecord {
    QString registerProblem; // the register could not note the codes
    QString outputProblem;   // an output could not take its name
    QString logProblem;      // the log could not note the end
    bool ok() const { return registerProblem.isEmpty() && outputProblem.isEmpty() && logProblem.isEmpty(); }
};

class PrintRun {
public:
    ~PrintRun();
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    // Takes the run's codes now: up to `limit` records of `store` (-1: all)
    // after its first `skip`, by identity. A null or closed store gives a run
    // without codes. Throws codes::CodeStoreError.
    PrintRun(codes::CodeStore* store, std::int64_t skip, std::int64_t limit);

    codes::CodeStore* store() const { return m_store; }
    const codes::CodeSnapshot& codes() const { return m_codes; }

    // Reserves the codes from `first` (`count` of them) for this run: refused
    // (nothing reserved) when another running job holds any of them, or when
    // any was printed before or imported again after it was issued, unless
    // `evenIfPrinted`. Returns what was found. The reservation ends when the
    // send completes, or with the run. Throws codes::CodeStoreError.
    codes::PrintedBefore reserve(std::int64_t first, std::int64_t count, bool evenIfPrinted);

    // Opens the log entry of a send (the station is the store's when not
    // given); `registerJob` names the send in the register (empty: the log's
    // number), followed by the job it reprints, or by "(reprint)" for codes
    // printed again on purpose (`reprinted`). Returns the number. Throws
    // production::JobLogError.
    std::int64_t begin(production::JobStart start, const QString& registerJob = {}, bool reprinted = false);
    std::int64_t number() const { return m_number; }
    const QString& registerJob() const { return m_registerJob; }

    // A file or folder output (PDF, PNG pages, .frp) of the send begun last:
    // written under the name this returns, beside `target`, it takes the
    // target's name (a folder replacing an earlier one whole) only once the
    // register holds the send's codes; a run cut off before leaves it to be
    // removed at the next start, one cut off after to be given its name.
    QString stage(const QString& target);

    // CUPS took the labels of the send begun last as job `cupsJob` (they may
    // print after this program ended): noted in the log with the codes on
    // them (what `sofar` says went out), so that the next start can ask CUPS
    // how the job ended and complete the send. Empty, or why the log could
    // not note it.
    QString submitted(const QString& cupsJob, const SendResult& sofar);

    // Ends the send begun last: the register notes the codes that went out
    // (when it printed), the staged outputs take their names (or are removed
    // when it did not print), then the log entry is completed.
    SendRecord complete(const SendResult& result);

private:
    // Opens the job log, and completes what runs before left unfinished.
    void openLog();

    codes::CodeStore* m_store = nullptr;
    codes::CodeSnapshot m_codes;
    std::optional<production::JobLog> m_log;
    production::JobStart m_start;
    std::int64_t m_number = 0;
    QString m_registerJob;
    int m_running = -1; // the log's lock file: a lock on byte N while send N runs
    QString m_holder;   // the name of the run's reservations
    bool m_reserved = false;
    std::vector<QString> m_staged; // targets of the send's staged outputs
};

// The name an output of job `job` is written under until it is recorded.
QString stagedName(const QString& target, std::int64_t job);

// The test hook of the kill harness: when the environment variable
// MIREL_STOP_AT names `step`, the process stops here (SIGSTOP with
// "MIREL_STOP_AT=step:stop", else SIGKILL) as a power cut or kill -9 would.
// Steps: "codes-taken", "log-begun", "cups-took", "outputs-written",
// "registered", "committed", "logged".
void runStep(const char* step);

// The log entries of this station that a run left unfinished (the program
// was killed), completed from the register, the log's notes and CUPS: an
// entry whose codes the register holds is printed; one whose labels CUPS
// took is printed when CUPS completed the job (the register then notes the
// codes the log noted), cancelled or failed when CUPS cancelled or aborted
// it, and left unfinished while CUPS still holds it (a line in `waiting`
// says so; its codes stay reserved); one that noted its outputs ready (the
// register held its codes, if it had any) is printed; any other is
// interrupted (nothing of it was recorded as printed). A send still running
// in another program (it holds its byte of the lock file beside the log,
// "joblog.db.running") is left alone. Without a store (`store` null) only
// what needs no register is completed. Returns the numbers completed.
// Throws production::JobLogError, codes::CodeStoreError.
std::vector<std::int64_t> resolveUnfinished(production::JobLog& log, codes::CodeStore* store,
                                            QStringList* waiting = nullptr);

} // namespace mirel::jobs
