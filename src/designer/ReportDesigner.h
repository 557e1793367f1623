#pragma once
// The label designer as a design job opens it: the modal TfrDesignerForm on
// the engine's template. The designer edits the session's template in place (the engine
// keeps the template from one job to the next), saves it to its file, and
// previews it through the session's datasets and label variables.

#include <QString>

class QWidget;

namespace mirel::engine {
class DesignSession;
}

namespace mirel::designer {

// Opens the designer on `session.Report()`, whose file is `templatePath` (empty: a
// template never saved; "保存" then asks for a name). Returns when the
// operator closes the designer; true when the template was saved at least once.
bool designReport(QWidget* parent, engine::DesignSession& session, const QString& templatePath);

} // namespace mirel::designer
