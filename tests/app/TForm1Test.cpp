// The main window driven through its controls, found by name, with every
// question answered by scripted dialogs and the label jobs run by the stub that
// stands in for the report engine.

#include "app/TForm1.h"
#include "StubLabelJobRunner.h"
#include "app/ConnectionDialog.h"
#include "app/Controls.h"
#include "app/DesktopOpener.h"
#include "app/Pictures.h"
#include "app/TForm4.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "core/HomeFolder.h"
#include "core/Text.h"
#include "core/ui/Dialogs.h"
#include "support/PostgresServer.h"
#include "support/TestSupport.h"
#include "support/WidgetLookup.h"
#include "texttools/ui/TForm3.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

using namespace mirel;
using namespace mirel::app;
using mirel::test::ansi;
using mirel::test::readFile;
using mirel::test::writeFile;
using mirel::ui::MessageIcon;
using mirel::ui::ScriptedDialogs;

using mirel::test::child;
using mirel::test::click;
using mirel::test::setText;

namespace {

QString currentPage(TForm1& form) { return child<QStackedWidget>(form, "Notebook1")->currentWidget()->objectName(); }

void clickLink(TForm1& form, const char* name) { QTest::mouseClick(child<LinkLabel>(form, name), Qt::LeftButton); }

QString text(TForm1& form, const char* name) { return child<QLineEdit>(form, name)->text(); }

std::vector<codes::CodeRecord> allRecords(const codes::CodeStore& store) { return store.records(0, 1'000'000); }

AnsiString textValue(const std::map<AnsiString, engine::Value>& label, const char* utf8Name) {
    const auto it = label.find(ansi(utf8Name));
    if (it == label.end() || !it->second.isString())
        return "<none>";
    return it->second.toString();
}

std::optional<std::int64_t> noValue(const std::map<AnsiString, engine::Value>& label) {
    const auto it = label.find("no");
    if (it == label.end() || it->second.kind() != engine::Value::Kind::Integer)
        return std::nullopt;
    return it->second.toInteger();
}

// A desktop for xdg-open as it is without a desktop environment: one viewer
// program, named in the user's mimeapps.list for HTML pages, folders and, when
// asked, Help.chm, that notes each file it is given. No browser exists. The
// environment is the test process's own, put back at the end.
class FakeDesktop {
public:
    // A viewer that `staysSeconds` runs on after it noted its file, as a
    // browser stays open, and then notes "closed".
    explicit FakeDesktop(bool viewsChm, int staysSeconds = 0) {
        const QString viewer = m_dir.filePath(QStringLiteral("viewer.sh"));
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n";
        if (staysSeconds > 0)
            script += "sleep " + std::to_string(staysSeconds) + "\necho closed >> \"$(dirname \"$0\")/opened.txt\"\n";
        writeFile(viewer, script);
        QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        writeFile(m_dir.filePath(QStringLiteral("data/applications/mirel-test-viewer.desktop")),
                  "[Desktop Entry]\nType=Application\nName=viewer\nExec=" + viewer.toStdString() + " %f\n");
        std::string defaults = "[Default Applications]\ntext/html=mirel-test-viewer.desktop\n"
                               "inode/directory=mirel-test-viewer.desktop\n";
        if (viewsChm)
            defaults += "application/vnd.ms-htmlhelp=mirel-test-viewer.desktop\n";
        writeFile(m_dir.filePath(QStringLiteral("config/mimeapps.list")), defaults);
        set("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        set("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        set("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("none")));
        set("DISPLAY", QStringLiteral(":mirel-test"));
        set("BROWSER", QStringLiteral("mirel-test-no-browser"));
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
            set(name, QString());
    }
    ~FakeDesktop() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    // A data folder of the program in XDG_DATA_HOME, as an installed one has.
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data/mirel")); }
    QStringList opened() const {
        return QString::fromStdString(readFile(m_dir.filePath(QStringLiteral("opened.txt"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }

private:
    void set(const char* name, const QString& value) {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace

class TForm1Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    StubLabelJobRunner* m_stub = nullptr;

    QString home(const QString& relative) const { return QDir(m_home->path()).filePath(relative); }

    // A main window over the test's home folder, shown as at start.
    std::unique_ptr<TForm1> startForm() {
        auto stub = std::make_unique<StubLabelJobRunner>();
        m_stub = stub.get();
        auto form = std::make_unique<TForm1>(std::move(stub));
        form->show();
        return form;
    }

    void generate(TForm1& form, const QString& quantity) {
        setText(form, "cxCalcEdit1", quantity);
        click(form, "Button1");
    }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        core::setHomeFolderOverride(m_home->path());
    }
    void cleanup() {
        core::setHomeFolderOverride(QString());
        m_home.reset();
    }

    void startsWithItsInitialTextsAndLayout() {
        ScriptedDialogs script;
        TForm1 form;
        // Before show: the texts the window is made with.
        QCOMPARE(text(form, "cxTextEdit2"), QStringLiteral("BJ"));
        QCOMPARE(text(form, "cxTextEdit5"), QStringLiteral("0000000000"));
        QCOMPARE(text(form, "cxTextEdit3"), QStringLiteral("**"));
        QCOMPARE(text(form, "cxTextEdit1"), QStringLiteral("含量：120g"));
        QCOMPARE(text(form, "cxTextEdit4"), QStringLiteral("价格：3.5元"));
        QCOMPARE(text(form, "cxButtonEdit1"), QString());
        QCOMPARE(text(form, "cxCalcEdit1"), QStringLiteral("100"));
        QCOMPARE(text(form, "Edit1"), QStringLiteral("abcd"));
        QCOMPARE(child<QPlainTextEdit>(form, "cxMemo1")->toPlainText(), QStringLiteral("\n"));
        QCOMPARE(form.size(), QSize(540, 400));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.windowTitle(), QStringLiteral("mirel标签设计"));
        QCOMPARE(form.caption(), QStringLiteral("mirel条形码编辑打印软件 8.0713"));
        QCOMPARE(child<QWidget>(form, "Image2")->toolTip(), QStringLiteral("退出"));

        // The navigation column, top to bottom.
        const QStringList captions = {"流 程", "钥 匙", "系 统", "设 计", "打 印", "外部库"};
        int lastY = -1;
        for (int i = 0; i < captions.size(); ++i) {
            auto* b = child<QAbstractButton>(form, QStringLiteral("SpeedButton%1").arg(i + 1).toLatin1());
            QCOMPARE(b->text(), captions[i]);
            QVERIFY(b->y() > lastY);
            lastY = b->y();
        }
        auto* book = child<QStackedWidget>(form, "Notebook1");
        QCOMPARE(book->size(), QSize(387, 262));
        QStringList pages;
        for (int i = 0; i < book->count(); ++i)
            pages << book->widget(i)->objectName();
        QCOMPARE(pages, (QStringList{"lc", "yl", "ys", "wbsj", "gy"}));
        QCOMPARE(child<QLabel>(form, "Label19")->toolTip(), QStringLiteral("打开帮助文档"));
        QCOMPARE(child<QLabel>(form, "Label20")->toolTip(), QStringLiteral("关于我们"));
        QCOMPARE(child<QWidget>(form, "Button5")->toolTip(), QStringLiteral("可以把文件分割成多个小文件"));
        QVERIFY(script.messages().empty());
    }

    // `mirel FILE`, as a file manager opens a template: a template becomes the
    // window's template and opens in the designer, a prepared report opens in
    // the preview, and a path that names no file is said and opens nothing.
    void opensTheFileItWasStartedWith() {
        ScriptedDialogs script;
        auto form = startForm();
        const size_t before = script.messages().size();
        QVERIFY(QDir().mkpath(home(QStringLiteral("模板"))));
        const QString frf = home(QStringLiteral("模板/标签 1.frf"));
        const QString frp = home(QStringLiteral("labels.FRP"));
        writeFile(frf, "template");
        writeFile(frp, "pages");

        form->openFile(frf);
        QCOMPARE(m_stub->designCalls(), std::vector<QString>{frf});
        QCOMPARE(text(*form, "cxButtonEdit1"), frf);
        form->openFile(frp);
        QCOMPARE(m_stub->preparedShown(), std::vector<QString>{frp});
        QCOMPARE(script.messages().size(), before);

        const struct {
            QString path;
            QString message;
        } missing[] = {
            {home(QStringLiteral("gone.frf")), QStringLiteral("模板文件不存在：")},
            {home(QStringLiteral("gone.frp")), QStringLiteral("预览文件不存在：")},
        };
        for (const auto& m : missing) {
            form->openFile(m.path);
            QCOMPARE(script.messages().back().text, m.message + m.path);
            QCOMPARE(script.messages().back().caption, QStringLiteral("错误"));
        }
        QCOMPARE(script.messages().size(), before + 2);
        QCOMPARE(m_stub->designCalls().size(), size_t(1));
        QCOMPARE(m_stub->preparedShown().size(), size_t(1));
        QCOMPARE(text(*form, "cxButtonEdit1"), frf);
    }

    void firstStartWithoutSettings() {
        ScriptedDialogs script;
        {
            std::unique_ptr<TForm1> form = startForm();
            QCOMPARE(currentPage(*form), QStringLiteral("lc"));
            QCOMPARE(text(*form, "cxTextEdit1"), QStringLiteral("含量：120g"));
            QCOMPARE(text(*form, "cxTextEdit4"), QStringLiteral("价格：3.50元"));
            for (const char* name : {"cxButtonEdit1", "cxTextEdit2", "cxTextEdit5", "cxTextEdit3"})
                QCOMPARE(text(*form, name), QString());
            // The home folder is laid out: an empty code store, 模板/ and db/.
            QVERIFY(QFileInfo(home(QStringLiteral("模板"))).isDir());
            QVERIFY(QFileInfo(home(QStringLiteral("db"))).isDir());
            QVERIFY(form->codeStore() && form->codeStore()->isOpen());
            QCOMPARE(form->codeStore()->count(), std::int64_t{0});
            QVERIFY(QFileInfo(home(QStringLiteral("dbno.csh"))).isFile());
            QVERIFY(!QFileInfo::exists(home(QStringLiteral("system.ini"))));
            QVERIFY(form->close());
        }
        QCOMPARE(readFile(home(QStringLiteral("system.ini"))),
                 ansi("[kz]\r\nkz01=含量：120g\r\nkz02=价格：3.50元\r\ncxButtonEdit1=\r\ncxTextEdit2=\r\n"
                      "cxTextEdit5=\r\ncxTextEdit3=\r\n"));
        QVERIFY(script.messages().empty());
    }

    void settingsComeBackAndTheRestOfTheFileStays() {
        ScriptedDialogs script;
        const QString ini = home(QStringLiteral("system.ini"));
        writeFile(ini, ansi("[window]\r\nleft=10\r\n\r\n[kz]\r\nkz01=旧的内容\r\nextra=保留\r\ncxTextEdit3=\" ** \"\r\n"
                            "\r\n[tail]\r\nz=1\r\n"));
        {
            std::unique_ptr<TForm1> form = startForm();
            QCOMPARE(text(*form, "cxTextEdit1"), QStringLiteral("旧的内容"));
            QCOMPARE(text(*form, "cxTextEdit4"), QStringLiteral("价格：3.50元"));
            QCOMPARE(text(*form, "cxTextEdit3"), QStringLiteral(" ** "));
            setText(*form, "cxTextEdit1", QStringLiteral("新含量"));
            setText(*form, "cxTextEdit4", QStringLiteral("价格：￥5"));
            setText(*form, "cxButtonEdit1", QStringLiteral("/标签/模板 1.frf"));
            setText(*form, "cxTextEdit2", QStringLiteral("编A"));
            setText(*form, "cxTextEdit5", QStringLiteral("00012"));
            // Neither the 2D-code text nor the quantity is kept.
            child<QPlainTextEdit>(*form, "cxMemo1")->setPlainText(QStringLiteral("不保存"));
            setText(*form, "cxCalcEdit1", QStringLiteral("7"));
            form->close();
        }
        // Keys replaced in place, the missing ones added to the section in the
        // order they are written, everything else byte for byte.
        QCOMPARE(readFile(ini),
                 ansi("[window]\r\nleft=10\r\n\r\n[kz]\r\nkz01=新含量\r\nextra=保留\r\ncxTextEdit3=\" ** \"\r\n"
                      "kz02=价格：￥5\r\ncxButtonEdit1=/标签/模板 1.frf\r\ncxTextEdit2=编A\r\ncxTextEdit5=00012\r\n"
                      "\r\n[tail]\r\nz=1\r\n"));
        std::unique_ptr<TForm1> again = startForm();
        QCOMPARE(text(*again, "cxTextEdit1"), QStringLiteral("新含量"));
        QCOMPARE(text(*again, "cxTextEdit4"), QStringLiteral("价格：￥5"));
        QCOMPARE(text(*again, "cxButtonEdit1"), QStringLiteral("/标签/模板 1.frf"));
        QCOMPARE(text(*again, "cxTextEdit2"), QStringLiteral("编A"));
        QCOMPARE(text(*again, "cxTextEdit5"), QStringLiteral("00012"));
        QCOMPARE(text(*again, "cxTextEdit3"), QStringLiteral(" ** "));
        QCOMPARE(child<QPlainTextEdit>(*again, "cxMemo1")->toPlainText(), QStringLiteral("\n"));
        QCOMPARE(text(*again, "cxCalcEdit1"), QStringLiteral("100"));
        QVERIFY(script.messages().empty());
    }

    void settingsThatCannotBeReadAreNotWrittenOver() {
        // A system.ini that exists but cannot be read (here: a folder of that
        // name) gives the defaults at show, and at close it is reported rather
        // than replaced by a file holding only our six keys.
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("system.ini")));
        writeFile(home(QStringLiteral("system.ini/keep.txt")), "x");
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        QCOMPARE(text(*form, "cxTextEdit4"), QStringLiteral("价格：3.50元"));
        QVERIFY(script.messages().empty());
        form->close();
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QVERIFY(!form->isVisible());
        QCOMPARE(readFile(home(QStringLiteral("system.ini/keep.txt"))), std::string("x"));
    }

    void navigationShowsPages_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        // clang-format off
        QTest::newRow("流 程") << "SpeedButton1" << "lc";
        QTest::newRow("钥 匙") << "SpeedButton2" << "ys";
        QTest::newRow("系 统") << "SpeedButton3" << "yl";
        QTest::newRow("设 计") << "SpeedButton4" << "yl";
        QTest::newRow("打 印") << "SpeedButton5" << "yl";
        QTest::newRow("外部库") << "SpeedButton6" << "wbsj";
        // clang-format on
    }
    void navigationShowsPages() {
        QFETCH(QString, button);
        QFETCH(QString, page);
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        child<QStackedWidget>(*form, "Notebook1")->setCurrentIndex(4);
        click(*form, button.toLatin1());
        QCOMPARE(currentPage(*form), page);
    }

    void codePanelTogglesTheWidth() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        auto* panel = child<QWidget>(*form, "Panel1");
        QCOMPARE(form->widthFlag(), 0);
        QVERIFY(!panel->isVisible());
        clickLink(*form, "Label9");
        QCOMPARE(form->width(), 685);
        QCOMPARE(form->height(), 400);
        QCOMPARE(form->widthFlag(), 1);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->x(), 540);
        QCOMPARE(child<QPlainTextEdit>(*form, "cxMemo1")->width(), 129);
        // The close picture stays at the top right.
        QVERIFY(child<QWidget>(*form, "Image2")->geometry().right() > 640);
        clickLink(*form, "Label9");
        QCOMPARE(form->width(), 540);
        QCOMPARE(form->widthFlag(), 0);
        QVERIFY(!panel->isVisible());
    }

    void aboutPageShowsTheCaptionAfterTheLink() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        QCOMPARE(child<QLabel>(*form, "Label18")->text(), QStringLiteral("版本："));
        clickLink(*form, "Label20");
        QCOMPARE(currentPage(*form), QStringLiteral("gy"));
        QCOMPARE(child<QLabel>(*form, "Label18")->text(), QStringLiteral("mirel条形码编辑打印软件 8.0713"));
    }

    // "帮 助" opens the guide shipped with the program in the browser, or a
    // Help.chm of the operator's in its viewer; "下载更多模板" opens the
    // template folder. Through the real xdg-open; what cannot be opened is said.
    void helpAndTemplateLinksOpenOnTheDesktop() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("xdg-open (xdg-utils) is not installed");
        ScriptedDialogs script;
        FakeDesktop desktop(false);
        const QString guide = desktop.dataFolder() + QStringLiteral("/help/index.html");
        QDir().mkpath(desktop.dataFolder() + QStringLiteral("/help"));
        writeFile(guide, "<html><body>使用说明</body></html>");
        std::unique_ptr<TForm1> form = startForm();

        clickLink(*form, "Label19");
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), QStringList{guide}, 20000);
        clickLink(*form, "Label21");
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), 2, 20000);
        QCOMPARE(desktop.opened()[1], home(QStringLiteral("模板")));
        QVERIFY(script.messages().empty());

        // A Help.chm, and no program on this desktop reads it: the operator is told.
        writeFile(home(QStringLiteral("Help.chm")), test::hexBytes("49545346 03000000 60000000 01000000"));
        clickLink(*form, "Label19");
        QTRY_COMPARE_WITH_TIMEOUT(script.messages().size(), size_t(1), 20000);
        QVERIFY2(script.messages()[0].text.startsWith(
                     QStringLiteral("无法打开帮助文件 Help.chm：系统中没有可以打开它的程序。")),
                 qPrintable(script.messages()[0].text));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("提示"));
        QCOMPARE(desktop.opened().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 20000);
    }

    void helpChmOpensInItsViewer() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("xdg-open (xdg-utils) is not installed");
        ScriptedDialogs script;
        FakeDesktop desktop(true);
        writeFile(home(QStringLiteral("Help.chm")), test::hexBytes("49545346 03000000 60000000 01000000"));
        std::unique_ptr<TForm1> form = startForm();
        clickLink(*form, "Label19");
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), QStringList{home(QStringLiteral("Help.chm"))}, 20000);
        // xdg-open ends once the viewer has; then nothing of it is left.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 20000);
        QVERIFY(script.messages().empty());
    }

    // F1 opens the guide, and the program does not wait for the browser:
    // xdg-open runs detached, so the window closes (and the program ends)
    // while the browser still shows the guide, with nothing of it left to
    // destroy at exit.
    void f1OpensTheGuideAndClosingLeavesTheBrowserRunning() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("xdg-open (xdg-utils) is not installed");
        ScriptedDialogs script;
        FakeDesktop desktop(false, 5);
        const QString guide = desktop.dataFolder() + QStringLiteral("/help/index.html");
        QDir().mkpath(desktop.dataFolder() + QStringLiteral("/help"));
        writeFile(guide, "<html><body>使用说明</body></html>");
        std::unique_ptr<TForm1> form = startForm();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        click(*form, "SpeedButton2");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_F1);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), QStringList{guide}, 20000);
        QVERIFY(qApp->findChildren<QProcess*>().isEmpty());
        click(*form, "Image2");
        QVERIFY(!form->isVisible());
        form.reset();
        QCOMPARE(desktop.opened(), QStringList{guide});
        QVERIFY(script.messages().empty());
    }

    // F1 names the guide's part about the page in view, or about the code
    // tools when the backup or text tool window has the focus; each part is
    // in the guide shipped with the program.
    void f1PointsAtTheGuidesPartForTheWindow() {
        ScriptedDialogs script;
        const std::string guide = readFile(QStringLiteral(MIREL_SOURCE_DIR "/data/help/index.html"));
        std::unique_ptr<TForm1> form = startForm();
        const auto inGuide = [&](const QString& anchor) {
            return guide.find("id=\"" + anchor.toStdString() + "\"") != std::string::npos;
        };
        const std::pair<const char*, const char*> pages[] = {{"SpeedButton1", "steps"},
                                                             {"SpeedButton2", "codes"},
                                                             {"SpeedButton3", "print"},
                                                             {"SpeedButton6", "external"}};
        for (const auto& [button, anchor] : pages) {
            click(*form, button);
            QCOMPARE(form->helpAnchor(), QString::fromLatin1(anchor));
            QVERIFY2(inGuide(form->helpAnchor()), anchor);
        }
        clickLink(*form, "Label20");
        QVERIFY(inGuide(form->helpAnchor()));
        click(*form, "Button6");
        QApplication::setActiveWindow(form->form4());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form->form4()));
        QCOMPARE(form->helpAnchor(), QStringLiteral("codes"));
        QCOMPARE(guideTarget(QStringLiteral("/usr/share/mirel/help/使用 说明.html"), QStringLiteral("codes")),
                 QStringLiteral("file:///usr/share/mirel/help/%E4%BD%BF%E7%94%A8%20%E8%AF%B4%E6%98%8E.html#codes"));
        form->form4()->hide();
    }

    // The about page names the guide and the template folder, no made-up address.
    void aboutPageNamesTheGuideAndTheTemplateFolder() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        const QString contact = child<QLabel>(*form, "Label17")->text();
        QVERIFY2(contact.contains(home(QStringLiteral("模板"))), qPrintable(contact));
        QVERIFY2(!contact.contains(QStringLiteral("example")), qPrintable(contact));
    }

    void closePictureClosesAndWritesSettings() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        click(*form, "Image2");
        QVERIFY(!form->isVisible());
        QVERIFY(QFileInfo::exists(home(QStringLiteral("system.ini"))));
    }

    void printWithoutTemplateAsksForOne() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        click(*form, "SpeedButton2");
        click(*form, "SpeedButton5");
        QCOMPARE(currentPage(*form), QStringLiteral("yl"));
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("请选择你要打印的标签文件!"));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("提示"));
        QCOMPARE(script.messages()[0].icon, MessageIcon::None);
        QVERIFY(m_stub->printCalls().empty());
    }

    // A path that names no file stops the job with the path in the message:
    // without the check the engine would print the template loaded before.
    void aTemplatePathThatNamesNoFileStopsTheJob() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        const QString missing = home(QStringLiteral("标签%1%2%9.frf"));
        setText(*form, "cxButtonEdit1", missing);
        click(*form, "SpeedButton5");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("模板文件不存在：") + missing);
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QVERIFY(m_stub->printCalls().empty());
    }

    void templateChoiceFillsThePath() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        QAction* ellipsis = form->findChild<QAction*>(QStringLiteral("cxButtonEdit1Button"));
        QVERIFY(ellipsis);
        script.answerFile(std::nullopt);
        ellipsis->trigger();
        QCOMPARE(text(*form, "cxButtonEdit1"), QString());
        const QString chosen = home(QStringLiteral("模板/货架 标签.frf"));
        script.answerFile(chosen);
        ellipsis->trigger();
        QCOMPARE(text(*form, "cxButtonEdit1"), chosen);
        QCOMPARE(script.fileQuestions().size(), size_t(2));
        const ScriptedDialogs::FileQuestion& question = script.fileQuestions()[0];
        QVERIFY(!question.save);
        QCOMPARE(question.options.title, QStringLiteral("mirel标签文件"));
        QCOMPARE(question.options.filter, QStringLiteral("条形码文件(*.frf)|*.frf"));
        QCOMPARE(question.options.initialFolder, home(QStringLiteral("模板")));
    }

    void printAnswersLabelVariablesFromTheFields() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        generate(*form, QStringLiteral("3"));
        QCOMPARE(form->codeStore()->count(), std::int64_t{3});
        const QString labelFile = home(QStringLiteral("label.frf"));
        writeFile(labelFile, "a template");
        setText(*form, "cxButtonEdit1", labelFile);
        setText(*form, "cxTextEdit2", QStringLiteral("编"));
        setText(*form, "cxTextEdit5", QStringLiteral("0000000007"));
        setText(*form, "cxTextEdit3", QStringLiteral("尾"));
        setText(*form, "cxCalcEdit1", QStringLiteral("2.5"));
        click(*form, "SpeedButton5");
        QCOMPARE(m_stub->printCalls().size(), size_t(1));
        const StubLabelJobRunner::PrintCall& first = m_stub->printCalls()[0];
        QCOMPARE(first.templatePath, labelFile);
        // 2.5 rounds to the even 2: two labels of the three codes.
        QCOMPARE(first.quantity, std::int64_t{2});
        QCOMPARE(first.labels.size(), size_t(2));
        QCOMPARE(noValue(first.labels[0]), std::optional<std::int64_t>(0));
        QCOMPARE(noValue(first.labels[1]), std::optional<std::int64_t>(1));
        const auto& label = first.labels[0];
        QCOMPARE(textValue(label, "编头"), ansi("编"));
        QCOMPARE(textValue(label, "条形码编号"), AnsiString("0000000007"));
        QCOMPARE(textValue(label, "编尾"), ansi("尾"));
        QCOMPARE(textValue(label, "数据扩充1"), ansi("含量：120g"));
        QCOMPARE(textValue(label, "数据扩充2"), ansi("价格：3.50元"));
        QCOMPARE(textValue(label, "二维码"), AnsiString("\r\n"));
        QVERIFY(label.at(ansi("数量")) == engine::Value::real(2.5));

        // The fields as they stand at the next job: 3.5 rounds to 4 (three codes
        // give three labels), the 2D text of two lines joins them with CR LF.
        setText(*form, "cxTextEdit2", QStringLiteral("XY"));
        setText(*form, "cxCalcEdit1", QStringLiteral("3.5"));
        child<QPlainTextEdit>(*form, "cxMemo1")->setPlainText(QStringLiteral("A\nB"));
        m_stub->setAskedNames({ansi("编头"), ansi("二维码"), "NO", "no"});
        click(*form, "SpeedButton5");
        const StubLabelJobRunner::PrintCall& second = m_stub->printCalls().back();
        QCOMPARE(second.quantity, std::int64_t{4});
        QCOMPARE(second.labels.size(), size_t(3));
        QCOMPARE(textValue(second.labels[2], "编头"), AnsiString("XY"));
        QCOMPARE(textValue(second.labels[2], "二维码"), AnsiString("A\r\nB"));
        QCOMPARE(noValue(second.labels[2]), std::optional<std::int64_t>(2));
        QVERIFY(!second.labels[2].count("NO"));
        QVERIFY(script.messages().empty());

        // A quantity that is no number is reported; no job runs.
        setText(*form, "cxCalcEdit1", QStringLiteral("abc"));
        click(*form, "SpeedButton5");
        QCOMPARE(m_stub->printCalls().size(), size_t(2));
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QCOMPARE(script.messages()[0].text, QStringLiteral("“abc”不是有效的数量：请输入一个数。"));
    }

    // "设 计" opens the template the field names, the default one when it is
    // empty; a path that names no file is said, as printing says it, and
    // nothing opens (the engine would open the template it holds, and a save
    // would go over that one).
    void designOpensTheTemplateThatIsThere() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        const QString defaultTemplate = home(QStringLiteral("模板/infoNO.frf"));
        const QString mistyped = home(QStringLiteral("模板/没有 这个.frf"));
        struct Case {
            QString field;
            bool exists;
            QString designed; // empty: nothing opens
        };
        const Case cases[] = {
            {QString(), false, QString()},
            {mistyped, false, QString()},
            {QString(), true, defaultTemplate},
            {home(QStringLiteral("label.frf")), true, home(QStringLiteral("label.frf"))},
        };
        for (const Case& c : cases) {
            const QString file = c.field.isEmpty() ? defaultTemplate : c.field;
            if (c.exists)
                writeFile(file, "a template");
            setText(*form, "cxButtonEdit1", c.field);
            const size_t calls = m_stub->designCalls().size();
            const size_t messages = script.messages().size();
            click(*form, "SpeedButton4");
            QCOMPARE(currentPage(*form), QStringLiteral("yl"));
            if (c.designed.isEmpty()) {
                QCOMPARE(m_stub->designCalls().size(), calls);
                QCOMPARE(script.messages().size(), messages + 1);
                QCOMPARE(script.messages().back().text, QStringLiteral("模板文件不存在：") + file);
                QCOMPARE(script.messages().back().caption, QStringLiteral("错误"));
            } else {
                QCOMPARE(m_stub->designCalls().back(), c.designed);
                QCOMPARE(script.messages().size(), messages);
            }
        }
    }

    // With the 2D-code panel open the close picture is still on top: a click
    // where the operator sees it, delivered to the window as a real click
    // is, closes the window.
    void closePictureWorksWithTheCodePanelOpen() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        clickLink(*form, "Label9");
        QCOMPARE(form->width(), 685);
        auto* close = child<QWidget>(*form, "Image2");
        const QPoint centre = close->mapTo(form.get(), close->rect().center());
        QCOMPARE(form->childAt(centre), close);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(QFileInfo::exists(home(QStringLiteral("system.ini"))));
    }

    // Every text of every page keeps inside the window and is shown whole:
    // a one-line text fits its width or is cut with "…" and shows whole as
    // its tooltip; a text on several lines has the height it needs. Here
    // with a store whose path is long and the report of a generation.
    void textsFitOrAreElidedWithATooltip() {
        ScriptedDialogs script;
        const QString deep = home(QStringLiteral("一个很长的文件夹名称/用来存放防伪码数据库的另一个很长的文件夹"));
        QVERIFY(QDir().mkpath(deep));
        core::setHomeFolderOverride(deep);
        std::unique_ptr<TForm1> form = startForm();
        click(*form, "SpeedButton2");
        generate(*form, QStringLiteral("100"));
        auto* run = child<QLabel>(*form, "LabelRun");
        QVERIFY(run->isVisible());
        QVERIFY2(run->text().startsWith(QStringLiteral("已生成 100 个防伪序号")), qPrintable(run->text()));
        auto* store = child<ElidedLabel>(*form, "LabelStore");
        QVERIFY(store->fullText().contains(deep));
        QVERIFY(store->text() != store->fullText());
        QVERIFY(store->text().contains(QStringLiteral("…")));
        QCOMPARE(store->toolTip(), store->fullText());

        // The flow page's sentence about the external data is one, whole.
        bool whole = false;
        for (const QLabel* label : child<QWidget>(*form, "lc")->findChildren<QLabel*>())
            whole = whole || label->text().contains(QStringLiteral("已有的 ERP、进销存等管理信息系统"));
        QVERIFY(whole);

        for (const char* page : {"lc", "yl", "ys", "wbsj", "gy"}) {
            form->showPage(QString::fromLatin1(page));
            if (QString::fromLatin1(page) == QLatin1String("yl"))
                clickLink(*form, "Label9");
            QCoreApplication::processEvents();
            for (const QLabel* label : form->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                const QString name =
                    QStringLiteral("%1 on %2: %3").arg(label->objectName(), QLatin1String(page), label->text());
                const QRect inWindow(label->mapTo(form.get(), QPoint(0, 0)), label->size());
                QVERIFY2(form->rect().contains(inWindow), qPrintable(name));
                // Each visible ancestor holds it too (a page clips what runs past it).
                for (const QWidget* w = label->parentWidget(); w && w != form.get(); w = w->parentWidget()) {
                    const QRect inParent(label->mapTo(w, QPoint(0, 0)), label->size());
                    QVERIFY2(w->rect().contains(inParent), qPrintable(name));
                }
                if (label->wordWrap()) {
                    QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
                } else {
                    const int needs = label->fontMetrics().horizontalAdvance(label->text());
                    QVERIFY2(needs <= label->contentsRect().width() + 1, qPrintable(name));
                }
            }
            if (QString::fromLatin1(page) == QLatin1String("yl"))
                clickLink(*form, "Label9");
        }
        QVERIFY(script.messages().empty());
        core::setHomeFolderOverride(m_home->path());
    }

    // A CSV file chosen on page "wbsj" is the external data: its rows in the
    // grid, its name below; a file that is no label data is said with its
    // line and attaches nothing.
    void csvFileAttachesThroughTheFileChooser() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        click(*form, "SpeedButton6");
        auto* grid = child<QTableView>(*form, "DBGrid2");
        const QString csv = home(QStringLiteral("货品 清单.csv"));
        writeFile(csv, "\xEF\xBB\xBF品名\t价格\r\n苹果\t3.5\r\n\"梨\t大\"\t2\r\n");
        script.answerFile(csv);
        click(*form, "Button9");
        QVERIFY(script.messages().empty());
        QCOMPARE(script.fileQuestions().back().options.title, QStringLiteral("选择 CSV 文件"));
        QVERIFY(form->externalSource().isOpen());
        QVERIFY(form->externalSource().isCsv());
        QCOMPARE(form->externalSource().table().driver, QStringLiteral("CSV"));
        QCOMPARE(form->externalSource().table().table, csv);
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->columnCount(), 2);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("品名"));
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("梨\t大"));
        QVERIFY(child<ElidedLabel>(*form, "SourceLabel")->fullText().contains(csv));

        // While it is open "no" answers the external counter.
        writeFile(home(QStringLiteral("x.frf")), "a template");
        setText(*form, "cxButtonEdit1", home(QStringLiteral("x.frf")));
        generate(*form, QStringLiteral("2"));
        m_stub->setAskedNames({"no"});
        click(*form, "SpeedButton5");
        for (const auto& label : m_stub->printCalls().back().labels)
            QCOMPARE(noValue(label), std::optional<std::int64_t>(0));

        // A ragged file: a message box with the file and the line; nothing attached.
        const QString bad = home(QStringLiteral("坏.csv"));
        writeFile(bad, "a,b\n1,2\n3\n");
        script.answerFile(bad);
        click(*form, "Button9");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QVERIFY2(script.messages()[0].text.contains(bad + QStringLiteral(", line 3")),
                 qPrintable(script.messages()[0].text));
        QVERIFY(!form->externalSource().isOpen());
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(child<ElidedLabel>(*form, "SourceLabel")->fullText(), QStringLiteral("未接入外部数据"));

        // Cancelled: nothing changes.
        script.answerFile(csv);
        click(*form, "Button9");
        script.answerFile(std::nullopt);
        click(*form, "Button9");
        QVERIFY(form->externalSource().isOpen());
        QCOMPARE(grid->model()->rowCount(), 2);
    }

    void generationAndDeleteAll() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        auto* grid = child<QTableView>(*form, "DBGrid1");
        QCOMPARE(grid->model()->columnCount(), 4);
        const QStringList headers = {"ID", "NO", "key0", "key1"};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(grid->columnWidth(0), 45);
        QCOMPARE(grid->columnWidth(1), 49);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

        generate(*form, QStringLiteral("100"));
        std::vector<codes::CodeRecord> records = allRecords(*form->codeStore());
        QCOMPARE(records.size(), size_t(100));
        const codes::CodeList& list = form->codeList();
        QCOMPARE(list.size(), std::int64_t{100});
        const std::string listText = list.text();
        const std::vector<std::string_view> lines = core::splitLines(listText);
        QCOMPARE(lines.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].no, std::to_string(i + 1));
            QVERIFY(records[i].key0.empty());
            QCOMPARE(records[i].key1.size(), size_t(10));
            QCOMPARE(std::string(lines[i]), records[i].no + " " + records[i].key1);
        }
        QCOMPARE(grid->model()->rowCount(), 100);
        QCOMPARE(grid->model()->index(99, 1).data().toString(), QStringLiteral("100"));
        QCOMPARE(grid->model()->index(0, 3).data().toString(), QString::fromStdString(records[0].key1));
        QCOMPARE(child<QProgressBar>(*form, "ProgressBar1")->value(), 0);

        // A second generation leaves only its own series.
        generate(*form, QStringLiteral("5"));
        records = allRecords(*form->codeStore());
        QCOMPARE(records.size(), size_t(5));
        QCOMPARE(records.back().no, std::string("5"));
        QVERIFY(form->codeList().text().ends_with("5 " + records.back().key1 + "\r\n"));
        QCOMPARE(grid->model()->rowCount(), 5);
        QVERIFY(script.messages().empty());

        // A quantity that is no whole number is refused before anything is deleted.
        for (const char* bad : {"12a", "2.5", "-1", ""}) {
            generate(*form, QString::fromLatin1(bad));
            QCOMPARE(form->codeStore()->count(), std::int64_t{5});
            QCOMPARE(form->codeList().size(), std::int64_t{5});
        }
        QCOMPARE(script.messages().size(), size_t(4));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QCOMPARE(script.messages()[0].icon, MessageIcon::Error);
        QCOMPARE(script.messages()[0].text, QStringLiteral("“12a”不是有效的数量：请输入 0 或更大的整数。"));
        QCOMPARE(grid->model()->rowCount(), 5);

        click(*form, "Button2");
        QCOMPARE(form->codeStore()->count(), std::int64_t{0});
        QVERIFY(form->codeList().empty());
        QCOMPARE(grid->model()->rowCount(), 0);
        // Quantity 0 empties the store and the list too.
        generate(*form, QStringLiteral("4"));
        generate(*form, QStringLiteral("0"));
        QCOMPARE(form->codeStore()->count(), std::int64_t{0});
        QVERIFY(form->codeList().empty());
        QCOMPARE(script.messages().size(), size_t(4));
    }

    void aStoreThatCannotBeOpenedIsReportedAndKept() {
        ScriptedDialogs script;
        const QString store = home(QStringLiteral("dbno.csh"));
        writeFile(store, "not a code store, but somebody's file");
        std::unique_ptr<TForm1> form = startForm();
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QVERIFY(script.messages()[0].text.startsWith(QStringLiteral("无法打开防伪码数据库 dbno.csh。\n\n详细信息：")));
        QVERIFY(script.messages()[0].text.contains(home(QStringLiteral("dbno.csh"))));
        QVERIFY(!form->codeStore());
        QCOMPARE(child<QTableView>(*form, "DBGrid1")->model()->rowCount(), 0);
        // The commands say so again; the window keeps running and the file is kept.
        generate(*form, QStringLiteral("3"));
        click(*form, "Button2");
        QCOMPARE(script.messages().size(), size_t(3));
        QCOMPARE(readFile(store), std::string("not a code store, but somebody's file"));
        // The backup has nothing to copy.
        script.answerFile(home(QStringLiteral("db/x.mdb")));
        click(*form->form4(), "Button1");
        QVERIFY(script.messages().back().text.startsWith(QStringLiteral("备份失败！\n")));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("db/x.mdb"))));
    }

    // The error of a code command is shown once the command's busy state has
    // ended, on a real message box that a real key and a real click answer;
    // a store another program holds is waited for with a window whose button
    // gives up. Nothing of the store changes.
    void errorsOfCodeCommandsCanBeAnswered_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("byKey");
        // clang-format off
        QTest::newRow("a quantity no disk holds, Enter") << "quantity" << true;
        QTest::newRow("a quantity no disk holds, click") << "quantity" << false;
        QTest::newRow("a store in use, cancelled, Enter") << "in use" << true;
        QTest::newRow("a store in use, cancelled, click") << "in use" << false;
        // clang-format on
    }
    void errorsOfCodeCommandsCanBeAnswered() {
        QFETCH(QString, fault);
        QFETCH(bool, byKey);
        std::unique_ptr<TForm1> form = startForm();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        generate(*form, QStringLiteral("5"));
        const std::vector<codes::CodeRecord> before = allRecords(*form->codeStore());
        sqlite3* other = nullptr;
        if (fault == QLatin1String("in use")) {
            // Another program writes to the store and keeps it.
            QCOMPARE(sqlite3_open(QFile::encodeName(home(QStringLiteral("dbno.csh"))).constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            setText(*form, "cxCalcEdit1", QStringLiteral("3"));
        } else {
            // A million billion codes: more than any disk holds, and no memory
            // is asked for (from a seed long enough to give them).
            setText(*form, "Edit1", QStringLiteral("SN2026LOT"));
            setText(*form, "cxCalcEdit1", QStringLiteral("1000000000000000"));
        }

        QStringList seen;   // the modal windows met, by kind and text
        bool stuck = false; // one of them ignored the real input
        QTimer answer;
        QPointer<QWidget> pending;
        QElapsedTimer since;
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (pending && pending->isVisible()) {
                if (since.elapsed() > 3000) {
                    // Input is blocked: close it from here so the test ends.
                    stuck = true;
                    if (auto* dialog = qobject_cast<QDialog*>(pending.data()))
                        dialog->reject();
                }
                return;
            }
            if (!modal || modal == pending)
                return;
            pending = modal;
            since.start();
            if (const QString folder = qEnvironmentVariable("MIREL_SCREENSHOTS"); !folder.isEmpty()) {
                QDir().mkpath(folder);
                modal->grab().save(QDir(folder).filePath(QStringLiteral("code-command-%1.png").arg(seen.size())));
            }
            if (auto* wait = qobject_cast<QProgressDialog*>(modal)) {
                seen << QStringLiteral("wait: ") + wait->labelText();
                QAbstractButton* cancel = wait->findChild<QPushButton*>();
                QVERIFY(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->windowTitle() + QStringLiteral(": ") + box->text();
                if (byKey)
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            }
        });
        answer.start(20);
        QTest::mouseClick(child<QPushButton>(*form, "Button1"), Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        answer.stop();
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }

        QVERIFY2(!stuck, qPrintable(seen.join(QLatin1Char('|'))));
        if (fault == QLatin1String("in use")) {
            QCOMPARE(seen.size(), 2);
            QVERIFY(seen[0].startsWith(QStringLiteral("wait: 防伪码数据库正被其他程序使用")));
            QCOMPARE(seen[1],
                     QStringLiteral("错误: 防伪码数据库正被其他程序使用，命令没有执行，数据没有改变。\n\n详细信息：") +
                         home(QStringLiteral("dbno.csh")) + QStringLiteral(" is in use by another program"));
        } else {
            QCOMPARE(seen.size(), 1);
            QVERIFY2(
                seen[0].startsWith(QStringLiteral("错误: 磁盘空间不足，命令没有执行，数据没有改变。\n\n详细信息：")) &&
                    seen[0].contains(QStringLiteral("MB free (No space left on device)")),
                qPrintable(seen[0]));
        }
        QCOMPARE(allRecords(*form->codeStore()), before);
        // The window works on: the next command goes through.
        setText(*form, "cxCalcEdit1", QStringLiteral("2"));
        ScriptedDialogs script;
        click(*form, "Button1");
        QCOMPARE(form->codeStore()->count(), std::int64_t{2});
        QVERIFY(script.messages().empty());
    }

    // On a shared PostgreSQL store, a code command that waits for a lock
    // another program holds shows the store wait with what it waits for and
    // who holds it; 取消 ends the command with the store unchanged.
    void aServerLockWaitSaysWhatItWaitsFor() {
        if (mirel::test::postgresConnection().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + mirel::test::postgresProblem()));
        const QString holderName = QStringLiteral("window-lock-holder");
        {
            QVERIFY(mirel::test::openPostgres(holderName));
            QSqlDatabase holder = QSqlDatabase::database(holderName, false);
            QSqlQuery(holder).exec(QStringLiteral("DROP DATABASE IF EXISTS window_wait"));
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("CREATE DATABASE window_wait")));
            holder.close();
            holder.setDatabaseName(QStringLiteral("window_wait"));
            holder.setConnectOptions(QStringLiteral("application_name=label-audit"));
            QVERIFY(holder.open());
        }
        QString connection = mirel::test::postgresConnection();
        connection.replace(QStringLiteral("Database=postgres"), QStringLiteral("Database=window_wait"));
        writeFile(home(QStringLiteral("system.ini")),
                  "[store]\r\ndriver=QPSQL\r\nconnection=" + connection.toStdString() + "\r\nstation=W1\r\n");
        std::unique_ptr<TForm1> form = startForm();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->codeStore() && !form->codeStore()->isLocal());
        generate(*form, QStringLiteral("5"));
        QCOMPARE(form->codeStore()->count(), std::int64_t{5});
        const std::vector<codes::CodeRecord> before = allRecords(*form->codeStore());

        QSqlDatabase holder = QSqlDatabase::database(holderName, false);
        QVERIFY(holder.transaction());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("LOCK TABLE reg_issued IN ACCESS EXCLUSIVE MODE")));
        setText(*form, "cxCalcEdit1", QStringLiteral("3"));
        QStringList seen;
        QPointer<QWidget> pending;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == pending)
                return;
            pending = modal;
            if (auto* wait = qobject_cast<QProgressDialog*>(modal)) {
                seen << QStringLiteral("wait: ") + wait->labelText();
                QTest::mouseClick(wait->findChild<QPushButton*>(), Qt::LeftButton);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->windowTitle() + QStringLiteral(": ") + box->text();
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            }
        });
        answer.start(20);
        QTest::mouseClick(child<QPushButton>(*form, "Button1"), Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        answer.stop();
        QVERIFY(holder.rollback());

        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen[0].startsWith(QStringLiteral("wait: 防伪码数据库正被其他程序使用")) &&
                     seen[0].contains(QStringLiteral("a lock on table reg_issued that label-audit (user mirel) holds")),
                 qPrintable(seen[0]));
        QVERIFY2(seen[1].startsWith(QStringLiteral("错误: 防伪码数据库正被其他程序使用，命令没有执行，数据没有改变。")),
                 qPrintable(seen[1]));
        QCOMPARE(allRecords(*form->codeStore()), before);
        // The lock gone, the next command goes through.
        ScriptedDialogs script;
        generate(*form, QStringLiteral("2"));
        QCOMPARE(form->codeStore()->count(), std::int64_t{2});
        QVERIFY(script.messages().empty());
        form.reset();
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(holderName);
    }

    // While another program holds the store for writing, the code page shows
    // at once, with the codes: the grid never waits for the store in a
    // repaint, and readers do not wait for a writer (the file is in WAL mode).
    void theCodePageShowsAtOnceWhileTheStoreIsHeld() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        generate(*form, QStringLiteral("3"));
        click(*form, "SpeedButton1");
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(home(QStringLiteral("dbno.csh"))).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM reg", nullptr, nullptr, nullptr), SQLITE_OK);
        auto* grid = child<QTableView>(*form, "DBGrid1");
        QElapsedTimer clock;
        clock.start();
        click(*form, "SpeedButton2");
        grid->viewport()->repaint();
        QCOMPARE(grid->model()->index(2, 1).data().toString(), QStringLiteral("3"));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!child<QLabel>(*form, "GridNote")->isVisible());
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY(script.messages().empty());
    }

    void closeDuringGenerationWaitsForIt() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        // The request comes in while the command lets the event loop repaint.
        QTimer::singleShot(0, form.get(), &QWidget::close);
        generate(*form, QStringLiteral("5000"));
        QCOMPARE(form->codeStore()->count(), std::int64_t{5000});
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(QFileInfo::exists(home(QStringLiteral("system.ini"))));
        QVERIFY(script.messages().empty());
    }

    void exportAndImport() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        // Right after start the code list is empty, and so is the export.
        const QString empty = home(QStringLiteral("empty.txt"));
        script.answerFile(empty);
        click(*form, "Button3");
        QVERIFY(QFileInfo::exists(empty));
        QCOMPARE(readFile(empty), std::string());
        const ScriptedDialogs::FileQuestion& exportQuestion = script.fileQuestions()[0];
        QVERIFY(exportQuestion.save);
        QCOMPARE(exportQuestion.options.title, QStringLiteral("保存条码软件防伪序列号"));
        QCOMPARE(exportQuestion.options.filter, QStringLiteral("标签防伪序列号保存(*.txt)|*.txt"));
        QCOMPARE(exportQuestion.options.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(exportQuestion.options.initialFolder, m_home->path());

        generate(*form, QStringLiteral("3"));
        const std::vector<codes::CodeRecord> generated = allRecords(*form->codeStore());
        const QString exported = home(QStringLiteral("codes.txt"));
        script.answerFile(exported);
        click(*form, "Button3");
        const std::string expected =
            "1 " + generated[0].key1 + "\r\n2 " + generated[1].key1 + "\r\n3 " + generated[2].key1 + "\r\n";
        QCOMPARE(readFile(exported), expected);

        // Import of the exported file: the same codes, the list equal to the lines.
        click(*form, "Button2");
        script.answerFile(exported);
        click(*form, "Button4");
        const ScriptedDialogs::FileQuestion& importQuestion = script.fileQuestions().back();
        QVERIFY(!importQuestion.save);
        QCOMPARE(importQuestion.options.title, QStringLiteral("需要导入的序号文本文件"));
        QCOMPARE(importQuestion.options.filter, QStringLiteral("序号文本文件(*.txt)|*.txt"));
        // The codes were issued by the generation: the import says so, and
        // registers none of them a second time.
        QCOMPARE(script.messages().size(), size_t(1));
        QVERIFY(script.messages().front().text.contains(QStringLiteral("其中 3 个序号以前已经发放过")));
        QCOMPARE(script.messages().front().caption, QStringLiteral("提示"));
        std::vector<codes::CodeRecord> records = allRecords(*form->codeStore());
        QCOMPARE(records.size(), size_t(3));
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(records[i].no, std::to_string(i + 1));
            QVERIFY(records[i].key0.empty());
            QCOMPARE(records[i].key1, generated[i].key1);
        }
        QCOMPARE(form->codeList().text(), expected);

        // Lines split at the first TAB, else the first space.
        const QString mixed = home(QStringLiteral("mixed.txt"));
        writeFile(mixed, "7\tA12\tXYZ\n7 A12 XYZ Q\r\n1 2\t3\rABC\n\n");
        script.answerFile(mixed);
        click(*form, "Button4");
        records = allRecords(*form->codeStore());
        QCOMPARE(records.size(), size_t(5));
        const std::array<std::array<const char*, 3>, 5> fields = {{
            {"7", "A12", "XYZ"},
            {"7", "A12", "XYZ Q"},
            {"1 2", "", "3"},
            {"", "", "ABC"},
            {"", "", ""},
        }};
        for (size_t i = 0; i < fields.size(); ++i) {
            QCOMPARE(records[i].no, std::string(fields[i][0]));
            QCOMPARE(records[i].key0, std::string(fields[i][1]));
            QCOMPARE(records[i].key1, std::string(fields[i][2]));
        }
        QCOMPARE(child<QTableView>(*form, "DBGrid1")->model()->rowCount(), 5);

        // Cancelling, or naming a file that does not exist, changes nothing.
        script.answerFile(std::nullopt);
        click(*form, "Button4");
        script.answerFile(home(QStringLiteral("missing.txt")));
        click(*form, "Button4");
        QCOMPARE(form->codeStore()->count(), std::int64_t{5});
        QCOMPARE(form->codeList().size(), std::int64_t{5});
        QCOMPARE(script.messages().size(), size_t(1)); // only the one about codes issued before

        // A file that cannot be written is reported and the list is kept.
        script.answerFile(home(QStringLiteral("no/such/folder/codes.txt")));
        click(*form, "Button3");
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(script.messages()[1].caption, QStringLiteral("错误"));
    }

    void backupWindowCopiesTheStore() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        generate(*form, QStringLiteral("3"));
        click(*form, "Button6");
        TForm4* backup = form->form4();
        QVERIFY(backup->isVisible());
        QCOMPARE(backup->windowTitle(), QStringLiteral("应用防伪序列"));
        QCOMPARE(backup->size(), QSize(493, 340));

        const QString target = home(QStringLiteral("db/今天.mdb"));
        script.answerFile(target);
        click(*backup, "Button1");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("备份成功！"));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("提示"));
        QCOMPARE(script.messages()[0].icon, MessageIcon::Exclamation);
        // The copy holds the store's records.
        QVERIFY(form->codeStore()->count() == 3);
        QCOMPARE(codes::LocalCodeStore(target).records(0, 10), form->codeStore()->records(0, 10));
        const ScriptedDialogs::FileQuestion& question = script.fileQuestions()[0];
        QVERIFY(question.save);
        QCOMPARE(question.options.title, QStringLiteral("备份防伪码数据库"));
        QCOMPARE(question.options.filter, QStringLiteral("防伪码数据库|*.mdb"));
        QCOMPARE(question.options.defaultSuffix, QStringLiteral("mdb"));
        QCOMPARE(question.options.initialFolder, home(QStringLiteral("db")));
        QVERIFY(question.options.newFileOnly);
        QVERIFY(form->codeStore()->isOpen());
        QCOMPARE(child<QTableView>(*form, "DBGrid1")->model()->rowCount(), 3);

        // An existing file is never overwritten.
        const QString existing = home(QStringLiteral("db/old.mdb"));
        writeFile(existing, "keep me");
        script.answerFile(existing);
        click(*backup, "Button1");
        QCOMPARE(script.messages().size(), size_t(2));
        // The reason follows the message.
        QVERIFY(script.messages()[1].text.startsWith(QStringLiteral("备份失败！\n")));
        QVERIFY(script.messages()[1].text.contains(QStringLiteral("already exists")));
        QCOMPARE(readFile(existing), std::string("keep me"));

        // Cancelled: no message, the grid shows the store again.
        script.answerFile(std::nullopt);
        click(*backup, "Button1");
        QCOMPARE(script.messages().size(), size_t(2));
        QVERIFY(form->codeStore()->isOpen());
        QCOMPARE(child<QTableView>(*form, "DBGrid1")->model()->rowCount(), 3);
        QCOMPARE(child<QTableView>(*form, "DBGrid1")->model()->index(2, 1).data().toString(), QStringLiteral("3"));
    }

    // The real save dialog of the backup: a name that is taken is refused with
    // a word and the dialog stays; it never asks whether to replace the file.
    void backupDialogNeverOffersToReplace() {
        std::unique_ptr<TForm1> form = startForm();
        click(*form, "Button6");
        TForm4* backup = form->form4();
        QVERIFY(QTest::qWaitForWindowExposed(backup));
        const QString existing = home(QStringLiteral("db/old.mdb"));
        writeFile(existing, "keep me");

        QStringList seen;
        int step = 0;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && step == 0) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                QTest::keyClicks(name, QStringLiteral("old.mdb"));
                QTest::keyClick(name, Qt::Key_Return);
                step = 1;
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
                seen << box->text();
                QTest::keyClick(box, Qt::Key_Return);
                step = 2;
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && step == 2) {
                // Still open after the word: cancelled now.
                seen << QStringLiteral("dialog stays");
                QTest::keyClick(dialog, Qt::Key_Escape);
                step = 3;
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step >= 2) {
                seen << QStringLiteral("unexpected: ") + box->text();
                box->reject();
            }
        });
        answer.start(20);
        QTest::mouseClick(child<QPushButton>(*backup, "Button1"), Qt::LeftButton);
        answer.stop();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], QStringLiteral("文件已存在，不会被覆盖，请另选一个文件名。\n") + existing);
        QCOMPARE(seen[1], QStringLiteral("dialog stays"));
        QCOMPARE(step, 3);
        QCOMPARE(readFile(existing), std::string("keep me"));
    }

    // "测试连接" with no database file fails: SQLite would make an empty
    // database of its own and report a connection to nothing.
    void testingAConnectionWithoutAFileFails() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        click(*form, "SpeedButton6");
        script.answerDialog([&](QDialog& dialog) {
            auto* driver = dialog.findChild<QComboBox*>(QStringLiteral("DriverBox"));
            driver->setCurrentIndex(driver->findData(QStringLiteral("QSQLITE")));
            dialog.findChild<QLineEdit*>(QStringLiteral("DatabaseEdit"))->setText(QString());
            dialog.findChild<QPushButton*>(QStringLiteral("TestButton"))->click();
            return int(QDialog::Accepted);
        });
        click(*form, "Button7");
        QCOMPARE(script.messages().size(), size_t(2));
        QVERIFY2(script.messages()[0].text.startsWith(QStringLiteral("连接失败")),
                 qPrintable(script.messages()[0].text));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        // Confirmed all the same: the tables cannot be listed, and the page says so.
        QVERIFY2(script.messages()[1].text.startsWith(QStringLiteral("无法连接数据库，读不到其中的表。")),
                 qPrintable(script.messages()[1].text));
        QCOMPARE(child<QComboBox>(*form, "ComboBox1")->count(), 0);
        // Nor does the page attach a table of no file.
        child<QComboBox>(*form, "ComboBox1")->setEditText(QStringLiteral("labels"));
        click(*form, "Button8");
        QCOMPARE(script.messages().size(), size_t(3));
        QCOMPARE(script.messages()[2].caption, QStringLiteral("错误"));
        QVERIFY(!form->externalSource().isOpen());
    }

    // The text tool and the backup window open beside the main window (here on
    // the offscreen screen of 800 × 600, too small for either beside it), and
    // never over its close picture.
    void toolWindowsOpenBesideTheMainWindow() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        const QRect close(child<QWidget>(*form, "Image2")->mapToGlobal(QPoint(0, 0)), QSize(24, 24));
        for (const char* button : {"Button5", "Button6"}) {
            click(*form, button);
            QWidget* tool = QString::fromLatin1(button) == QLatin1String("Button5")
                                ? static_cast<QWidget*>(form->form3())
                                : form->form4();
            QVERIFY(tool->isVisible());
            QVERIFY(!tool->isModal());
            QVERIFY2(!tool->frameGeometry().intersects(close), button);
            QVERIFY(form->isVisible());
            tool->hide();
        }
    }

    // Tab goes down the navigation column and into the page; the space bar
    // presses a button; the code grid lets Tab go on to the next control.
    void tabReachesTheNavigationAndLeavesTheCodeGrid() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        child<QWidget>(*form, "SpeedButton1")->setFocus();
        for (int i = 2; i <= 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SpeedButton%1").arg(i));
        }
        child<QWidget>(*form, "SpeedButton2")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(currentPage(*form), QStringLiteral("ys"));
        generate(*form, QStringLiteral("3"));
        child<QWidget>(*form, "DBGrid1")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Button3"));
        // The footer links are reached too, and Enter follows them.
        child<QWidget>(*form, "Label20")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(currentPage(*form), QStringLiteral("gy"));
    }

    // The 2D-code panel: its heading stands clear of the banner, the text
    // field below it keeps its 129 × 297 inside the window.
    void codePanelHeadingIsClearOfTheBanner() {
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        clickLink(*form, "Label9");
        const QRect heading = child<QWidget>(*form, "Label13")->geometry();
        const QRect memo = child<QWidget>(*form, "cxMemo1")->geometry();
        QVERIFY(heading.top() >= layout::kBannerHeight + 6);
        QVERIFY(heading.bottom() < memo.top());
        QCOMPARE(memo.size(), QSize(129, 297));
        QVERIFY(memo.bottom() < layout::kHeight);
    }

    void externalTableAttachesAndCountsNo() {
        ScriptedDialogs script;
        const QString file = home(QStringLiteral("shop.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shop"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE labels (name TEXT, price REAL)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO labels VALUES ('苹果', 3.5), ('梨', 2), ('桃', 4), ('枣', 9)")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"货架 表\" (x)")));
            QVERIFY(q.exec(QStringLiteral("CREATE VIEW cheap AS SELECT name FROM labels WHERE price < 4")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("shop"));

        std::unique_ptr<TForm1> form = startForm();
        generate(*form, QStringLiteral("3"));
        click(*form, "SpeedButton6");
        auto* combo = child<QComboBox>(*form, "ComboBox1");
        auto* grid = child<QTableView>(*form, "DBGrid2");

        // The connection dialog: choose SQLite and the file, try it, confirm.
        script.answerDialog([&](QDialog& dialog) {
            auto* driver = dialog.findChild<QComboBox*>(QStringLiteral("DriverBox"));
            driver->setCurrentIndex(driver->findData(QStringLiteral("QSQLITE")));
            dialog.findChild<QLineEdit*>(QStringLiteral("DatabaseEdit"))->setText(file);
            dialog.findChild<QPushButton*>(QStringLiteral("TestButton"))->click();
            return int(QDialog::Accepted);
        });
        click(*form, "Button7");
        QCOMPARE(script.dialogsShown(), QStringList{"ConnectionDialog"});
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].text, QStringLiteral("连接成功!"));
        // The table box lists the database's tables and views.
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        QCOMPARE(offered, (QStringList{"cheap", "labels", "货架 表"}));

        // No table name: asked for one.
        click(*form, "Button8");
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(script.messages()[1].text, QStringLiteral("请选择数据库表!"));
        QCOMPARE(script.messages()[1].caption, QStringLiteral("提示"));
        QCOMPARE(script.messages()[1].icon, MessageIcon::None);
        QVERIFY(!form->externalSource().isOpen());

        // A table chosen from the box opens.
        combo->setCurrentIndex(combo->findText(QStringLiteral("labels")));
        click(*form, "Button8");
        QVERIFY(form->externalSource().isOpen());
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("梨"));
        QCOMPARE(form->externalSource().table().table, QStringLiteral("labels"));

        // While it is open "no" answers the external adapter's counter, which a
        // run over the code store does not move.
        writeFile(home(QStringLiteral("x.frf")), "a template");
        setText(*form, "cxButtonEdit1", home(QStringLiteral("x.frf")));
        setText(*form, "cxCalcEdit1", QStringLiteral("3"));
        m_stub->setAskedNames({"no"});
        click(*form, "SpeedButton5");
        const StubLabelJobRunner::PrintCall& call = m_stub->printCalls().back();
        QCOMPARE(call.labels.size(), size_t(3));
        for (const auto& label : call.labels)
            QCOMPARE(noValue(label), std::optional<std::int64_t>(0));
        QCOMPARE(m_stub->codeStoreCounter(), std::int64_t{2});

        // Choosing the database again closes the table, even when cancelled, and
        // offers the last table name.
        script.answerDialog([](QDialog&) { return int(QDialog::Rejected); });
        combo->setEditText(QStringLiteral("typed"));
        click(*form, "Button7");
        QVERIFY(!form->externalSource().isOpen());
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(1), QStringLiteral("labels"));
        QCOMPARE(combo->currentText(), QStringLiteral("typed"));
        // The settings were kept: the old table opens again without the dialog.
        combo->setEditText(QStringLiteral("labels"));
        click(*form, "Button8");
        QVERIFY(form->externalSource().isOpen());

        // Closed again, "no" counts the code store.
        click(*form, "Button7");
        click(*form, "SpeedButton5");
        const auto& labels = m_stub->printCalls().back().labels;
        QCOMPARE(noValue(labels.back()), std::optional<std::int64_t>(2));

        // A table that is not there: the database's message, the source closed.
        const size_t before = script.messages().size();
        combo->setEditText(QStringLiteral("labels\"; DROP TABLE labels; --"));
        click(*form, "Button8");
        QCOMPARE(script.messages().size(), before + 1);
        QCOMPARE(script.messages().back().caption, QStringLiteral("错误"));
        QVERIFY(!form->externalSource().isOpen());
        combo->setEditText(QStringLiteral("labels"));
        click(*form, "Button8");
        QCOMPARE(grid->model()->rowCount(), 4);
    }

    void secondCopyIsRefusedAndLeavesTheFirstAlone() {
        const QString program = QStringLiteral(MIREL_BIN_DIR "/mirel");
        QVERIFY(QFileInfo(program).isExecutable());
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MIREL_HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        const QString ini = home(QStringLiteral("system.ini"));
        const std::string settings = ansi("[kz]\r\nkz01=第一\r\n[其他]\r\nx=1\r\n");
        writeFile(ini, settings);
        const QString store = home(QStringLiteral("dbno.csh"));

        // Started and showing: it has opened (and so made) the code store.
        const auto start = [&](QProcess& process) {
            QFile::remove(store);
            process.setProcessEnvironment(env);
            process.start(program, {});
            QVERIFY(process.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(store) || process.state() != QProcess::Running, 20000);
            QCOMPARE(process.state(), QProcess::Running);
        };
        const auto refused = [&] {
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(program, {});
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitCode(), 1);
            QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("软件已经运行!")));
        };

        QProcess first;
        start(first);
        refused();
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(readFile(ini), settings);
        // Asked to end, the first copy closes its window and writes its settings.
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        const std::string written = readFile(ini);
        QVERIFY(written.find(ansi("kz01=第一\r\nkz02=价格：3.50元\r\n")) != std::string::npos);
        QVERIFY(written.find(ansi("[其他]\r\nx=1\r\n")) != std::string::npos);

        // A copy that crashed leaves no lock behind.
        QProcess crashed;
        start(crashed);
        crashed.kill();
        QVERIFY(crashed.waitForFinished(20000));
        QProcess next;
        start(next);
        refused();
        next.terminate();
        QVERIFY(next.waitForFinished(20000));
    }

    // Pictures of every page for a person to look at: set MIREL_SCREENSHOTS to a
    // folder to get them.
    void screenshots() {
        const QString folder = qEnvironmentVariable("MIREL_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("MIREL_SCREENSHOTS not set");
        QDir().mkpath(folder);
        ScriptedDialogs script;
        std::unique_ptr<TForm1> form = startForm();
        generate(*form, QStringLiteral("40"));
        const auto shot = [&](QWidget& widget, const QString& name) {
            QVERIFY(widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        };
        for (const char* page : {"lc", "yl", "ys", "wbsj", "gy"}) {
            form->showPage(QString::fromLatin1(page));
            shot(*form, QStringLiteral("main-%1").arg(QLatin1String(page)));
        }
        form->showPage(QStringLiteral("yl"));
        clickLink(*form, "Label9");
        shot(*form, QStringLiteral("main-wide"));
        clickLink(*form, "Label20");
        shot(*form, QStringLiteral("main-about"));
        click(*form, "Button6");
        shot(*form->form4(), QStringLiteral("backup"));
        click(*form, "Button5");
        shot(*form->form3(), QStringLiteral("texttools"));
        ConnectionDialog dialog(form->externalSource().settings());
        dialog.show();
        shot(dialog, QStringLiteral("connection"));
        // Page "wbsj" with a CSV file attached.
        const QString csv = home(QStringLiteral("货品清单.csv"));
        writeFile(csv, "编号,品名,价格\nA-0001,苹果,3.50\nA-0002,梨,2.00\nA-0003,\"桃, 大\",4.00\n");
        script.answerFile(csv);
        form->showPage(QStringLiteral("wbsj"));
        click(*form, "Button9");
        shot(*form, QStringLiteral("main-wbsj-csv"));
        // The code page while another program holds the store: the rows past
        // those already read cannot be read.
        form->showPage(QStringLiteral("ys"));
        generate(*form, QStringLiteral("300"));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(home(QStringLiteral("dbno.csh"))).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        form->showPage(QStringLiteral("lc"));
        clickLink(*form, "Label9");
        form->showPage(QStringLiteral("ys"));
        child<QTableView>(*form, "DBGrid1")->scrollToBottom();
        child<QTableView>(*form, "DBGrid1")->viewport()->repaint();
        QTRY_VERIFY(child<QLabel>(*form, "GridNote")->isVisible());
        shot(*form, QStringLiteral("main-ys-held"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
};

QTEST_MAIN(TForm1Test)
#include "TForm1Test.moc"
