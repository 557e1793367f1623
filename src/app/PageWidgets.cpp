/*
 * Factories for the plain controls of the pages. Each control is created with its parent and named
 * through objectName from a Latin-1 name. grid sets up a read-only table that selects whole rows
 * and has fixed row heights. showError puts an error box over the window the widget is in.
 */
#include "app/PageWidgets.h"

#include "core/ui/Dialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace mirel::app {

QLabel* label(QWidget* parent, const QString& text, const char* name) {
    auto* l = new QLabel(text, parent);
    // A null name leaves the label's objectName unset.
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* textEdit(QWidget* parent, const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps focus from making the button the dialog's default, so Enter does not press it.
    b->setAutoDefault(false);
    return b;
}

QTableView* grid(QWidget* parent, const char* name) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(false);
    view->setShowGrid(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    // Rows are a fixed 20 pixels high and cannot be resized.
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->hide();
    // Tab leaves the grid for the next control; the arrow keys move in it.
    view->setTabKeyNavigation(false);
    return view;
}

void showError(QWidget* parent, const QString& text) {
    // The box belongs to the top-level window of `parent`; a null parent gives a box with no
    // owner.
    ui::dialogs().message(parent ? parent->window() : nullptr, text, kErrorCaption, ui::MessageIcon::Error);
}

} // namespace mirel::app
