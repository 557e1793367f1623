#pragma once
// A code store on a PostgreSQL server that several stations share.
//
// Table `reg` holds each station's records apart (column `station`), so that one
// station's generation replaces its own records and never those another station
// is printing. The register (`reg_issued`, `reg_printed`, `reg_checked`) is one
// for all stations: `reg_issued` has the code as its primary key, so two
// stations never issue the same code. No station waits for another: opening
// only reads the schema's version; a generation is a run (`reg_runs`) that
// claims blocks of its seed (`reg_blocks`) and enters its codes a batch at a
// time, each batch in a short transaction sent with COPY and inserted with the
// code as its key (a code another program holds is drawn again); the run's
// codes count as issued once it is done, and the codes of a run whose station
// was killed are taken out by the next generation. A transaction that the
// server aborts for a conflict (a deadlock, a serialization failure) is run
// again from the start. Every lock wait lasts at most the BusyWait limit.

#include "codes/ServerConnection.h"
#include "codes/SqlCodeStore.h"

#include <QSqlQuery>
#include <QVariantList>

namespace mirel::codes {

class ServerCodeStore final : public SqlCodeStore {
public:
    // `connection`: "Host=...;Port=...;User=...;Password=...;Database=..." as
    // parseServerConnection reads it (any may be left out; Host may be a
    // socket folder). Connects and creates the tables when the database has
    // none yet. Throws CodeStoreError, also for a connection text that cannot
    // be right.
    explicit ServerCodeStore(const QString& connection, const QString& station = {}, const StoreWaiting& waiting = {});
    ~ServerCodeStore() override;

    QString description() const override;
    bool isLocal() const override { return false; }

    void open() override;
    void setBusyWait(BusyWait wait, std::int64_t limitMs = -1) override;

    std::vector<CodeRecord> records(std::int64_t position, std::int64_t limit) const override;
    std::vector<CodeRecord> recordsAfter(std::int64_t afterId, std::int64_t limit) const override;
    std::optional<CodeRecord> longestCode() const override;
    CodeReader reader(std::int64_t limit = -1) const override;

    bool deleteAll(const Progress& progress = {}) override;
    bool generate(std::string_view seed, std::int64_t count, CodeList& list, const Progress& progress = {}) override;
    bool importBytes(std::string_view fileBytes, CodeList& list, const Progress& progress = {}) override;
    // A server's database is backed up on the server (pg_dump): refused.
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
    std::int64_t waitLimitMs() const;
    void applyLockTimeout() const;
    // Runs `lockSql` (a pg_try_advisory_lock) until it gives true, waiting as
    // setBusyWait says; throws CodeStoreError (InUse) when the wait ends.
    void waitForAdvisoryLock(const QString& lockSql, const QVariantList& values, const QString& waitingFor) const;
    int schemaVersion() const;
    void migrate();
    // Takes out the codes of generations whose station was cut off.
    void clearDeadRuns();
    // `count` consecutive record IDs, the first returned.
    std::int64_t reserveIds(std::int64_t count);
    // The codes of temporary table mirel_job_codes printed before, or with a
    // holder held by other running jobs.
    PrintedBefore findPrinted(const QString& holder) const;

    QSqlQuery run(const QString& sql, const QVariantList& values = {}) const;
    void copyIn(const char* sql, const std::string& rows) const;
    // Runs `work` in a transaction, again after a conflict the server reports;
    // the count of records is read again after it when `refresh`.
    bool inTransaction(const std::function<bool()>& work, bool refresh = true);
    [[noreturn]] void fail(const QString& what, CodeStoreError::Kind kind = CodeStoreError::Kind::Other) const;
    void refreshCount() const;

    ServerConnection m_server;
};

} // namespace mirel::codes
