// The designer's dialogs, each filled and confirmed through scripted dialogs:
// what it shows of its object, what OK stores, what Cancel leaves alone, and
// the entries each refuses.

#include "designer/DesignerDialogs.h"
#include "designer/TfrDocOptForm.h"
#include "designer/TfrExprForm.h"
#include "designer/TfrFieldsForm.h"
#include "designer/TfrMemoForm.h"
#include "designer/TfrPgoptForm.h"
#include "designer/TfrPictureForm.h"
#include "designer/TfrVarForm.h"

#include "core/ui/Dialogs.h"
#include "engine/DisplayFormat.h"
#include "engine/Functions.h"
#include "support/DialogCheck.h"
#include "support/TestSupport.h"
#include "template/BuiltinViews.h"
#include "template/PictureImage.h"
#include "template/TfrReport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace mirel::designer;
using mirel::AnsiString;
using mirel::test::ansi;
using mirel::ui::ScriptedDialogs;
namespace tmpl = mirel::tmpl;
namespace engine = mirel::engine;

namespace {

// Scripted answers receive a plain QDialog, so this casts it to the form the step expects. If
// another dialog opened, the whole run stops with qFatal naming the dialog's object, so later
// lines never work on a null form.
template <class Form>
Form& as(QDialog& dialog) {
    auto* form = qobject_cast<Form*>(&dialog);
    if (!form)
        qFatal("unexpected dialog %s", qPrintable(dialog.objectName()));
    return *form;
}

// The returned code is what a scripted answer hands back to ScriptedDialogs. If the button's
// handler refuses the entry and does not close the dialog, the result stays as it was;
// dataFieldChooser relies on this to see that OK did nothing.
int press(QPushButton* button) {
    button->click();
    return qobject_cast<QDialog*>(button->window())->result();
}

// Serialises every property the view describes into one compact string. Two snapshots then compare
// as plain text, which proves that OK without changes, or Cancel, left each property alone.
QString json(const tmpl::TfrView& view) {
    QJsonObject o;
    view.DescribeJson(o);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A name beginning with a blank marks a category, and the variables after it belong to it until
// the next category. Here "Plain" stands before any category, " 批次" holds 批号 and Line, and "
// Empty" holds nothing.
tmpl::TfrDataDictionary sampleDictionary() {
    tmpl::TfrDataDictionary d;
    d.Variables = {{"Plain", "1 + 1"},
                   {ansi(" 批次"), ""},
                   {ansi("批号"), ansi("[编头] + 'B7'")},
                   {"Line", "LINE#"},
                   {" Empty", ""}};
    return d;
}

// The builder lists these sources in this order. The dictionary is held by pointer, so it must
// outlive the returned value.
ExpressionSources sampleSources(const tmpl::TfrDataDictionary* dictionary) {
    ExpressionSources s;
    s.labelVariables = {QStringLiteral("no"), QStringLiteral("条形码编号"), QStringLiteral("编头")};
    s.dictionary = dictionary;
    s.systemVariables = standardSystemVariables();
    s.datasets = {{QStringLiteral("frDBDataSet1"), {QStringLiteral("ID"), QStringLiteral("NO")}},
                  {QStringLiteral("frDBDataSet2"), {QStringLiteral("名称"), QStringLiteral("规格")}}};
    s.functions = standardFunctionHints();
    return s;
}

// Shows the category at its position in Categories(), then selects the item whose text matches
// exactly. A missing item stops the run with qFatal.
void selectItem(TfrExprForm& f, const QString& category, const QString& item) {
    f.ShowCategory(int(f.Categories().indexOf(category)));
    const auto found = f.ItemList->findItems(item, Qt::MatchExactly);
    if (found.isEmpty())
        qFatal("no item %s in %s", qPrintable(item), qPrintable(category));
    f.ItemList->setCurrentItem(found.front());
}

// Showing the dialog and waiting until it is exposed gives the controls their real geometry before
// cutControls inspects them. A failure lists each control it reports; the screenshot is saved
// under the given name either way.
void checkLayout(QDialog& dialog, const QString& name) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList cut = mirel::test::cutControls(dialog);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    mirel::test::saveScreenshot(dialog, name);
}

} // namespace

// QTEST_MAIN runs each private slot as a test. A slot ending in _data supplies the rows that its
// namesake reads with QFETCH.
class DesignerDialogsTest : public QObject {
    Q_OBJECT

    tmpl::TfrDataDictionary m_dictionary = sampleDictionary();
    // m_sources points at m_dictionary, so m_dictionary must stay declared first: members are
    // initialised in declaration order.
    ExpressionSources m_sources = sampleSources(&m_dictionary);

private slots:
    // ---- expression builder

    void expressionBuilderLists() {
        TfrExprForm f(m_sources);
        // The order is label variables, dictionary, system variables, one category per dataset
        // under its name, then functions.
        QCOMPARE(f.Categories(),
                 (QStringList{"标签变量", "字典变量", "系统变量", "frDBDataSet1", "frDBDataSet2", "函数"}));
        f.ShowCategory(1);
        // Dictionary categories are no variables.
        QStringList items;
        for (int i = 0; i < f.ItemList->count(); ++i)
            items << f.ItemList->item(i)->text();
        // The variables keep their dictionary order; the two blank-prefixed names are left out.
        QCOMPARE(items, (QStringList{"Plain", "批号", "Line"}));
        f.ShowCategory(2);
        QVERIFY(f.ItemList->findItems(QStringLiteral("PAGE#"), Qt::MatchExactly).size() == 1);
        // Only the one entry named PAGE# is listed, and no entry with empty text is listed.
        QVERIFY(f.ItemList->findItems(QString(), Qt::MatchExactly).isEmpty());
        selectItem(f, QStringLiteral("函数"), QStringLiteral("COPY(s, from, count)"));
        // A function shows its signature as the hint; the label variable at 234 clears it.
        QCOMPARE(f.HintLabel->text(), QStringLiteral("COPY(s, from, count)"));
        selectItem(f, QStringLiteral("标签变量"), QStringLiteral("编头"));
        QCOMPARE(f.HintLabel->text(), QString());
        checkLayout(f, QStringLiteral("TfrExprForm"));
    }

    // Every function the language knows is offered, by its name.
    void functionHintsNameTheLanguagesFunctions() {
        for (const QString& hint : standardFunctionHints()) {
            // The text before '(' is the name, so "COPY(s, from, count)" gives "COPY".
            const QString name = hint.left(hint.indexOf(QLatin1Char('(')));
            QVERIFY2(engine::findFunction(name.toStdString()), qPrintable(hint));
        }
        // The list holds exactly 32 hints, each checked above against the engine.
        QCOMPARE(standardFunctionHints().size(), 32);
    }

    // Each row gives the starting text, cursor or selection, the item inserted, the expected text
    // and the cursor afterwards. A variable goes in within brackets with the cursor after it. A
    // function goes in with empty parentheses and the cursor between them. Brackets are added
    // unless the cursor already sits inside a bracket.
    void insertsAtTheCursor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("cursorAfter");
        // clang-format off
        QTest::newRow("label variable") << "" << 0 << 0 << "标签变量" << "条形码编号" << "[条形码编号]" << 7;
        // "[编头]" is 4 characters inserted at 4, so the cursor ends at 8.
        QTest::newRow("in the middle") << "No.  end" << 4 << 0 << "标签变量" << "编头" << "No. [编头] end" << 8;
        // The selection "xxx" from 2 is replaced by the 7 characters of "[PAGE#]", giving 2 + 7 =
        // 9.
        QTest::newRow("replaces a selection") << "A xxx B" << 2 << 3 << "系统变量" << "PAGE#" << "A [PAGE#] B" << 9;
        QTest::newRow("dictionary variable") << "" << 0 << 0 << "字典变量" << "批号" << "[批号]" << 4;
        // A field is written as [dataset."field"]; its 19 characters leave the cursor at the end.
        QTest::newRow("field") << "" << 0 << 0 << "frDBDataSet2" << "名称" << "[frDBDataSet2.\"名称\"]" << 19;
        // The cursor lands after "X [COPY(": 2 + 6 = 8, between the parentheses.
        QTest::newRow("function outside brackets") << "X " << 2 << 0 << "函数" << "COPY(s, from, count)"
                                                   << "X [COPY()]" << 8;
        // Inside "[]" no second pair of brackets is added; 1 + "UPPERCASE(" (10) = 11.
        QTest::newRow("function inside brackets") << "[]" << 1 << 0 << "函数" << "UPPERCASE(s)"
                                                  << "[UPPERCASE()]" << 11;
        // A closed bracket before the cursor does not count as open, so new brackets are added; 4
        // + 6 = 10.
        QTest::newRow("after a closed bracket") << "[a] " << 4 << 0 << "函数" << "DATE()" << "[a] [DATE()]" << 10;
        // clang-format on
    }
    void insertsAtTheCursor() {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, selectionLength);
        QFETCH(QString, category);
        QFETCH(QString, item);
        QFETCH(QString, result);
        QFETCH(int, cursorAfter);
        TfrExprForm f(m_sources);
        f.ExprEdit->setText(text);
        // setSelection takes a start and a length, so the insertion replaces the selected
        // characters.
        if (selectionLength)
            f.ExprEdit->setSelection(cursor, selectionLength);
        else
            f.ExprEdit->setCursorPosition(cursor);
        selectItem(f, category, item);
        f.InsertButton->click();
        QCOMPARE(f.ExprEdit->text(), result);
        QCOMPARE(f.ExprEdit->cursorPosition(), cursorAfter);
    }

    void chooseExpressionConfirmsOrLeavesTheText() {
        ScriptedDialogs dialogs;
        AnsiString text = ansi("[编头]-");
        QString shown;
        dialogs.answerDialog([&](QDialog& d) {
            // The form opens showing the current text, converted from the ANSI string. end(false)
            // moves the cursor to the end, so the double-clicked item is appended the way the
            // Insert button would insert it.
            TfrExprForm& f = as<TfrExprForm>(d);
            shown = f.ExprEdit->text();
            f.ExprEdit->end(false);
            selectItem(f, QStringLiteral("标签变量"), QStringLiteral("no"));
            emit f.ItemList->itemDoubleClicked(f.ItemList->currentItem());
            return press(f.OkButton);
        });
        // On OK the edited text is written back in the ANSI encoding and the call returns true.
        QVERIFY(chooseExpression(nullptr, m_sources, text));
        QCOMPARE(text, ansi("[编头]-[no]"));
        QCOMPARE(shown, QStringLiteral("[编头]-"));
        // Cancel discards the edit: the call returns false and the earlier text stays.
        dialogs.answerDialog([&](QDialog& d) {
            as<TfrExprForm>(d).ExprEdit->setText(QStringLiteral("changed"));
            return press(as<TfrExprForm>(d).CancelButton);
        });
        QVERIFY(!chooseExpression(nullptr, m_sources, text));
        QCOMPARE(text, ansi("[编头]-[no]"));
        // The dialog's object name is recorded once for each time it is shown.
        QCOMPARE(dialogs.dialogsShown(), (QStringList{"frExprForm", "frExprForm"}));
    }

    // Terms inside brackets must parse and name known functions. Text outside brackets is not
    // parsed, and unknown variable names are accepted.
    void expressionBuilderRefusesATermThatDoesNotParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        // clang-format off
        QTest::newRow("unclosed call") << "No. [COPY([编头], 1]" << false;
        QTest::newRow("empty term") << "[]" << false;
        QTest::newRow("unknown function") << "[NOSUCH(1)]" << false;
        QTest::newRow("plain text") << "LINE# + 1" << true;
        QTest::newRow("nested terms") << "[IF([数量] > 1, '多', '单')]" << true;
        QTest::newRow("unknown name") << "[whoever]" << true;   // names are known only when printing
    }
    void expressionBuilderRefusesATermThatDoesNotParse() {
        QFETCH(QString, text);
        // clang-format on
        QFETCH(bool, taken);
        ScriptedDialogs dialogs;
        AnsiString edited = "old";
        dialogs.answerDialog([&](QDialog& d) {
            as<TfrExprForm>(d).ExprEdit->setText(text);
            return press(as<TfrExprForm>(d).OkButton);
        });
        // A refused OK leaves the dialog open with its result unchanged. The scripted answer
        // returns that result, so chooseExpression reports false.
        QCOMPARE(chooseExpression(nullptr, m_sources, edited), taken);
        QCOMPARE(edited, taken ? ansi(text.toStdString()) : std::string("old"));
        // A refusal shows exactly one message, captioned 表达式错误; an accepted text shows none.
        QCOMPARE(dialogs.messages().size(), size_t(taken ? 0 : 1));
        if (!taken)
            QCOMPARE(dialogs.messages()[0].caption, QStringLiteral("表达式错误"));
    }

    // ---- data-field chooser

    void dataFieldChooser() {
        ScriptedDialogs dialogs;
        AnsiString field = "[frDBDataSet1.\"NO\"]";
        QString preselected;
        dialogs.answerDialog([&](QDialog& d) {
            TfrFieldsForm& f = as<TfrFieldsForm>(d);
            // The form opens with the current reference already selected.
            preselected = f.Reference();
            // Switching to the second dataset leaves no field chosen.
            f.DatasetBox->setCurrentIndex(1);
            // No field chosen yet: OK does nothing.
            if (press(f.OkButton) == QDialog::Accepted)
                return int(QDialog::Accepted);
            // Row 1 of frDBDataSet2 is 规格, which gives the reference checked below.
            f.FieldList->setCurrentRow(1);
            return press(f.OkButton);
        });
        QVERIFY(chooseDataField(nullptr, m_sources.datasets, field));
        QCOMPARE(preselected, QStringLiteral("[frDBDataSet1.\"NO\"]"));
        QCOMPARE(field, ansi("[frDBDataSet2.\"规格\"]"));

        dialogs.answerDialog([&](QDialog& d) {
            as<TfrFieldsForm>(d).FieldList->setCurrentRow(0);
            return press(as<TfrFieldsForm>(d).CancelButton);
        });
        // Cancel returns false even though a field was selected, and the stored reference stays.
        QVERIFY(!chooseDataField(nullptr, m_sources.datasets, field));
        QCOMPARE(field, ansi("[frDBDataSet2.\"规格\"]"));

        // Select parses a reference and picks its dataset and field; Reference rebuilds the same
        // text from them.
        TfrFieldsForm f(m_sources.datasets);
        f.Select(ansi("[frDBDataSet2.\"名称\"]"));
        QCOMPARE(f.Reference(), QStringLiteral("[frDBDataSet2.\"名称\"]"));
        checkLayout(f, QStringLiteral("TfrFieldsForm"));
    }

    // ---- text object editor

    void memoEditorLoads() {
        tmpl::TfrMemoView memo;
        memo.Memo = {ansi("批号 [编头]"), "Line 2"};
        memo.FontName = ansi("宋体");
        memo.FontSize = 14;
        memo.FontStyle = tmpl::kFontBold;
        // Together with the store test this shows the packing. The horizontal index sits in the
        // lowest bits, 4 marks rotation, and the vertical index is scaled by 8. So 2|4|16 shows
        // both indexes at 2 with rotation on, and indexes 1 and 1 store 1|8.
        memo.Alignment = 2 | 4 | 16; // centred, rotated, bottom
        // Date format 2 shows as yyyy年mm月dd日, and the decimals control is disabled for dates.
        memo.Format = engine::makeDisplayFormat(engine::FormatCategory::Date, 2, 0);
        TfrMemoForm f(m_sources);
        f.Load(memo);
        QCOMPARE(f.MemoEdit->toPlainText(), QStringLiteral("批号 [编头]\nLine 2"));
        // The label joins the font name, the size in 磅 and the style names.
        QCOMPARE(f.FontLabel->text(), QStringLiteral("宋体, 14 磅, 粗体"));
        QCOMPARE(f.HAlignBox->currentIndex(), 2);
        QCOMPARE(f.VAlignBox->currentIndex(), 2);
        QVERIFY(f.RotatedBox->isChecked());
        // Word wrap shows checked for a memo whose Flags were not set; unchecking it in the store
        // test gives Flags 1.
        QVERIFY(f.WordWrapBox->isChecked());
        QCOMPARE(f.FormatCategoryBox->currentText(), QStringLiteral("日期"));
        QCOMPARE(f.FormatBox->currentText(), QStringLiteral("yyyy年mm月dd日"));
        QVERIFY(!f.DecimalsBox->isEnabled());
        checkLayout(f, QStringLiteral("TfrMemoForm"));
    }

    void memoEditorStoresEveryPart() {
        ScriptedDialogs dialogs;
        tmpl::TfrMemoView memo;
        memo.Memo = {"Line"};
        dialogs.answerDialog([&](QDialog& d) {
            TfrMemoForm& f = as<TfrMemoForm>(d);
            // The expression builder's text goes in at the cursor.
            f.MemoEdit->setPlainText(QStringLiteral("No. \nsecond"));
            // Position 4 is just after "No. ", so the builder's text goes into the first line, as
            // the expected "No. [条形码编号]" shows.
            QTextCursor cursor = f.MemoEdit->textCursor();
            cursor.setPosition(4);
            f.MemoEdit->setTextCursor(cursor);
            // Each click opens a nested dialog while the memo form is still open. The scripted
            // answers below must be queued in the same order as the clicks: builder, font, then
            // colour.
            f.ExprButton->click();
            f.FontButton->click();
            f.ColorButton->click();
            f.HAlignBox->setCurrentIndex(1);
            f.VAlignBox->setCurrentIndex(1);
            f.WordWrapBox->setChecked(false);
            f.FormatCategoryBox->setCurrentIndex(int(engine::FormatCategory::Number));
            f.FormatBox->setCurrentIndex(3);
            f.DecimalsBox->setValue(3);
            f.SeparatorEdit->setText(QStringLiteral(","));
            return press(f.OkButton);
        });
        dialogs.answerDialog([&](QDialog& d) {
            TfrExprForm& f = as<TfrExprForm>(d);
            selectItem(f, QStringLiteral("标签变量"), QStringLiteral("条形码编号"));
            f.InsertButton->click();
            return press(f.OkButton);
        });
        dialogs.answerDialog([&](QDialog& d) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(18);
            font.setItalic(true);
            font.setUnderline(true);
            // The font and colour dialogs are answered by setting their current value and
            // returning Accepted, without pressing a button.
            qobject_cast<QFontDialog*>(&d)->setCurrentFont(font);
            return int(QDialog::Accepted);
        });
        dialogs.answerDialog([&](QDialog& d) {
            qobject_cast<QColorDialog*>(&d)->setCurrentColor(QColor(0x11, 0x22, 0x33));
            return int(QDialog::Accepted);
        });
        QVERIFY(editMemo(nullptr, memo, m_sources));
        QCOMPARE(dialogs.dialogsShown(), (QStringList{"frMemoForm", "frExprForm", "FontDialog", "ColorDialog"}));
        QCOMPARE(memo.Memo, (tmpl::Lines{ansi("No. [条形码编号]"), "second"}));
        QCOMPARE(memo.FontName, std::string("DejaVu Sans"));
        QCOMPARE(memo.FontSize, 18);
        // The style holds only what the chosen font has, italic and underline; bold is not set.
        QCOMPARE(memo.FontStyle, std::uint16_t(tmpl::kFontItalic | tmpl::kFontUnderline));
        // QColor(0x11, 0x22, 0x33) is stored as 0x332211, with red in the lowest byte.
        QCOMPARE(memo.FontColor, 0x332211u);
        QCOMPARE(memo.Alignment, 1 | 8);
        QCOMPARE(memo.Flags, std::uint16_t(1));
        // Number format 3 with 3 decimals and ',' as the separator.
        QCOMPARE(memo.Format, engine::makeDisplayFormat(engine::FormatCategory::Number, 3, 3, ','));
        // The format shows a number as the object will print it.
        QCOMPARE(engine::formatValue(engine::Value::real(1234.5), memo.Format, memo.FormatStr),
                 std::string("1.234,500"));
    }

    void memoEditorWithoutChangesOrCancelled() {
        ScriptedDialogs dialogs;
        tmpl::TfrMemoView memo;
        memo.Memo = {"A", "", "C"};
        memo.FontColor = 0xFF000008;    // a system colour
        memo.Format = 0x09000000 | '.'; // a category the editor does not know
        memo.FormatStr = "#0.0";
        const QString before = json(memo);
        // OK with nothing changed returns false. It keeps even values the editor cannot show, such
        // as the system colour, the unknown format category and FormatStr.
        dialogs.answerDialog([&](QDialog& d) { return press(as<TfrMemoForm>(d).OkButton); });
        QVERIFY(!editMemo(nullptr, memo, m_sources));
        QCOMPARE(json(memo), before);
        // Cancel after changing text, format and rotation also returns false, and the snapshot
        // stays the same.
        dialogs.answerDialog([&](QDialog& d) {
            TfrMemoForm& f = as<TfrMemoForm>(d);
            f.MemoEdit->setPlainText(QStringLiteral("other"));
            f.FormatCategoryBox->setCurrentIndex(1);
            f.RotatedBox->setChecked(true);
            return press(f.CancelButton);
        });
        QVERIFY(!editMemo(nullptr, memo, m_sources));
        QCOMPARE(json(memo), before);
    }

    // ---- page setup

    void pageSetupLoadsThePaperTable() {
        tmpl::TfrPage page; // A4 portrait
        // Margins are kept in units of 3.6 per millimetre, so 36 shows as 10.0 mm and 10 as 2.78
        // mm, shown rounded to one decimal.
        page.LeftMargin = 36;
        page.ColumnGap = 10; // 2.78 mm, shown as 2.8
        TfrPgoptForm f;
        f.Load(page);
        QCOMPARE(f.PaperBox->count(), int(tmpl::kPaperSizes.size()));
        // Each paper entry carries its paper code as data; 9 is A4.
        QCOMPARE(f.PaperBox->currentData().toInt(), 9);
        QCOMPARE(f.WidthEdit->value(), 210.0);
        QCOMPARE(f.HeightEdit->value(), 297.0);
        // A standard paper fixes its size, so width and height are editable only for custom paper,
        // as 497 shows.
        QVERIFY(!f.WidthEdit->isEnabled());
        QCOMPARE(f.LeftMarginEdit->value(), 10.0);
        QCOMPARE(f.ColumnGapEdit->value(), 2.8);
        // Turning the page exchanges the sizes; another paper shows its own.
        f.LandscapeButton->setChecked(true);
        QCOMPARE(f.WidthEdit->value(), 297.0);
        f.PaperBox->setCurrentIndex(f.PaperBox->findData(11)); // A5
        QCOMPARE(f.WidthEdit->value(), 210.0);
        QCOMPARE(f.HeightEdit->value(), 148.0);
        f.PaperBox->setCurrentIndex(f.PaperBox->findData(tmpl::kCustomPaper));
        QVERIFY(f.WidthEdit->isEnabled());
        checkLayout(f, QStringLiteral("TfrPgoptForm"));
    }

    // Sizes are stored in tenths of a millimetre, with landscape swapping them. A4 landscape
    // stores 2970x2100, and a custom 60 x 40.5 mm label stores 600x405 under code 256.
    void pageSetupStores_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("stored");
        // clang-format off
        QTest::newRow("A4 landscape") << 9 << true << 0.0 << 0.0 << "9 2970x2100 o1";
        QTest::newRow("A5 portrait") << 11 << false << 0.0 << 0.0 << "11 1480x2100 o0";
        QTest::newRow("custom label") << tmpl::kCustomPaper << false << 60.0 << 40.5 << "256 600x405 o0";
        // clang-format on
    }
    void pageSetupStores() {
        QFETCH(int, paper);
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, stored);
        ScriptedDialogs dialogs;
        tmpl::TfrPage page;
        page.LeftMargin = 10; // 2.78 mm: left as shown, it keeps its units
        dialogs.answerDialog([&](QDialog& d) {
            TfrPgoptForm& f = as<TfrPgoptForm>(d);
            f.PaperBox->setCurrentIndex(f.PaperBox->findData(paper));
            (landscape ? f.LandscapeButton : f.PortraitButton)->setChecked(true);
            if (width > 0) {
                f.WidthEdit->setValue(width);
                f.HeightEdit->setValue(height);
            }
            f.TopMarginEdit->setValue(5);
            f.RightMarginEdit->setValue(2.5);
            f.ColumnsEdit->setValue(3);
            f.ColumnGapEdit->setValue(2);
            return press(f.OkButton);
        });
        QVERIFY(editPageSetup(nullptr, page));
        // Size is the paper code, PaperWidth and PaperHeight are in tenths of a millimetre, and
        // Orientation is 1 for landscape.
        QCOMPARE(QStringLiteral("%1 %2x%3 o%4")
                     .arg(page.Size)
                     .arg(page.PaperWidth)
                     .arg(page.PaperHeight)
                     .arg(page.Orientation),
                 stored);
        QCOMPARE(page.LeftMargin, 10);
        // 5 mm × 3.6 = 18 units.
        QCOMPARE(page.TopMargin, 18);  // 5 mm
        // 2.5 mm × 3.6 = 9 units.
        QCOMPARE(page.RightMargin, 9); // 2.5 mm
        QCOMPARE(page.Columns, 3);
        QCOMPARE(page.ColumnGap, 7); // 2 mm, 7.2 units
    }

    void pageSetupRefusesMarginsBeyondThePaper() {
        ScriptedDialogs dialogs;
        tmpl::TfrPage page;
        page.Size = tmpl::kCustomPaper;
        page.PaperWidth = 600;
        page.PaperHeight = 400;
        page.ApplyPaper();
        dialogs.answerDialog([&](QDialog& d) {
            TfrPgoptForm& f = as<TfrPgoptForm>(d);
            // Two margins of 30 mm fill the whole 60 mm width, which is refused.
            f.LeftMarginEdit->setValue(30);
            f.RightMarginEdit->setValue(30);
            return press(f.OkButton);
        });
        // The refusal returns false, stores no margin and shows one message.
        QVERIFY(!editPageSetup(nullptr, page));
        QCOMPARE(page.LeftMargin, 0);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.messages()[0].text, QStringLiteral("页边距超出了纸张尺寸"));

        dialogs.answerDialog([&](QDialog& d) {
            TfrPgoptForm& f = as<TfrPgoptForm>(d);
            f.LandscapeButton->setChecked(true);
            f.ColumnsEdit->setValue(4);
            return press(f.CancelButton);
        });
        // Cancel keeps portrait and one column.
        QVERIFY(!editPageSetup(nullptr, page));
        QCOMPARE(page.Orientation, std::uint8_t(0));
        QCOMPARE(page.Columns, 1);
        dialogs.answerDialog([&](QDialog& d) { return press(as<TfrPgoptForm>(d).OkButton); });
        // OK on the unchanged page also returns false.
        QVERIFY(!editPageSetup(nullptr, page)); // nothing changed
    }

    // ---- report options

    void reportOptionsStoreAndSurviveSaving() {
        ScriptedDialogs dialogs;
        tmpl::TfrReport report;
        report.Pages.Add();
        report.Comment = "old\r\nlines";
        dialogs.answerDialog([&](QDialog& d) {
            TfrDocOptForm& f = as<TfrDocOptForm>(d);
            // The stored CR LF is shown as a plain line break. Any other text rejects the dialog,
            // so editReportOptions returns false and the check below fails.
            if (f.CommentEdit->toPlainText() != QStringLiteral("old\nlines"))
                return int(QDialog::Rejected);
            f.PrintToDefaultBox->setChecked(true);
            f.DoublePassBox->setChecked(true);
            f.ReportNameEdit->setText(QStringLiteral("瓶标"));
            f.CommentEdit->setPlainText(QStringLiteral("第一行\n第二行"));
            f.AuthorEdit->setText(QStringLiteral("王工"));
            f.VMajorEdit->setText(QStringLiteral("1"));
            f.VMinorEdit->setText(QStringLiteral("2"));
            f.VReleaseEdit->setText(QStringLiteral("3"));
            f.VBuildEdit->setText(QStringLiteral("44"));
            f.PasswordBox->setChecked(true);
            f.PasswordEdit->setText(QStringLiteral("密码1"));
            return press(f.OkButton);
        });
        QVERIFY(editReportOptions(nullptr, report));
        tmpl::TfrReport read;
        tmpl::RecordingHost host;
        // The report is saved and read back through bytes; the host collects load messages, and
        // none may appear.
        read.LoadFromBytes(report.SaveToBytes(), host);
        QVERIFY(host.Messages().empty());
        QVERIFY(read.PrintToDefault);
        QVERIFY(read.DoublePass);
        QCOMPARE(read.ReportName, ansi("瓶标"));
        // Line breaks typed in the editor are stored as CR LF.
        QCOMPARE(read.Comment, ansi("第一行\r\n第二行"));
        QCOMPARE(read.Author, ansi("王工"));
        // The version parts are stored as strings, so "1", "2", "3" and "44" join to "12344".
        QCOMPARE(read.VMajor + read.VMinor + read.VRelease + read.VBuild, std::string("12344"));
        QCOMPARE(read.PasswordProtected, std::uint8_t(1));
        QCOMPARE(read.Password, ansi("密码1"));
    }

    void reportOptionsRefuseAProtectionWithoutPassword() {
        ScriptedDialogs dialogs;
        tmpl::TfrReport report;
        report.Author = "A";
        dialogs.answerDialog([&](QDialog& d) {
            TfrDocOptForm& f = as<TfrDocOptForm>(d);
            f.AuthorEdit->setText(QStringLiteral("B"));
            f.PasswordBox->setChecked(true);
            return press(f.OkButton);
        });
        // Checking protection with no password refuses the whole OK: the author change is not
        // stored either, and one message appears.
        QVERIFY(!editReportOptions(nullptr, report));
        QCOMPARE(report.Author, std::string("A"));
        QCOMPARE(report.PasswordProtected, std::uint8_t(0));
        QCOMPARE(dialogs.messages().size(), size_t(1));

        dialogs.answerDialog([&](QDialog& d) {
            as<TfrDocOptForm>(d).AuthorEdit->setText(QStringLiteral("C"));
            return press(as<TfrDocOptForm>(d).CancelButton);
        });
        QVERIFY(!editReportOptions(nullptr, report));
        QCOMPARE(report.Author, std::string("A"));
        // Load fills the form from the report without a dialog run, for the layout check alone.
        TfrDocOptForm f;
        f.Load(report);
        checkLayout(f, QStringLiteral("TfrDocOptForm"));
    }

    // ---- data dictionary

    void dictionaryShowsCategoriesAsTree() {
        TfrVarForm f(m_sources);
        f.Load(m_dictionary);
        // The three top-level items are Plain, the 批次 category and the Empty category, which has
        // no children.
        QCOMPARE(f.VarTree->topLevelItemCount(), 3);
        QCOMPARE(f.VarTree->topLevelItem(0)->text(0), QStringLiteral("Plain"));
        // The category's leading blank is not shown.
        QCOMPARE(f.VarTree->topLevelItem(1)->text(0), QStringLiteral("批次"));
        QCOMPARE(f.VarTree->topLevelItem(1)->childCount(), 2);
        // Column 1 holds the variable's value.
        QCOMPARE(f.VarTree->topLevelItem(1)->child(0)->text(1), QStringLiteral("[编头] + 'B7'"));
        QCOMPARE(f.VarTree->topLevelItem(2)->childCount(), 0);
        // Unchanged, the list comes back as it was.
        QCOMPARE(f.Variables(), m_dictionary.Variables);
        checkLayout(f, QStringLiteral("TfrVarForm"));
    }

    void dictionaryEdits() {
        ScriptedDialogs dialogs;
        tmpl::TfrDataDictionary dictionary = sampleDictionary();
        dialogs.answerDialog([&](QDialog& d) {
            TfrVarForm& f = as<TfrVarForm>(d);
            // Rename "Line" and give it a value through the expression builder.
            f.VarTree->setCurrentItem(f.VarTree->topLevelItem(1)->child(1));
            // The name is trimmed, so Line is stored as "Zeile".
            f.NameEdit->setText(QStringLiteral("  Zeile "));
            // The builder opens on the current variable; its OK value "LINE# + 1" from the second
            // scripted answer becomes that variable's value.
            f.ExprButton->click();
            // A new variable in the empty category, a new category with one.
            f.VarTree->setCurrentItem(f.VarTree->topLevelItem(2));
            // New variables are numbered 变量1, 变量2 in the order added. A variable added with a
            // category selected goes under that category.
            f.AddVariableClick();
            f.ValueEdit->setText(QStringLiteral("'x'"));
            // The new category becomes current, so NameEdit names it 新 and the next variable goes
            // under it.
            f.AddCategoryClick();
            f.NameEdit->setText(QStringLiteral("新"));
            f.AddVariableClick();
            // "Plain" goes.
            f.VarTree->setCurrentItem(f.VarTree->topLevelItem(0));
            f.DeleteClick();
            return press(f.OkButton);
        });
        dialogs.answerDialog([&](QDialog& d) {
            TfrExprForm& f = as<TfrExprForm>(d);
            f.ExprEdit->setText(QStringLiteral("LINE# + 1"));
            return press(f.OkButton);
        });
        QVERIFY(editDictionary(nullptr, dictionary, m_sources));
        // Categories are stored with a leading blank, and each variable follows its category.
        // Plain is gone.
        const tmpl::DictionaryList expected = {{ansi(" 批次"), ""},    {ansi("批号"), ansi("[编头] + 'B7'")},
                                               {"Zeile", "LINE# + 1"}, {" Empty", ""},
                                               {ansi("变量1"), "'x'"}, {ansi(" 新"), ""},
                                               {ansi("变量2"), ""}};
        QCOMPARE(dictionary.Variables, expected);
    }

    void dictionaryRefusesNamesItCannotStore_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("empty") << "" << "变量名称不能为空";
        // Names are trimmed before they are checked, so blanks count as empty and " 批号 " clashes
        // with 批号.
        QTest::newRow("blanks") << "   " << "变量名称不能为空";
        QTest::newRow("twice") << "批号" << "变量名称重复: 批号";
        QTest::newRow("twice with blanks") << " 批号 " << "变量名称重复: 批号";
        // clang-format on
    }
    void dictionaryRefusesNamesItCannotStore() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        tmpl::TfrDataDictionary dictionary = sampleDictionary();
        dialogs.answerDialog([&](QDialog& d) {
            TfrVarForm& f = as<TfrVarForm>(d);
            // The first top-level item is Plain, which is renamed here.
            f.VarTree->setCurrentItem(f.VarTree->topLevelItem(0));
            f.NameEdit->setText(name);
            return press(f.OkButton);
        });
        // A refused name returns false, leaves the whole list unchanged and shows exactly one
        // message.
        QVERIFY(!editDictionary(nullptr, dictionary, m_sources));
        QCOMPARE(dictionary.Variables, sampleDictionary().Variables);
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.messages()[0].text, message);
    }

    void dictionaryCancelled() {
        ScriptedDialogs dialogs;
        tmpl::TfrDataDictionary dictionary = sampleDictionary();
        dialogs.answerDialog([&](QDialog& d) {
            TfrVarForm& f = as<TfrVarForm>(d);
            f.AddCategoryClick();
            f.VarTree->setCurrentItem(f.VarTree->topLevelItem(0));
            f.DeleteClick();
            return press(f.CancelButton);
        });
        // Cancel discards both the added category and the deletion.
        QVERIFY(!editDictionary(nullptr, dictionary, m_sources));
        QCOMPARE(dictionary.Variables, sampleDictionary().Variables);
    }

    // ---- picture chooser

    void pictureFilesAreKeptAsTheyAre_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kind");
        // clang-format off
        QTest::newRow("JPEG") << "JPG" << int(tmpl::gkJpeg);
        QTest::newRow("BMP") << "BMP" << int(tmpl::gkBitmap);
        QTest::newRow("ICO") << "ICO" << int(tmpl::gkIcon);
        // clang-format on
    }
    void pictureFilesAreKeptAsTheyAre() {
        QFETCH(QString, format);
        QFETCH(int, kind);
        QTemporaryDir folder;
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 40));
        // The file is saved with a lowercase extension matching its format.
        const QString path = folder.filePath(QStringLiteral("logo.") + format.toLower());
        QVERIFY(image.save(path, format.toLatin1().constData()));
        // The file's own bytes are kept to compare with what the picture stores.
        const std::string bytes = mirel::test::readFile(path);

        ScriptedDialogs dialogs;
        tmpl::TfrPictureView picture; // stretched, keeping its aspect
        // Queues the path as the answer to the next file question, which LoadButton asks.
        dialogs.answerFile(path);
        QString info;
        dialogs.answerDialog([&](QDialog& d) {
            TfrPictureForm& f = as<TfrPictureForm>(d);
            f.LoadButton->click();
            info = f.InfoLabel->text();
            f.CenterBox->setChecked(true);
            f.StretchBox->setChecked(false);
            return press(f.OkButton);
        });
        QVERIFY(choosePicture(nullptr, picture));
        QCOMPARE(int(picture.GraphicKind), kind);
        QVERIFY(picture.Graphic == bytes);
        // The default picture has Flags 5, as 827 shows: stretch 1 and keep aspect 4. Turning
        // stretch off and centre on gives 2|4.
        QCOMPARE(picture.Flags, std::uint16_t(2 | 4));
        // The info label shows the kind and pixel size, with JPG named JPEG.
        QCOMPARE(info, QStringLiteral("%1, 24 x 16").arg(format == "JPG" ? QStringLiteral("JPEG") : format));
        QCOMPARE(tmpl::pictureImage(picture.GraphicKind, picture.Graphic).size(), QSize(24, 16));
        QVERIFY(dialogs.messages().empty());
        QCOMPARE(dialogs.fileQuestions().size(), size_t(1));
        // Only one file question is asked, and its filter offers icons.
        QVERIFY(dialogs.fileQuestions()[0].options.filter.contains(QStringLiteral("*.ico")));
    }

    void pictureChooserRefusesWhatItCannotShow_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("hello");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("damaged JPEG") << QByteArray("\xFF\xD8\xFF\xE0 not really", 15);
        QTest::newRow("damaged BMP") << QByteArray("BM\x10\x00", 4);
    }
    void pictureChooserRefusesWhatItCannotShow() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        // The file is named .jpg whatever it holds; the message names the file.
        const QString path = folder.filePath(QStringLiteral("fake.jpg"));
        mirel::test::writeFile(path, bytes.toStdString());
        ScriptedDialogs dialogs;
        tmpl::TfrPictureView picture;
        picture.GraphicKind = tmpl::gkBitmap;
        picture.Graphic = "BM-kept";
        dialogs.answerFile(path);
        dialogs.answerDialog([&](QDialog& d) {
            as<TfrPictureForm>(d).LoadButton->click();
            return press(as<TfrPictureForm>(d).OkButton);
        });
        // A refused file leaves the earlier graphic in place and shows one message.
        QVERIFY(!choosePicture(nullptr, picture));
        QCOMPARE(picture.Graphic, std::string("BM-kept"));
        QCOMPARE(dialogs.messages().size(), size_t(1));
        QCOMPARE(dialogs.messages()[0].text, QStringLiteral("fake.jpg 不是有效的 JPEG、BMP 或 ICO 图片"));
    }

    void pictureClearedOrCancelled() {
        ScriptedDialogs dialogs;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // A real BMP is written to memory so the stored graphic can be previewed.
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        tmpl::TfrPictureView picture;
        picture.GraphicKind = tmpl::gkBitmap;
        picture.Graphic = bmp.toStdString();
        dialogs.answerDialog([&](QDialog& d) {
            TfrPictureForm& f = as<TfrPictureForm>(d);
            f.ClearButton->click();
            f.KeepAspectBox->setChecked(false);
            return press(f.CancelButton);
        });
        // Clear followed by Cancel keeps the graphic and flags 5.
        QVERIFY(!choosePicture(nullptr, picture));
        QCOMPARE(picture.Graphic, bmp.toStdString());
        QCOMPARE(picture.Flags, std::uint16_t(5));
        dialogs.answerDialog([&](QDialog& d) {
            TfrPictureForm& f = as<TfrPictureForm>(d);
            f.ClearButton->click();
            return press(f.OkButton);
        });
        // Clear followed by OK stores no graphic, of kind gkNone.
        QVERIFY(choosePicture(nullptr, picture));
        QCOMPARE(int(picture.GraphicKind), int(tmpl::gkNone));
        QVERIFY(picture.Graphic.empty());

        TfrPictureForm f;
        picture.GraphicKind = tmpl::gkBitmap;
        picture.Graphic = bmp.toStdString();
        f.Load(picture);
        // Loading a valid bitmap fills the preview.
        QVERIFY(!f.PreviewLabel->pixmap().isNull());
        checkLayout(f, QStringLiteral("TfrPictureForm"));
    }
};

// Creates the application and runs every private slot in order. The .moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DesignerDialogsTest)
#include "DesignerDialogsTest.moc"
