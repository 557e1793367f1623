#pragma once
// A code store on a PostgreSQL server that several stations share.
//
// Table `reg` holds each station's records apart (column `station`), so that one
// station's generation replaces its own records and never those another station
// is printing. The register (`reg_issued`, `reg_printed`, `reg_checked`) is one
// for all stations: `reg_issued` has the code as its primary key, and every
// generation and import takes a lock on it for its transaction, so two stations
// never issue the same code and a killed station issues nothing. A transaction
// that the server aborts for a conflict (a deadlock, a serialization failure, a
// code another program inserted meanwhile) is run again from the start.
// Generation sends its codes with COPY.

#include "codes/SqlCodeStore.h"

#include <QSqlQuery>
#include <QVariantList>

namespace mirel::codes {

class ServerCodeStore final : public SqlCodeStore {
public:
    // `connection`: "Host=...;Port=...;User=...;Password=...;Database=..." (any
    // may be left out; Host may be a socket folder). Connects and creates the
    // tables when the database has none yet. Throws CodeStoreError.
    explicit ServerCodeStore(const QString& connection, const QString& station = {});
    ~ServerCodeStore() override;

    QString description() const override;
    bool isLocal() const override { return false; }

    void open() override;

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

private:
    // The codes of temporary table mirel_job_codes printed before, or with a
    // holder held by other running jobs.
    PrintedBefore findPrinted(const QString& holder) const;

    QSqlQuery run(const QString& sql, const QVariantList& values = {}) const;
    void copyIn(const char* sql, const std::string& rows) const;
    // Runs `work` in a transaction, again after a conflict the server reports.
    bool inTransaction(const std::function<bool()>& work);
    [[noreturn]] void fail(const QString& what, CodeStoreError::Kind kind = CodeStoreError::Kind::Other) const;
    void requireOpen() const;
    void refreshCount() const;

    QString m_settings; // the connection text as given
};

} // namespace mirel::codes
