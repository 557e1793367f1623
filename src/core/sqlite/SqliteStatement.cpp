/*
 * Wraps one sqlite3_stmt from prepare to finalise: the bind calls set parameters, step advances
 * through the rows, and the column readers read the current row. Prepare and step errors go to the
 * owner's Failure callback. After a failed prepare the handle is null and step reports no rows.
 */
#include "core/sqlite/SqliteStatement.h"

#include <sqlite3.h>
#include <utility>

namespace mirel::core {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql, Failure failure) : m_failure(std::move(failure)) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        // sqlite3_finalize accepts a null handle, so this does no harm when prepare left none.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_failure();
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

void SqliteStatement::bind(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }

void SqliteStatement::bind(int index, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because `bytes` is destroyed when this
    // function returns.
    sqlite3_bind_text(m_stmt, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(m_stmt, index); }

void SqliteStatement::bindBytes(int index, std::string_view bytes) {
    // An empty view may hold a null pointer, which SQLite would bind as NULL; "" keeps it a
    // zero-length BLOB.
    sqlite3_bind_blob(m_stmt, index, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
}

bool SqliteStatement::step() {
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the normal end of the rows; any other code is a failure.
    if (rc != SQLITE_DONE)
        m_failure();
    return false;
}

void SqliteStatement::reset() { sqlite3_reset(m_stmt); }

QString SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // sqlite3_column_bytes is called after column_text, so the count is of the UTF-8 form.
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

std::string SqliteStatement::bytes(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

} // namespace mirel::core
