#pragma once
// Checks shared by the tests of the two barcode editors, the linear one and
// PDF417: both dialogs have the code field with its expression button (M1,
// M1Button), the zoom field with its two buttons (eZoom, frSpeedButton1 up,
// frSpeedButton2 down), OK and Cancel, and both store what a saved template
// must hold.

#include "core/Encoding.h"
#include "core/ui/Dialogs.h"
#include "support/DialogCheck.h"
#include "support/TestSupport.h"
#include "template/TemplateHost.h"
#include "template/TfrReport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace mirel::test {

// The editor a scripted dialog answer is given; any other dialog ends the test.
template <class Form>
Form& editorForm(QDialog& dialog) {
    auto* f = qobject_cast<Form*>(&dialog);
    if (!f)
        qFatal("not the editor the test expects: %s", qPrintable(dialog.objectName()));
    return *f;
}

// Presses OK as an operator would and gives the result the dialog then has.
template <class Form>
int pressOk(Form& form) {
    form.bOk->click();
    return form.result();
}

// The next dialog shown is the editor `Form`: `answer` works its controls and
// gives the dialog's result (pressOk for OK).
template <class Form>
void answerEditor(ui::ScriptedDialogs& dialogs, std::function<int(Form&)> answer) {
    dialogs.answerDialog([answer = std::move(answer)](QDialog& d) { return answer(editorForm<Form>(d)); });
}

// An object's text lines in one, '|' between them, as the tests' descriptions show them.
inline QString memoText(const tmpl::Lines& memo) {
    QStringList lines;
    for (const auto& line : memo)
        lines << core::toUnicode(line);
    return lines.join(QLatin1Char('|'));
}

// The zoom buttons add and take away 1, never going below 1 from a whole zoom
// nor below 0.5 from one with a fraction; blanks around the number are taken.
inline void addZoomButtonRows() {
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("down");
    // clang-format off
    QTest::newRow("1") << "1" << "2" << "1";
    QTest::newRow("1.5") << "1.5" << "2.5" << "0.5";
    QTest::newRow("0.5") << "0.5" << "1.5" << "1";
    QTest::newRow("3") << "3" << "4" << "2";
    QTest::newRow("2.25") << "2.25" << "3.25" << "1.25";
    QTest::newRow("blanks around") << " 2 " << "3" << "1";
    // clang-format on
}

template <class Form>
void checkZoomButtons() {
    QFETCH(QString, zoom);
    QFETCH(QString, up);
    QFETCH(QString, down);
    ui::ScriptedDialogs dialogs;
    Form f;
    f.eZoom->setText(zoom);
    f.frSpeedButton1->click();
    QCOMPARE(f.eZoom->text(), up);
    f.eZoom->setText(zoom);
    f.frSpeedButton2->click();
    QCOMPARE(f.eZoom->text(), down);
    QVERIFY(dialogs.messages().empty());
}

// The expression button asks the designer's expression builder: a cancelled
// builder (an empty answer) leaves the code as typed, an expression replaces it.
template <class Form>
void checkExpressionButton(const char* expression) {
    ui::ScriptedDialogs dialogs;
    RecordingDesigner designer;
    Form f(&designer);
    QVERIFY(f.M1Button->isEnabled());
    f.M1->setText(QStringLiteral("123"));
    f.M1Button->click();
    QCOMPARE(f.M1->text(), QStringLiteral("123"));
    designer.expression = ansi(expression);
    f.M1Button->click();
    QCOMPARE(f.M1->text(), QString::fromUtf8(expression));
    QCOMPARE(designer.expressionAsked, 2);
}

// The object's own editor (registered by the caller) is the one its
// OpenEditor shows: the text typed there is stored, with one undo point.
template <class View, class Form>
void checkOpensItsEditor(const char* typed, const char* dialogName) {
    ui::ScriptedDialogs dialogs;
    View view;
    RecordingDesigner designer;
    answerEditor<Form>(dialogs, [&](Form& f) {
        f.M1->setText(QString::fromUtf8(typed));
        return pressOk(f);
    });
    QVERIFY(view.OpenEditor(designer));
    QCOMPARE(view.Memo, tmpl::Lines{ansi(typed)});
    QCOMPARE(dialogs.dialogsShown(), QStringList{QString::fromLatin1(dialogName)});
    QCOMPARE(designer.undoPoints.size(), 1);
}

// Cancel after changing every control (`fill`) leaves the object as it was,
// with no undo point.
template <class View, class Form>
void checkCancelChangesNothing(bool (*edit)(View&, tmpl::DesignerContext&), QString (*describe)(const View&),
                               View& view, const std::function<void(Form&)>& fill) {
    ui::ScriptedDialogs dialogs;
    const QString before = describe(view);
    RecordingDesigner designer;
    answerEditor<Form>(dialogs, [&](Form& f) {
        fill(f);
        f.bCancel->click();
        return f.result();
    });
    QVERIFY(!edit(view, designer));
    QCOMPARE(describe(view), before);
    QVERIFY(designer.undoPoints.isEmpty());
}

// What the editor stores is what a saved template holds: a new object, sized
// as the designer makes it, edited with `fill` and OK, saved and read again,
// is described (by `describe`) as before saving, and as `expected`.
template <class View, class Form>
void checkAnEditSurvivesSaving(bool (*edit)(View&, tmpl::DesignerContext&), QString (*describe)(const View&),
                               QSize size, const std::function<void(Form&)>& fill, const QString& expected) {
    ui::ScriptedDialogs dialogs;
    tmpl::TfrReport report;
    auto object = std::make_unique<View>();
    object->Name = "Symbol1";
    object->Width = size.width();
    object->Height = size.height();
    View& view = *object;
    report.Pages.Add().Objects.push_back(std::move(object));
    RecordingDesigner designer;
    answerEditor<Form>(dialogs, [&](Form& f) {
        fill(f);
        return pressOk(f);
    });
    QVERIFY(edit(view, designer));
    tmpl::TfrReport read;
    tmpl::RecordingHost host;
    read.LoadFromBytes(report.SaveToBytes(), host);
    QVERIFY(host.Messages().empty());
    const auto* readBack = dynamic_cast<const View*>(read.FindObject("Symbol1"));
    QVERIFY(readBack);
    QCOMPARE(describe(*readBack), describe(view));
    QCOMPARE(describe(view), expected);
}

} // namespace mirel::test
