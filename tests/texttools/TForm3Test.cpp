// The serial text tool window, driven through its buttons with scripted dialogs.

#include "texttools/ui/TForm3.h"
#include "texttools/ui/ArrangementGrid.h"
#include "texttools/ui/LineListView.h"

#include "core/HomeFolder.h"
#include "core/ui/Dialogs.h"
#include "support/TestSupport.h"
#include "support/WidgetLookup.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace mirel::texttools;
using mirel::test::hexBytes;
using mirel::test::readFile;
using mirel::test::writeFile;
using mirel::ui::MessageIcon;
using mirel::ui::ScriptedDialogs;

using mirel::test::child;

namespace {

// Builds a CR LF list whose lines are "L" and the line number padded to four digits. For example,
// numberedLines(9, 10) is "L0009\r\nL0010\r\n", and numbers above 9999 simply get more digits.
std::string numberedLines(int first, int last) {
    std::string text;
    char line[16];
    for (int i = first; i <= last; ++i) {
        std::snprintf(line, sizeof line, "L%04d\r\n", i);
        text += line;
    }
    return text;
}

// The commands refusedCommandsLeaveTheFiles tries.
enum Refused { PieceOverSource, ArrangementOverSource, AutomaticSplitOntoSource, EndBeforeStart };

} // namespace

// Each slot builds its own TForm3 and its own ScriptedDialogs. No window state carries from one
// test to the next; only the overridden home folder is shared.
class TForm3Test : public QObject {
    Q_OBJECT

private:
    // Made once for the whole run and removed with the test object. initTestCase points the home
    // folder at it, so save dialogs are expected to start in this path.
    QTemporaryDir m_home;
    // The grid is read through its model, whose cell(column, row) counts the header row and the ID
    // column as row 0 and column 0.
    ArrangementGridModel* grid(TForm3& form) { return child<ArrangementGrid>(form, "StringGrid1")->gridModel(); }
    // Status bar panels are labels named Panel0, Panel1, …, so `i` counts from zero.
    QString panel(TForm3& form, int i) {
        return child<QStatusBar>(form, "StatusBar1")->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i))->text();
    }
    // click() runs the button's command before returning, so each check after a click sees the
    // command's full effect.
    void click(TForm3& form, const char* name) { child<QPushButton>(form, name)->click(); }
    // Sets the start and end lines that the split commands read, first cxCalcEdit1 and then
    // cxCalcEdit2.
    void setLines(TForm3& form, int start, int end) {
        child<QSpinBox>(form, "cxCalcEdit1")->setValue(start);
        child<QSpinBox>(form, "cxCalcEdit2")->setValue(end);
    }
    // Opens `path` through "打开文件".
    void openSource(TForm3& form, ScriptedDialogs& script, const QString& path) {
        // The answer has to be queued before the click, because the click raises the open dialog
        // that consumes it.
        script.answerFile(path);
        click(form, "Button1");
    }

private slots:
    // Set for every slot; cleanupTestCase clears the override by passing an empty path.
    void initTestCase() { mirel::core::setHomeFolderOverride(m_home.path()); }
    void cleanupTestCase() { mirel::core::setHomeFolderOverride(QString()); }

    // The window as first shown, with the titles, captions, sizes and default counts it starts
    // with.
    void startsAsDesigned() {
        TForm3 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("序号文本处理工具"));
        QCOMPARE(form.size(), QSize(592, 450));
        auto* tabs = child<QTabWidget>(form, "PageControl1");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("文件分割"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("序号编排"));
        QCOMPARE(child<QLabel>(form, "Label1")->text(), QStringLiteral("行数:"));
        QCOMPARE(child<QLabel>(form, "Label2")->text(), QStringLiteral("行数:"));
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit1")->value(), 1);
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit2")->value(), 1);
        QCOMPARE(child<QLineEdit>(form, "Edit1")->text(), QStringLiteral("10"));
        QCOMPARE(child<QLineEdit>(form, "Edit2")->text(), QStringLiteral("4"));
        // Captions in button order: entry i belongs to Button(i + 1).
        const QStringList captions = {"打开文件", "分割文件",         "保存分割", "自动分割",
                                      "确 定",    "导入20位编码序列", "保 存"};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(child<QPushButton>(form, QStringLiteral("Button%1").arg(i + 1).toLatin1())->text(), captions[i]);
        // The grid's starting size of 4 by 6 is not what the fields' 10 and 4 would lay out (5 by
        // 11, as the import test shows). The fields only shape the grid once a command runs.
        QCOMPARE(grid(form)->gridColumns(), 4);
        QCOMPARE(grid(form)->gridRows(), 6);
        auto* status = child<QStatusBar>(form, "StatusBar1");
        // Panel0 to Panel2 have these pixel widths, in that order.
        const int widths[] = {150, 150, 50};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(status->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i))->width(), widths[i]);
        QVERIFY(child<LineListView>(form, "Memo3")->minimumWidth() >= 190);
    }

    // Each row starts with "10" in the field and the cursor at its end. A key of 0 means no key is
    // clicked and only the typed text is sent.
    void countFieldsTakeDigitsOnly_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("letter") << int(Qt::Key_A) << QString() << "10";
        QTest::newRow("digit") << int(Qt::Key_5) << QString() << "105";
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << QString() << "1";
        QTest::newRow("minus") << int(Qt::Key_Minus) << QString() << "10";
        QTest::newRow("point") << int(Qt::Key_Period) << QString() << "10";
        QTest::newRow("space") << int(Qt::Key_Space) << QString() << "10";
        QTest::newRow("Chinese") << 0 << QStringLiteral("中") << "10";
        QTest::newRow("digits typed") << 0 << QStringLiteral("07") << "1007";
        // clang-format on
    }
    // Edit1 and Edit2 are checked one after the other, each against the same row.
    void countFieldsTakeDigitsOnly() {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TForm3 form;
        for (const char* name : {"Edit1", "Edit2"}) {
            auto* field = child<QLineEdit>(form, name);
            field->setText(QStringLiteral("10"));
            // Moves the cursor to the end without selecting. Typed digits are therefore appended
            // ("105") and backspace removes the last one ("1").
            field->end(false);
            if (key)
                QTest::keyClick(field, Qt::Key(key));
            for (const QChar ch : typed) {
                // Characters as a keyboard or input method delivers them, whatever the key.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(field, &press);
            }
            QCOMPARE(field->text(), expected);
        }
    }

    // Lay out (Button5) with 2 pages of 5 labels. The total is 2 × 5 = 10. The grid is one ID
    // column plus five label columns, so 6 columns, and one header row plus two pages, so 3 rows.
    void layOutWritesHeadersAndTotal() {
        ScriptedDialogs script;
        TForm3 form;
        child<QLineEdit>(form, "Edit1")->setText(QStringLiteral("2"));
        child<QLineEdit>(form, "Edit2")->setText(QStringLiteral("5"));
        click(form, "Button5");
        QCOMPARE(panel(form, 0), QStringLiteral("总记录数是：10"));
        ArrangementGridModel* model = grid(form);
        QCOMPARE(model->gridColumns(), 6);
        QCOMPARE(model->gridRows(), 3);
        // Row 0 holds the headers and column 0 the page numbers starting from 1.
        QCOMPARE(model->cell(0, 0), QStringLiteral("ID"));
        for (int c = 1; c <= 5; ++c)
            QCOMPARE(model->cell(c, 0), QStringLiteral("标签%1").arg(c));
        QCOMPARE(model->cell(0, 1), QStringLiteral("1"));
        QCOMPARE(model->cell(0, 2), QStringLiteral("2"));
        // The Qt model leaves out the grid's header row and ID column. Horizontal section 4 is
        // grid column 5 (标签5), and vertical section 1 is page 2.
        QCOMPARE(model->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("标签5"));
        QCOMPARE(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("2"));
        // A valid lay out shows no message at all.
        QVERIFY(script.messages().empty());

        // A pasted value that is no whole number ends the command with its error.
        child<QLineEdit>(form, "Edit1")->setText(QStringLiteral("1a"));
        // With "1a" the command stops at its error before the total is written, so Panel0 still
        // reads 10.
        click(form, "Button5");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("“1a”不是有效的数目：请输入 0 或更大的整数。"));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QCOMPARE(script.messages()[0].icon, MessageIcon::Error);
        QCOMPARE(panel(form, 0), QStringLiteral("总记录数是：10"));
        // An empty field: lay out does nothing at all.
        child<QLineEdit>(form, "Edit1")->clear();
        // An empty count field neither lays out nor adds a message; the message count stays at
        // one.
        click(form, "Button5");
        QCOMPARE(script.messages().size(), size_t(1));
    }

    void importFillsByColumnsAndSavesByRows() {
        QTemporaryDir dir;
        std::string serials;
        // Forty serials, one per line, against the default 10 pages of 4 labels. Forty is exactly
        // enough to fill them.
        for (int i = 1; i <= 40; ++i)
            serials += (i == 11 ? "  s11\t" : "s" + std::to_string(i)) + "\n";
        const QString source = dir.filePath(QStringLiteral("serials.txt"));
        writeFile(source, serials);
        ScriptedDialogs script;
        TForm3 form;
        script.answerFile(source);
        click(form, "Button6");
        QCOMPARE(script.fileQuestions().size(), size_t(1));
        QCOMPARE(script.fileQuestions()[0].options.filter, QStringLiteral("TXT|*.TXT"));
        QCOMPARE(panel(form, 0), QStringLiteral("总记录数是：40"));
        QCOMPARE(panel(form, 1), QStringLiteral("标签数量：40"));
        QCOMPARE(child<LineListView>(form, "Memo3")->lineCount(), 40);
        ArrangementGridModel* model = grid(form);
        QCOMPARE(model->gridColumns(), 5);
        QCOMPARE(model->gridRows(), 11);
        // Page r, position c: serial (c - 1) * 10 + r, without the blanks around s11.
        QCOMPARE(model->cell(1, 1), QStringLiteral("s1"));
        QCOMPARE(model->cell(2, 1), QStringLiteral("s11"));
        QCOMPARE(model->cell(4, 1), QStringLiteral("s31"));
        QCOMPARE(model->cell(1, 10), QStringLiteral("s10"));
        QCOMPARE(model->cell(4, 10), QStringLiteral("s40"));
        // Qt index (row 1, column 2) is grid cell (3, 2): page 2, label 3, so (3 − 1) × 10 + 2 =
        // 22.
        QCOMPARE(model->data(model->index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("s22"));

        // The answer has no extension; the save adds ".txt", which is why the file read back is
        // arranged.txt.
        script.answerFile(dir.filePath(QStringLiteral("arranged")));
        click(form, "Button7");
        const auto& save = script.fileQuestions().back();
        QVERIFY(save.save);
        QCOMPARE(save.options.filter, QStringLiteral("文本文件保存(*.txt)|*.txt"));
        QCOMPARE(save.options.initialFolder, m_home.path());
        // The saved list runs page by page and, within a page, label by label, each line ending in
        // CR LF. It starts s1, s11, s21, s31, s2, and so on.
        std::string expected;
        for (int page = 1; page <= 10; ++page)
            for (int label = 1; label <= 4; ++label)
                expected += "s" + std::to_string((label - 1) * 10 + page) + "\r\n";
        QCOMPARE(readFile(dir.filePath(QStringLiteral("arranged.txt"))), expected);

        // A smaller lay out keeps the serials inside it and the arranged list as it was.
        child<QLineEdit>(form, "Edit1")->setText(QStringLiteral("3"));
        // With three pages the grid has 4 rows. Cell (4, 3) still holds s33, the serial it held
        // under ten pages, so the cells are not filled again. The save still writes the full
        // forty-line list.
        click(form, "Button5");
        QCOMPARE(model->gridRows(), 4);
        QCOMPARE(model->cell(4, 3), QStringLiteral("s33"));
        script.answerFile(dir.filePath(QStringLiteral("again")));
        click(form, "Button7");
        QCOMPARE(readFile(dir.filePath(QStringLiteral("again.txt"))), expected);
        QVERIFY(script.messages().empty());
    }

    // Three serials in 2 pages of 2 labels. By columns they fill (1,1)=s1, (1,2)=s2 and (2,1)=s3,
    // which leaves (2,2) empty.
    void importOfAShortListLeavesCellsEmpty() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("serials.txt"));
        writeFile(source, "s1\r\ns2\r\ns3\r\n");
        ScriptedDialogs script;
        TForm3 form;
        child<QLineEdit>(form, "Edit1")->setText(QStringLiteral("2"));
        child<QLineEdit>(form, "Edit2")->setText(QStringLiteral("2"));
        script.answerFile(source);
        click(form, "Button6");
        QCOMPARE(grid(form)->cell(2, 1), QStringLiteral("s3"));
        QCOMPARE(grid(form)->cell(2, 2), QString());
        script.answerFile(dir.filePath(QStringLiteral("out")));
        click(form, "Button7");
        // Saved by rows: page 1 is s1 and s3, page 2 is s2 and then the empty cell, which is still
        // written as an empty CR LF line.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("out.txt"))), std::string("s1\r\ns3\r\ns2\r\n\r\n"));
    }

    // With Edit2 cleared, the import still loads the file into Memo3 and updates Panel1 before the
    // empty count fails. The grid is never filled.
    void importWithAnEmptyFieldLoadsThenFails() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("serials.txt"));
        writeFile(source, "s1\r\ns2\r\n");
        ScriptedDialogs script;
        TForm3 form;
        child<QLineEdit>(form, "Edit2")->clear();
        script.answerFile(source);
        click(form, "Button6");
        QCOMPARE(child<LineListView>(form, "Memo3")->lineCount(), 2);
        QCOMPARE(panel(form, 1), QStringLiteral("标签数量：2"));
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("“”不是有效的数目：请输入 0 或更大的整数。"));
        QCOMPARE(grid(form)->cell(1, 1), QString());
    }

    // A plain split (Button2) copies the start-to-end range into Memo2 and then moves the range
    // on. Once the range starts past the last line, the next split reports the end.
    void splitCopiesTheFileThenReportsTheEnd() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("list.txt"));
        writeFile(source, numberedLines(1, 1000));
        ScriptedDialogs script;
        TForm3 form;
        // Before any file is opened, both split buttons return without a message.
        click(form, "Button2"); // nothing opened: nothing happens
        click(form, "Button4");
        QVERIFY(script.messages().empty());
        openSource(form, script, source);
        // Opening sets the range to the whole file (1 to 1000) and the progress maximum to the
        // line count.
        QCOMPARE(child<QLabel>(form, "Label1")->text(), QStringLiteral("当前文件行记录: 1000 条"));
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit1")->value(), 1);
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit2")->value(), 1000);
        QCOMPARE(child<QProgressBar>(form, "ProgressBar1")->maximum(), 1000);
        QCOMPARE(child<LineListView>(form, "Memo1")->lineCount(), 1000);

        click(form, "Button2");
        auto* piece = child<LineListView>(form, "Memo2");
        QCOMPARE(piece->lineCount(), 1000);
        QCOMPARE(piece->lineText(999), QStringLiteral("L1000"));
        QCOMPARE(child<QLabel>(form, "Label2")->text(), QStringLiteral("当前分割记录: 1000 条"));
        // The range moves on by its own length: 1000 lines, so next start 1001 and next end 2000.
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit1")->value(), 1001);
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit2")->value(), 2000);
        QCOMPARE(form.windowTitle(), QStringLiteral("L1000"));
        // The progress value is 999, one less than the last line copied. The window title shows
        // the text of that line.
        QCOMPARE(child<QProgressBar>(form, "ProgressBar1")->value(), 999);
        QVERIFY(script.messages().empty());

        // The range 1001 to 2000 begins past the file's end, so the command shows the completion
        // message and sets progress back to 0.
        click(form, "Button2");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("文件分割完成!"));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("信息提示"));
        QCOMPARE(script.messages()[0].icon, MessageIcon::None);
        QCOMPARE(child<QProgressBar>(form, "ProgressBar1")->value(), 0);
    }

    // Save piece (Button3) always appends ".txt", even to a name that already ends in it, and the
    // dialog starts in the home folder.
    void savePieceAlwaysAppendsTxt() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("list.txt"));
        writeFile(source, numberedLines(1, 10));
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, source);
        setLines(form, 9, 12); // two lines past the end
        click(form, "Button2");
        script.answerFile(dir.filePath(QStringLiteral("piece.txt")));
        click(form, "Button3");
        QCOMPARE(script.fileQuestions().back().options.initialFolder, m_home.path());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("piece.txt.txt"))), numberedLines(9, 10) + "\r\n\r\n");
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("piece.txt"))));
    }

    // Commands the window refuses: each shows one message and leaves every file
    // as it was. Written over, the file being split would be lost; the source's
    // name holds "%1%2", which the message shows as it is.
    void refusedCommandsLeaveTheFiles_data() {
        // `command` holds a Refused value as an int, and is turned back into one in the test.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("message"); // %1: the source's path
        // Only messages holding %1 get the source's path filled in when they are compared.
        const QString overSource = QStringLiteral("不能保存到正在使用的源文件，请另选一个文件名。\n%1");
        // clang-format off
        QTest::newRow("piece saved over the source") << int(PieceOverSource) << "list%1%2.txt" << overSource;
        QTest::newRow("arrangement saved over the source") << int(ArrangementOverSource) << "list%1%2.txt" << overSource;
        // Pieces are named after the file opened last (serials.txt): the first
        // would be 5serials.txt, the very file being split.
        QTest::newRow("automatic split onto the source") << int(AutomaticSplitOntoSource) << "5serials.txt"
                                                          << QStringLiteral("分割文件将覆盖源文件!");
        QTest::newRow("end before the start") << int(EndBeforeStart) << "list.txt"
                                              << QStringLiteral("结束行不能小于开始行!");
        // clang-format on
    }
    // Each row gets a fresh folder holding the source and a one-line serials.txt. The folder's
    // file list is taken before the command so that any file made or removed would show.
    void refusedCommandsLeaveTheFiles() {
        QFETCH(int, command);
        QFETCH(QString, sourceName);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString source = dir.filePath(sourceName);
        writeFile(source, numberedLines(1, 10));
        // Gives the import (Button6) a file to open. In AutomaticSplitOntoSource it is the last
        // file opened, so it names the pieces.
        writeFile(dir.filePath(QStringLiteral("serials.txt")), "s1\r\n");
        const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, source);
        switch (Refused(command)) {
        case PieceOverSource:
            setLines(form, 3, 4);
            click(form, "Button2");
            // The dialog's name without ".txt", which the save appends.
            script.answerFile(source.chopped(4));
            click(form, "Button3");
            break;
        case ArrangementOverSource:
            child<QLineEdit>(form, "Edit1")->setText(QStringLiteral("2"));
            child<QLineEdit>(form, "Edit2")->setText(QStringLiteral("2"));
            // Here the import opens the source itself as serials, and the arrangement is then
            // saved under the source's own name.
            script.answerFile(source);
            click(form, "Button6");
            script.answerFile(source.chopped(4));
            click(form, "Button7");
            break;
        case AutomaticSplitOntoSource:
            script.answerFile(dir.filePath(QStringLiteral("serials.txt")));
            click(form, "Button6");
            // Pieces of five lines: the first is named 5 + serials.txt, which is the source's own
            // name in this row.
            setLines(form, 1, 5);
            click(form, "Button4");
            break;
        case EndBeforeStart:
            setLines(form, 5, 3);
            click(form, "Button4");
            break;
        }
        QCOMPARE(script.messages().size(), size_t(1));
        // QString::arg does not rescan the text it puts in, so the "%1%2" in the path stays as it
        // is in the expected text.
        QCOMPARE(script.messages()[0].text, message.contains(QLatin1String("%1")) ? message.arg(source) : message);
        QCOMPARE(readFile(source), numberedLines(1, 10));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
        // Only this row reaches the plain split with an end before its start; it copies zero
        // lines.
        if (command == EndBeforeStart) {
            // The plain split of such a piece copies nothing.
            click(form, "Button2");
            QCOMPARE(child<LineListView>(form, "Memo2")->lineCount(), 0);
            QCOMPARE(child<QLabel>(form, "Label2")->text(), QStringLiteral("当前分割记录: 0 条"));
        }
    }

    // A file name holding "%1%2%9" appears in the window's messages as it is.
    void fileNamesAppearAsTheyAre() {
        // The file is never written, so opening it fails. The read error names the path with its
        // %1%2%9 left as it is.
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("序号%1%2%9.txt"));
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, missing);
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text,
                 QStringLiteral("无法读取文件。\n\n详细信息：cannot read %1: No such file or directory").arg(missing));
    }

    // `end` is the piece length. The names are in QDir::Name order, which is by text, so
    // "1000list.txt" sorts before "250list.txt". Each piece is named after its last line number:
    // 250, 500, 750 and 1000, or 300, 600, 900 and 1200.
    void automaticSplit_data() {
        QTest::addColumn<int>("end");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        // clang-format off
        QTest::newRow("pieces of 250") << 250 << QStringList{"1000list.txt", "250list.txt", "500list.txt", "750list.txt"}
                                       << "L1000";
        // The fourth piece runs to line 1200: its last line, past the end, is empty.
        QTest::newRow("pieces of 300") << 300 << QStringList{"1200list.txt", "300list.txt", "600list.txt", "900list.txt"}
                                       << "";
        // clang-format on
    }
    // The automatic split writes pieces of `end` lines next to the source until the range passes
    // the file's end, then shows one completion message.
    void automaticSplit() {
        QFETCH(int, end);
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("list.txt"));
        writeFile(source, numberedLines(1, 1000));
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, source);
        setLines(form, 1, end);
        click(form, "Button4");
        QStringList expected = names;
        expected << "list.txt";
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
        QCOMPARE(readFile(dir.filePath(names[1])), numberedLines(1, end));
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("文件分割完成!"));
        QCOMPARE(form.windowTitle(), title);
        QCOMPARE(child<QLabel>(form, "Label2")->text(), QStringLiteral("当前分割记录: %1 条").arg(end));
        // After four pieces the start has moved on to 4 × end + 1, for example 1001 for pieces of
        // 250.
        QCOMPARE(child<QSpinBox>(form, "cxCalcEdit1")->value(), 4 * end + 1);
    }

    // The pieces go into the folder of the file opened last, the serials, and not the source's
    // folder, which keeps only list.txt.
    void automaticSplitNamesPiecesAfterTheLastFileOpened() {
        QTemporaryDir first;
        QTemporaryDir second;
        const QString source = first.filePath(QStringLiteral("list.txt"));
        writeFile(source, numberedLines(1, 10));
        const QString serials = second.filePath(QStringLiteral("serials.txt"));
        writeFile(serials, "s1\r\n");
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, source);
        script.answerFile(serials);
        click(form, "Button6");
        // The import's open dialog starts in the folder of the source opened before it, with a
        // trailing slash.
        QCOMPARE(script.fileQuestions().back().options.initialFolder, first.path() + QLatin1Char('/'));
        setLines(form, 1, 5);
        click(form, "Button4");
        QCOMPARE(QDir(second.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"10serials.txt", "5serials.txt", "serials.txt"}));
        QCOMPARE(readFile(second.filePath(QStringLiteral("10serials.txt"))), numberedLines(6, 10));
        QCOMPARE(QDir(first.path()).entryList(QDir::Files), QStringList{"list.txt"});
    }

    void chineseFilesShowAndSplitAsCodePageText_data() {
        QTest::addColumn<QByteArray>("bytes");
        // 中文 in GB2312 D6D0 CEC4, in UTF-8 E4B8AD E69687.
        QTest::newRow("GB2312") << QByteArray::fromStdString(hexBytes("D6D0CEC4 0D0A 41"));
        // Each row holds the same two lines with a different encoding and line break: CR LF, LF
        // alone, or CR after a BOM.
        QTest::newRow("UTF-8") << QByteArray::fromStdString(hexBytes("E4B8ADE69687 0A 41"));
        QTest::newRow("UTF-8 with BOM") << QByteArray::fromStdString(hexBytes("EFBBBF E4B8ADE69687 0D 41"));
    }
    // Whatever the source's encoding, Memo1 shows the Chinese text and the piece is written as the
    // same code page bytes with CR LF breaks.
    void chineseFilesShowAndSplitAsCodePageText() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("中文.txt"));
        writeFile(source, bytes.toStdString());
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, source);
        QCOMPARE(child<LineListView>(form, "Memo1")->lineText(0), QStringLiteral("中文"));
        setLines(form, 1, 2);
        click(form, "Button4");
        QCOMPARE(readFile(dir.filePath(QStringLiteral("2中文.txt"))), hexBytes("D6D0CEC4 0D0A 41 0D0A"));
    }

    // A million-line source, opened and split once, then shown on screen.
    void looksRight() {
        // Rendered offscreen so a reviewer can look at the layout.
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("list.txt"));
        writeFile(source, numberedLines(1, 1000000));
        ScriptedDialogs script;
        TForm3 form;
        openSource(form, script, source);
        setLines(form, 1, 250);
        click(form, "Button2");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Images are saved only when this variable names a folder. The final line count check runs
        // either way.
        const QString shots = qEnvironmentVariable("MIREL_SCREENSHOTS");
        if (!shots.isEmpty()) {
            form.grab().save(shots + QStringLiteral("/tform3-split.png"));
            child<QTabWidget>(form, "PageControl1")->setCurrentIndex(1);
            // For the second image, the million-line source is imported as serials on the
            // arrangement tab.
            script.answerFile(source);
            click(form, "Button6");
            form.grab().save(shots + QStringLiteral("/tform3-arrange.png"));
        }
        QCOMPARE(child<LineListView>(form, "Memo1")->lineCount(), 1000000);
    }
};

// QTest needs the application object this macro creates. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TForm3Test)
#include "TForm3Test.moc"
