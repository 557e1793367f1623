/*
 * Routes every modal question through one replaceable Dialogs object: dialogs() returns the
 * installed replacement, or else a QtDialogs built on first use. QtDialogs maps the program's icon
 * and button enums onto QMessageBox and QFileDialog. ScriptedDialogs records each question and
 * pops its answer from queues the test fills, falling back to defaults when a queue is empty.
 * runGuarded and failureText turn a thrown std::exception into an error box, and qtNameFilter
 * converts stored filters for QFileDialog.
 */
#include "core/ui/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

namespace mirel::ui {
namespace {

// A function-local static, so the pointer starts null however early it is first used.
Dialogs*& current() {
    static Dialogs* replacement = nullptr;
    return replacement;
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    }
    // Reached only for a value outside the enumerators, which then gets no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // Gives the same buttons as YesNo; message then sets No as both the default and the escape
    // button.
    case MessageButtons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Empty options leave Qt's own defaults in place.
void setUp(QFileDialog& dialog, const FileDialogOptions& options) {
    dialog.setWindowTitle(options.title);
    dialog.setNameFilter(qtNameFilter(options.filter));
    if (!options.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.initialFolder.isEmpty())
        dialog.setDirectory(options.initialFolder);
    if (!options.initialName.isEmpty())
        dialog.selectFile(options.initialName);
}

} // namespace

// Built on the first call, whether or not a replacement is installed.
Dialogs& dialogs() {
    static QtDialogs qtDialogs;
    return current() ? *current() : qtDialogs;
}

void setDialogs(Dialogs* replacement) { current() = replacement; }

QString failureText(const QString& what, const QString& detail) {
    if (detail.isEmpty())
        return what;
    return what + QStringLiteral("\n\n详细信息：") + detail;
}

bool runGuarded(QWidget* parent, const QString& what, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        dialogs().message(parent, failureText(what, QString::fromUtf8(e.what())), QStringLiteral("错误"),
                          MessageIcon::Error);
        return false;
    }
}

QString qtNameFilter(const QString& storedFilter) {
    const QStringList parts = storedFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs, and a trailing odd part is dropped. Example: "TXT|*.TXT;*.LOG"
    // gives the description "TXT" and the patterns "*.TXT *.LOG", so the line becomes "TXT (*.TXT
    // *.LOG)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the last parentheses of a filter line.
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
            filters << description;
        else
            filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    // Text without '|' forms no pair, so it is passed on whole as one Qt filter.
    if (filters.isEmpty() && !storedFilter.isEmpty())
        filters << storedFilter;
    // Qt separates filter lines with ";;".
    return filters.join(QLatin1String(";;"));
}

MessageResult QtDialogs::message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                                 MessageButtons buttons) {
    QMessageBox box(qtIcon(icon), caption, text, qtButtons(buttons), parent);
    if (buttons == MessageButtons::YesNoDefaultNo) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    // exec returns the button that was pressed; any result other than Ok, Yes or No, Cancel
    // included, reads as Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return MessageResult::Ok;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    default: return MessageResult::Cancel;
    }
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileDialogOptions& options) {
    QFileDialog dialog(parent);
    setUp(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An accepted dialog with no selected file also gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileDialogOptions& options) {
    QFileDialog dialog(parent);
    setUp(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own overwrite question is turned off; the loop below refuses names that are taken
    // instead.
    if (options.newFileOnly)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The same dialog object is shown again after each refusal, until a free name is chosen or the
    // dialog is cancelled.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString chosen = dialog.selectedFiles().constFirst();
        if (!options.newFileOnly || !QFileInfo::exists(chosen))
            return chosen;
        // Calls this object's own message rather than dialogs(), with the file dialog as parent,
        // so the notice sits over it.
        message(&dialog, QStringLiteral("文件已存在，不会被覆盖，请另选一个文件名。\n%1").arg(chosen),
                QStringLiteral("提示"), MessageIcon::Exclamation, MessageButtons::Ok);
    }
}

int QtDialogs::exec(QDialog& dialog) { return dialog.exec(); }

// A newer ScriptedDialogs replaces an older one as dialogs().
ScriptedDialogs::ScriptedDialogs() { setDialogs(this); }

ScriptedDialogs::~ScriptedDialogs() {
    // Restores the Qt dialogs only if this object is still the one installed, so destroying a
    // replaced object leaves the newer one in place.
    if (current() == this)
        setDialogs(nullptr);
}

void ScriptedDialogs::clear() {
    m_messageAnswers.clear();
    m_fileAnswers.clear();
    m_dialogAnswers.clear();
    m_messages.clear();
    m_fileQuestions.clear();
    m_dialogsShown.clear();
}

MessageResult ScriptedDialogs::message(QWidget*, const QString& text, const QString& caption, MessageIcon icon,
                                       MessageButtons buttons) {
    // The question is recorded before it is answered, whether or not an answer is scripted.
    m_messages.push_back({text, caption, icon, buttons});
    // With no scripted answer, YesNoDefaultNo gives No, YesNo and YesNoCancel give Yes, and Ok and
    // OkCancel give Ok.
    if (m_messageAnswers.empty()) {
        if (buttons == MessageButtons::YesNoDefaultNo)
            return MessageResult::No;
        return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageResult::Yes
                                                                                          : MessageResult::Ok;
    }
    const MessageResult result = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return result;
}

std::optional<QString> ScriptedDialogs::nextFile(bool save, const FileDialogOptions& options) {
    m_fileQuestions.push_back({save, options});
    if (m_fileAnswers.empty())
        return std::nullopt;
    // A scripted nullopt stands for the operator cancelling.
    std::optional<QString> answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    // A save dialog adds its default extension to a name typed without one.
    if (answer && save && !options.defaultSuffix.isEmpty() &&
        !answer->section(QLatin1Char('/'), -1).contains(QLatin1Char('.')))
        *answer += QLatin1Char('.') + options.defaultSuffix;
    // Example: "/tmp/labels" with defaultSuffix "txt" became "/tmp/labels.txt". "/tmp/v1.2/labels"
    // gets the suffix too, since only the part after the last '/' is checked.
    return answer;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileDialogOptions& options) {
    return nextFile(false, options);
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileDialogOptions& options) {
    return nextFile(true, options);
}

int ScriptedDialogs::exec(QDialog& dialog) {
    // Recorded before answering, so dialogs with no scripted answer are listed too.
    m_dialogsShown << dialog.objectName();
    // With no handler left, the dialog is rejected without being shown.
    if (m_dialogAnswers.empty())
        return QDialog::Rejected;
    // The handler is taken off the queue before it runs, so any answers it queues go behind the
    // others.
    auto handler = std::move(m_dialogAnswers.front());
    m_dialogAnswers.pop_front();
    return handler(dialog);
}

} // namespace mirel::ui
