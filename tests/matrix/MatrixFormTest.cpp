// The QR Code / Data Matrix editor, driven through its controls with scripted
// dialogs: what it loads and stores, the controls that apply to the symbology
// chosen, what OK refuses (and says why), Cancel, and its place as the
// object's editor.

#include "matrix/ui/TfrMatrixCodeForm.h"

#include "core/ui/Dialogs.h"
#include "matrix/TfrMatrixCodeView.h"
#include "support/DialogCheck.h"
#include "support/SymbolEditorCheck.h"
#include "support/TestSupport.h"
#include "template/AddinRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace mirel::matrix;
using mirel::test::ansi;
using mirel::test::answerEditor;
using mirel::test::memoText;
using mirel::test::pressOk;
using mirel::test::RecordingDesigner;
using mirel::ui::ScriptedDialogs;
namespace tmpl = mirel::tmpl;

namespace {

// Puts every stored field of the view into one line, so that one comparison checks them all and a
// failure shows which field differs. The first arg call fills %1 to %3 with the memo text and the
// names of the symbology and the error correction, and the later calls fill %4 to %9 in order.
QString describe(const TfrMatrixCodeView& v) {
    return QStringLiteral("memo=%1 type=%2 ecc=%3 size=%4 link=%5 resolver=%6 gtin=%7 zoom=%8 rot=%9")
        .arg(memoText(v.Memo), QString::fromLatin1(matrixTypeName(v.Symbology)), QString::fromLatin1(qrEccName(v.Ecc)))
        .arg(v.Size)
        .arg(v.DigitalLink)
        .arg(mirel::core::toUnicode(v.Resolver), mirel::core::toUnicode(v.Gtin))
        .arg(v.Zoom)
        .arg(v.Rotation);
}

} // namespace

class MatrixFormTest : public QObject {
    Q_OBJECT

private slots:
    // The form must open with its caption and its accelerator label, offer four symbologies, keep
    // the checksum and text boxes hidden, and have no control cut off (cutControls gives an empty
    // list). The screenshot is saved under the form's class name.
    void captionsAndLayout() {
        TfrMatrixCodeForm f;
        QCOMPARE(f.windowTitle(), QStringLiteral("二维码编辑器"));
        QCOMPARE(f.Label1->text(), QStringLiteral("内容(&C)"));
        QCOMPARE(f.cbType->count(), 4);
        QVERIFY(!f.ckCheckSum->isVisibleTo(&f));
        QVERIFY(!f.ckViewText->isVisibleTo(&f));
        QCOMPARE(mirel::test::cutControls(f).join(QStringLiteral("; ")), QString());
        mirel::test::saveScreenshot(f, QStringLiteral("TfrMatrixCodeForm"));
    }

    // The error correction applies to QR Code only; a Digital Link is a plain
    // text, so not for the GS1 symbologies; address and GTIN with the link only.
    void controlsFollowTheSymbology_data() {
        // type is the cbType index, and link is ckLink's state, set before the type is chosen.
        // ecc, linkBox and fields are the expected enabled states of cbEcc, of ckLink, and of both
        // eResolver and eGtin.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("ecc");
        QTest::addColumn<bool>("linkBox");
        QTest::addColumn<bool>("fields");
        // clang-format off
        QTest::newRow("QR")                 << 0 << false << true  << true  << false;
        QTest::newRow("QR, link")           << 0 << true  << true  << true  << true;
        QTest::newRow("Data Matrix, link")  << 1 << true  << false << true  << true;
        // A link box that is checked but disabled leaves the resolver and GTIN disabled, so the
        // fields follow the box only while it applies.
        QTest::newRow("GS1 Data Matrix")    << 2 << true  << false << false << false;
        QTest::newRow("GS1 QR")             << 3 << true  << true  << false << false;
        // clang-format on
    }
    void controlsFollowTheSymbology() {
        QFETCH(int, type);
        QFETCH(bool, link);
        QFETCH(bool, ecc);
        QFETCH(bool, linkBox);
        QFETCH(bool, fields);
        TfrMatrixCodeForm f;
        // The box is checked first, so each row sees the states left after the symbology changes,
        // including a box that was checked before it became disabled.
        f.ckLink->setChecked(link);
        f.cbType->setCurrentIndex(type);
        QCOMPARE(f.cbEcc->isEnabled(), ecc);
        QCOMPARE(f.ckLink->isEnabled(), linkBox);
        QCOMPARE(f.eResolver->isEnabled(), fields);
        QCOMPARE(f.eGtin->isEnabled(), fields);
    }

    void loadsAndStoresEveryField() {
        ScriptedDialogs dialogs;
        TfrMatrixCodeView view;
        view.Memo = {ansi("[frDBDataSet1.\"key1\"]")};
        view.Symbology = MatrixType::DataMatrix;
        view.Size = 3;
        view.Zoom = 2;
        view.Rotation = 180;
        QString loaded;
        RecordingDesigner designer;
        // The callback runs when the editor opens: it records what the form loaded, then sets
        // every control and presses OK.
        answerEditor<TfrMatrixCodeForm>(dialogs, [&](TfrMatrixCodeForm& f) {
            // Loaded from the view: cbType 1 for Data Matrix, eSize index 3 for Size 3, zoom text
            // 2, and RB3 checked for a rotation of 180, which gives the expected tail "1 3 2 1".
            loaded = QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(f.M1->text())
                         .arg(f.cbType->currentIndex())
                         .arg(f.eSize->currentIndex())
                         .arg(f.eZoom->text())
                         .arg(f.RB3->isChecked());
            // Index 3 of cbEcc is stored as H and RB2 as a rotation of 90. The resolver's
            // surrounding spaces are dropped on store, while the 13-digit GTIN is stored as typed.
            f.cbType->setCurrentIndex(0);
            f.cbEcc->setCurrentIndex(3);
            f.eSize->setCurrentIndex(0);
            f.ckLink->setChecked(true);
            f.eResolver->setText(QStringLiteral(" https://brand.example "));
            f.eGtin->setText(QStringLiteral("9521234543213"));
            f.RB2->setChecked(true);
            return pressOk(f);
        });
        QVERIFY(editMatrixView(view, designer));
        QCOMPARE(loaded, QStringLiteral("[frDBDataSet1.\"key1\"] 1 3 2 1"));
        QCOMPARE(describe(view), QStringLiteral("memo=[frDBDataSet1.\"key1\"] type=QR ecc=H size=0 link=1 "
                                                "resolver=https://brand.example gtin=9521234543213 zoom=2 rot=90"));
        QVERIFY(dialogs.messages().empty());
        // One accepted edit makes exactly one undo point in the designer.
        QCOMPARE(designer.undoPoints.size(), 1);
    }

    // An empty message means OK is accepted, except in the "too long" row: its refusal text is
    // matched by its prefix only, and the row is recognised by its data tag.
    void okRefusesWhatMakesNoSymbol_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gtin");
        QTest::addColumn<QString>("message"); // empty: accepted
        // clang-format off
        QTest::newRow("QR text") << 0 << false << "防伪码 ABC" << "" << "";
        // A GS1 QR text that holds a bracketed expression is accepted.
        QTest::newRow("expression") << 3 << false << "(01)09521234543213(21)[frDBDataSet1.\"key1\"]" << "" << "";
        QTest::newRow("GS1 check digit") << 3 << false << "(01)09521234543214" << ""
            << "无法生成二维码：(01) 09521234543214: wrong check digit, should be 3";
        QTest::newRow("too long") << 1 << false << QString(4000, QLatin1Char('x')) << "" << "";
        // With the link on, the GTIN field is checked on its own and refused with the Digital Link
        // message, not the symbol message.
        QTest::newRow("link GTIN") << 0 << true << "[frDBDataSet1.\"key1\"]" << "09521234543214"
            << "GS1 数字链接有误：GTIN 09521234543214: wrong check digit, should be 3";
        // With the link on, the text is the serial (21), so the space at position 3 of "AB CD" is
        // refused.
        QTest::newRow("link serial") << 0 << true << "AB CD" << "09521234543213"
            << "无法生成二维码：(21) AB CD: ' ' at position 3 is not allowed in a GS1 element";
        QTest::newRow("link") << 0 << true << "ABC123" << "09521234543213" << "";
        // clang-format on
    }
    void okRefusesWhatMakesNoSymbol() {
        QFETCH(int, type);
        QFETCH(bool, link);
        QFETCH(QString, text);
        QFETCH(QString, gtin);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        TfrMatrixCodeView view;
        const QString before = describe(view);
        RecordingDesigner designer;
        answerEditor<TfrMatrixCodeForm>(dialogs, [&](TfrMatrixCodeForm& f) {
            f.M1->setText(text);
            f.cbType->setCurrentIndex(type);
            f.ckLink->setChecked(link);
            f.eResolver->setText(QStringLiteral("https://brand.example"));
            f.eGtin->setText(gtin);
            return pressOk(f);
        });
        const bool tooLong = QTest::currentDataTag() == QLatin1String("too long");
        const bool accepted = message.isEmpty() && !tooLong;
        QCOMPARE(editMatrixView(view, designer), accepted);
        if (accepted) {
            QVERIFY(dialogs.messages().empty());
            return;
        }
        // A refused OK shows exactly one message, and both the view and the undo list stay as they
        // were.
        QCOMPARE(dialogs.messages().size(), size_t(1));
        if (tooLong)
            QVERIFY(
                dialogs.messages()[0].text.startsWith(QStringLiteral("无法生成二维码：text too long for DataMatrix")));
        else
            QCOMPARE(dialogs.messages()[0].text, message);
        QCOMPARE(describe(view), before);
        QVERIFY(designer.undoPoints.isEmpty());
    }

    void cancelChangesNothing() {
        TfrMatrixCodeView view;
        // The memo, zoom and rotation are not defaults, so any store on Cancel, even of defaults,
        // would change what describe shows.
        view.Memo = {"A1"};
        view.Zoom = 2.5;
        view.Rotation = 90;
        // The helper is given the edit function, describe, the view, and a mutator that changes
        // the text, symbology, link, zoom and rotation.
        mirel::test::checkCancelChangesNothing<TfrMatrixCodeView, TfrMatrixCodeForm>(
            editMatrixView, describe, view, [](TfrMatrixCodeForm& f) {
                f.M1->setText(QStringLiteral("999"));
                f.cbType->setCurrentIndex(1);
                f.ckLink->setChecked(true);
                f.eZoom->setText(QStringLiteral("7"));
                f.RB1->setChecked(true);
            });
    }

    void installedAsTheObjectsEditor() {
        registerMatrixObjects();
        registerMatrixEditor();
        mirel::test::checkOpensItsEditor<TfrMatrixCodeView, TfrMatrixCodeForm>("LOT 7", "frMatrixCodeForm");
        // Clearing the editor keeps this registration from reaching later tests in the same
        // process.
        tmpl::addinRegistry().SetEditor("TfrMatrixCodeView", {});
    }
};

QTEST_MAIN(MatrixFormTest)
#include "MatrixFormTest.moc"
