#pragma once
// The plain controls the main window's pages are built of, each named after
// its member (its objectName), and the captions of their message boxes.

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace mirel::app {

inline const QString kHintCaption = QStringLiteral("提示");
inline const QString kErrorCaption = QStringLiteral("错误");

QLabel* label(QWidget* parent, const QString& text, const char* name = nullptr);
QLineEdit* textEdit(QWidget* parent, const char* name, const QString& text);
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
// A read-only grid of whole rows; Tab leaves it, the arrow keys move in it.
QTableView* grid(QWidget* parent, const char* name);

// An error in a message box of the window `parent` is in.
void showError(QWidget* parent, const QString& text);

} // namespace mirel::app
