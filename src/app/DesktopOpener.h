#pragma once
// Opening documents, folders and web pages with the desktop's own programs:
// the operator's guide in the browser, Help.chm in its viewer, the template
// folder in the file manager.

#include <QString>

class QWidget;

namespace mirel::app {

// Hands `target` (a file, a folder or a web address) to xdg-open, which starts
// the program the desktop has for it. Returns at once; when xdg-open is
// missing, finds no program for that kind of file or the program fails to
// start, a message box on `parent` says that `what` ("帮助文件 Help.chm") could
// not be opened, with xdg-open's own words after it.
void openOnDesktop(QWidget* parent, const QString& target, const QString& what);

} // namespace mirel::app
