#include "engine/SqlTableDataset.h"

#include "engine/CsvFile.h"

#include "core/Encoding.h"
#include "core/Format.h"
#include "core/Secrets.h"
#include "template/TfrReport.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

namespace mirel::engine {

namespace {

QString errorText(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

[[noreturn]] void fail(const QString& what) {
    throw DatasetError(QStringLiteral("%1: %2").arg(QLatin1String(kExternalAdapterName), what).toStdString());
}

// Applies a connection text to a database: key=value pairs for the drivers
// that take them apart, the database name otherwise.
void applyConnection(QSqlDatabase& db, const QString& driver, const QString& text) {
    const bool wholeString = driver.startsWith(QLatin1String("QODBC"), Qt::CaseInsensitive) ||
                             driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0 ||
                             !text.contains(QLatin1Char('='));
    if (wholeString) {
        db.setDatabaseName(text);
        return;
    }
    QStringList options;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? part : part.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        const QString k = key.toLower();
        if (k == QLatin1String("host") || k == QLatin1String("server"))
            db.setHostName(value);
        else if (k == QLatin1String("port"))
            db.setPort(value.toInt());
        else if (k == QLatin1String("user") || k == QLatin1String("uid") || k == QLatin1String("user id"))
            db.setUserName(value);
        else if (k == QLatin1String("password") || k == QLatin1String("pwd"))
            db.setPassword(value);
        else if (k == QLatin1String("database") || k == QLatin1String("dbname") || k == QLatin1String("data source"))
            db.setDatabaseName(value);
        else if (!key.isEmpty())
            options << part.trimmed();
    }
    if (!options.isEmpty())
        db.setConnectOptions(options.join(QLatin1Char(';')));
}

Value toValue(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong: return Value::integer(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        return u <= static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())
                   ? Value::integer(static_cast<std::int64_t>(u))
                   : Value::real(static_cast<double>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Value::real(v.toDouble());
    case QMetaType::QDate: return Value::dateTime(QDate(1899, 12, 30).daysTo(v.toDate()));
    case QMetaType::QTime: return Value::dateTime(v.toTime().msecsSinceStartOfDay() / 86400000.0);
    case QMetaType::QDateTime: return Value::dateTime(tmpl::toStoredDate(v.toDateTime()));
    case QMetaType::QByteArray: {
        // Bytes stored by a program of the code page era: keep them as they are.
        const QByteArray bytes = v.toByteArray();
        return Value::string(AnsiString(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    default: return Value::string(core::fromUnicode(v.toString()));
    }
}

std::atomic<int> g_connectionNumber{0};

} // namespace

// The table name as an identifier of the driver's SQL: each part of a dotted
// name (schema.table) in the driver's quotes, quotes inside doubled. A part the
// operator quoted already is taken without its quotes first. Qt's own quoting
// passes names that begin with a quote or hold brackets through unchanged, so it
// is not used. The main window's grid and the external adapter both read the
// table under this one name.
QString quotedTableName(const QString& driver, const QString& name) {
    const bool backticks = driver.startsWith(QLatin1String("QMYSQL"), Qt::CaseInsensitive) ||
                           driver.startsWith(QLatin1String("QMARIADB"), Qt::CaseInsensitive);
    const QChar quote = backticks ? QLatin1Char('`') : QLatin1Char('"');
    QStringList names = name.split(QLatin1Char('.'));
    // A dotted name with an empty part ("a..b", ".b") is no schema and table:
    // the whole name is one identifier.
    if (names.contains(QString()))
        names = QStringList{name};
    QStringList parts;
    for (QString part : names) {
        part = part.trimmed();
        const struct {
            QChar open, close;
        } enclosings[] = {{QLatin1Char('"'), QLatin1Char('"')},
                          {QLatin1Char('['), QLatin1Char(']')},
                          {QLatin1Char('`'), QLatin1Char('`')}};
        for (const auto& e : enclosings) {
            if (part.size() >= 2 && part.front() == e.open && part.back() == e.close &&
                !part.mid(1, part.size() - 2).contains(e.close)) {
                part = part.mid(1, part.size() - 2);
                break;
            }
        }
        part.replace(quote, QString(2, quote));
        parts << quote + part + quote;
    }
    return parts.join(QLatin1Char('.'));
}

struct SqlTableDataset::Connection {
    QString name;
    std::optional<QSqlQuery> query;
    QSqlRecord record; // the table's fields
    QStringList key;   // primary key fields in key order; empty: none
    bool atEnd = true;
    int batchRows = 0;       // 0: one query for the run
    int inBatch = 0;         // rows the current batch gave so far
    std::int64_t before = 0; // rows of the batches before it (OFFSET batches)
    QVariantList lastKey;    // key of the last row of the batch before (keyset batches)
    mutable std::int64_t count = -1;
    mutable bool counted = false;

    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

    ~Connection() {
        query.reset();
        record = QSqlRecord();
        {
            QSqlDatabase db = database();
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

struct SqlTableDataset::Csv {
    explicit Csv(const QString& path) : file(path) {}
    CsvFile file;
    std::optional<CsvFile::Reader> reader;
    std::vector<AnsiString> row;
    bool atEnd = true;
};

bool isCsvDriver(const QString& driver) { return driver.compare(QLatin1String(kCsvDriver), Qt::CaseInsensitive) == 0; }

SqlTableDataset::SqlTableDataset() : TfrDataset(kExternalAdapterName) {}

SqlTableDataset::~SqlTableDataset() = default;

namespace {

bool isDriver(const QString& driver, const char* prefix) {
    return driver.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

void checkTableName(const QString& table) {
    if (table.trimmed().isEmpty())
        fail(QStringLiteral("no table named"));
    for (const QChar c : table)
        if (c.unicode() < 32)
            fail(QStringLiteral("a table name holds no control characters"));
}

// Reads no row: the table's fields, or DatasetError with the database's message.
QSqlRecord probeTable(QSqlDatabase& db, const QString& driver, const QString& table) {
    QSqlQuery probe(db);
    probe.setForwardOnly(true);
    if (!probe.exec(QStringLiteral("SELECT * FROM ") + quotedTableName(driver, table) + QStringLiteral(" WHERE 1=0")))
        fail(QStringLiteral("cannot read table '%1': %2").arg(table, errorText(probe.lastError())));
    return probe.record();
}

} // namespace

QString quotedFieldName(const QString& driver, const QString& name) {
    const QChar quote =
        isDriver(driver, "QMYSQL") || isDriver(driver, "QMARIADB") ? QLatin1Char('`') : QLatin1Char('"');
    QString part = name;
    part.replace(quote, QString(2, quote));
    return quote + part + quote;
}

QStringList primaryKeyFields(const QSqlDatabase& db, const QString& table, const QSqlRecord& fields) {
    const QSqlIndex index = db.primaryIndex(quotedTableName(db.driverName(), table));
    QStringList key;
    for (int i = 0; i < index.count(); ++i) {
        const QString name = index.fieldName(i);
        if (name.isEmpty() || fields.indexOf(name) < 0)
            return {};
        key << name;
    }
    return key;
}

void SqlTableDataset::OpenConnection(const QString& name, const QString& driver, const QString& table) {
    auto connection = std::make_unique<Connection>();
    connection->name = name;
    {
        QSqlDatabase db = connection->database();
        if (!db.open()) {
            // The driver's message may quote what it was given: neither shows a password.
            const QStringList secrets = core::connectionSecrets(m_table.connection) << db.password();
            fail(core::format(QStringLiteral("cannot open '%1': %2"), core::maskedConnection(m_table.connection),
                              core::withoutSecrets(errorText(db.lastError()), secrets)));
        }
        if (isDriver(driver, "QPSQL")) {
            // A table without a key comes in the order it lies in, not from
            // wherever another scan of it happens to be.
            QSqlQuery setting(db);
            setting.exec(QStringLiteral("SET synchronize_seqscans TO off"));
        }
        connection->record = probeTable(db, driver, table);
        connection->key = primaryKeyFields(db, table, connection->record);
    }
    connection->batchRows = isDriver(driver, "QMYSQL") || isDriver(driver, "QMARIADB") ? 10000 : 0;
    m_connection = std::move(connection);
}

void SqlTableDataset::OpenOn(const QString& connectionName, const QString& table) {
    Close();
    checkTableName(table);
    const QSqlDatabase original = QSqlDatabase::database(connectionName, false);
    if (!original.isValid() || !original.isOpen())
        fail(QStringLiteral("the connection '%1' is not open").arg(connectionName));
    const QString name = QStringLiteral("mirel-external-%1").arg(++g_connectionNumber);
    QSqlDatabase::cloneDatabase(connectionName, name);
    m_table = ExternalTable{original.driverName(), original.databaseName(), table};
    try {
        OpenConnection(name, m_table.driver, table);
    } catch (...) {
        QSqlDatabase::removeDatabase(name);
        m_table = {};
        throw;
    }
}

void SqlTableDataset::Open(const ExternalTable& table) {
    Close();
    if (isCsvDriver(table.driver)) {
        if (table.connection.trimmed().isEmpty())
            fail(QStringLiteral("no CSV file named"));
        try {
            m_csv = std::make_unique<Csv>(table.connection);
        } catch (const CsvError& e) {
            fail(QString::fromUtf8(e.what()));
        }
        m_table = table;
        return;
    }
    checkTableName(table.table);
    if (!QSqlDatabase::isDriverAvailable(table.driver))
        fail(QStringLiteral("no database driver '%1' (available: %2)")
                 .arg(table.driver, QSqlDatabase::drivers().join(QStringLiteral(", "))));
    // SQLite makes an empty database of its own for a file that is not named.
    if (table.driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0 &&
        table.connection.trimmed().isEmpty())
        fail(QStringLiteral("no database file named"));
    const QString name = QStringLiteral("mirel-external-%1").arg(++g_connectionNumber);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(table.driver, name);
        applyConnection(db, table.driver, table.connection);
        if (table.driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0) {
            // An SQLite file that does not exist would be created empty: open
            // existing files only, and read them without changing them.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
    }
    m_table = table;
    try {
        OpenConnection(name, table.driver, table.table);
    } catch (...) {
        QSqlDatabase::removeDatabase(name);
        m_table = {};
        throw;
    }
}

void SqlTableDataset::Close() {
    m_connection.reset();
    m_csv.reset();
}

bool SqlTableDataset::IsOpen() const { return m_connection != nullptr || m_csv != nullptr; }

QStringList SqlTableDataset::Key() const { return m_connection ? m_connection->key : QStringList(); }

QStringList SqlTableDataset::FieldNames() const {
    if (m_csv)
        return m_csv->file.fieldNames();
    QStringList names;
    if (m_connection)
        for (int i = 0; i < m_connection->record.count(); ++i)
            names << m_connection->record.fieldName(i);
    return names;
}

void SqlTableDataset::SetBatchRows(int rows) {
    if (m_connection)
        m_connection->batchRows = std::max(0, rows);
}

std::int64_t SqlTableDataset::CountRows() const {
    if (m_csv)
        return m_csv->file.rows();
    if (!m_connection)
        return -1;
    const Connection& c = *m_connection;
    // A second query on the connection would end the rows a run is reading
    // (PostgreSQL sends them as they are read): only between runs.
    if (c.counted || (c.query && !c.atEnd))
        return c.count;
    c.counted = true;
    QSqlQuery query(c.database());
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quotedTableName(m_table.driver, m_table.table)) &&
        query.next())
        c.count = query.value(0).toLongLong();
    return c.count;
}

// Runs the query of the next rows: the whole table, or its next batch after
// the last key read (or after the rows read, for a table without a key).
void SqlTableDataset::RunQuery() {
    Connection& c = *m_connection;
    c.query.reset();
    QSqlDatabase db = c.database();
    c.query.emplace(db);
    c.query->setForwardOnly(true);
    QString sql = QStringLiteral("SELECT * FROM ") + quotedTableName(m_table.driver, m_table.table);
    QStringList keys;
    for (const QString& field : c.key)
        keys << quotedFieldName(m_table.driver, field);
    QVariantList binds;
    if (c.batchRows > 0 && !c.key.isEmpty() && !c.lastKey.isEmpty()) {
        // After the last key: k1 > a OR (k1 = a AND k2 > b) OR ...
        QStringList after;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QStringList terms;
            for (qsizetype j = 0; j < i; ++j) {
                terms << keys[j] + QStringLiteral(" = ?");
                binds << c.lastKey[j];
            }
            terms << keys[i] + QStringLiteral(" > ?");
            binds << c.lastKey[i];
            after << QStringLiteral("(") + terms.join(QStringLiteral(" AND ")) + QStringLiteral(")");
        }
        sql += QStringLiteral(" WHERE ") + after.join(QStringLiteral(" OR "));
    }
    if (!keys.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
    if (c.batchRows > 0) {
        sql += QStringLiteral(" LIMIT %1").arg(c.batchRows);
        if (c.key.isEmpty() && c.before > 0)
            sql += QStringLiteral(" OFFSET %1").arg(c.before);
    }
    bool ok;
    if (binds.isEmpty()) {
        ok = c.query->exec(sql);
    } else {
        ok = c.query->prepare(sql);
        for (const QVariant& value : std::as_const(binds))
            c.query->addBindValue(value);
        ok = ok && c.query->exec();
    }
    if (!ok) {
        const QString message = errorText(c.query->lastError());
        c.query.reset();
        c.atEnd = true;
        fail(QStringLiteral("cannot read table '%1': %2").arg(m_table.table, message));
    }
    c.record = c.query->record();
    c.atEnd = !c.query->next();
    c.inBatch = c.atEnd ? 0 : 1;
}

void SqlTableDataset::SourceFirst(std::int64_t limit) {
    (void)limit;
    if (m_csv) {
        Csv& csv = *m_csv;
        csv.reader.reset();
        csv.atEnd = true;
        try {
            csv.reader.emplace(csv.file.read(0));
            csv.atEnd = !csv.reader->next(csv.row);
        } catch (const CsvError& e) {
            fail(QString::fromUtf8(e.what()));
        }
        return;
    }
    if (!m_connection)
        return;
    m_connection->before = 0;
    m_connection->lastKey.clear();
    RunQuery();
}

void SqlTableDataset::SourceNext() {
    if (m_csv) {
        Csv& csv = *m_csv;
        if (!csv.reader || csv.atEnd)
            return;
        try {
            csv.atEnd = !csv.reader->next(csv.row);
        } catch (const CsvError& e) {
            csv.atEnd = true;
            fail(QString::fromUtf8(e.what()));
        }
        return;
    }
    if (!m_connection || !m_connection->query || m_connection->atEnd)
        return;
    Connection& c = *m_connection;
    const bool lastOfBatch = c.batchRows > 0 && c.inBatch >= c.batchRows;
    if (lastOfBatch && !c.key.isEmpty()) {
        c.lastKey.clear();
        for (const QString& field : std::as_const(c.key))
            c.lastKey << c.query->value(c.record.indexOf(field));
    }
    c.atEnd = !c.query->next();
    if (!c.atEnd) {
        ++c.inBatch;
        return;
    }
    if (c.query->lastError().isValid())
        fail(QStringLiteral("cannot read table '%1': %2").arg(m_table.table, errorText(c.query->lastError())));
    if (lastOfBatch) {
        // A full batch: the next one may hold more rows.
        c.before += c.inBatch;
        RunQuery();
    }
}

bool SqlTableDataset::SourceEof() const {
    if (m_csv)
        return m_csv->atEnd;
    return !m_connection || !m_connection->query || m_connection->atEnd;
}

bool SqlTableDataset::SourceHasField(std::string_view field) const {
    if (m_csv)
        return m_csv->file.fieldIndex(core::toUnicode(field)) >= 0;
    return m_connection && m_connection->record.indexOf(core::toUnicode(field)) >= 0;
}

Value SqlTableDataset::SourceField(std::string_view field) const {
    if (m_csv) {
        const int index = m_csv->file.fieldIndex(core::toUnicode(field));
        if (m_csv->atEnd || index < 0 || static_cast<size_t>(index) >= m_csv->row.size())
            return {};
        return Value::string(m_csv->row[static_cast<size_t>(index)]);
    }
    const int index = m_connection->record.indexOf(core::toUnicode(field));
    return toValue(m_connection->query->value(index));
}

} // namespace mirel::engine
