// The PDF417 editor, driven through its controls with scripted dialogs: what
// it loads from a PDF417 object, what OK stores, the test of the text on OK,
// the zoom buttons, and that Cancel leaves the object alone.

#include "pdf417/ui/Tfr2BarCodePDFForm.h"

#include "core/ui/Dialogs.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "support/DialogCheck.h"
#include "support/SymbolEditorCheck.h"
#include "support/TestSupport.h"
#include "template/AddinRegistry.h"
#include "template/TfrReport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace mirel::pdf417;
using mirel::test::ansi;
using mirel::test::answerEditor;
using mirel::test::memoText;
using mirel::test::pressOk;
using mirel::test::RecordingDesigner;
using mirel::ui::ScriptedDialogs;
namespace tmpl = mirel::tmpl;

namespace {

// Flattens every stored field of a view into one line: the number of memo lines with their text,
// the two flags, zoom, rotation and the raw BarTypeField. Tests compare it before and after an
// edit, and okStores also hands it to the designer as the undo snapshot.
QString describe(const Tfr2BarCodePDFView& v) {
    return QStringLiteral("memo=%1[%2] check=%3 text=%4 zoom=%5 rot=%6 field=%7")
        .arg(v.Memo.size())
        .arg(memoText(v.Memo))
        .arg(v.CalcCheckSum)
        .arg(v.ShowText)
        .arg(v.Zoom)
        .arg(v.Rotation)
        .arg(v.BarTypeField);
}

} // namespace

// Each slot either builds the form directly or calls editPdf417View with answerEditor scripting
// the modal form. The callback sets controls, and its return value ends the dialog. The boolean
// from editPdf417View is checked against whether OK went through.
class Pdf417FormTest : public QObject {
    Q_OBJECT

private slots:
    void captionsAndLayout() {
        Tfr2BarCodePDFForm f;
        QCOMPARE(f.windowTitle(), QStringLiteral("条码编辑器"));
        QCOMPARE(f.size(), QSize(269, 207));
        QCOMPARE(f.Label1->text(), QStringLiteral("代码(&C)"));
        QCOMPARE(f.Label1->buddy(), f.M1);
        QCOMPARE(f.Label3->text(), QStringLiteral("&放大:"));
        QCOMPARE(f.Label3->buddy(), f.eZoom);
        QCOMPARE(f.GroupBox1->title(), QStringLiteral("选项"));
        QCOMPARE(f.GroupBox2->title(), QStringLiteral("旋转"));
        QCOMPARE(f.ckCheckSum->text(), QStringLiteral("校验和"));
        QCOMPARE(f.ckViewText->text(), QStringLiteral("目读数字(&H)"));
        QCOMPARE(f.M1Button->toolTip(), QStringLiteral("插入表达式"));
        QCOMPARE(f.bOk->text(), QStringLiteral("确认"));
        QCOMPARE(f.bCancel->text(), QStringLiteral("取消"));
        // OK is the default button, so Enter in the dialog accepts.
        QVERIFY(f.bOk->isDefault());
        // Before any object is loaded, the form shows code 0, zoom 1 and the first rotation
        // button.
        QCOMPARE(f.M1->text(), QStringLiteral("0"));
        QCOMPARE(f.eZoom->text(), QStringLiteral("1"));
        QVERIFY(f.RB1->isChecked());
        // Tab order: the text, OK, Cancel, then the two groups.
        QCOMPARE(f.M1->nextInFocusChain(), static_cast<QWidget*>(f.bOk));
        QCOMPARE(f.bOk->nextInFocusChain(), static_cast<QWidget*>(f.bCancel));

        // Focus and layout can only be checked on a shown, exposed window. Any entries cutControls
        // returns fail the test and are printed one per line.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(QApplication::focusWidget(), f.M1);
        const QStringList cut = mirel::test::cutControls(f);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        mirel::test::saveScreenshot(f, QStringLiteral("Tfr2BarCodePDFForm"));
    }

    // shown is what the form displays after loading: the code field, the two checkboxes as 1 or 0,
    // the zoom text and the names of the checked rotation buttons. Rotations 0, 90 and 180 select
    // RB1 to RB3, and 45, which matches none, ends on RB4. An empty memo leaves the field's 0, and
    // of several lines only the first appears.
    void loads_data() {
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("text");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("new object") << QStringList{"ABCDEFGH"} << true << true << 1.0 << 0.0
                                    << "ABCDEFGH 1 1 1 RB1";
        QTest::newRow("no lines") << QStringList{} << false << true << 1.5 << 90.0 << "0 0 1 1.5 RB2";
        QTest::newRow("several lines") << QStringList{"[二维码]", "B"} << true << false << 2.0 << 180.0
                                       << "[二维码] 1 0 2 RB3";
        QTest::newRow("odd angle") << QStringList{"X"} << true << true << 0.25 << 45.0 << "X 1 1 0.25 RB4";
        // clang-format on
    }
    // The callback only reads the controls and rejects, so editPdf417View returns false and the
    // view must describe exactly as it did before.
    void loads() {
        QFETCH(QStringList, memo);
        QFETCH(bool, check);
        QFETCH(bool, text);
        QFETCH(double, zoom);
        QFETCH(double, rotation);
        QFETCH(QString, shown);
        ScriptedDialogs dialogs;
        Tfr2BarCodePDFView view;
        view.Memo.clear();
        for (const QString& line : memo)
            view.Memo.push_back(ansi(line.toStdString()));
        view.CalcCheckSum = check;
        view.ShowText = text;
        view.Zoom = zoom;
        view.Rotation = rotation;
        const QString before = describe(view);
        RecordingDesigner designer;
        QString seen;
        answerEditor<Tfr2BarCodePDFForm>(dialogs, [&](Tfr2BarCodePDFForm& f) {
            QString rb;
            // The names of all checked buttons are joined, so a row would show two names if more
            // than one stayed checked.
            for (auto* b : {f.RB1, f.RB2, f.RB3, f.RB4})
                if (b->isChecked())
                    rb += b->objectName();
            seen = QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(f.M1->text())
                       .arg(f.ckCheckSum->isChecked())
                       .arg(f.ckViewText->isChecked())
                       .arg(f.eZoom->text(), rb);
            return int(QDialog::Rejected);
        });
        QVERIFY(!editPdf417View(view, designer));
        QCOMPARE(seen, shown);
        QCOMPARE(describe(view), before);
    }

    // OK leaves exactly one text line, the field's text, whatever the object had.
    void okStores_data() {
        // stored is the describe() text after OK. The memo keeps one line, the untouched flags and
        // zoom of a new view read 1, 1 and 1, and an angle of 45 is written back as 270, the value
        // of RB4.
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QString>("stored");
        // clang-format off
        QTest::newRow("no lines: the field's 0") << QStringList{} << 0.0
                                                 << "memo=1[0] check=1 text=1 zoom=1 rot=0 field=0";
        QTest::newRow("several lines") << QStringList{"A", "B", "C"} << 90.0
                                       << "memo=1[A] check=1 text=1 zoom=1 rot=90 field=0";
        QTest::newRow("odd angle saved as 270") << QStringList{"A"} << 45.0
                                                << "memo=1[A] check=1 text=1 zoom=1 rot=270 field=0";
        // clang-format on
    }
    void okStores() {
        QFETCH(QStringList, memo);
        QFETCH(double, rotation);
        QFETCH(QString, stored);
        ScriptedDialogs dialogs;
        Tfr2BarCodePDFView view;
        view.Memo.clear();
        for (const QString& line : memo)
            view.Memo.push_back(line.toStdString());
        view.Rotation = rotation;
        RecordingDesigner designer;
        // The designer calls snapshot when it records an undo point. Requiring exactly the
        // before-text shows that one undo point is taken, before the view is changed.
        designer.snapshot = [&] { return describe(view); };
        const QString before = describe(view);
        answerEditor<Tfr2BarCodePDFForm>(dialogs, [&](Tfr2BarCodePDFForm& f) { return pressOk(f); });
        QVERIFY(editPdf417View(view, designer));
        QCOMPARE(designer.undoPoints, QStringList{before});
        QCOMPARE(describe(view), stored);
    }

    // Moves every control away from its default. BarTypeField 0x12345678 reads back as 305419896
    // in decimal, unchanged by OK, and no message box appears.
    void okStoresEveryField() {
        ScriptedDialogs dialogs;
        Tfr2BarCodePDFView view;
        view.BarTypeField = 0x12345678; // carries nothing and stays as read
        RecordingDesigner designer;
        answerEditor<Tfr2BarCodePDFForm>(dialogs, [&](Tfr2BarCodePDFForm& f) {
            f.M1->setText(QStringLiteral("[二维码]"));
            f.ckCheckSum->setChecked(false);
            f.ckViewText->setChecked(false);
            f.eZoom->setText(QStringLiteral("2.5"));
            f.RB4->setChecked(true);
            return pressOk(f);
        });
        QVERIFY(editPdf417View(view, designer));
        QCOMPARE(describe(view), QStringLiteral("memo=1[[二维码]] check=0 text=0 zoom=2.5 rot=270 field=305419896"));
        QVERIFY(dialogs.messages().empty());
    }

    // OK gives a literal text to a generator and refuses what makes no symbol;
    // an expression is taken as it is.
    void okTestsTheText_data() {
        // A literal text is encoded on OK. 2000 letters followed by 1200 digits are refused, while
        // a text starting with [ is kept as an expression however long it is.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // clang-format off
        QTest::newRow("letters") << "ABCDEFGH" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("Chinese") << "批号 B7 二维码" << true;
        QTest::newRow("too large") << QString(2000, QLatin1Char('Z')).append(QString(1200, QLatin1Char('9')))
                                   << false;
        QTest::newRow("too large expression") << QStringLiteral("[") + QString(4000, QLatin1Char('Z')) << true;
        // clang-format on
    }
    // On refusal, exactly one message box appears and the code field keeps what was typed, read
    // after pressOk returns. The view and the undo list stay untouched. On acceptance, the memo
    // becomes that single line in ansi form.
    void okTestsTheText() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        ScriptedDialogs dialogs;
        Tfr2BarCodePDFView view;
        const QString before = describe(view);
        RecordingDesigner designer;
        QString typedAfterError;
        answerEditor<Tfr2BarCodePDFForm>(dialogs, [&](Tfr2BarCodePDFForm& f) {
            f.M1->setText(text);
            const int result = pressOk(f);
            typedAfterError = f.M1->text();
            return result;
        });
        QCOMPARE(editPdf417View(view, designer), accepted);
        if (accepted) {
            QVERIFY(dialogs.messages().empty());
            QCOMPARE(view.Memo, tmpl::Lines{ansi(text.toStdString())});
        } else {
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QCOMPARE(dialogs.messages()[0].text, QStringLiteral("条码错误"));
            QCOMPARE(dialogs.messages()[0].caption, QStringLiteral("错误"));
            QCOMPARE(typedAfterError, text);
            QCOMPARE(describe(view), before);
            QVERIFY(designer.undoPoints.isEmpty());
        }
    }

    // Rows and checks come from shared helpers in the test support, parameterised by the form
    // type.
    void zoomButtons_data() { mirel::test::addZoomButtonRows(); }
    void zoomButtons() { mirel::test::checkZoomButtons<Tfr2BarCodePDFForm>(); }

    // A zoom that is no number: the buttons say so and leave it; OK says so and
    // keeps the dialog open without touching the object.
    void aZoomThatIsNoNumber() {
        ScriptedDialogs dialogs;
        Tfr2BarCodePDFView view;
        const QString before = describe(view);
        RecordingDesigner designer;
        answerEditor<Tfr2BarCodePDFForm>(dialogs, [&](Tfr2BarCodePDFForm& f) {
            f.M1->setText(QStringLiteral("NEW"));
            f.eZoom->setText(QStringLiteral("zwei"));
            // Each click meets the same non-number and reports it, giving two of the three
            // messages; the third comes from OK. All three carry the parser's text quoting zwei.
            f.frSpeedButton1->click();
            f.frSpeedButton2->click();
            return pressOk(f);
        });
        // The rejected zoom keeps OK from storing anything, so NEW never reaches the view and
        // editPdf417View returns false.
        QVERIFY(!editPdf417View(view, designer));
        QCOMPARE(describe(view), before);
        QCOMPARE(dialogs.messages().size(), size_t(3));
        for (const auto& m : dialogs.messages())
            QCOMPARE(m.text,
                     QStringLiteral("放大倍数必须是一个数。\n\n详细信息：'zwei' is not a valid floating point value"));
    }

    void cancelChangesNothing() {
        // Starts from values unlike a new object's, so a Cancel that wrote anything back would
        // show. The lambda edits the controls for exactly these four fields: code, view text, zoom
        // and rotation.
        Tfr2BarCodePDFView view;
        view.Memo = {"A1", "B2"};
        view.Zoom = 2.5;
        view.Rotation = 90;
        view.ShowText = false;
        mirel::test::checkCancelChangesNothing<Tfr2BarCodePDFView, Tfr2BarCodePDFForm>(
            editPdf417View, describe, view, [](Tfr2BarCodePDFForm& f) {
                f.M1->setText(QStringLiteral("999"));
                f.ckViewText->setChecked(true);
                f.eZoom->setText(QStringLiteral("7"));
                f.RB1->setChecked(true);
            });
    }

    void expressionButton() { mirel::test::checkExpressionButton<Tfr2BarCodePDFForm>("[二维码]"); }

    // What the editor stores is what a saved template holds.
    void anEditedObjectSurvivesSaving() {
        // The object class is registered so a template holding it can be saved and read back. The
        // expected text keeps text=1 because the view-text box is left alone, and RB3 stores 180.
        registerPdf417Objects();
        mirel::test::checkAnEditSurvivesSaving<Tfr2BarCodePDFView, Tfr2BarCodePDFForm>(
            editPdf417View, describe, QSize(273, 81),
            [](Tfr2BarCodePDFForm& f) {
                f.M1->setText(QStringLiteral("[二维码]"));
                f.ckCheckSum->setChecked(false);
                f.eZoom->setText(QStringLiteral("3"));
                f.RB3->setChecked(true);
            },
            QStringLiteral("memo=1[[二维码]] check=0 text=1 zoom=3 rot=180 field=0"));
    }

    void installedAsTheObjectsEditor() {
        // Both the object and its editor are registered, so opening an object finds this form
        // under its object name.
        registerPdf417Objects();
        registerPdf417Editor();
        mirel::test::checkOpensItsEditor<Tfr2BarCodePDFView, Tfr2BarCodePDFForm>("LOT 7", "fr2BarCodePDFForm");
        // Clears the editor entry again, so slots that run after this one do not find the form
        // installed.
        mirel::tmpl::addinRegistry().SetEditor("Tfr2BarCodePDFView", {});
    }
};

// Creates the application and runs every private slot in declaration order, each _data slot
// supplying rows to the slot of the same name.
QTEST_MAIN(Pdf417FormTest)
#include "Pdf417FormTest.moc"
