#pragma once
// A prepared SQLite statement, finalised at the end of its scope.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace mirel::core {

class SqliteStatement {
public:
    // Called when the statement cannot be prepared or a step fails, with
    // SQLite's error still on the connection; it is expected to throw the
    // owner's error. Should it return, the statement acts as one with no rows.
    using Failure = std::function<void()>;

    SqliteStatement(sqlite3* db, const char* sql, Failure failure);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }

    void bind(int index, std::int64_t value);
    void bind(int index, const QString& text); // as UTF-8, copied
    void bindNull(int index);
    // As a BLOB of the bytes, copied; no bytes make an empty BLOB, not NULL.
    void bindBytes(int index, std::string_view bytes);

    // True while rows come, false when done; a failure goes to the failure
    // handler.
    bool step();
    // Back to before the first row, the bound values kept.
    void reset();

    QString text(int column) const; // a NULL gives a null QString
    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    // The column's bytes as stored (a BLOB, or a text's UTF-8); NULL gives
    // no bytes.
    std::string bytes(int column) const;

private:
    Failure m_failure;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace mirel::core
