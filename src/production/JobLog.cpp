/*
 * Keeps an append-only SQLite log of print jobs: a row in jobs when a job begins, a row in results
 * when it ends, and rows in notes and noted_codes for the steps in between, with triggers that
 * abort any UPDATE or DELETE on all four tables. The constructor creates a missing log in one step
 * and refuses, without writing, a file that is not SQLite or lacks the expected tables and
 * columns; only then does it add the columns and note tables that older logs lack. begin hands out
 * the job number that end and note are later keyed on, and entries, unfinished and entry read jobs
 * back joined with their result and their 'cups' note. Failures are thrown as JobLogError, through
 * fail (with SQLite's message) or refuse (the file untouched).
 */
#include "production/JobLog.h"

#include "core/HomeFolder.h"
#include "core/sqlite/SqliteStatement.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace mirel::production {

namespace {

// The two tables and the triggers that keep every written row as it is.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS jobs (
    number INTEGER PRIMARY KEY AUTOINCREMENT,
    started TEXT NOT NULL, station TEXT, template TEXT, template_sha256 TEXT,
    outputs TEXT, printer TEXT, quantity INTEGER, start_at INTEGER, copies_per_label INTEGER,
    reprint_of INTEGER, reprint_first INTEGER, reprint_last INTEGER, register_job TEXT, reprinted INTEGER);
CREATE TABLE IF NOT EXISTS results (
    job INTEGER PRIMARY KEY REFERENCES jobs(number),
    ended TEXT NOT NULL, result TEXT NOT NULL, message TEXT, cups_job TEXT, pages INTEGER,
    labels INTEGER, codes INTEGER, first_id INTEGER, first_code TEXT, last_id INTEGER, last_code TEXT);
CREATE TRIGGER IF NOT EXISTS jobs_kept_u BEFORE UPDATE ON jobs
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
CREATE TRIGGER IF NOT EXISTS jobs_kept_d BEFORE DELETE ON jobs
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
CREATE TRIGGER IF NOT EXISTS results_kept_u BEFORE UPDATE ON results
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
CREATE TRIGGER IF NOT EXISTS results_kept_d BEFORE DELETE ON results
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
)";

// The steps a running job notes, and the codes it noted: appended to only,
// as the rest of the log.
constexpr const char* kNotesSchema = R"(
CREATE TABLE IF NOT EXISTS notes (
    job INTEGER NOT NULL REFERENCES jobs(number), step TEXT NOT NULL, at TEXT NOT NULL, cups_job TEXT,
    output TEXT, code_copies INTEGER, copies INTEGER, pages INTEGER, labels INTEGER, blank_labels INTEGER,
    PRIMARY KEY (job, step));
CREATE TABLE IF NOT EXISTS noted_codes (
    job INTEGER NOT NULL, step TEXT NOT NULL, k INTEGER NOT NULL, id INTEGER, no BLOB, key0 BLOB, key1 BLOB,
    blank INTEGER, PRIMARY KEY (job, step, k));
CREATE TRIGGER IF NOT EXISTS notes_kept_u BEFORE UPDATE ON notes
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
CREATE TRIGGER IF NOT EXISTS notes_kept_d BEFORE DELETE ON notes
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
CREATE TRIGGER IF NOT EXISTS noted_codes_kept_u BEFORE UPDATE ON noted_codes
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
CREATE TRIGGER IF NOT EXISTS noted_codes_kept_d BEFORE DELETE ON noted_codes
    BEGIN SELECT RAISE(ABORT, 'the job log is only appended to'); END;
)";

// Timestamps are UTC in ISO 8601 with milliseconds, the form every started, ended and at column
// stores.
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// readEntry reads these columns by position (0 to 28), so the two must change together. The LEFT
// JOIN keeps jobs that have no result, with all r.* columns null, and the subquery gives the CUPS
// job of the job's 'cups' note, null when it has none. r.copies and r.blank_labels exist in every
// log the constructor has opened, because it adds them.
constexpr const char* kSelect =
    "SELECT j.number, j.started, j.station, j.template, j.template_sha256, j.outputs, j.printer, j.quantity, "
    "j.start_at, j.copies_per_label, j.reprint_of, j.reprint_first, j.reprint_last, r.ended, r.result, r.message, "
    "r.cups_job, r.pages, r.labels, r.codes, r.first_id, r.first_code, r.last_id, r.last_code, r.copies, "
    "r.blank_labels, j.register_job, j.reprinted, "
    "(SELECT n.cups_job FROM notes n WHERE n.job = j.number AND n.step = 'cups') "
    "FROM jobs j LEFT JOIN results r ON r.job = j.number";

// A result is built only when r.ended is not null; ended is NOT NULL in results, so null there
// means the job has no results row. A result that has no copies value is read as 1 copy.
JobEntry readEntry(const core::SqliteStatement& s) {
    JobEntry e;
    e.number = s.integer(0);
    e.started = s.text(1);
    e.start.station = s.text(2);
    e.start.templatePath = s.text(3);
    e.start.templateSha256 = s.text(4);
    e.start.outputs = s.text(5);
    e.start.printer = s.text(6);
    e.start.quantity = s.integer(7);
    e.start.startAt = s.integer(8);
    e.start.copiesPerLabel = static_cast<int>(s.integer(9));
    e.start.reprintOf = s.integer(10);
    e.start.reprintFirst = s.integer(11);
    e.start.reprintLast = s.integer(12);
    e.start.registerJob = s.text(26);
    e.start.reprinted = s.integer(27) != 0;
    e.cupsJob = s.text(28);
    if (!s.isNull(13)) {
        e.ended = s.text(13);
        JobResult r;
        r.result = s.text(14);
        r.message = s.text(15);
        r.cupsJob = s.text(16);
        r.pages = static_cast<int>(s.integer(17));
        r.labels = s.integer(18);
        r.codes = s.integer(19);
        r.firstId = s.integer(20);
        r.firstCode = s.text(21);
        r.lastId = s.integer(22);
        r.lastCode = s.text(23);
        r.copies = s.isNull(24) ? 1 : static_cast<int>(s.integer(24));
        r.blankLabels = s.integer(25);
        e.result = r;
    }
    return e;
}

} // namespace

QString JobEntry::toJson() const {
    // Written by hand: a QJsonObject would sort the keys.
    const auto str = [](const QString& text) {
        // The text is serialized as the value of {"v":…}, and the first 5 characters ({"v":) and
        // the closing brace are cut off, leaving the escaped, quoted string. For example, a"b
        // becomes {"v":"a\"b"} and then "a\"b".
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), text}}).toJson(QJsonDocument::Compact))
            .mid(5)
            .chopped(1);
    };
    // Each arg() fills the lowest-numbered placeholder left, so the order of the calls fixes which
    // value lands where: number takes %1, the six strings take %2 to %7 in one call, and then
    // quantity, start_at and copies_per_label take %8, %9 and %10.
    QString json =
        QStringLiteral("{\"job\":%1,\"started\":%2,\"station\":%3,\"template\":%4,\"template_sha256\":%5,"
                       "\"outputs\":%6,\"printer\":%7,\"quantity\":%8,\"start_at\":%9,\"copies_per_label\":%10")
            .arg(number)
            .arg(str(started), str(start.station), str(start.templatePath), str(start.templateSha256),
                 str(start.outputs), str(start.printer))
            .arg(start.quantity)
            .arg(start.startAt)
            .arg(start.copiesPerLabel);
    // Only a reprint gets these keys; reprint_codes is the pair [reprintFirst, reprintLast].
    if (start.reprintOf > 0)
        json += QStringLiteral(",\"reprint_of\":%1,\"reprint_codes\":[%2,%3]")
                    .arg(start.reprintOf)
                    .arg(start.reprintFirst)
                    .arg(start.reprintLast);
    // A job without a result line ends here as "unfinished". Its cups_job can then come only from
    // the 'cups' note, and it appears only when that note exists.
    if (!result) {
        json += QStringLiteral(",\"result\":\"unfinished\"");
        if (!cupsJob.isEmpty())
            json += QStringLiteral(",\"cups_job\":%1").arg(str(cupsJob));
        json += QLatin1Char('}');
        return json;
    }
    json += QStringLiteral(",\"ended\":%1,\"result\":%2,\"message\":%3,\"cups_job\":%4,\"pages\":%5,\"labels\":%6,"
                           "\"codes\":%7,\"first_id\":%8,\"first_code\":%9,\"last_id\":%10,\"last_code\":%11}")
                .arg(str(ended), str(result->result), str(result->message), str(result->cupsJob))
                .arg(result->pages)
                .arg(result->labels)
                .arg(result->codes)
                .arg(result->firstId)
                .arg(str(result->firstCode))
                .arg(result->lastId)
                .arg(str(result->lastCode));
    // The closing brace is removed and put back after the two extra keys, so that jobs with 1 copy
    // and no blank labels carry neither key.
    if (result->copies > 1 || result->blankLabels > 0) {
        json.chop(1);
        json += QStringLiteral(",\"copies\":%1,\"blank_labels\":%2}").arg(result->copies).arg(result->blankLabels);
    }
    return json;
}

// The checks run in order: does it exist and is it a regular file, then the 16-byte header, then
// the open, then the content checks. A log that create() has just made goes through the same
// checks before it is used.
JobLog::JobLog(const QString& path) : m_path(path) {
    // A constructor that throws runs no destructor: the connection is closed here.
    try {
        const QFileInfo info(path);
        if (!info.exists())
            create();
        else if (!info.isFile())
            refuse(QStringLiteral("not a file"));
        // Only read until the file has shown itself a job log.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw JobLogError(
                QStringLiteral("job log %1: cannot be read (%2)").arg(path, file.errorString()).toStdString());
        // SQLite would take a zero-length file as an empty database and write its schema into it,
        // so an empty file is refused here before any open.
        const QByteArray header = file.read(16);
        file.close();
        if (header.isEmpty())
            refuse(QStringLiteral("an empty file, not a job log"));
        if (header != QByteArray("SQLite format 3\0", 16))
            refuse(QStringLiteral("not an SQLite database, so not a job log"));
        // The open uses READWRITE without CREATE, so a file that vanished after the checks above
        // makes the open fail rather than come back as a new, empty database.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot be opened"));
        // Stations printing at once wait for each other's short writes.
        sqlite3_busy_timeout(m_db, 10000);
        // Nothing has been written yet. The ALTERs below run only on a file that requireJobLog
        // accepted.
        requireJobLog();
        const auto opening = [this] { fail(QStringLiteral("cannot be opened")); };
        // A log from before copies and blank symbols were logged gets their columns.
        bool copies = false;
        {
            // table_info returns one row per column, with the name in column 1. Both ALTERs below
            // add their two columns together, so the presence of the first one stands for both.
            core::SqliteStatement columns(m_db, "PRAGMA table_info(results)", opening);
            while (columns.step())
                copies = copies || columns.text(1) == QLatin1String("copies");
        }
        if (!copies)
            exec("ALTER TABLE results ADD COLUMN copies INTEGER; ALTER TABLE results ADD COLUMN blank_labels INTEGER");
        // One from before jobs noted their steps and register job gets those too.
        bool registerJob = false;
        {
            core::SqliteStatement columns(m_db, "PRAGMA table_info(jobs)", opening);
            while (columns.step())
                registerJob = registerJob || columns.text(1) == QLatin1String("register_job");
        }
        if (!registerJob)
            exec("ALTER TABLE jobs ADD COLUMN register_job TEXT; ALTER TABLE jobs ADD COLUMN reprinted INTEGER");
        bool notes = false;
        {
            // Only noted_codes is looked for; the whole notes schema is run inside one
            // transaction, and its IF NOT EXISTS skips whatever is already there.
            core::SqliteStatement tables(
                m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'noted_codes'", opening);
            notes = tables.step();
        }
        if (!notes)
            exec((std::string("BEGIN;") + kNotesSchema + "COMMIT;").c_str());
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void JobLog::create() {
    // Made whole under a name of its own beside the log, then linked to the
    // log's name: a killed program leaves no half-made log, and a station
    // that creates the log at the same moment as another keeps the other's.
    const QFileInfo info(m_path);
    // The temporary name sits in the log's own directory, so link() stays on one file system. For
    // example, joblog.db made by process 4120 becomes ".joblog.db.new-4120-<milliseconds>".
    const QString made = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                         QStringLiteral(".new-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    const QByteArray madeName = QFile::encodeName(made);
    sqlite3* db = nullptr;
    QString problem;
    // The whole schema is written in one transaction with synchronous FULL before the file gets
    // the log's name. db is null only when SQLite could not even allocate a handle.
    if (sqlite3_open_v2(madeName.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, (std::string("BEGIN;") + kSchema + kNotesSchema + "COMMIT;").c_str(), nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        problem = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close(db);
    if (problem.isEmpty()) {
        const QByteArray target = QFile::encodeName(m_path);
        // link() does not replace an existing name, so EEXIST means another station's log already
        // stands there; it is kept and this file is discarded. After a successful link, the
        // directory is fsynced so that the new name is on disk too.
        if (::link(madeName.constData(), target.constData()) != 0 && errno != EEXIST)
            problem = QString::fromLocal8Bit(std::strerror(errno));
        else if (const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
                 dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    ::unlink(madeName.constData());
    if (!problem.isEmpty())
        throw JobLogError(QStringLiteral("job log %1: cannot be created (%2)").arg(m_path, problem).toStdString());
}

// The content checks behind the header check: the database must pass quick_check, and the jobs and
// results tables must have every column of the first schema. Later columns are not required,
// because the constructor adds them. Column names are lowercased because SQLite treats them
// case-insensitively.
void JobLog::requireJobLog() {
    // Reads only: a file that turns out to be something else is not changed.
    const auto columnsOf = [&](const char* table) {
        QStringList columns;
        core::SqliteStatement s(m_db, (std::string("PRAGMA table_info(") + table + ")").c_str(), [this] {
            refuse(QStringLiteral("damaged or not a job log (%1)").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        });
        while (s.step())
            columns << s.text(1).toLower();
        return columns;
    };
    {
        // quick_check(1) reports at most one problem. Its first row is "ok" when there is none,
        // otherwise the problem's text, which goes into the refusal.
        core::SqliteStatement check(m_db, "PRAGMA quick_check(1)", [this] {
            refuse(QStringLiteral("damaged (%1)").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        });
        if (!check.step() || check.text(0) != QLatin1String("ok"))
            refuse(QStringLiteral("damaged (%1)").arg(check.text(0)));
    }
    const QStringList jobs = columnsOf("jobs");
    const QStringList results = columnsOf("results");
    for (const char* column :
         {"number", "started", "station", "template", "template_sha256", "outputs", "printer", "quantity", "start_at",
          "copies_per_label", "reprint_of", "reprint_first", "reprint_last"})
        if (!jobs.contains(QLatin1String(column)))
            refuse(jobs.isEmpty()
                       ? QStringLiteral("an SQLite database without table jobs, not a job log")
                       : QStringLiteral("table jobs lacks column %1: not a job log").arg(QLatin1String(column)));
    for (const char* column : {"job", "ended", "result", "message", "cups_job", "pages", "labels", "codes", "first_id",
                               "first_code", "last_id", "last_code"})
        if (!results.contains(QLatin1String(column)))
            refuse(results.isEmpty()
                       ? QStringLiteral("an SQLite database without table results, not a job log")
                       : QStringLiteral("table results lacks column %1: not a job log").arg(QLatin1String(column)));
}

JobLog::~JobLog() { sqlite3_close(m_db); }

QString JobLog::defaultPath() { return core::homePath(QStringLiteral("joblog.db")); }

// The reason is SQLite's latest error message on the connection, empty when there is no connection
// yet. refuse below gives no SQLite reason and states that the file was not changed.
void JobLog::fail(const QString& what) const {
    const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    throw JobLogError(QStringLiteral("job log %1: %2 (%3)").arg(m_path, what, reason).toStdString());
}

void JobLog::refuse(const QString& what) const {
    throw JobLogError(QStringLiteral("job log %1: %2; the file was left unchanged").arg(m_path, what).toStdString());
}

// sqlite3_exec runs every statement in sql in turn and stops at the first one that fails, which
// then throws.
void JobLog::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot be written"));
}

// Appends the job's start row and returns its number. The number is one more than the largest of
// afterJob (0 if negative), any number already in jobs, and the sqlite_sequence high mark. For
// example, afterJob 120, max number 95 and sequence 100 give 121; a new log with afterJob 0 gives
// 1.
std::int64_t JobLog::begin(const JobStart& start, std::int64_t afterJob) {
    // The number is given, not left to AUTOINCREMENT, so that it also passes
    // the register's jobs; AUTOINCREMENT remembers the highest ever used.
    core::SqliteStatement s(
        m_db,
        "INSERT INTO jobs (started, station, template, template_sha256, outputs, printer, quantity, "
        "start_at, copies_per_label, reprint_of, reprint_first, reprint_last, register_job, reprinted, "
        "number) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?14,?15, max(?13, (SELECT coalesce(max(number), 0) FROM jobs), "
        "(SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = 'jobs')) + 1)",
        [this] { fail(QStringLiteral("cannot be written")); });
    s.bind(1, now());
    s.bind(2, start.station);
    s.bind(3, start.templatePath);
    s.bind(4, start.templateSha256);
    s.bind(5, start.outputs);
    s.bind(6, start.printer);
    s.bind(7, start.quantity);
    s.bind(8, start.startAt);
    s.bind(9, static_cast<std::int64_t>(start.copiesPerLabel));
    s.bind(10, start.reprintOf);
    s.bind(11, start.reprintFirst);
    s.bind(12, start.reprintLast);
    s.bind(13, std::max<std::int64_t>(afterJob, 0));
    s.bind(14, start.registerJob);
    s.bind(15, static_cast<std::int64_t>(start.reprinted ? 1 : 0));
    s.step();
    // number is the INTEGER PRIMARY KEY, and so the rowid, which makes the last inserted rowid the
    // job number that was just written.
    return sqlite3_last_insert_rowid(m_db);
}

// job is the primary key of results, and updates are aborted by the trigger, so a job gets at most
// one result. A second end for the same number fails.
void JobLog::end(std::int64_t number, const JobResult& r) {
    // Past preparing, a failure is the writing of this job's result.
    QString failure = QStringLiteral("cannot be written");
    core::SqliteStatement s(m_db,
                            "INSERT INTO results (job, ended, result, message, cups_job, pages, labels, codes, "
                            "first_id, first_code, last_id, last_code, copies, blank_labels) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            [this, &failure] { fail(failure); });
    failure = QStringLiteral("the result of job %1 cannot be written").arg(number);
    s.bind(1, number);
    s.bind(2, now());
    s.bind(3, r.result);
    s.bind(4, r.message);
    s.bind(5, r.cupsJob);
    s.bind(6, static_cast<std::int64_t>(r.pages));
    s.bind(7, r.labels);
    s.bind(8, r.codes);
    s.bind(9, r.firstId);
    s.bind(10, r.firstCode);
    s.bind(11, r.lastId);
    s.bind(12, r.lastCode);
    s.bind(13, static_cast<std::int64_t>(r.copies));
    s.bind(14, r.blankLabels);
    s.step();
}

// BEGIN IMMEDIATE takes the write lock before anything is read or written, so the note and all its
// codes are stored together or not at all. (job, step) is the key of notes, so a step can be noted
// only once per job; a repeat fails and is rolled back.
void JobLog::note(std::int64_t number, const JobNote& note, const std::vector<NotedCode>& codes) {
    exec("BEGIN IMMEDIATE");
    try {
        // Past preparing, a failure is the writing of this job's step.
        const QString stepFailure = QStringLiteral("a step of job %1 cannot be written").arg(number);
        QString failure = QStringLiteral("cannot be written");
        const auto failing = [this, &failure] { fail(failure); };
        core::SqliteStatement s(m_db,
                                "INSERT INTO notes (job, step, at, cups_job, output, code_copies, copies, pages, "
                                "labels, blank_labels) VALUES (?,?,?,?,?,?,?,?,?,?)",
                                failing);
        failure = stepFailure;
        s.bind(1, number);
        s.bind(2, note.step);
        s.bind(3, now());
        s.bind(4, note.cupsJob);
        s.bind(5, note.output);
        s.bind(6, static_cast<std::int64_t>(note.codeCopies));
        s.bind(7, static_cast<std::int64_t>(note.copies));
        s.bind(8, static_cast<std::int64_t>(note.pages));
        s.bind(9, note.labels);
        s.bind(10, note.blankLabels);
        s.step();
        failure = QStringLiteral("cannot be written");
        core::SqliteStatement code(m_db,
                                   "INSERT INTO noted_codes (job, step, k, id, no, key0, key1, blank) "
                                   "VALUES (?,?,?,?,?,?,?,?)",
                                   failing);
        failure = stepFailure;
        // k numbers the codes from 0 in the order they were given. notedCodes reads them back in
        // that order.
        std::int64_t k = 0;
        for (const NotedCode& c : codes) {
            // The statement is reset before each code so that it can be bound and stepped again.
            code.reset();
            code.bind(1, number);
            code.bind(2, note.step);
            code.bind(3, k++);
            code.bind(4, c.id);
            code.bindBytes(5, c.no);
            code.bindBytes(6, c.key0);
            code.bindBytes(7, c.key1);
            code.bind(8, static_cast<std::int64_t>(c.blank ? 1 : 0));
            code.step();
        }
        exec("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored, so the error that is rethrown stays the first one.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Returns the notes in the order they were written (rowid order), and an empty list for a job with
// none.
std::vector<JobNote> JobLog::notes(std::int64_t number) const {
    core::SqliteStatement s(m_db,
                            "SELECT step, at, cups_job, output, code_copies, copies, pages, labels, blank_labels "
                            "FROM notes WHERE job = ? ORDER BY rowid",
                            [this] { fail(QStringLiteral("cannot be read")); });
    s.bind(1, number);
    std::vector<JobNote> all;
    while (s.step()) {
        JobNote n;
        n.step = s.text(0);
        n.at = s.text(1);
        n.cupsJob = s.text(2);
        n.output = s.text(3);
        n.codeCopies = static_cast<int>(s.integer(4));
        n.copies = static_cast<int>(s.integer(5));
        n.pages = static_cast<int>(s.integer(6));
        n.labels = s.integer(7);
        n.blankLabels = s.integer(8);
        all.push_back(n);
    }
    return all;
}

// Returns the codes of one step in k order, with the blob columns as bytes and blank as a bool.
std::vector<NotedCode> JobLog::notedCodes(std::int64_t number, const QString& step) const {
    core::SqliteStatement s(m_db,
                            "SELECT id, no, key0, key1, blank FROM noted_codes WHERE job = ? AND step = ? ORDER BY k",
                            [this] { fail(QStringLiteral("cannot be read")); });
    s.bind(1, number);
    s.bind(2, step);
    std::vector<NotedCode> all;
    while (s.step())
        all.push_back(NotedCode{s.integer(0), s.bytes(1), s.bytes(2), s.bytes(3), s.integer(4) != 0});
    return all;
}

std::vector<JobEntry> JobLog::entries() const { return select(" ORDER BY j.number"); }

// Jobs that were begun but have no results row, for example ones whose program ended before end()
// was called.
std::vector<JobEntry> JobLog::unfinished() const { return select(" WHERE r.job IS NULL ORDER BY j.number"); }

std::vector<JobEntry> JobLog::select(const char* tail) const {
    core::SqliteStatement s(m_db, (std::string(kSelect) + tail).c_str(),
                            [this] { fail(QStringLiteral("cannot be read")); });
    std::vector<JobEntry> all;
    while (s.step())
        all.push_back(readEntry(s));
    return all;
}

// Returns nullopt when no job has this number.
std::optional<JobEntry> JobLog::entry(std::int64_t number) const {
    core::SqliteStatement s(m_db, (std::string(kSelect) + " WHERE j.number = ?").c_str(),
                            [this] { fail(QStringLiteral("cannot be read")); });
    s.bind(1, number);
    if (s.step())
        return readEntry(s);
    return std::nullopt;
}

// For example, job "57" and reprintOf 12 give "57 (reprint of 12)".
QString reprintJobText(const QString& job, std::int64_t reprintOf) {
    return QStringLiteral("%1 (reprint of %2)").arg(job).arg(reprintOf);
}

// Uses the register's job text when there is one, otherwise the log's number. A reprint of a
// logged job wins over the reprinted flag; for example, number 40 with no register job, reprintOf
// 0 and reprinted true gives "40 (reprint)".
QString registerJobText(std::int64_t number, const JobStart& start) {
    const QString job = start.registerJob.isEmpty() ? QString::number(number) : start.registerJob;
    return start.reprintOf > 0 ? reprintJobText(job, start.reprintOf)
           : start.reprinted   ? job + QStringLiteral(" (reprint)")
                               : job;
}

// A reprint gives reprintFirst - 1, so a reprint of codes 31 to 40 gives 30; every other job gives
// 0.
std::int64_t firstCodeRecord(const JobEntry& entry) {
    return entry.start.reprintOf > 0 ? entry.start.reprintFirst - 1 : 0;
}

// Returns the SHA-256 of the file as 64 lowercase hex digits, or an empty string when the file
// cannot be opened or read.
QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace mirel::production
