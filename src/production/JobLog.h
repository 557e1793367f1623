#pragma once
// The job log: every print job, kept in an SQLite file of the home folder
// ("joblog.db"), only ever appended to. A job is written when it starts (its
// number names it in the code register) and its result when it ends; a job
// without a result was cut off (the program stopped before it ended). The
// file's triggers refuse any change or deletion of a written row, so what the
// log says of a job stays as it was written.

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace mirel::production {

// The log file cannot be opened, read or written; the message says why (UTF-8).
class JobLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What is known of a job when it starts.
struct JobStart {
    QString station;
    QString templatePath;      // absolute
    QString templateSha256;    // of the template file's bytes, hex
    QString outputs;           // the PDF file, the PNG folder, the .frp file, ", " between them
    QString printer;           // the printer's name, empty when none
    std::int64_t quantity = 0; // codes asked for
    std::int64_t startAt = 1;  // the first label's cell on the first sheet
    int copiesPerLabel = 1;
    // A reprint: the job whose labels are printed again, and which of its codes
    // (positions from 1); 0 when the job is no reprint.
    std::int64_t reprintOf = 0;
    std::int64_t reprintFirst = 0;
    std::int64_t reprintLast = 0;
    // The job the register names its codes with when it is not the number
    // ("--job TEXT"), and whether codes printed before are printed again on
    // purpose: what registerJobText makes of the number.
    QString registerJob;
    bool reprinted = false;
};

// How a job ended.
struct JobResult {
    QString result;  // "printed", "failed", "cancelled" or "interrupted" (completed at a later start)
    QString message; // why it failed, one line
    QString cupsJob; // the CUPS job that printed it ("Q-12"), empty when none
    int pages = 0;
    std::int64_t labels = 0;  // every copy counted
    std::int64_t codes = 0;   // codes of the store on the labels
    std::int64_t firstId = 0; // the store's ID of the first and last code
    QString firstCode;
    std::int64_t lastId = 0;
    QString lastCode;
    int copies = 1;               // each label went out this many times over (a print dialog's copies)
    std::int64_t blankLabels = 0; // labels that went out with a symbol left blank
};

// A step of a job the log notes while the job runs, so that the next start
// knows how far a job got whose program was killed: "cups" once CUPS took the
// labels (they may print after the program ended), "ready" once the register
// holds the job's codes and its outputs are about to take their names.
struct JobNote {
    QString step;
    QString at;      // UTC, ISO 8601 with milliseconds
    QString cupsJob; // "Q-12" ("cups")
    // What completing the job needs: where the labels went (for the
    // register), the labels of each code, the labels, pages and copies
    // counted as the job's result would count them.
    QString output;
    int codeCopies = 1;
    int copies = 1;
    int pages = 0;
    std::int64_t labels = 0;
    std::int64_t blankLabels = 0;
};

// A code on the labels of a noted job: the store's record, and whether its
// symbol was left blank.
struct NotedCode {
    std::int64_t id = 0;
    std::string no;
    std::string key0;
    std::string key1;
    bool blank = false;
};

struct JobEntry {
    std::int64_t number = 0;
    QString started; // UTC, ISO 8601 with milliseconds
    JobStart start;
    std::optional<JobResult> result;
    QString ended;
    // The CUPS job an unfinished entry sent its labels to, when it got that far.
    QString cupsJob;

    // The entry as one JSON object, keys in a fixed order.
    QString toJson() const;
};

class JobLog {
public:
    // Opens the log at `path`. A missing file is created whole (made beside
    // it under another name, then linked into place), so that a log never
    // exists half made. An existing file must be a job log: an empty file,
    // one that is no SQLite database, a damaged one or another program's
    // database is refused with JobLogError naming it, and left unchanged.
    explicit JobLog(const QString& path);
    ~JobLog();
    JobLog(const JobLog&) = delete;
    JobLog& operator=(const JobLog&) = delete;

    // The home folder's log file.
    static QString defaultPath();
    const QString& path() const { return m_path; }

    // Writes a job that starts; returns its number (1, 2, ...): one more than
    // any job this log has numbered (also ones no longer in it) and than
    // `afterJob`, the highest job the code register knows, so that job
    // numbers never repeat, also after a log was lost. Throws JobLogError.
    std::int64_t begin(const JobStart& start, std::int64_t afterJob = 0);
    // Writes how job `number` ended; once per job. Throws JobLogError.
    void end(std::int64_t number, const JobResult& result);

    // Notes a step of job `number`, with the codes on its labels ("cups":
    // the codes CUPS prints), in one transaction, on the disk when it
    // returns; once per step. Throws JobLogError.
    void note(std::int64_t number, const JobNote& note, const std::vector<NotedCode>& codes = {});
    // The steps noted of job `number`, oldest first, and the codes of one.
    std::vector<JobNote> notes(std::int64_t number) const;
    std::vector<NotedCode> notedCodes(std::int64_t number, const QString& step) const;

    std::vector<JobEntry> entries() const;    // oldest first. Throws JobLogError.
    std::vector<JobEntry> unfinished() const; // the entries without a result, oldest first
    std::optional<JobEntry> entry(std::int64_t number) const;

private:
    // The entries of kSelect followed by `tail` (a WHERE and ORDER BY).
    std::vector<JobEntry> select(const char* tail) const;
    sqlite3* m_db = nullptr;
    QString m_path;

    void exec(const char* sql);
    void create();
    void requireJobLog();
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void refuse(const QString& what) const;
};

// The register's job for the codes of a reprint: "12 (reprint of 7)", the
// reprint's own job first.
QString reprintJobText(const QString& job, std::int64_t reprintOf);

// The register's job of job `number`: the number (or start.registerJob)
// followed by the job it reprints, or by "(reprint)" for codes printed again
// on purpose.
QString registerJobText(std::int64_t number, const JobStart& start);

// Where the codes of a logged job begin among the store's records (from 0): a
// job from the first record, a reprint where the labels it printed again began.
std::int64_t firstCodeRecord(const JobEntry& entry);

// The SHA-256 of a file's bytes, hex; empty when it cannot be read.
QString fileSha256(const QString& path);

} // namespace mirel::production
