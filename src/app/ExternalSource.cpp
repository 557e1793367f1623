/*
 * Opens and tears down the Qt Sql connections behind the external label source and ties them to
 * the grid model. openConnection registers a named QSqlDatabase and removes it again on any
 * failure. ExternalSource::open gives each attach a fresh name, opens it and hands that name to
 * the model, which reads through it until close() clears the model and only then closes and
 * removes the connection. openCsv uses no connection and only records the CSV driver and path,
 * while tables() lists through a short-lived connection of its own so the one the model reads is
 * left alone.
 */
#include "app/ExternalSource.h"

#include "app/ExternalGridModel.h"
#include "core/Secrets.h"
#include "engine/SqlTableDataset.h"

#include <QSqlDriver>
#include <QSqlError>
#include <atomic>

namespace mirel::app {
namespace {

// The counter is shared by the whole process and atomic, so successive calls get suffixes 0, 1, 2
// and so on, and a listing connection never takes the name of the open one.
QString uniqueConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("mirel-wbsj-%1").arg(next++);
}

// A driver may report an empty or blank text; a fixed message stands in so the caller never shows
// an empty error.
QString driverMessage(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

} // namespace

// Walks kDriverChoices rather than the installed list, so the result keeps the dialog's order and
// leaves out installed drivers the dialog does not offer.
QStringList availableDrivers() {
    const QStringList installed = QSqlDatabase::drivers();
    QStringList drivers;
    for (const DriverChoice& choice : kDriverChoices)
        if (installed.contains(QLatin1String(choice.driver)))
            drivers << QLatin1String(choice.driver);
    return drivers;
}

bool openConnection(const QString& name, const ConnectionSettings& settings, QString* error) {
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, name);
        if (!db.isValid()) {
            if (error)
                *error = QStringLiteral("database driver %1 is not installed").arg(settings.driver);
        } else {
            // A non-empty connectionText wins over database, e.g. an ODBC connection string.
            db.setDatabaseName(settings.connectionText.isEmpty() ? settings.database : settings.connectionText);
            db.setHostName(settings.host);
            if (settings.port > 0)
                db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            if (settings.driver == QLatin1String("QSQLITE")) {
                // Attaching a label source never creates a database: a mistyped
                // file name is an error, not a new empty file.
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            }
            // For SQLite a blank name is refused before db.open() is ever called; any other driver
            // goes straight to open().
            ok = !(settings.driver == QLatin1String("QSQLITE") && db.databaseName().trimmed().isEmpty()) && db.open();
            if (!ok && error) {
                // An SQLite file must be named: without one SQLite makes an
                // empty database of its own, which "connects" to nothing.
                *error =
                    db.databaseName().trimmed().isEmpty() && settings.driver == QLatin1String("QSQLITE")
                        ? QStringLiteral("没有选择数据库文件 (no database file named)")
                        : core::withoutSecrets(driverMessage(db.lastError()),
                                               core::connectionSecrets(settings.connectionText) << settings.password);
            }
            if (!ok)
                db.close();
        }
    }
    if (!ok)
        QSqlDatabase::removeDatabase(name);
    return ok;
}

QString quotedTableName(const QString& driver, const QString& table) { return engine::quotedTableName(driver, table); }

// The model is owned here and deleted in the destructor, after close() has cleared it.
ExternalSource::ExternalSource() : m_model(new ExternalGridModel) {}

ExternalSource::~ExternalSource() {
    close();
    delete m_model;
}

bool ExternalSource::open(const QString& table, QString* error) {
    // Any previous table and its connection are released first, and each open gets a new
    // connection name.
    close();
    m_commandText = table;
    m_connectionName = uniqueConnectionName();
    if (!openConnection(m_connectionName, m_settings, error)) {
        m_connectionName.clear();
        return false;
    }
    // When the table cannot be read, the connection just opened is removed and the name cleared,
    // so a later close() finds nothing to tear down.
    if (!m_model->setTable(m_connectionName, table, error)) {
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
        return false;
    }
    m_open = true;
    return true;
}

bool ExternalSource::openCsv(const QString& path, QString* error) {
    // The database settings are overwritten by the CSV driver and path, so tables() returns an
    // empty list until setSettings names a database again.
    close();
    ConnectionSettings settings;
    settings.driver = QString::fromLatin1(engine::kCsvDriver);
    settings.database = path;
    m_settings = settings;
    m_commandText.clear();
    // On failure m_open stays false and no connection exists, so the source counts as closed.
    if (!m_model->setCsv(path, error))
        return false;
    m_open = true;
    return true;
}

bool ExternalSource::isCsv() const { return engine::isCsvDriver(m_settings.driver); }

QStringList ExternalSource::tables(QString* error) const {
    if (isCsv())
        return {};
    const QString name = uniqueConnectionName();
    QStringList names;
    if (openConnection(name, m_settings, error)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            names = db.tables(QSql::Tables) + db.tables(QSql::Views);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

void ExternalSource::close() {
    // A CSV source has no connection name, so closing it only empties the model.
    if (m_open && isCsv()) {
        m_model->clear();
        m_open = false;
        return;
    }
    if (m_connectionName.isEmpty())
        return;
    // The model is emptied before the connection is closed, so nothing reads through the
    // connection while it goes away.
    m_model->clear();
    m_open = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

ExternalTable ExternalSource::table() const {
    // For a CSV file there is no connection, and the file path serves as the table.
    if (isCsv())
        return ExternalTable{m_settings.driver, QString(), m_settings.database};
    return ExternalTable{m_settings.driver, m_connectionName, m_commandText};
}

QSqlDatabase ExternalSource::database() const {
    // While closed this returns a default, invalid QSqlDatabase rather than looking up a stale
    // name.
    return m_open ? QSqlDatabase::database(m_connectionName, false) : QSqlDatabase();
}

} // namespace mirel::app
