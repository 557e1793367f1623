/*
 * Tests three things: turning stored "label|pattern" filters into Qt name filters;
 * ScriptedDialogs, which takes the place of the global dialogs() while it exists, answers from
 * queues in order and records every question; and a real QtDialogs box, whose default and escape
 * buttons are pressed by key events sent while the box runs.
 */
#include "core/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirel::ui;

TEST(Dialogs, StoredFiltersBecomeQtNameFilters) {
    // A label that already holds its pattern in parentheses is kept as it is, a bare label gets "
    // (pattern)" appended, and several pairs are joined with ";;".
    EXPECT_EQ(qtNameFilter(QStringLiteral("条形码文件(*.frf)|*.frf")), QStringLiteral("条形码文件(*.frf)"));
    EXPECT_EQ(qtNameFilter(QStringLiteral("TXT|*.TXT")), QStringLiteral("TXT (*.TXT)"));
    EXPECT_EQ(qtNameFilter(QStringLiteral("防伪码数据库|*.mdb|All|*.*")),
              QStringLiteral("防伪码数据库 (*.mdb);;All (*.*)"));
}

TEST(Dialogs, ScriptedAnswersInOrderAndRecordsQuestions) {
    ScriptedDialogs script;
    // Merely constructing the script makes dialogs() return it.
    EXPECT_EQ(&dialogs(), &script);
    script.answerMessage(MessageResult::No);
    script.answerFile(QStringLiteral("/tmp/codes"));
    script.answerFile(std::nullopt);
    // This call uses the queued No; the next message finds nothing queued and gets Ok.
    EXPECT_EQ(dialogs().message(nullptr, QStringLiteral("a"), QStringLiteral("提示"), MessageIcon::Question,
                                MessageButtons::YesNo),
              MessageResult::No);
    EXPECT_EQ(dialogs().message(nullptr, QStringLiteral("b"), QStringLiteral("提示")), MessageResult::Ok);
    FileDialogOptions save{QStringLiteral("保存"), QStringLiteral("x|*.txt"), QStringLiteral("txt"), {}, {}};
    // The scripted "/tmp/codes" has no extension, so the options' default "txt" is added.
    EXPECT_EQ(dialogs().saveFile(nullptr, save), QStringLiteral("/tmp/codes.txt")); // default extension added
    // The queued nullopt stands for a cancelled dialog.
    EXPECT_EQ(dialogs().openFile(nullptr, save), std::nullopt);
    // Unscripted questions are recorded too, so both messages appear.
    ASSERT_EQ(script.messages().size(), 2u);
    EXPECT_EQ(script.messages()[1].caption, QStringLiteral("提示"));
    ASSERT_EQ(script.fileQuestions().size(), 2u);
    EXPECT_TRUE(script.fileQuestions()[0].save);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("TfrPasswForm"));
    script.answerDialog([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_EQ(dialogs().exec(dialog), QDialog::Accepted);
    // The one scripted answer was used by the first exec. Both shows are recorded by the dialog's
    // object name.
    EXPECT_EQ(dialogs().exec(dialog), QDialog::Rejected); // unscripted: rejected
    EXPECT_EQ(script.dialogsShown(), (QStringList{QStringLiteral("TfrPasswForm"), QStringLiteral("TfrPasswForm")}));
}

TEST(Dialogs, TheQtDialogsComeBackWhenTheScriptEnds) {
    { ScriptedDialogs script; }
    // Once the script is destroyed, dialogs() is a QtDialogs again.
    EXPECT_NE(dynamic_cast<QtDialogs*>(&dialogs()), nullptr);
}

TEST(Dialogs, NoIsTheDefaultWhereAskedSo) {
    // A real message box: Enter presses the default button, Esc the escape one.
    QtDialogs qt;
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        // A zero-delay timer fires once the message box's own event loop runs, and sends the key
        // to the active modal widget.
        QTimer::singleShot(0, [key] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        });
        // With YesNoDefaultNo, both Return (the default button) and Escape must give No.
        EXPECT_EQ(qt.message(nullptr, QStringLiteral("仍然打印吗？"), QStringLiteral("提示"), MessageIcon::Question,
                             MessageButtons::YesNoDefaultNo),
                  MessageResult::No)
            << key;
    }
    // Unscripted, a script answers such a question with No too.
    ScriptedDialogs script;
    // A plain message without a script gets Ok, but a YesNoDefaultNo question gets No.
    EXPECT_EQ(dialogs().message(nullptr, QStringLiteral("?"), QStringLiteral("提示"), MessageIcon::Question,
                                MessageButtons::YesNoDefaultNo),
              MessageResult::No);
}
