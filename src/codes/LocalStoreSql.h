#pragma once
// The local code store's way with SQLite: its errors as CodeStoreError,
// statements and transactions on the store's file, code page bytes bound and
// read back in their stored form. Shared by the store's files only.

#include "codes/CodeStore.h"
#include "core/sqlite/SqliteStatement.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace mirel::codes::local {

// An import names this many of the codes it found issued before.
inline constexpr std::size_t kImportExamples = 5;

// SQLite's message, with the system's reason where a file operation failed
// ("database or disk is full (No space left on device)").
QString sqliteMessage(sqlite3* db);

[[noreturn]] void throwFor(const QString& path, const QString& what);

QString inUse(const QString& path);

// The failure of the last call on `db`: another program holding the store is
// said so; anything else in SQLite's words.
[[noreturn]] void throwSqlite(sqlite3* db, const QString& path);

bool isAscii(std::string_view s);

// A statement on the store: SQLite's failures thrown as CodeStoreError.
class Statement : public core::SqliteStatement {
public:
    Statement(sqlite3* db, const QString& path, const char* sql)
        : SqliteStatement(db, sql, [db, &path] { throwSqlite(db, path); }) {}
};

// A stored field back to code page bytes: UTF-8 text converted, a BLOB (bytes
// that were not valid code page text) as it is, NULL as empty, numbers that
// another tool stored as their decimal text.
AnsiString columnAnsi(sqlite3_stmt* stmt, int column);

CodeRecord rowRecord(sqlite3_stmt* stmt);

// Binds code page bytes in their stored form: ASCII as it is, other valid code
// page text as UTF-8 (in `scratch`), anything else as a BLOB of the bytes. The
// bytes must stay valid until the statement has run.
void bindStored(sqlite3_stmt* stmt, int index, std::string_view ansi, std::string& scratch);

// Now, UTC, ISO 8601 with milliseconds: the register's times.
QString nowText();

// A write transaction, rolled back unless committed: a failure, an exception
// from a callback or a cancel anywhere inside leaves the file as it was.
class Transaction {
public:
    Transaction(sqlite3* db, const QString& path);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void run(const char* sql);
    sqlite3* m_db;
    const QString& m_path;
};

} // namespace mirel::codes::local
