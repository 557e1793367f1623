#pragma once
// Qt's own texts in the operator's language: the standard buttons of message
// boxes, the file and print dialogs and the questions they ask ("bk1.mdb 已存在。
// 您想要替换它吗？"), in Chinese whatever the machine's locale.

#include <QString>

namespace mirel::ui {

// Loads Qt's Chinese catalogue (qtbase_zh_CN.qm from Qt's translations folder,
// Debian package qt6-translations-l10n) into the running application and makes
// Chinese the default locale of the widgets. Needs a QCoreApplication; the
// catalogue lives as long as it. Returns the path of the catalogue that could
// not be loaded, empty when it was.
QString installChineseTranslations();

} // namespace mirel::ui
