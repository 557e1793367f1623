/*
 * Runs the designer form modally through the shared dialog runner and reports whether the template
 * was saved while it was open.
 */
#include "designer/ReportDesigner.h"

#include "core/ui/Dialogs.h"
#include "designer/TfrDesignerForm.h"
#include "engine/DesignSession.h"

namespace mirel::designer {

bool designReport(QWidget* parent, engine::DesignSession& session, const QString& templatePath) {
    TfrDesignerForm form(session, templatePath, parent);
    mirel::ui::dialogs().exec(form);
    return form.SavedOnce();
}

} // namespace mirel::designer
