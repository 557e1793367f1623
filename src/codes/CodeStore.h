#pragma once
// The code store: the anti-counterfeit codes of the current label run, one row of
// table `reg` per code (`ID`, `NO`, `key0`, `key1`), and beside it the register
// of every code ever issued from that store.
//
// Two kinds of store keep the same records and answer the same commands:
// LocalCodeStore, the SQLite file dbno.csh in the home folder (the default),
// and ServerCodeStore, a PostgreSQL database that several stations share.
// Generation and import replace the store's records (on a server: the records of
// this station); the register is never replaced: it remembers each code with
// when, from which seed, block and start it was issued, every print of it (job
// and station) and every check of it, so that no code is issued twice and a
// code's history can be asked for.
//
// Every command completes, or it leaves store and register as they were, also
// when it is cancelled through its progress callback, a callback throws, or
// the program is killed: a local command runs in one transaction; a server's
// generation enters its codes in short transactions as a run whose codes count
// as issued only once it is done (see ServerCodeStore). Errors are
// CodeStoreError, whose message names the store.

#include "codes/CodeList.h"
#include "codes/CodeStoreError.h"
#include "core/Encoding.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::codes {

// One row of table `reg`.
struct CodeRecord {
    std::int64_t id = 0;
    AnsiString no;
    AnsiString key0;
    AnsiString key1;

    friend bool operator==(const CodeRecord&, const CodeRecord&) = default;
};

// The fields of a code record in column order, as templates and the grid name them.
inline constexpr std::string_view kCodeFieldNames[] = {"ID", "NO", "key0", "key1"};

// Index of a field name in kCodeFieldNames (ASCII case ignored, as field names in
// templates are), or -1.
int codeFieldIndex(std::string_view name);

// The text of field `index` of a record (ID as decimal text); empty for a bad index.
AnsiString codeFieldText(const CodeRecord& record, int index);

// Progress of a long command: called with the records done so far and the total
// (first with 0, last with done == total, and often enough in between for a
// progress bar). Returning false cancels the command, which then leaves the store
// as it was.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Refuses an import file that is no text: an SQLite database (the store
// itself chosen by mistake) or bytes with NULs. Throws CodeStoreError naming
// the file as `name`.
void checkImportText(std::string_view fileBytes, const QString& name);

// Called while another program holds the store, about every 20 ms, with the
// milliseconds waited so far and what the command waits for ("another
// program writing to it", "another station bringing the tables up to
// date"); returning false gives up, and the command fails with "<store> is in
// use by another program", the store unchanged.
using BusyWait = std::function<bool(std::int64_t waitedMs, const QString& waitingFor)>;

// Reads a quantity typed by the operator: a whole number of 0 or more, blanks
// around allowed. Throws CodeStoreError ("'12a' is not a valid quantity ...")
// otherwise; the caller checks it before touching the store.
std::int64_t parseQuantity(std::string_view text);

// What the last generation did: how many codes, and from which blocks of the
// seed (block 0 is the seed itself; see CodeDraw).
struct GenerationReport {
    std::int64_t codes = 0;
    std::int64_t blocks = 0; // blocks the codes came from
    std::int64_t firstBlock = 0;
    std::int64_t lastBlock = 0;
};

// What the last import found: its lines, and the codes (key1) among them that
// the register held already, issued before or earlier in the same file. Those
// are in the store again, but issued only once.
struct ImportReport {
    std::int64_t lines = 0;
    std::int64_t alreadyIssued = 0;
    std::vector<AnsiString> examples; // the first few codes issued before
};

// Where a print of codes went: the job number the caller keeps (its job log),
// and what received the labels (the CUPS job "Q-12", a PDF file, a folder of PNG
// pages). Both may be empty.
struct PrintRecord {
    QString job;
    QString output;
    // The labels of each code that went out: copies per label times the copies
    // of the whole job (a print dialog's copies).
    int copies = 1;
    // The codes (positions in the snapshot) whose labels went out with some
    // symbol left blank (it would not have scanned), ascending.
    std::vector<std::int64_t> blank;
    // The job's reservation of the codes (reserve), ended with the print.
    QString holder;
};

// One print of a code.
struct CodePrint {
    QString at; // UTC, ISO 8601 with milliseconds
    QString job;
    QString output;
    QString station;
    int copies = 1;     // labels of the code this print made
    bool blank = false; // printed with some symbol left blank
};

// Which of a job's codes went out before: printed by an earlier job, or
// imported again after they had been issued.
struct PrintedBefore {
    std::int64_t codes = 0;           // how many of them
    std::vector<AnsiString> examples; // the first few, in the job's order
    QString lastJob;                  // the register's job of the first example's last print, if printed
    // Codes another job still running holds (reserve); then none of the
    // others is counted.
    std::int64_t running = 0;
};

// One check of the verification service: when, and from which client, known
// only by a salted hash of its address.
struct WebCheckRecord {
    QString at; // UTC, ISO 8601 with milliseconds
    QString client;
};

// What the register knows of a code.
struct CodeHistory {
    bool issued = false;
    QString issuedAt;               // UTC, ISO 8601 with milliseconds
    QString origin;                 // "generate" or "import"
    QString station;                // the station that issued it
    std::optional<AnsiString> seed; // generated codes: the seed, block and start
    std::int64_t block = 0;
    int start = 0;
    std::int64_t printed = 0;      // how many times it was printed
    std::vector<CodePrint> prints; // the most recent prints first (at most 100)
    std::int64_t checks = 0;       // checks of this code, this one included
    // The checks of the verification service (station kWebStation) among
    // them, and the most recent of those (at most 100), newest first.
    std::int64_t webChecks = 0;
    std::vector<WebCheckRecord> web;
};

// The station the verification service records its checks as.
inline constexpr char kWebStation[] = "web";

// What the register answers a check of the verification service: whether it
// issued the code, how many times the service has checked it (this check
// included) and when it did first.
struct WebCheck {
    bool issued = false;
    std::int64_t checks = 0;
    QString firstCheckedAt; // UTC, ISO 8601 with milliseconds
};

namespace detail {

// Whether process `pid` of this machine runs (a reservation's holder).
bool processRunning(std::int64_t pid);

// Where a CodeReader's records come from: one kind per store. The store ends
// its readers before every command and before closing.
struct ReaderSource {
    virtual ~ReaderSource() = default;
    // Back to the first record.
    virtual void rewind() = 0;
    // The next record into `record`; false at the end. Throws CodeStoreError.
    virtual bool fetch(CodeRecord& record) = 0;
    virtual void end() = 0;
    virtual bool ended() const = 0;
};

} // namespace detail

// Streams the store's records first to last in ID order without loading them all:
// the code-store adapter of print jobs reads the store through one. It starts on
// the first record (as a dataset after First()). Valid while its store lives; a
// store command or a close ends it (atEnd() becomes true).
class CodeReader {
public:
    CodeReader(std::shared_ptr<detail::ReaderSource> source, std::int64_t limit);
    CodeReader(CodeReader&&) noexcept;
    CodeReader& operator=(CodeReader&&) noexcept;
    ~CodeReader();

    // Starts again on the first record, with the same limit.
    void first();
    bool atEnd() const;
    // The current record; only while !atEnd().
    const CodeRecord& current() const { return m_current; }
    void next();
    // The record counter: 0 on the first record, one more on each following one.
    std::int64_t counter() const { return m_counter; }

private:
    void fetch();

    std::shared_ptr<detail::ReaderSource> m_source;
    std::int64_t m_limit = -1;
    std::int64_t m_counter = 0;
    bool m_atEnd = true;
    CodeRecord m_current;
};

class CodeSnapshot;

// What the register holds of one print job of this station.
struct JobPrints {
    std::int64_t codes = 0; // codes registered as printed by it
    AnsiString firstCode;   // the first and last of them, in the order registered
    AnsiString lastCode;
};

class CodeStore {
public:
    virtual ~CodeStore();
    CodeStore(const CodeStore&) = delete;
    CodeStore& operator=(const CodeStore&) = delete;

    // The file of a local store, the connection (without password) of a server's:
    // what messages name.
    const QString& path() const { return m_path; }
    // Which store this is, for the operator: "本地 /home/.../dbno.csh" or
    // "PostgreSQL 服务器 host/db".
    virtual QString description() const = 0;
    virtual bool isLocal() const = 0;

    // The station this program is: recorded with every code it issues or
    // prints and every check; on a server store each station has its own
    // records in table reg, so a server store is opened as its station
    // (openCodeStore). The machine's host name unless set.
    void setStation(const QString& station) { m_station = station; }
    const QString& station() const { return m_station; }

    // Opens the store again (closing it first when open).
    virtual void open() = 0;
    // How commands wait while another program holds the store; without a
    // BusyWait they wait up to five seconds. `limitMs` (when 0 or more) is
    // the longest any wait may last, also one the database server does
    // itself (a lock another station holds): what BusyWait gives up after.
    virtual void setBusyWait(BusyWait wait, std::int64_t limitMs = -1) {
        m_busyWait = std::move(wait);
        m_waitLimitMs = limitMs;
    }
    // Closes the store (nothing is pending: every command has committed or rolled
    // back). Commands on a closed store throw CodeStoreError.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The number of records; cached, so a grid may ask at every repaint.
    std::int64_t count() const { return m_count; }

    // Up to `limit` records from the record at `position` (0-based, in ID order):
    // the rows a grid shows around one scroll position.
    virtual std::vector<CodeRecord> records(std::int64_t position, std::int64_t limit) const = 0;
    // Up to `limit` records whose ID exceeds `afterId`, in ID order (keyset paging;
    // afterId 0 starts at the first record).
    virtual std::vector<CodeRecord> recordsAfter(std::int64_t afterId, std::int64_t limit) const = 0;

    // A reader over the records in ID order, stopping after `limit` records
    // (-1: all of them), as a print job's count range asks.
    virtual CodeReader reader(std::int64_t limit = -1) const = 0;
    // The record with the longest code (key1; the first of them in ID order),
    // or nothing for an empty store: what the designer sizes a label's
    // barcode for.
    virtual std::optional<CodeRecord> longestCode() const = 0;

    // Deletes every record. The register keeps its codes. The caller clears its
    // code list. Returns false when cancelled (before anything was deleted).
    virtual bool deleteAll(const Progress& progress = {}) = 0;

    // Replaces the store's records with `count` fresh codes, NO 1..count, key0
    // empty, key1 drawn by CodeDraw: no code repeats within the run, and none
    // that the register holds is issued again. Every code goes into the register
    // with the store's records. `list` receives the lines "k code" (a list with
    // a target is then ready to commit()). Returns false when cancelled. On
    // failure or cancel store, register and `list` are unchanged. A negative
    // count, or one whose codes and list the disks cannot hold, throws before
    // anything happens. lastGeneration() tells the blocks the run used.
    virtual bool generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress = {}) = 0;
    const GenerationReport& lastGeneration() const { return m_generation; }

    // Replaces the store's records with the lines of a text file, one record per
    // line in file order, fields as splitImportLine() gives them; `list` receives
    // the lines unchanged. Each code (key1) the register does not hold yet is
    // registered; lastImport() counts those it held already. The file is read
    // (UTF-8 or code page text, CR LF / LF / CR) before the store is touched,
    // so an unreadable file changes nothing. Returns false when cancelled; on
    // failure or cancel store, register and list are unchanged. A file that is
    // no text (checkImportText) is refused.
    bool importFile(const QString& file, CodeList& list, const Progress& progress = {});
    // The same for a file's bytes already read.
    virtual bool importBytes(std::string_view fileBytes, CodeList& list, const Progress& progress = {}) = 0;
    const ImportReport& lastImport() const { return m_import; }

    // Writes every record of the store, in ID order, one export line each
    // (appendExportLine), atomically to `file`.
    virtual void exportTo(const QString& file) const;

    // Copies the store to `target`, which must not exist. Throws CodeStoreError
    // naming the target on failure.
    virtual void backupTo(const QString& target) = 0;

    // Takes the records a print job will print, by identity, in one read of
    // the store: up to `limit` records (-1: all) after the first `skip`, in ID
    // order, appended to `into`. What the store does afterwards does not
    // change them.
    virtual void snapshot(CodeSnapshot& into, std::int64_t skip, std::int64_t limit) const = 0;

    // Which of the codes `count` records of `codes` from `first` hold were
    // printed before, or imported again after they had been issued.
    virtual PrintedBefore printedBefore(const CodeSnapshot& codes, std::int64_t first, std::int64_t count) const = 0;

    // Reserves the codes of `count` records of `codes` from `first` for a job
    // about to print them (`holder`: a name of the running job, "host:pid:n"),
    // after checking in the same transaction that no other running job holds
    // any of them and, unless `evenIfPrinted`, that none was printed before
    // (or imported again after it was issued). What it found is returned;
    // when it found anything that stops the job, nothing is reserved. The
    // reservation ends with recordPrinted (PrintRecord::holder) or release.
    virtual PrintedBefore reserve(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                                  const QString& holder, bool evenIfPrinted) = 0;
    virtual void release(const QString& holder) = 0;
    // Ends the reservations of programs of this machine that are no longer
    // running (killed while they printed).
    virtual void releaseDead() = 0;

    // Registers a print of the codes of `count` records of `codes` from
    // `first` (the labels a job printed), for this station, in one
    // transaction, ending the reservation print.holder. A record without a
    // code printed a label too, but registers nothing.
    virtual void recordPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                               const PrintRecord& print) = 0;

    // The prints the register holds of job `job` (as PrintRecord::job named it)
    // of this station.
    virtual JobPrints jobPrints(const QString& job) const = 0;

    // The highest job number among the register's prints (the leading digits
    // of a print's job, "12 (reprint of 7)" counting as 12), 0 when none: a
    // job log continues after it, so that job numbers never repeat.
    virtual std::int64_t highestJob() const = 0;

    // What the register knows of `code` (code page bytes); a check is recorded
    // for this station when `record` is true, before the answer is read.
    virtual CodeHistory verify(std::string_view code, bool record = true) = 0;

    // Records a check of `code` by the verification service (station
    // kWebStation, whatever this store's station is) from the client whose
    // salted address hash is `client`, and answers what the register holds of
    // it, in one transaction: only the service's own checks count, so that the
    // factory's checks of a code never make a buyer's first look a repeated one.
    // Without `record` nothing is written and the answer is the one a check
    // would get now (a HEAD request).
    virtual WebCheck checkFromWeb(std::string_view code, const QString& client, bool record = true) = 0;

protected:
    explicit CodeStore(QString path);

    QString m_path;
    QString m_station;
    mutable std::int64_t m_count = 0;
    BusyWait m_busyWait;
    std::int64_t m_waitLimitMs = -1;
    // Told once when the store did something every station notices (its
    // tables brought up to date); one line for the operator.
    std::function<void(const QString&)> m_notice;
    GenerationReport m_generation;
    ImportReport m_import;
};

// Where a store is: the driver and the connection, as the command line's
// --store DRIVER:CONNECTION and the settings' section "store" name them.
// QSQLITE: a file (the local store); QPSQL: "Host=...;Port=...;User=...;
// Password=...;Database=..." (a PostgreSQL server).
struct StoreLocation {
    QString driver;
    QString connection;

    bool isLocal() const { return driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0; }
};

// Reads "DRIVER:CONNECTION". Nothing for a text without a known driver
// (QSQLITE, QPSQL) or with an empty connection.
std::optional<StoreLocation> parseStoreLocation(const QString& text);

// What a store is opened with besides its place: how it waits (setBusyWait),
// and where its notices go (one line each; nowhere when empty).
struct StoreWaiting {
    BusyWait wait;
    std::int64_t limitMs = -1;
    std::function<void(const QString&)> notice;
};

// Opens the store at `location` as `station` (empty: the host name), waiting
// as `waiting` says already while it opens. Throws CodeStoreError.
std::unique_ptr<CodeStore> openCodeStore(const StoreLocation& location, const QString& station = {},
                                         const StoreWaiting& waiting = {});

// The machine's host name, the default station.
QString defaultStation();

} // namespace mirel::codes
