/*
 * Lists an open external table's column names through a second, short-lived connection with the
 * same driver and connection text. The connection name takes a fresh UUID, so no registered
 * connection is replaced. A failed open gives an empty list.
 */
#include "engine/ui/DesignerExternalFields.h"

#include "engine/SqlTableDataset.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QUuid>

namespace mirel::engine::ui {

QStringList externalFields(const SqlTableDataset& external) {
    QStringList fields;
    if (!external.IsOpen())
        return fields;
    const ExternalTable& table = external.Table();
    const QString connection = QStringLiteral("designer-fields-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(table.driver, connection);
        db.setDatabaseName(table.connection);
        if (db.open()) {
            const QSqlRecord record = db.record(table.table);
            for (int i = 0; i < record.count(); ++i)
                fields << record.fieldName(i);
            db.close();
        }
    }
    // Called after the block, so no QSqlDatabase handle to the connection is still alive.
    QSqlDatabase::removeDatabase(connection);
    return fields;
}

} // namespace mirel::engine::ui
