#include "designer/DesignerExternalFields.h"

#include "engine/SqlTableDataset.h"

namespace mirel::engine::ui {

QStringList externalFields(const SqlTableDataset& external) {
    return external.IsOpen() ? external.FieldNames() : QStringList();
}

} // namespace mirel::engine::ui
