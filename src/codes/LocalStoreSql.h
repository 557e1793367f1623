#pragma once
// The local store's SQLite helpers, shared by its files: errors in the store's
// words, prepared statements, code page bytes in their stored form, and
// transactions. Private to the codes library.

#include "codes/CodeStore.h"
#include "codes/CodeStoreError.h"
#include "core/Files.h"
#include "core/Text.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace mirel::core {
class SqliteStatement;
}

namespace mirel::codes::localstore {

// An import names this many of the codes it found issued before.
inline constexpr size_t kImportExamples = 5;

// How long a command waits for another program that holds the store, unless
// the store's owner decides (LocalCodeStore::setBusyWait).
inline constexpr std::int64_t kDefaultBusyWaitMs = 5000;

// SQLite's message, with the system's reason where a file operation failed
// ("database or disk is full (No space left on device)").
inline QString sqliteMessage(sqlite3* db) {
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

[[noreturn]] inline void throwFor(const QString& path, const QString& what) {
    throw CodeStoreError((path + QStringLiteral(": ") + what).toStdString());
}

inline QString inUse(const QString& path) { return path + QStringLiteral(" is in use by another program"); }

// The failure of the last call on `db`: another program holding the store is
// said so; anything else in SQLite's words.
[[noreturn]] inline void throwSqlite(sqlite3* db, const QString& path) {
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw CodeStoreError(inUse(path).toStdString(), CodeStoreError::Kind::InUse);
    if (code == SQLITE_FULL)
        throw CodeStoreError((path + QStringLiteral(": ") + sqliteMessage(db)).toStdString(),
                             CodeStoreError::Kind::NoRoom);
    throwFor(path, sqliteMessage(db));
}

inline bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// A prepared statement whose failures are thrown as the store's error.
// (Defined in LocalCodeStore.cpp; its callers include core/sqlite/SqliteStatement.h.)
core::SqliteStatement prepare(sqlite3* db, const QString& path, const char* sql);

// A stored field back to code page bytes: UTF-8 text converted, a BLOB (bytes
// that were not valid code page text) as it is, NULL as empty, numbers that
// another tool stored as their decimal text.
inline AnsiString columnAnsi(sqlite3_stmt* stmt, int column) {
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

inline CodeRecord rowRecord(sqlite3_stmt* stmt) {
    return CodeRecord{sqlite3_column_int64(stmt, 0), columnAnsi(stmt, 1), columnAnsi(stmt, 2), columnAnsi(stmt, 3)};
}

// Binds code page bytes in their stored form: ASCII as it is, other valid code
// page text as UTF-8 (in `scratch`), anything else as a BLOB of the bytes. The
// bytes must stay valid until the statement has run.
inline void bindStored(sqlite3_stmt* stmt, int index, std::string_view ansi, std::string& scratch) {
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

inline void bindText(sqlite3_stmt* stmt, int index, const QByteArray& utf8) {
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

inline QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

inline QString columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text ? text : "");
}

// A write transaction, rolled back unless committed: a failure, an exception
// from a callback or a cancel anywhere inside leaves the file as it was.
class Transaction {
public:
    Transaction(sqlite3* db, const QString& path) : m_db(db), m_path(path) { run("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() { run("COMMIT"); }

private:
    void run(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwSqlite(m_db, m_path);
    }
    sqlite3* m_db;
    const QString& m_path;
};

// A read transaction: one state of the store for every statement inside,
// which never waits for a writer (write-ahead log).
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : m_db(db) { sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr); }
    ~ReadTransaction() {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
};

} // namespace mirel::codes::localstore
