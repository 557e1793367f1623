// Qt's own dialogs as the operator meets them, in Chinese: message boxes with
// every set of buttons the program asks with, the open and save dialogs with
// the question before a file is replaced, and the print dialog of the preview
// with its options shown. Every visible text of the real widgets is read; only
// file names, paths, patterns and "PDF" may be Latin.

#include "core/ui/Translations.h"
#include "core/ui/Dialogs.h"
#include "preview/TfrPreviewForm.h"
#include "support/TestSupport.h"
#include "support/WidgetLookup.h"
#include "template/PreparedPageStore.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace mirel;
using mirel::test::writeFile;
using mirel::ui::MessageButtons;
using mirel::ui::MessageIcon;

namespace {

// Latin words left in `text` once file names, paths, file patterns and the
// words that stay Latin in Chinese (the program's name, "PDF") are taken out.
QStringList latinWords(QString text) {
    static const QRegularExpression allowed(
        QStringLiteral("(/\\S*|\\*\\.\\w+|\\b[\\w-]+\\.(frf|mdb|txt|pdf)\\b|\\bPDF\\b|mirel|&)"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    text.remove(allowed);
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

// Every text the operator sees in `window`: its caption, labels, buttons,
// group titles, tabs, the entries of its lists and boxes and their column
// headings, and hints typed in its fields; each with the Latin words left in it.
QStringList englishTexts(QWidget& window) {
    QStringList found;
    const auto check = [&found](const QString& where, const QString& text) {
        if (!latinWords(text).isEmpty())
            found << QStringLiteral("%1: \"%2\"").arg(where, text);
    };
    check(QStringLiteral("caption"), window.windowTitle());
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QString where =
            QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        if (auto* l = qobject_cast<QLabel*>(w))
            check(where, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            check(where, b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            check(where, g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            check(where, e->placeholderText());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                check(where, t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                check(where, c->itemText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            for (int c = 0; c < v->model()->columnCount(v->rootIndex()); ++c)
                check(where, v->model()->headerData(c, Qt::Horizontal).toString());
        }
    }
    return found;
}

// Runs `open`, which shows a modal window and returns when it is closed, and
// hands that window to `inspect`, which closes it.
bool whileModal(const std::function<void()>& open, const std::function<void(QWidget&)>& inspect,
                QWidget* notThis = nullptr) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == notThis || seen)
            return;
        seen = true;
        poll.stop();
        inspect(*modal);
    });
    poll.start();
    open();
    return seen;
}

} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        const QString missing = ui::installChineseTranslations();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Qt's Chinese catalogue is missing: ") + missing));
    }

    void messageBoxes_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("OK") << int(MessageButtons::Ok) << QStringList{"确定"};
        QTest::newRow("OK Cancel") << int(MessageButtons::OkCancel) << QStringList{"确定", "取消"};
        QTest::newRow("Yes No") << int(MessageButtons::YesNo) << QStringList{"是", "否"};
        QTest::newRow("Yes No Cancel") << int(MessageButtons::YesNoCancel) << QStringList{"是", "否", "取消"};
    }
    void messageBoxes() {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        ui::QtDialogs dialogs;
        QStringList shown;
        QStringList english;
        QString caption;
        QVERIFY(whileModal(
            [&] {
                dialogs.message(nullptr, QStringLiteral("报表已修改，是否保存修改？"), QStringLiteral("提示"),
                                MessageIcon::Question, MessageButtons(buttons));
            },
            [&](QWidget& box) {
                caption = box.windowTitle();
                english = englishTexts(box);
                for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
                    shown << b->text().remove(QRegularExpression(QStringLiteral("\\(&\\w\\)|&")));
                static_cast<QMessageBox&>(box).done(QMessageBox::Cancel);
            }));
        QCOMPARE(caption, QStringLiteral("提示"));
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
        for (const QString& c : captions)
            QVERIFY2(shown.contains(c), qPrintable(shown.join(u' ')));
    }

    // The open dialog, and the save dialog asking before it replaces a file.
    void fileDialogsAndTheReplaceQuestion() {
        writeFile(m_dir.filePath(QStringLiteral("bk1.mdb")), "backup");
        writeFile(m_dir.filePath(QStringLiteral("标签.frf")), "label");
        ui::QtDialogs dialogs;
        ui::FileDialogOptions options;
        options.title = QStringLiteral("mirel标签文件");
        options.filter = QStringLiteral("条形码文件(*.frf)|*.frf");
        options.initialFolder = m_dir.path();
        QStringList english;
        QVERIFY(whileModal([&] { dialogs.openFile(nullptr, options); },
                           [&](QWidget& dialog) {
                               english = englishTexts(dialog);
                               static_cast<QDialog&>(dialog).reject();
                           }));
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));

        options.title = QStringLiteral("备份防伪码数据库");
        options.filter = QStringLiteral("防伪码数据库|*.mdb");
        options.defaultSuffix = QStringLiteral("mdb");
        QString question;
        QStringList answers;
        std::optional<QString> chosen;
        bool asked = false;
        QVERIFY(whileModal([&] { chosen = dialogs.saveFile(nullptr, options); },
                           [&](QWidget& widget) {
                               auto& dialog = static_cast<QFileDialog&>(widget);
                               english = englishTexts(dialog);
                               // Typed into the name field as the operator would. selectFile()
                               // leaves the field alone once it has the focus, which a busy
                               // machine gives it before this runs; the dialog then "accepts"
                               // its folder and waits for ever.
                               auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                               if (name)
                                   name->setText(QStringLiteral("bk1.mdb"));
                               asked = name &&
                                       whileModal([&] { static_cast<QDialog&>(dialog).accept(); },
                                                  [&](QWidget& box) {
                                                      question = static_cast<QMessageBox&>(box).text();
                                                      english += englishTexts(box);
                                                      for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
                                                          answers << b->text();
                                                      static_cast<QMessageBox&>(box).done(QMessageBox::No);
                                                  },
                                                  &dialog);
                               // Closed whatever happened, so a failure reports instead of hanging.
                               if (dialog.isVisible())
                                   dialog.reject();
                           }));
        QVERIFY2(asked, "the save dialog did not ask before replacing bk1.mdb");
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
        QVERIFY2(question.startsWith(QStringLiteral("bk1.mdb 已存在。")), qPrintable(question));
        QVERIFY2(answers.join(u' ').contains(QStringLiteral("否")), qPrintable(answers.join(u' ')));
        QVERIFY(!chosen);
    }

    // The preview's print dialog, as "打印" opens it, with its options shown.
    void printDialogOfThePreview() {
        tmpl::TfrReport report;
        tmpl::TfrPreparedPage page =
            tmpl::preparedPage(tmpl::PaperSettings{tmpl::kCustomPaper, 800, 500, 0, tmpl::kDefaultBin});
        page.Stream = tmpl::writePreparedStream({});
        tmpl::PreparedPageStore pages;
        pages.Add(page);
        mirel::preview::TfrPreviewForm preview(report, pages);
        preview.show();
        QStringList english;
        QVERIFY(whileModal([&] { preview.PrintClick(); },
                           [&](QWidget& dialog) {
                               QVERIFY(qobject_cast<QPrintDialog*>(&dialog));
                               english = englishTexts(dialog);
                               if (auto* more = dialog.findChild<QAbstractButton*>(QStringLiteral("options"))) {
                                   more->click();
                                   english += englishTexts(dialog);
                               }
                               static_cast<QDialog&>(dialog).reject();
                           },
                           &preview));
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    }
};

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
