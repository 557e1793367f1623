#pragma once
// The designer's own look at the job's external table: the column names the
// expression builder and the data-field chooser offer for frDBDataSet2.

#include <QStringList>

namespace mirel::engine {
class SqlTableDataset;
}

namespace mirel::designer {

// The fields of an open external table or CSV file, as the adapter read them
// when it opened (no query runs, so the adapter's run is not disturbed); a
// closed table gives none.
QStringList externalFields(const engine::SqlTableDataset& external);

} // namespace mirel::designer
