#pragma once
// The local code store: the SQLite file dbno.csh in the home folder.
//
// Table `reg`: `ID` INTEGER PRIMARY KEY, assigned by the database on insert (its
// order is the order of insertion and of printing); `NO`, `key0`, `key1` as text.
// Inside the program the fields are code page bytes (AnsiString); in the file they
// are UTF-8 text, so any SQLite tool shows them. A value that is not valid code
// page text is kept as a BLOB of its bytes, so nothing read from a file is ever
// lost. The file is in SQLite's write-ahead-log mode, so readers never wait
// for a writer. The register lives in the same file, in the tables `reg_issued`,
// `reg_printed` and `reg_checked`, so that a command changes store and register
// in one transaction and a backup copies both.

#include "codes/SqlCodeStore.h"

#include <QElapsedTimer>

struct sqlite3;

namespace mirel::codes {

class LocalCodeStore final : public SqlCodeStore {
public:
    // Opens the store in `path`. A missing file is created with an empty table
    // `reg` (an empty file counts as missing: SQLite sees a new database in it).
    // A file that is not an SQLite database, or has no table `reg` with an
    // INTEGER PRIMARY KEY `ID` and the columns `NO`, `key0` and `key1`, is refused
    // with CodeStoreError and left byte-for-byte unchanged.
    explicit LocalCodeStore(const QString& path, const StoreWaiting& waiting = {});
    ~LocalCodeStore() override;

    QString description() const override;
    bool isLocal() const override { return true; }

    // A store whose last write was cut off (a killed program, a full disk) is
    // first rolled back to its state before that write.
    void open() override;

    // Cheap anywhere in a million records when the IDs have no gaps (always
    // after a generation or an import); otherwise an SQL OFFSET, which walks the
    // skipped rows.
    std::vector<CodeRecord> records(std::int64_t position, std::int64_t limit) const override;
    std::vector<CodeRecord> recordsAfter(std::int64_t afterId, std::int64_t limit) const override;
    std::optional<CodeRecord> longestCode() const override;
    CodeReader reader(std::int64_t limit = -1) const override;

    // One statement: SQLite drops the table's pages without visiting rows.
    bool deleteAll(const Progress& progress = {}) override;
    // The list is on its disk before the store changes.
    bool generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress = {}) override;
    bool importBytes(std::string_view fileBytes, CodeList& list, const Progress& progress = {}) override;
    void exportTo(const QString& file) const override;

    // Copies the database file byte for byte to `target`, which must not exist
    // (an exclusive create: an existing file is never overwritten or changed).
    // The store is closed for the copy and opened again after it, also when the
    // copy fails.
    void backupTo(const QString& target) override;

    void snapshot(CodeSnapshot& into, std::int64_t skip, std::int64_t limit) const override;
    PrintedBefore printedBefore(const CodeSnapshot& codes, std::int64_t first, std::int64_t count) const override;
    void recordPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                       const PrintRecord& print) override;
    JobPrints jobPrints(const QString& job) const override;
    PrintedBefore reserve(const CodeSnapshot& codes, std::int64_t first, std::int64_t count, const QString& holder,
                          bool evenIfPrinted) override;
    void release(const QString& holder) override;
    void releaseDead() override;
    CodeHistory verify(std::string_view code, bool record = true) override;
    std::int64_t highestJob() const override;

private:
    // printedBefore, and with a holder the codes other running jobs hold.
    PrintedBefore findPrinted(const CodeSnapshot& codes, std::int64_t first, std::int64_t count,
                              const QString& holder) const;

    struct Insert;
    sqlite3* handle() const;
    void execute(const char* sql) const;
    [[noreturn]] void fail(const QString& what) const;
    void refreshCount() const;
    bool replaceRecords(std::int64_t total, CodeList& list, const Progress& progress,
                        const std::function<void(Insert&, std::int64_t)>& row);
    void checkRoom(std::int64_t rows, std::uint64_t rowBytes, const CodeList& list, std::uint64_t lineBytes) const;
    static int busyHandler(void* store, int attempt);
    std::vector<CodeRecord> select(const char* sql, std::int64_t a, std::int64_t b) const;

    QElapsedTimer m_busyClock;
};

} // namespace mirel::codes
