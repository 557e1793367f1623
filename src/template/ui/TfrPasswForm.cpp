/*
 * Builds the password dialog by hand: a prompt, a masked line edit and two buttons, stacked
 * vertically, with the buttons pushed right by a stretch. The first button accepts and the second
 * rejects, so the result of exec tells the caller which one was pressed.
 */
#include "template/ui/TfrPasswForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirel::tmpl {

TfrPasswForm::TfrPasswForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frPasswForm"));
    setWindowTitle(QStringLiteral("Password"));
    auto* label = new QLabel(QStringLiteral("请输入密码:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The default button, so Enter in the edit accepts.
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    setFixedWidth(260);
}

// Converted from the edit's text on each call, so it must be read after exec returns while the
// form still exists.
AnsiString TfrPasswForm::Password() const { return core::fromUnicode(Edit1->text()); }

} // namespace mirel::tmpl
