#include "jobs/PrintRun.h"

#include "core/Encoding.h"
#include "output/CupsJob.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirel::jobs {

namespace {

// The lock file beside the log: byte 0 is held while a send opens its entry
// or a start resolves unfinished ones, byte N while send N runs. Open file
// description locks: they go with the file, not the process, and a killed
// process loses them.
int openRunning(const QString& logPath) {
    const QByteArray path = (logPath + QStringLiteral(".running")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw production::JobLogError(
            QStringLiteral("job log %1: the lock file cannot be opened").arg(logPath).toStdString());
    return fd;
}

bool lockByte(int fd, std::int64_t byte, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether another open file holds byte N.
bool heldElsewhere(int fd, std::int64_t byte) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

// Puts a file's or folder's entries on the disk.
void syncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void removeAll(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

// Gives job `job`'s staged output its name: a file renamed over the target,
// a folder put in the place of the target's folder. Empty, or why not.
QString commitStaged(const QString& target, std::int64_t job) {
    const QString part = stagedName(target, job);
    const QString old = target + QStringLiteral(".mirel-job-%1.old").arg(job);
    const QFileInfo staged(part);
    if (!staged.exists()) {
        removeAll(old); // the swap was done; only the earlier set was left
        return {};
    }
    const QByteArray from = QFile::encodeName(part), to = QFile::encodeName(target);
    if (staged.isDir()) {
        if (QFileInfo::exists(target) && ::rename(to.constData(), QFile::encodeName(old).constData()) != 0)
            return QStringLiteral("cannot move %1 aside: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        if (::rename(from.constData(), to.constData()) != 0)
            return QStringLiteral("cannot name %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        syncPath(QFileInfo(target).absolutePath());
        removeAll(old);
    } else {
        syncPath(part);
        if (::rename(from.constData(), to.constData()) != 0)
            return QStringLiteral("cannot name %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    }
    syncPath(QFileInfo(target).absolutePath());
    return {};
}

} // namespace

QString stagedName(const QString& target, std::int64_t job) {
    return target + QStringLiteral(".mirel-job-%1.part").arg(job);
}

void runStep(const char* step) {
    const QByteArray wanted = qgetenv("MIREL_STOP_AT");
    if (wanted.isEmpty())
        return;
    const QByteArray name(step);
    if (wanted == name) {
        std::raise(SIGKILL);
    } else if (wanted == name + ":stop") {
        // The harness continues the process (SIGCONT) when it has done what
        // it wanted done at this point.
        std::raise(SIGSTOP);
    }
}

PrintRun::PrintRun(codes::CodeStore* store, std::int64_t skip, std::int64_t limit)
    : m_store(store && store->isOpen() ? store : nullptr) {
    static std::atomic<int> runs{0};
    m_holder = QStringLiteral("%1:%2:%3").arg(QSysInfo::machineHostName()).arg(::getpid()).arg(++runs);
    if (m_store)
        m_store->snapshot(m_codes, skip, limit);
    runStep("codes-taken");
}

PrintRun::~PrintRun() {
    if (m_reserved) {
        try {
            m_store->release(m_holder);
        } catch (const codes::CodeStoreError&) {
            // Left to the next start (releaseDead), as after a kill.
        }
    }
    if (m_running >= 0)
        ::close(m_running);
}

void PrintRun::openLog() {
    if (m_log)
        return;
    m_log.emplace(production::JobLog::defaultPath());
    try {
        m_running = openRunning(m_log->path());
    } catch (...) {
        m_log.reset();
        throw;
    }
    // What a run before this one left unfinished is settled first.
    try {
        resolveUnfinished(*m_log, m_store);
    } catch (const codes::CodeStoreError& e) {
        throw production::JobLogError(QString::fromUtf8(e.what()).toStdString());
    }
}

codes::PrintedBefore PrintRun::reserve(std::int64_t first, std::int64_t count, bool evenIfPrinted) {
    if (!m_store || count <= 0)
        return {};
    // A run killed before settles first: its log entry completed, its
    // reservations freed (resolveUnfinished); a log that cannot be opened
    // is said when the send begins.
    try {
        openLog();
    } catch (const production::JobLogError&) {
        m_log.reset();
        m_store->releaseDead();
    }
    if (m_reserved) {
        // One reservation at a time: a send of the preview after another.
        m_store->release(m_holder);
        m_reserved = false;
    }
    codes::PrintedBefore found = m_store->reserve(m_codes, first, count, m_holder, evenIfPrinted);
    m_reserved = found.running == 0 && (found.codes == 0 || evenIfPrinted);
    return found;
}

std::int64_t PrintRun::begin(production::JobStart start, const QString& registerJob, bool reprinted) {
    if (start.station.isEmpty())
        start.station = m_store && !m_store->station().isEmpty() ? m_store->station() : QSysInfo::machineHostName();
    openLog();
    start.registerJob = registerJob;
    start.reprinted = reprinted && start.reprintOf <= 0;
    m_start = start;
    lockByte(m_running, 0, F_WRLCK, true);
    try {
        // Job numbers go on after the highest the register knows, so that a
        // log started anew never gives a number the register has seen.
        std::int64_t after = 0;
        try {
            after = m_store ? m_store->highestJob() : 0;
        } catch (const codes::CodeStoreError& e) {
            throw production::JobLogError(e.what());
        }
        m_number = m_log->begin(start, after);
    } catch (...) {
        lockByte(m_running, 0, F_UNLCK, false);
        throw;
    }
    lockByte(m_running, m_number, F_WRLCK, false);
    lockByte(m_running, 0, F_UNLCK, false);
    m_staged.clear();
    runStep("log-begun");
    m_registerJob = production::registerJobText(m_number, start);
    return m_number;
}

QString PrintRun::stage(const QString& target) {
    const QString absolute = QFileInfo(target).absoluteFilePath();
    m_staged.push_back(absolute);
    removeAll(stagedName(absolute, m_number)); // a part of a job numbered so in a log that was replaced
    return stagedName(absolute, m_number);
}

QString PrintRun::submitted(const QString& cupsJob, const SendResult& sofar) {
    if (m_number == 0 || !m_log)
        return {};
    production::JobNote note;
    note.step = QStringLiteral("cups");
    note.cupsJob = cupsJob;
    note.output = sofar.output;
    note.copies = std::max(1, sofar.copies);
    note.codeCopies = note.copies * std::max(1, m_start.copiesPerLabel);
    note.pages = sofar.pages;
    note.labels = sofar.labels;
    note.blankLabels = sofar.blankLabels;
    QString problem;
    try {
        std::vector<production::NotedCode> codes;
        const std::int64_t first = std::max<std::int64_t>(0, sofar.firstCode);
        const std::int64_t count = std::min(sofar.codes, m_codes.size() - first);
        auto blank = sofar.blankCodes.begin();
        for (std::int64_t i = first; i < first + count; ++i) {
            const codes::CodeRecord record = m_codes.at(i);
            while (blank != sofar.blankCodes.end() && *blank < i)
                ++blank;
            codes.push_back(
                {record.id, record.no, record.key0, record.key1, blank != sofar.blankCodes.end() && *blank == i});
        }
        m_log->note(m_number, note, codes);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    runStep("cups-took");
    return problem;
}

SendRecord PrintRun::complete(const SendResult& sent) {
    SendRecord record;
    if (m_number == 0)
        return record;
    production::JobResult logged;
    logged.result = sent.result;
    logged.message = sent.message;
    logged.cupsJob = sent.cupsJob;
    logged.pages = sent.pages;
    logged.labels = sent.labels;
    logged.copies = std::max(1, sent.copies);
    logged.blankLabels = sent.blankLabels;
    const bool printed = sent.result == QLatin1String("printed");
    const std::int64_t first = std::max<std::int64_t>(0, sent.firstCode);
    const std::int64_t codes = printed ? std::min(sent.codes, m_codes.size() - first) : 0;
    if (codes > 0) {
        try {
            const codes::CodeRecord firstRecord = m_codes.at(first);
            const codes::CodeRecord lastRecord = m_codes.at(first + codes - 1);
            logged.codes = codes;
            logged.firstId = firstRecord.id;
            logged.firstCode = core::toUnicode(firstRecord.key1);
            logged.lastId = lastRecord.id;
            logged.lastCode = core::toUnicode(lastRecord.key1);
            // The register first: its rows name this entry, so an end that
            // never reaches the log is found there at the next start.
            codes::PrintRecord print{m_registerJob,
                                     sent.output,
                                     std::max(1, sent.copies) * std::max(1, m_start.copiesPerLabel),
                                     {},
                                     m_holder};
            for (const std::int64_t blank : sent.blankCodes)
                if (blank >= first && blank < first + codes)
                    print.blank.push_back(blank);
            m_store->recordPrinted(m_codes, first, codes, print);
            m_reserved = false;
        } catch (const codes::CodeStoreError& e) {
            record.registerProblem = QString::fromUtf8(e.what());
            logged.message = (logged.message.isEmpty() ? QString() : logged.message + QStringLiteral("; ")) +
                             QStringLiteral("the register does not know these codes: ") + record.registerProblem;
        }
    }
    if (m_reserved) {
        // Nothing went out: the codes are free again.
        try {
            m_store->release(m_holder);
            m_reserved = false;
        } catch (const codes::CodeStoreError&) {
            // Released when the run ends, or at the next start.
        }
    }
    if (printed && !m_staged.empty()) {
        // The outputs are about to take their names: a run cut off from here
        // on is completed as printed, also one whose labels had no codes.
        production::JobNote ready;
        ready.step = QStringLiteral("ready");
        ready.cupsJob = sent.cupsJob;
        ready.output = sent.output;
        ready.copies = logged.copies;
        ready.pages = sent.pages;
        ready.labels = sent.labels;
        ready.blankLabels = sent.blankLabels;
        try {
            m_log->note(m_number, ready);
        } catch (const production::JobLogError& e) {
            record.logProblem = QString::fromUtf8(e.what());
        }
    }
    runStep("registered");
    for (const QString& target : m_staged) {
        if (printed) {
            if (const QString problem = commitStaged(target, m_number); !problem.isEmpty()) {
                record.outputProblem = problem;
                logged.message =
                    (logged.message.isEmpty() ? QString() : logged.message + QStringLiteral("; ")) + problem;
            }
        } else {
            removeAll(stagedName(target, m_number));
        }
    }
    m_staged.clear();
    runStep("committed");
    try {
        m_log->end(m_number, logged);
    } catch (const production::JobLogError& e) {
        if (record.logProblem.isEmpty())
            record.logProblem = QString::fromUtf8(e.what());
    }
    runStep("logged");
    lockByte(m_running, m_number, F_UNLCK, false);
    m_number = 0;
    return record;
}

namespace {

// The name under which a killed run's codes stay reserved while CUPS still
// holds its labels.
QString cupsHolder(const production::JobEntry& entry) {
    return QStringLiteral("%1:job-%2").arg(QSysInfo::machineHostName()).arg(entry.number);
}

void appendMessage(QString& message, const QString& more) {
    message = message.isEmpty() ? more : message + QStringLiteral("; ") + more;
}

// The outputs an entry names, written under their staged names: given their
// names (problems into `message`), or removed.
void settleOutputs(const production::JobEntry& entry, bool printed, QString& message) {
    for (const QString& target : entry.start.outputs.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        if (!printed)
            removeAll(stagedName(target, entry.number));
        else if (const QString problem = commitStaged(target, entry.number); !problem.isEmpty())
            appendMessage(message, problem);
    }
}

void fillCounts(production::JobResult& result, const production::JobNote& note) {
    result.cupsJob = note.cupsJob;
    result.pages = note.pages;
    result.labels = note.labels;
    result.copies = std::max(1, note.copies);
    result.blankLabels = note.blankLabels;
}

} // namespace

std::vector<std::int64_t> resolveUnfinished(production::JobLog& log, codes::CodeStore* store, QStringList* waiting) {
    std::vector<std::int64_t> done;
    if (store && !store->isOpen())
        store = nullptr;
    const QString station = store && !store->station().isEmpty() ? store->station() : QSysInfo::machineHostName();
    const int running = openRunning(log.path());
    struct Closer {
        int fd;
        ~Closer() {
            lockByte(fd, 0, F_UNLCK, false);
            ::close(fd);
        }
    } closer{running};
    lockByte(running, 0, F_WRLCK, true);
    // Codes a killed program had reserved are free again (those of labels
    // CUPS still holds are reserved again below).
    if (store)
        store->releaseDead();
    for (const production::JobEntry& entry : log.unfinished()) {
        if (entry.start.station != station || heldElsewhere(running, entry.number))
            continue;
        const QString job = production::registerJobText(entry.number, entry.start);
        std::optional<production::JobNote> cups, ready;
        for (const production::JobNote& note : log.notes(entry.number)) {
            if (note.step == QLatin1String("cups"))
                cups = note;
            else if (note.step == QLatin1String("ready"))
                ready = note;
        }
        const codes::JobPrints prints = store ? store->jobPrints(job) : codes::JobPrints{};
        production::JobResult result;
        if (prints.codes > 0) {
            if (ready)
                fillCounts(result, *ready);
            else if (cups)
                fillCounts(result, *cups);
            settleOutputs(entry, true, result.message);
            result.result = QStringLiteral("printed");
            appendMessage(result.message, QStringLiteral("completed from the code register at the next start: the "
                                                         "program stopped after the codes were registered"));
            result.codes = prints.codes;
            result.firstCode = core::toUnicode(prints.firstCode);
            result.lastCode = core::toUnicode(prints.lastCode);
        } else if (cups) {
            // CUPS took the labels: how CUPS ended the job is how the job ended.
            const std::vector<production::NotedCode> noted = log.notedCodes(entry.number, cups->step);
            if (!noted.empty() && !store)
                continue; // the register is needed to complete it
            const output::CupsJobStatus status = output::cupsJobStatus(cups->cupsJob);
            if (!status.ended()) {
                const QString state = !status.error.isEmpty() ? QStringLiteral("CUPS cannot be asked: ") + status.error
                                      : !status.found         ? QStringLiteral("CUPS no longer knows the job")
                                                              : output::jobStateName(status.state);
                if (waiting)
                    *waiting << QStringLiteral("job %1: CUPS job %2 has not ended (%3); the job is completed when it "
                                               "has")
                                    .arg(entry.number)
                                    .arg(cups->cupsJob, state);
                if (store && !noted.empty()) {
                    // Its codes are being printed: no other job takes them meanwhile.
                    codes::CodeSnapshot codes;
                    for (const production::NotedCode& c : noted)
                        codes.add(codes::CodeRecord{c.id, c.no, c.key0, c.key1});
                    store->release(cupsHolder(entry));
                    store->reserve(codes, 0, codes.size(), cupsHolder(entry), true);
                }
                continue;
            }
            fillCounts(result, *cups);
            const QString reason = status.reason.isEmpty() ? QString() : QStringLiteral(": ") + status.reason;
            if (status.state == output::JobState::Completed) {
                result.result = QStringLiteral("printed");
                if (store && !noted.empty()) {
                    codes::CodeSnapshot codes;
                    codes::PrintRecord print{job, cups->output, std::max(1, cups->codeCopies), {}, cupsHolder(entry)};
                    for (std::size_t k = 0; k < noted.size(); ++k) {
                        const production::NotedCode& c = noted[k];
                        codes.add(codes::CodeRecord{c.id, c.no, c.key0, c.key1});
                        if (c.blank)
                            print.blank.push_back(static_cast<std::int64_t>(k));
                    }
                    store->recordPrinted(codes, 0, codes.size(), print);
                    const codes::JobPrints registered = store->jobPrints(job);
                    result.codes = registered.codes;
                    result.firstId = noted.front().id;
                    result.firstCode = core::toUnicode(noted.front().key1);
                    result.lastId = noted.back().id;
                    result.lastCode = core::toUnicode(noted.back().key1);
                }
                settleOutputs(entry, true, result.message);
                appendMessage(result.message,
                              QStringLiteral("completed at the next start: CUPS completed job %1 after the program "
                                             "stopped")
                                  .arg(cups->cupsJob));
            } else {
                if (store)
                    store->release(cupsHolder(entry));
                result.result = status.state == output::JobState::Cancelled ? QStringLiteral("cancelled")
                                                                            : QStringLiteral("failed");
                result.labels = 0;
                result.pages = 0;
                result.blankLabels = 0;
                settleOutputs(entry, false, result.message);
                appendMessage(result.message, QStringLiteral("CUPS %1 job %2 after the program stopped%3")
                                                  .arg(output::jobStateName(status.state), cups->cupsJob, reason));
            }
        } else if (ready) {
            // The register held the codes (a job without any), the outputs
            // were taking their names.
            fillCounts(result, *ready);
            settleOutputs(entry, true, result.message);
            result.result = QStringLiteral("printed");
            appendMessage(result.message, QStringLiteral("completed at the next start: the program stopped while "
                                                         "the outputs took their names"));
        } else if (store) {
            settleOutputs(entry, false, result.message);
            result.result = QStringLiteral("interrupted");
            result.message = QStringLiteral("the program stopped before the job ended; none of its codes is "
                                            "registered as printed");
        } else {
            continue; // without the register it cannot be told whether codes went out
        }
        log.end(entry.number, result);
        done.push_back(entry.number);
    }
    return done;
}

} // namespace mirel::jobs
