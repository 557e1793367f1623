/*
 * Owns one named Qt Sql connection per store object, from the constructor that adds it to the
 * destructor that closes and removes it. It keeps weak handles to the readers it has handed out,
 * so that close can end them first.
 */
#include "codes/SqlCodeStore.h"

#include <QSqlDatabase>

namespace mirel::codes {

SqlCodeStore::SqlCodeStore(QString path, const QString& driver, const QString& driverName, QString name)
    : CodeStore(std::move(path)), m_connection(std::move(name)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    // The local handle is cleared before removeDatabase, so that no reference to the connection is
    // alive when it is removed.
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw CodeStoreError(
            (m_path + QStringLiteral(": the Qt %1 driver %2 is not installed").arg(driverName, driver)).toStdString());
    }
}

SqlCodeStore::~SqlCodeStore() {
    // Closing first ends the readers and the connection before the connection's name is removed.
    SqlCodeStore::close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool SqlCodeStore::isOpen() const { return QSqlDatabase::database(m_connection, false).isOpen(); }

void SqlCodeStore::close() {
    // Readers end before the connection closes, and the cached count and ID range are reset to an
    // empty, dense store.
    endReaders();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        db.close();
    m_count = 0;
    m_firstId = 0;
    m_dense = true;
}

void SqlCodeStore::requireOpen() const {
    if (!isOpen())
        throw CodeStoreError((m_path + QStringLiteral(": the code store is not open")).toStdString());
}

void SqlCodeStore::keepReader(const std::shared_ptr<detail::ReaderSource>& reader) const {
    // Drops the handles of readers already destroyed, so the list does not keep growing with dead
    // entries.
    std::erase_if(m_readers, [](const auto& weak) { return weak.expired(); });
    m_readers.push_back(reader);
}

void SqlCodeStore::endReaders() const {
    for (const auto& weak : m_readers)
        if (const auto reader = weak.lock())
            reader->end();
    m_readers.clear();
}

} // namespace mirel::codes
