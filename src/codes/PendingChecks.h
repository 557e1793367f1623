#pragma once
// The checks of codes that could not go into a local store's register at once
// because another program was writing to the store (a long generation holds
// SQLite's one write lock to its end). They wait in a small SQLite file of
// their own beside the store, STORE-checks, with its own lock, so that
// `codes verify` records its check on the disk and answers without waiting
// for the writer; a later verify or backup that finds the store free moves
// them into the register.
//
// The move never loses or doubles a check, also when it is killed half-way:
// the pending file carries an identity of its own and numbers its checks
// without ever reusing a number; the register notes, in the same transaction
// that takes in the checks, the highest number taken from that file
// (reg_checks_merged), and the checks up to it are removed from the file only
// after that commit; a check at or below the note is never taken again.

#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace mirel::codes {

class PendingChecks {
public:
    // Binds a code in its stored form to parameter `index` of a statement.
    using BindCode = std::function<void(sqlite3_stmt*, int index)>;

    explicit PendingChecks(const QString& storePath);
    ~PendingChecks();
    PendingChecks(const PendingChecks&) = delete;
    PendingChecks& operator=(const PendingChecks&) = delete;

    const QString& path() const { return m_path; }

    // The register's table of what it took from pending files: created by the
    // store with its register.
    static const char* const kRegisterTable;

    // Adds a check of the code `bind` binds, made at `checkedAt` by
    // `station`; on the disk when this returns. Waits for another program
    // adding or moving checks at most `waitMs`. Throws CodeStoreError.
    void add(const BindCode& bind, const QString& checkedAt, const QString& station, int waitMs);

    // The checks of the code `bind` binds that wait here and that `store`
    // (inside a read transaction) has not taken in yet; 0 without a file.
    std::int64_t count(sqlite3* store, const BindCode& bind) const;

    // Inside a write transaction of `store`: copies the checks waiting here
    // into its reg_checked and notes the highest taken. Returns the highest
    // number the store has taken from this file (0: none), for forget()
    // after the store's commit.
    std::int64_t moveInto(sqlite3* store, const QString& storePath);
    // Removes the checks up to `last` from the file (once the store has
    // committed them). A failure is harmless: the register's note keeps them
    // from being taken twice, and the next move removes them.
    void forget(std::int64_t last) noexcept;

private:
    // Opens the file; creates it when `create`. False when it does not exist
    // and is not to be created.
    bool open(bool create, int waitMs) const;
    QString source() const;
    [[noreturn]] void fail(const QString& what) const;

    QString m_path;
    mutable sqlite3* m_db = nullptr;
};

} // namespace mirel::codes
