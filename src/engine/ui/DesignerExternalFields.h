#pragma once
// The designer's own look at the job's external table: the column names the
// expression builder and the data-field chooser offer for frDBDataSet2.

#include <QStringList>

namespace mirel::engine {
class SqlTableDataset;
}

namespace mirel::engine::ui {

// The columns of an open external table, read through a connection of our own
// so the adapter's run is not disturbed. Drivers whose connection text is more
// than a database name give no fields here; a closed table gives none.
QStringList externalFields(const SqlTableDataset& external);

} // namespace mirel::engine::ui
