/*
 * Lists an external table's field names, or none while it is closed.
 */
#include "designer/DesignerExternalFields.h"

#include "engine/SqlTableDataset.h"

namespace mirel::designer {

QStringList externalFields(const engine::SqlTableDataset& external) {
    return external.IsOpen() ? external.FieldNames() : QStringList();
}

} // namespace mirel::designer
