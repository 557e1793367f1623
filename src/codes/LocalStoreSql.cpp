/*
 * Turns SQLite failures into CodeStoreError messages that carry the store's path, converts code
 * page fields to and from their stored form, and wraps a write transaction. throwSqlite picks the
 * error kind: BUSY or LOCKED becomes InUse, FULL becomes NoRoom, and anything else carries
 * sqliteMessage's text. columnAnsi reads back what bindStored wrote, so the original bytes come
 * back. Transaction starts with BEGIN IMMEDIATE, which takes the write lock at the start, and
 * rolls back in its destructor unless commit ran.
 */
#include "codes/LocalStoreSql.h"

#include "core/Encoding.h"
#include "core/Files.h"

#include <QDateTime>
#include <cerrno>
#include <sqlite3.h>

namespace mirel::codes::local {

// Only file-level codes get the system's reason, for example SQLITE_FULL with a system errno of 0
// gets ENOSPC's text appended in brackets.
QString sqliteMessage(sqlite3* db) {
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    switch (sqlite3_errcode(db)) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        // SQLite keeps no error number for a full disk: it is ENOSPC.
        if (const int error = sqlite3_system_errno(db); error != 0 || sqlite3_errcode(db) == SQLITE_FULL)
            text += QStringLiteral(" (") + core::systemError(error != 0 ? error : ENOSPC) + QLatin1Char(')');
        break;
    default: break;
    }
    return text;
}

[[noreturn]] void throwFor(const QString& path, const QString& what) {
    throw CodeStoreError((path + QStringLiteral(": ") + what).toStdString());
}

QString inUse(const QString& path) { return path + QStringLiteral(" is in use by another program"); }

[[noreturn]] void throwSqlite(sqlite3* db, const QString& path) {
    const int code = sqlite3_errcode(db);
    // Another connection holding the lock is reported in the store's words alone, without SQLite's
    // text.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw CodeStoreError(inUse(path).toStdString(), CodeStoreError::Kind::InUse);
    if (code == SQLITE_FULL)
        throw CodeStoreError((path + QStringLiteral(": ") + sqliteMessage(db)).toStdString(),
                             CodeStoreError::Kind::NoRoom);
    throwFor(path, sqliteMessage(db));
}

// Used by bindStored: a field with no byte of 0x80 or above is bound as it is, with no conversion.
bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

AnsiString columnAnsi(sqlite3_stmt* stmt, int column) {
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_BLOB) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return AnsiString(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return core::fromUtf8(std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
}

CodeRecord rowRecord(sqlite3_stmt* stmt) {
    return CodeRecord{sqlite3_column_int64(stmt, 0), columnAnsi(stmt, 1), columnAnsi(stmt, 2), columnAnsi(stmt, 3)};
}

// An empty ASCII field binds "" because a null pointer would bind NULL. Other bytes are checked by
// a round trip: if UTF-8 and back gives the same bytes, they are stored as text; otherwise they go
// in as a BLOB. SQLITE_STATIC means SQLite does not copy, so `ansi` or `scratch` must outlive the
// step.
void bindStored(sqlite3_stmt* stmt, int index, std::string_view ansi, std::string& scratch) {
    if (isAscii(ansi)) {
        sqlite3_bind_text(stmt, index, ansi.empty() ? "" : ansi.data(), static_cast<int>(ansi.size()), SQLITE_STATIC);
        return;
    }
    scratch = core::toUtf8(ansi);
    if (core::fromUtf8(scratch) == ansi)
        sqlite3_bind_text(stmt, index, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
    else
        sqlite3_bind_blob(stmt, index, ansi.data(), static_cast<int>(ansi.size()), SQLITE_STATIC);
}

// UTC in ISO form with milliseconds, so strings in this one format sort in time order.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

Transaction::Transaction(sqlite3* db, const QString& path) : m_db(db), m_path(path) { run("BEGIN IMMEDIATE"); }

// Autocommit is back on after a COMMIT, so only a transaction that is still open is rolled back.
// ROLLBACK's result is ignored because a destructor cannot throw.
Transaction::~Transaction() {
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() { run("COMMIT"); }

// A BEGIN IMMEDIATE that fails while another program holds the file throws InUse out of the
// constructor.
void Transaction::run(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throwSqlite(m_db, m_path);
}

} // namespace mirel::codes::local
