// The password dialog and the windows' template host.

#include "core/ui/Dialogs.h"
#include "template/TfrReport.h"
#include "template/ui/DialogTemplateHost.h"
#include "template/ui/TfrPasswForm.h"

#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirel;

TEST(TfrPasswForm, AsksForThePassword) {
    tmpl::TfrPasswForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Password"));
    EXPECT_EQ(form.Edit1->echoMode(), QLineEdit::Password);
    // Non-ASCII text checks that Password converts to the same AnsiString as test::ansi.
    form.Edit1->setText(QStringLiteral("密码"));
    EXPECT_EQ(form.Password(), test::ansi("密码"));
}

TEST(TfrPasswForm, HostAnswersThroughTheDialogs) {
    ui::ScriptedDialogs dialogs;
    tmpl::DialogTemplateHost host;
    // The scripted answer runs in place of showing the dialog, and its return value becomes the
    // dialog's result.
    dialogs.answerDialog([](QDialog& dialog) {
        auto& form = dynamic_cast<tmpl::TfrPasswForm&>(dialog);
        form.Edit1->setText(QStringLiteral("abc"));
        form.Button1->click();
        return dialog.result();
    });
    // Button1 accepts with the typed text, while Button2 below rejects and gives no password.
    EXPECT_EQ(host.AskPassword(), std::optional<AnsiString>("abc"));
    dialogs.answerDialog([](QDialog& dialog) {
        dynamic_cast<tmpl::TfrPasswForm&>(dialog).Button2->click();
        return dialog.result();
    });
    EXPECT_EQ(host.AskPassword(), std::nullopt);
    // Each shown dialog is recorded by its object name.
    EXPECT_EQ(dialogs.dialogsShown(), (QStringList{QStringLiteral("frPasswForm"), QStringLiteral("frPasswForm")}));

    // Errors go through the same dialogs as a message with an error icon.
    host.ShowError(tmpl::kUnsupportedFormat, tmpl::kErrorCaption);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("不支持的FRF格式"));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(dialogs.messages()[0].icon, ui::MessageIcon::Error);
}

TEST(TfrPasswForm, ProtectedTemplateOpenedFromAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.frf"));
    tmpl::TfrReport report;
    report.Pages.Add();
    report.Pages.Add();
    report.Password = "abc";
    report.PasswordProtected = 1;
    report.SaveToFile(path);

    ui::ScriptedDialogs dialogs;
    tmpl::DialogTemplateHost host;
    dialogs.answerDialog([](QDialog& dialog) {
        dynamic_cast<tmpl::TfrPasswForm&>(dialog).Edit1->setText(QStringLiteral("wrong"));
        // Accepted is returned without clicking any button, so the wrong password is submitted.
        return static_cast<int>(QDialog::Accepted);
    });
    tmpl::TfrReport opened;
    // A wrong password still loads without error. The report comes back with one page and the
    // default file name, and no message is shown.
    EXPECT_TRUE(opened.LoadFromFile(path, host));
    EXPECT_EQ(opened.Pages.Count(), 1u);
    EXPECT_EQ(opened.FileName, QStringLiteral("Untitled"));
    EXPECT_TRUE(dialogs.messages().empty());
}
