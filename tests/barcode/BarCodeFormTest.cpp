// The barcode editor, driven through its controls with scripted dialogs: what
// it loads from a barcode object, what OK stores, the test of the code on OK,
// the zoom buttons, and that Cancel leaves the object alone.

#include "barcode/ui/TfrBarCodeForm.h"

#include "barcode/TfrBarCodeView.h"
#include "core/ui/Dialogs.h"
#include "support/DialogCheck.h"
#include "support/SymbolEditorCheck.h"
#include "support/TestSupport.h"
#include "template/AddinRegistry.h"
#include "template/TfrReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace mirel::barcode;
using mirel::test::ansi;
using mirel::test::answerEditor;
using mirel::test::memoText;
using mirel::test::pressOk;
using mirel::test::RecordingDesigner;
using mirel::ui::ScriptedDialogs;
namespace tmpl = mirel::tmpl;

namespace {

// What a test reads of the object, in one line, so a comparison shows all of it.
QString describe(const TfrBarCodeView& v) {
    return QStringLiteral("memo=[%1] type=%2 check=%3 text=%4 zoom=%5 rot=%6")
        .arg(memoText(v.Memo))
        .arg(v.BarType)
        .arg(v.CalcCheckSum)
        .arg(v.ShowText)
        .arg(v.Zoom)
        .arg(v.Rotation);
}

} // namespace

// QtTest runs each private slot as one test and calls init before each of them. The slots ending
// in _data supply the rows for the slot of the same name, which reads them with QFETCH.
class BarCodeFormTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with no editor registered for TfrBarCodeView, whatever the slots before it
    // installed. installedAsTheObjectsEditor registers one, so without this reset the outcome of
    // later tests would depend on the order they run in.
    void init() { mirel::tmpl::addinRegistry().SetEditor("TfrBarCodeView", {}); }

    void captionsAndLayout() {
        TfrBarCodeForm f;
        QCOMPARE(f.windowTitle(), QStringLiteral("条码编辑器"));
        // The dialog keeps a fixed size, 269 by 249 pixels. The layout check after show() relies
        // on every control fitting inside it.
        QCOMPARE(f.size(), QSize(269, 249));
        QCOMPARE(f.Label1->text(), QStringLiteral("代码(&C)"));
        QCOMPARE(f.Label2->text(), QStringLiteral("条码类型(&T)"));
        QCOMPARE(f.Label3->text(), QStringLiteral("&放大:"));
        // The zoom label's mnemonic moves focus to the zoom field through this buddy link.
        QCOMPARE(f.Label3->buddy(), f.eZoom);
        QCOMPARE(f.GroupBox1->title(), QStringLiteral("选项"));
        QCOMPARE(f.GroupBox2->title(), QStringLiteral("旋转"));
        QCOMPARE(f.ckCheckSum->text(), QStringLiteral("校验和"));
        QCOMPARE(f.ckViewText->text(), QStringLiteral("目读数字(&H)"));
        QCOMPARE(f.M1Button->toolTip(), QStringLiteral("插入表达式"));
        QCOMPARE(f.bOk->text(), QStringLiteral("确认"));
        QCOMPARE(f.bCancel->text(), QStringLiteral("取消"));
        QVERIFY(f.bOk->isDefault());
        QCOMPARE(f.M1->text(), QStringLiteral("0"));
        QCOMPARE(f.eZoom->text(), QStringLiteral("1"));
        QVERIFY(f.RB1->isChecked());
        QCOMPARE(f.RB4->text(), QStringLiteral("270"));
        // The list index is the stored type number.
        QCOMPARE(f.cbType->count(), 23);
        QCOMPARE(f.cbType->currentIndex(), 0);
        QCOMPARE(f.cbType->itemText(bcCode39), QStringLiteral("Code39"));
        QCOMPARE(f.cbType->itemText(bcCodeCodabar), QStringLiteral("Codebar"));
        QCOMPARE(f.cbType->itemText(bcCodeEAN128C), QStringLiteral("EAN128C"));
        // Without a designer there is no expression builder to open.
        QVERIFY(!f.M1Button->isEnabled());

        // The window must be shown and exposed before the focus check and the layout check, since
        // both need real widget geometry.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The code entry M1 takes the first focus, so typing starts in the code field.
        QCOMPARE(QApplication::focusWidget(), f.M1);
        // Each entry cutControls returns fails the test, and the failure message lists the entries
        // one per line.
        const QStringList cut = mirel::test::cutControls(f);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        mirel::test::saveScreenshot(f, QStringLiteral("TfrBarCodeForm"));
    }

    // answerEditor scripts the next modal TfrBarCodeForm. The lambda runs while the dialog is
    // open, and its return value becomes the dialog's result. A Rejected result makes
    // editBarcodeView return false.
    void newObjectOpensWithItsDefaults() {
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        RecordingDesigner designer;
        QString seen;
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            // arg prints booleans as 1 or 0. So the expected "12345678 Code39 1 1 1 1" reads as:
            // code 12345678, type Code39, checksum on, readable text on, zoom 1, and the 0-degree
            // button RB1 checked.
            seen = QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(f.M1->text(), f.cbType->currentText())
                       .arg(f.ckCheckSum->isChecked())
                       .arg(f.ckViewText->isChecked())
                       .arg(f.eZoom->text())
                       .arg(f.RB1->isChecked());
            return int(QDialog::Rejected);
        });
        QVERIFY(!editBarcodeView(view, designer));
        QCOMPARE(seen, QStringLiteral("12345678 Code39 1 1 1 1"));
        // Exactly one dialog opened, recorded under its object name, so no error box or second
        // editor appeared.
        QCOMPARE(dialogs.dialogsShown(), QStringList{QStringLiteral("frBarCodeForm")});
    }

    void okStoresEveryField() {
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        view.Memo = {"111", "222", "333"};
        RecordingDesigner designer;
        // RecordingDesigner calls snapshot whenever it records an undo point. undoPoints therefore
        // holds the object as it was at that moment, in describe's format.
        designer.snapshot = [&] { return describe(view); };
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            f.M1->setText(QStringLiteral("[条形码编号]"));
            // The list index becomes the stored type, so choosing bcCodeEAN13 shows up as type=14
            // in describe below.
            f.cbType->setCurrentIndex(bcCodeEAN13);
            f.ckCheckSum->setChecked(false);
            f.ckViewText->setChecked(false);
            f.eZoom->setText(QStringLiteral("1.5"));
            // RB3 is the 180-degree button, stored as rot=180.
            f.RB3->setChecked(true);
            // pressOk's result is returned as the dialog's result. A refused OK therefore ends the
            // scripted dialog without acceptance, and the test sees editBarcodeView return false.
            return pressOk(f);
        });
        QVERIFY(editBarcodeView(view, designer));
        // The undo point comes before the change; afterwards the memo is one line.
        QCOMPARE(designer.undoPoints,
                 QStringList{QStringLiteral("memo=[111|222|333] type=3 check=1 text=1 zoom=1 rot=0")});
        // The three memo lines become the single line typed into M1. Both checkboxes store 0, and
        // the zoom text "1.5" is stored as the number 1.5.
        QCOMPARE(describe(view), QStringLiteral("memo=[[条形码编号]] type=14 check=0 text=0 zoom=1.5 rot=180"));
        // An accepted edit raises no message box.
        QVERIFY(dialogs.messages().empty());
    }

    void rotationLoadsAndStores_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("saved");
        // clang-format off
        QTest::newRow("0") << 0.0 << "RB1" << 0.0;
        // Each of the four supported angles loads into its own radio button and is saved back
        // unchanged.
        QTest::newRow("90") << 90.0 << "RB2" << 90.0;
        QTest::newRow("180") << 180.0 << "RB3" << 180.0;
        QTest::newRow("270") << 270.0 << "RB4" << 270.0;
        // Any other angle (only from a damaged template) shows and saves as 270.
        QTest::newRow("45") << 45.0 << "RB4" << 270.0;
        // -90 is not normalised to 270 when loading. It falls to RB4 like any other unmatched
        // angle.
        QTest::newRow("-90") << -90.0 << "RB4" << 270.0;
        // clang-format on
    }
    void rotationLoadsAndStores() {
        QFETCH(double, stored);
        QFETCH(QString, button);
        QFETCH(double, saved);
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        // Only the rotation differs from a new object. The rest of the dialog stays at its
        // defaults, which OK already accepts.
        view.Rotation = stored;
        RecordingDesigner designer;
        QString checked;
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            // The object names of all checked radio buttons are concatenated. The comparison with
            // one button name therefore also fails if two buttons are checked at once.
            for (auto* rb : f.findChildren<QRadioButton*>())
                if (rb->isChecked())
                    checked += rb->objectName();
            return pressOk(f);
        });
        QVERIFY(editBarcodeView(view, designer));
        QCOMPARE(checked, button);
        // QCOMPARE on doubles compares fuzzily, which is enough for the exact angles used here.
        QCOMPARE(view.Rotation, saved);
    }

    // OK test-encodes a literal text with the chosen type and check digit; an
    // expression is evaluated per label and taken as it is.
    void okTestsTheCode_data() {
        // type is the list index as an int, which the slot passes straight to setCurrentIndex.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("checksum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // clang-format off
        QTest::newRow("EAN13 letters") << int(bcCodeEAN13) << true << "12a" << false;
        // A text in square brackets is an expression. It is accepted without test-encoding, even
        // for a numeric-only type.
        QTest::newRow("EAN13 expression") << int(bcCodeEAN13) << true << "[条形码编号]" << true;
        QTest::newRow("EAN13 digits") << int(bcCodeEAN13) << true << "690123456789" << true;
        // An empty code passes the EAN-13 test. ModelTest shows an empty EAN-13 text padded to
        // thirteen zeros.
        QTest::newRow("EAN13 empty") << int(bcCodeEAN13) << true << "" << true;
        // Code 128C accepts an odd number of digits. ModelTest shows "12345" built as "012345".
        QTest::newRow("Code128C odd count") << int(bcCode128C) << false << "12345" << true;
        QTest::newRow("Code93 lower case") << int(bcCode93) << false << "abc" << false;
        // The extended form of Code 93 accepts the lower-case letters that the plain form refuses.
        QTest::newRow("Code93 Extended lower case") << int(bcCode93Extended) << false << "abc" << true;
        // The same text "AB12" for EAN128A is refused with a check digit and accepted without one,
        // so the check box takes part in the test.
        QTest::newRow("EAN128A letters, check digit") << int(bcCodeEAN128A) << true << "AB12" << false;
        QTest::newRow("EAN128A letters, no check digit") << int(bcCodeEAN128A) << false << "AB12" << true;
        QTest::newRow("Code39 Chinese") << int(bcCode39) << true << "条码" << false;
        // UPC-E0 is numeric-only, so a letter fails the test.
        QTest::newRow("UPC_E0 letters") << int(bcCodeUPC_E0) << false << "12x" << false;
        // clang-format on
    }
    void okTestsTheCode() {
        QFETCH(int, type);
        QFETCH(bool, checksum);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        const QString before = describe(view);
        RecordingDesigner designer;
        int firstResult = -1;
        QString typedAfterError;
        // Only the first OK is pressed. Its result is also the dialog's result, so a refusal ends
        // the scripted dialog as not accepted.
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            f.M1->setText(text);
            f.cbType->setCurrentIndex(type);
            f.ckCheckSum->setChecked(checksum);
            firstResult = pressOk(f);
            // The entry is read after the refused OK, to show that the error box does not clear or
            // change what was typed.
            typedAfterError = f.M1->text();
            return firstResult;
        });
        QCOMPARE(editBarcodeView(view, designer), accepted);
        QCOMPARE(firstResult == QDialog::Accepted, accepted);
        if (accepted) {
            QVERIFY(dialogs.messages().empty());
            // The memo becomes exactly one line: the entry as typed, converted by ansi. This holds
            // for expressions and empty text too, not the text with a check digit added.
            QCOMPARE(view.Memo, tmpl::Lines{ansi(text.toStdString())});
            QCOMPARE(int(view.BarType), type);
        } else {
            // A refused code raises exactly one message box.
            QCOMPARE(dialogs.messages().size(), size_t(1));
            QCOMPARE(dialogs.messages()[0].text, QStringLiteral("条码错误"));
            QCOMPARE(dialogs.messages()[0].caption, QStringLiteral("错误"));
            QCOMPARE(dialogs.messages()[0].icon, mirel::ui::MessageIcon::Error);
            // The dialog stayed open with the entry as typed; nothing was stored.
            QCOMPARE(typedAfterError, text);
            // After the refusal, neither the fields nor the memo of the object changed, and no
            // undo point was recorded.
            QCOMPARE(describe(view), before);
            QVERIFY(designer.undoPoints.isEmpty());
        }
    }

    // EAN8 refuses "12a" on the first OK. The scripted dialog then stays open, and the mended
    // entry is accepted on the second OK.
    void aMendedEntryIsTakenOnTheSecondOk() {
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        RecordingDesigner designer;
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            f.cbType->setCurrentIndex(bcCodeEAN8);
            f.M1->setText(QStringLiteral("12a"));
            // This guard ends the script if the first OK is unexpectedly accepted. The final check
            // on the message count then fails instead of a second OK running.
            if (pressOk(f) == QDialog::Accepted)
                return int(QDialog::Accepted);
            f.M1->setText(QStringLiteral("1234567"));
            return pressOk(f);
        });
        QVERIFY(editBarcodeView(view, designer));
        // The one message is the refusal of "12a". The second OK raised none.
        QCOMPARE(dialogs.messages().size(), size_t(1));
        // The seven digits are stored as typed, without the check digit the EAN-8 build would add.
        QCOMPARE(view.Memo, tmpl::Lines{"1234567"});
        QCOMPARE(int(view.BarType), int(bcCodeEAN8));
    }

    // The zoom-button rows and checks are shared with the other editors that have a zoom field.
    void zoomButtons_data() { mirel::test::addZoomButtonRows(); }
    void zoomButtons() { mirel::test::checkZoomButtons<TfrBarCodeForm>(); }

    // Both zoom buttons refuse a zoom text that does not parse as a number. The comma is not taken
    // as a decimal separator.
    void aZoomThatIsNoNumber() {
        ScriptedDialogs dialogs;
        TfrBarCodeForm f;
        // No dialog is run here. ScriptedDialogs only collects the message boxes the buttons
        // raise.
        f.eZoom->setText(QStringLiteral("1,5x"));
        f.frSpeedButton1->click();
        f.frSpeedButton2->click();
        // Neither button changes the text it could not parse.
        QCOMPARE(f.eZoom->text(), QStringLiteral("1,5x"));
        // Each click raises its own error box, so two clicks give two messages.
        QCOMPARE(dialogs.messages().size(), size_t(2));
        QCOMPARE(dialogs.messages()[0].text,
                 QStringLiteral("放大倍数必须是一个数。\n\n详细信息：'1,5x' is not a valid floating point value"));
        QCOMPARE(dialogs.messages()[1].caption, QStringLiteral("错误"));
    }

    // A zoom that cannot be stored keeps the dialog open on OK, and nothing of
    // the object changes: not the memo, not the other fields.
    void okRefusesAZoomItCannotStore_data() {
        // zoom is the text typed into the field. message is the exact text of the single error box
        // that OK raises.
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("letters") << "abc" << "放大倍数必须是一个数。\n\n详细信息：'abc' is not a valid floating point value";
        // An empty field counts as not a number, not as zero.
        QTest::newRow("empty") << "" << "放大倍数必须是一个数。\n\n详细信息：'' is not a valid floating point value";
        // Zero, negative and very large values parse but fall outside the range above 0 and up to
        // 1000, and get the range message.
        QTest::newRow("zero") << "0" << "放大必须大于 0, 且不超过 1000";
        QTest::newRow("negative") << "-2" << "放大必须大于 0, 且不超过 1000";
        QTest::newRow("huge") << "1e300" << "放大必须大于 0, 且不超过 1000";
        // clang-format on
    }
    // The code text and the readable-text box are changed too. The before/after comparison thus
    // shows that a refused zoom stores no field at all, not just no zoom.
    void okRefusesAZoomItCannotStore() {
        QFETCH(QString, zoom);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        view.Memo = {"ABC"};
        const QString before = describe(view);
        RecordingDesigner designer;
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            f.M1->setText(QStringLiteral("XYZ"));
            f.ckViewText->setChecked(false);
            f.eZoom->setText(zoom);
            return pressOk(f);
        });
        // A refused OK ends this script, because pressOk's result is returned as the dialog's
        // result.
        QVERIFY(!editBarcodeView(view, designer));
        QCOMPARE(describe(view), before);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.messages()[0].text, message);
    }

    void cancelChangesNothing() {
        TfrBarCodeView view;
        // Every stored field differs from a new object's value, and every control edit below
        // differs from these, so any field stored on Cancel would show in describe.
        view.Memo = {"A1", "B2"};
        view.BarType = bcCode128B;
        view.Zoom = 2.5;
        view.Rotation = 90;
        view.CalcCheckSum = false;
        mirel::test::checkCancelChangesNothing<TfrBarCodeView, TfrBarCodeForm>(
            editBarcodeView, describe, view, [](TfrBarCodeForm& f) {
                f.M1->setText(QStringLiteral("999"));
                f.cbType->setCurrentIndex(bcCodeEAN8);
                f.ckCheckSum->setChecked(true);
                f.eZoom->setText(QStringLiteral("7"));
                f.RB4->setChecked(true);
            });
    }

    // The expression check is shared with other editors; the argument is the expression text used
    // for this form.
    void expressionButton() { mirel::test::checkExpressionButton<TfrBarCodeForm>("[条形码编号]"); }

    void aDamagedTypeIsKeptUntilOneIsChosen() {
        ScriptedDialogs dialogs;
        TfrBarCodeView view;
        // Type 40 lies beyond the 23 list entries, so the combo box can select nothing for it.
        view.BarType = 40;
        view.Memo = {"[编头]"};
        RecordingDesigner designer;
        int shown = 0;
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) {
            shown = f.cbType->currentIndex();
            return pressOk(f);
        });
        // OK with an expression in the memo does not test-encode, so the unknown type passes.
        QVERIFY(editBarcodeView(view, designer));
        // currentIndex -1 means no entry is selected.
        QCOMPARE(shown, -1);
        // OK without a selection keeps the stored type instead of writing -1 or 0.
        QCOMPARE(int(view.BarType), 40);
        // A literal text cannot be tested without a type: the error box.
        view.Memo = {"123"};
        // The same object with a literal memo: OK must test-encode, has no listed type to use, and
        // is refused.
        answerEditor<TfrBarCodeForm>(dialogs, [&](TfrBarCodeForm& f) { return pressOk(f); });
        QVERIFY(!editBarcodeView(view, designer));
        // The refusal is the only message box in this test, since the accepted run before it
        // raised none.
        QCOMPARE(dialogs.messages().size(), size_t(1));
    }

    // What the editor stores is what a saved template holds.
    void anEditedObjectSurvivesSaving() {
        // The barcode object types are registered before the helper runs.
        registerBarcodeObjects();
        // The helper takes the editor, describe, an object size and the control edits. The
        // expected line shows Code128B stored as type=6 and RB2 as rot=90.
        mirel::test::checkAnEditSurvivesSaving<TfrBarCodeView, TfrBarCodeForm>(
            editBarcodeView, describe, QSize(142, 54),
            [](TfrBarCodeForm& f) {
                f.M1->setText(QStringLiteral("[条形码编号]"));
                f.cbType->setCurrentIndex(bcCode128B);
                f.ckViewText->setChecked(false);
                f.eZoom->setText(QStringLiteral("1.5"));
                f.RB2->setChecked(true);
            },
            QStringLiteral("memo=[[条形码编号]] type=6 check=1 text=0 zoom=1.5 rot=90"));
    }

    void installedAsTheObjectsEditor() {
        registerBarcodeObjects();
        registerBarcodeEditor();
        // Registering the editor again must not add a second entry or replace the first in a way
        // that changes which editor opens.
        registerBarcodeEditor(); // a second time changes nothing
        // Opening the object's editor must bring up the dialog named frBarCodeForm.
        mirel::test::checkOpensItsEditor<TfrBarCodeView, TfrBarCodeForm>("4711", "frBarCodeForm");
    }
};

// QTEST_MAIN creates the QApplication that widget tests need and runs every private slot. The moc
// include supplies the Q_OBJECT code for a class declared inside a .cpp file.
QTEST_MAIN(BarCodeFormTest)
#include "BarCodeFormTest.moc"
