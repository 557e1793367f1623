/*
 * Notes checks in their own SQLite file beside the store (its path plus "-checks") and later moves
 * them into the store's reg_checked table. add appends one row in its own transaction and, on
 * first use, gives the file a random identity. moveInto copies only the rows above the mark kept
 * for that identity in the store's reg_checks_merged, then raises the mark; forget deletes rows up
 * to it. Because the mark lives in the store, rows that were copied but not yet deleted are
 * skipped next time, and count counts only rows not yet taken in. The file is opened on first need
 * and closed on destruction.
 */
#include "codes/PendingChecks.h"

#include "codes/CodeStoreError.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <sqlite3.h>

namespace mirel::codes {

namespace {

// AUTOINCREMENT: a number is never given twice, also after the checks up to
// it were removed. Table `about` holds the file's identity ("source").
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS pending_checks (id INTEGER PRIMARY KEY AUTOINCREMENT, code NOT NULL, "
    "checked_at TEXT NOT NULL, station TEXT);"
    "CREATE TABLE IF NOT EXISTS about (name TEXT PRIMARY KEY, value TEXT NOT NULL)";

// A prepared statement finalized when it goes out of scope; step() throws
// through `fail` on an error.
class Query {
public:
    // A failed prepare leaves m_stmt null: ok() reports it and step() returns SQLITE_ERROR.
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    bool ok() const { return m_stmt != nullptr; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `utf8` is destroyed when
// this returns.
void bindText(sqlite3_stmt* stmt, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

// One row per checks file, keyed by its source identity: the highest pending id already copied
// into reg_checked.
const char* const PendingChecks::kRegisterTable =
    "CREATE TABLE IF NOT EXISTS reg_checks_merged (source TEXT PRIMARY KEY, last_id INTEGER NOT NULL)";

// For example "store.db" gives "store.db-checks".
PendingChecks::PendingChecks(const QString& storePath) : m_path(storePath + QStringLiteral("-checks")) {}

PendingChecks::~PendingChecks() { sqlite3_close(m_db); }

// Only SQLITE_BUSY becomes InUse; SQLite's message is added when a handle exists.
void PendingChecks::fail(const QString& what) const {
    QString text = m_path + QStringLiteral(": ") + what;
    if (m_db)
        text += QStringLiteral(" (") + QString::fromUtf8(sqlite3_errmsg(m_db)) + QLatin1Char(')');
    throw CodeStoreError(text.toStdString(), m_db && sqlite3_errcode(m_db) == SQLITE_BUSY
                                                 ? CodeStoreError::Kind::InUse
                                                 : CodeStoreError::Kind::Other);
}

// Returns false only when `create` is false and the file is missing; without `create` no tables
// are made. A handle that is already open only gets the new wait time.
bool PendingChecks::open(bool create, int waitMs) const {
    if (m_db) {
        sqlite3_busy_timeout(m_db, waitMs);
        return true;
    }
    if (!create && !QFileInfo::exists(m_path))
        return false;
    const QByteArray name = QFile::encodeName(m_path);
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("cannot open the file of pending checks"));
    sqlite3_busy_timeout(m_db, waitMs);
    // Every check on the disk before its answer; write-ahead logging, so that
    // reading the file never waits for a check being added.
    if (sqlite3_exec(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("cannot open the file of pending checks"));
    if (create && sqlite3_exec(m_db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot make the file of pending checks"));
    return true;
}

// Empty when the file has no identity yet, which callers treat as nothing noted.
QString PendingChecks::source() const {
    Query q(m_db, "SELECT value FROM about WHERE name = 'source'");
    if (q.step() != SQLITE_ROW)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    return QString::fromUtf8(text ? text : "");
}

// BEGIN IMMEDIATE makes the identity check, its insert and the check row one atomic write; any
// throw inside rolls all of them back.
void PendingChecks::add(const BindCode& bind, const QString& checkedAt, const QString& station, int waitMs) {
    open(true, waitMs);
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot note the check"));
    try {
        // The first check names the file, and the store's mark for this file is keyed by that
        // name.
        if (source().isEmpty()) {
            Query named(m_db, "INSERT INTO about (name, value) VALUES ('source', ?)");
            bindText(named.get(), 1, QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (named.step() != SQLITE_DONE)
                fail(QStringLiteral("cannot note the check"));
        }
        Query insert(m_db, "INSERT INTO pending_checks (code, checked_at, station) VALUES (?, ?, ?)");
        if (!insert.ok())
            fail(QStringLiteral("cannot note the check"));
        bind(insert.get(), 1);
        bindText(insert.get(), 2, checkedAt);
        bindText(insert.get(), 3, station);
        if (insert.step() != SQLITE_DONE || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot note the check"));
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Waits 0 ms and returns 0 for a missing, unnamed or unreadable file. Rows at or below the store's
// mark are already in reg_checked, so only newer ones are counted.
std::int64_t PendingChecks::count(sqlite3* store, const BindCode& bind) const {
    if (!open(false, 0))
        return 0;
    const QString from = source();
    if (from.isEmpty())
        return 0;
    std::int64_t taken = 0;
    {
        Query mark(store, "SELECT last_id FROM reg_checks_merged WHERE source = ?");
        bindText(mark.get(), 1, from);
        if (mark.step() == SQLITE_ROW)
            taken = sqlite3_column_int64(mark.get(), 0);
    }
    Query q(m_db, "SELECT count(*) FROM pending_checks WHERE code = ? AND id > ?");
    if (!q.ok())
        return 0;
    bind(q.get(), 1);
    sqlite3_bind_int64(q.get(), 2, taken);
    return q.step() == SQLITE_ROW ? sqlite3_column_int64(q.get(), 0) : 0;
}

// The copies and the new mark go through `store` with no transaction of their own here, so they
// land together only inside a transaction the caller holds.
std::int64_t PendingChecks::moveInto(sqlite3* store, const QString& storePath) {
    if (!open(false, 5000))
        return 0;
    const QString from = source();
    if (from.isEmpty())
        return 0;
    const auto storeFailed = [&] {
        throw CodeStoreError((storePath + QStringLiteral(": cannot take in the pending checks (") +
                              QString::fromUtf8(sqlite3_errmsg(store)) + QLatin1Char(')'))
                                 .toStdString());
    };
    std::int64_t taken = 0;
    {
        Query mark(store, "SELECT last_id FROM reg_checks_merged WHERE source = ?");
        bindText(mark.get(), 1, from);
        if (mark.step() == SQLITE_ROW)
            taken = sqlite3_column_int64(mark.get(), 0);
    }
    // Example: mark 7 and rows 5 to 10 copy rows 8, 9 and 10 and set the mark to 10.
    Query rows(m_db, "SELECT id, code, checked_at, station FROM pending_checks WHERE id > ? ORDER BY id");
    if (!rows.ok())
        fail(QStringLiteral("cannot read the pending checks"));
    sqlite3_bind_int64(rows.get(), 1, taken);
    Query insert(store, "INSERT INTO reg_checked (code, checked_at, station) VALUES (?, ?, ?)");
    if (!insert.ok())
        storeFailed();
    std::int64_t last = 0;
    int rc = SQLITE_ROW;
    while ((rc = rows.step()) == SQLITE_ROW) {
        last = sqlite3_column_int64(rows.get(), 0);
        // Values are copied as SQLite values, so a code stored as a BLOB stays a BLOB.
        for (int column = 1; column <= 3; ++column)
            sqlite3_bind_value(insert.get(), column, sqlite3_column_value(rows.get(), column));
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            storeFailed();
        sqlite3_reset(insert.get());
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("cannot read the pending checks"));
    // With nothing new the old mark is returned, so forget can still delete rows that were copied
    // before.
    if (last == 0)
        return taken; // taken in before, perhaps not yet removed from the file
    // source is the primary key, so this replaces the file's earlier mark.
    Query note(store, "INSERT OR REPLACE INTO reg_checks_merged (source, last_id) VALUES (?, ?)");
    bindText(note.get(), 1, from);
    sqlite3_bind_int64(note.get(), 2, last);
    if (note.step() != SQLITE_DONE)
        storeFailed();
    return last;
}

// Errors are ignored: rows left behind are at or below the mark and are skipped by moveInto and
// count.
void PendingChecks::forget(std::int64_t last) noexcept {
    if (last <= 0 || !m_db)
        return;
    Query remove(m_db, "DELETE FROM pending_checks WHERE id <= ?");
    sqlite3_bind_int64(remove.get(), 1, last);
    remove.step();
}

} // namespace mirel::codes
