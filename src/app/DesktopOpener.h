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
// xdg-open runs detached: nothing waits for it, and the program may end
// while the browser it started runs on. Its failure is reported while
// `parent` lives.
void openOnDesktop(QWidget* parent, const QString& target, const QString& what);

// The address of the guide's file, at `anchor` (an id of the page) when one
// is given, as openOnDesktop takes it.
QString guideTarget(const QString& guideFile, const QString& anchor);

} // namespace mirel::app
