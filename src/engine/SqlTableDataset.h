#pragma once
// frDBDataSet2: the external adapter, over one table of any database Qt Sql
// reaches (QSQLITE, QPSQL, QMYSQL, QODBC, ...). The operator names a driver, a
// connection and a table; a run reads the table's rows forward only through
// the driver's cursor, so a large table is never held in memory: SQLite steps
// through its rows, PostgreSQL sends them one at a time, ODBC fetches them;
// MySQL and MariaDB, whose Qt driver takes a whole result at once, are read
// in batches of 10,000 rows, each its own query.
//
// When the table has a primary key the rows come in its order, so two prints
// of one table print the same labels in the same order; otherwise in the
// database's order (PostgreSQL is told not to start a large table's scan where
// another scan happens to be, so that order too stays the same from run to
// run while the table does).
//
// A run reads through a connection of its own, also when the table is the one
// a window shows: whatever the window reads meanwhile cannot cut the run short.
//
// The table name is quoted as an identifier (each part of schema.table) and never
// pasted into SQL as it is, so a name such as "codes; drop table reg" is only
// ever a (missing) table name.
//
// The driver "CSV" reads a CSV file instead (engine/CsvFile.h): the connection
// is the file, the table name is not used, every field is text. The file is
// checked whole when it is opened, so a run never stops half-way on a bad row.

#include "engine/Dataset.h"

#include <QString>
#include <QStringList>
#include <memory>

class QSqlDatabase;
class QSqlRecord;

namespace mirel::engine {

using tmpl::kExternalAdapterName;

// How to reach a database. `connection` is what the driver calls its database
// name: the file of an SQLite database, the whole connection string of an ODBC
// one ("DSN=labels;UID=shop"). For the other drivers it may instead be a list of
// key=value pairs separated by ';': Host (or Server), Port, User (UID, User ID),
// Password (PWD), Database (DBName, Data Source); pairs with other keys go to the
// driver as connect options.
struct ExternalTable {
    QString driver;
    QString connection;
    QString table;
};

// The driver name of a CSV file (letter case ignored).
inline constexpr char kCsvDriver[] = "CSV";
bool isCsvDriver(const QString& driver);

// The table name as an identifier of the driver's SQL: each part of a dotted
// name ("schema.table") in the driver's quotes (backticks for MySQL and MariaDB),
// quotes inside doubled, a part the operator quoted already taken without its
// quotes; a name with an empty part is one identifier. No name the operator
// types can end the identifier and run as SQL.
QString quotedTableName(const QString& driver, const QString& name);
// A field name (one part) as an identifier of the driver's SQL, quotes inside doubled.
QString quotedFieldName(const QString& driver, const QString& name);

// The primary key fields of `table` (as the operator typed it) on an open
// connection, in key order; empty when the table has none, the driver cannot
// tell, or a key field is not among `fields` (the table's own).
QStringList primaryKeyFields(const QSqlDatabase& db, const QString& table, const QSqlRecord& fields);

class SqlTableDataset final : public TfrDataset {
public:
    SqlTableDataset();
    ~SqlTableDataset() override;

    // Opens the table (closing the one open before). On failure the dataset stays
    // closed and DatasetError carries the database's own message.
    void Open(const ExternalTable& table);
    // Opens `table` of the database a connection the caller holds open under
    // `connectionName` reaches (a window that shows the same table), through
    // a copy of that connection (its driver, settings and password): the
    // caller's connection is never read from and stays open. Failures as for
    // Open.
    void OpenOn(const QString& connectionName, const QString& table);
    // Closing a closed dataset does nothing.
    void Close();
    bool IsOpen() const;
    const ExternalTable& Table() const { return m_table; }

    // The primary key's fields in key order; empty when the table has none.
    QStringList Key() const;
    // The table's (or the CSV file's) field names; empty while closed.
    QStringList FieldNames() const;
    // The number of rows, from the database's own COUNT(*), asked once per
    // open table; -1 while it cannot be asked (closed, or a run is reading
    // and has not asked before) or when the database does not answer.
    std::int64_t CountRows() const;

    // Reads the rows `rows` at a time, each batch its own query (0: one query
    // for the whole run). Open sets what the driver needs: 10,000 for MySQL
    // and MariaDB, 0 for the others.
    void SetBatchRows(int rows);

protected:
    void SourceFirst(std::int64_t limit) override;
    void SourceNext() override;
    bool SourceEof() const override;
    bool SourceHasField(std::string_view field) const override;
    Value SourceField(std::string_view field) const override;
    std::int64_t SourceCount() const override { return CountRows(); }

private:
    void OpenConnection(const QString& name, const QString& driver, const QString& table);
    void RunQuery();
    struct Connection;
    struct Csv;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Csv> m_csv;
    ExternalTable m_table;
};

} // namespace mirel::engine
