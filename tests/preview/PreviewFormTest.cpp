// The preview window of prepared labels, driven through its buttons, keys and
// fields, with the file and print dialogs answered by a script.

#include "preview/PreviewPageView.h"
#include "preview/ReportPreview.h"
#include "preview/TfrPreviewForm.h"
#include "template/PreparedPageStore.h"

#include "support/ReportBuilder.h"
#include "template/Fixture.h" // tests/template: byte fixtures written field by field

#include "barcode/TfrBarCodeView.h"
#include "core/Files.h"
#include "core/ui/Dialogs.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "support/CupsServer.h"
#include "support/TestSupport.h"
#include "support/WidgetLookup.h"
#include "template/BuiltinViews.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <ZXing/ReadBarcode.h>
#include <arpa/inet.h>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mirel::engine;
using namespace mirel::preview;
using mirel::test::ansi;
using mirel::ui::ScriptedDialogs;
namespace tmpl = mirel::tmpl;

using mirel::test::child;
using mirel::test::click;

namespace {

// A label page of 60 x 40 mm (custom paper) holding one text object with
// "Label 0001" for the first page, "Label 0002" for the second, and so on.
tmpl::TfrPreparedPages labelPages(int count) {
    tmpl::TfrPreparedPages pages;
    for (int i = 0; i < count; ++i) {
        tmpl::ViewList views;
        auto memo = std::make_unique<tmpl::TfrMemoView>();
        memo->Name = "Memo1";
        memo->Left = 18;
        memo->Top = 18;
        memo->Width = 180;
        memo->Height = 36;
        memo->FrameTyp = 15;
        // The number is padded to four digits, so page 1 reads "Label 0001" and page 1000 "Label
        // 1000". The find tests rely on this when they search for "label 0734" and land on page
        // 734.
        memo->Memo = {ansi(QStringLiteral("Label %1").arg(i + 1, 4, 10, QLatin1Char('0')).toStdString()),
                      ansi("批号 B7")};
        views.push_back(std::move(memo));
        // Paper is custom at 600 x 400, in the tenths of a millimetre that the 60 x 40 mm above
        // implies. The Stream of the page Add returns is then filled with the views written out.
        pages.Add({tmpl::kCustomPaper, 600, 400, 0, tmpl::kDefaultBin}).Stream = tmpl::writePreparedStream(views);
    }
    return pages;
}

namespace test = mirel::engine::test;

// The "current/total" counter as the form shows it; every navigation check compares this text
// rather than the view's state.
QString counter(QWidget& form) { return child<QLabel>(form, "PageCounter")->text(); }

// What pdfinfo says about a PDF file: its page count and each page's size in
// points, or nothing when pdfinfo cannot read it.
struct PdfInfo {
    // Stays -1 when the output has no Pages: line, which is distinct from a file of zero pages.
    int pages = -1;
    std::vector<QSizeF> sizes;
};
std::optional<PdfInfo> pdfInfo(const QString& path) {
    QProcess process;
    // Asks for pages 1 to 100000 so that pdfinfo prints a size line for every page, not only a
    // summary. No result is returned if it runs past 30 s or exits non-zero.
    process.start(QStringLiteral("pdfinfo"),
                  {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100000"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    PdfInfo info;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Both patterns are multi-line so ^ anchors at each output line. Each "Page N size: W x H pts"
    // line adds one entry to sizes, in page order.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    if (const auto m = pages.match(out); m.hasMatch())
        info.pages = m.captured(1).toInt();
    for (auto it = size.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        info.sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return info;
}

// What zxing-cpp reads from an image: the EAN-13 symbol, then the PDF417 one
// (one format at a time: zxing-cpp 1.4 cannot mix linear and stacked symbols
// in one search).
QStringList readSymbols(const QImage& image) {
    // Grey 8-bit so the buffer can be handed to zxing-cpp as luminance. bytesPerLine is passed
    // because Qt pads rows, so a row can be longer than the width.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    QStringList texts;
    for (const ZXing::BarcodeFormat format : {ZXing::BarcodeFormat::EAN13, ZXing::BarcodeFormat::PDF417}) {
        const auto hints = ZXing::DecodeHints().setFormats(format).setTryHarder(true);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        // Always two entries, EAN-13 first, with "(none)" for a format not found. A test can
        // compare the whole list and see which symbol went missing.
        texts << (result.isValid() ? QString::fromStdString(std::string(result.bytes().begin(), result.bytes().end()))
                                   : QStringLiteral("(none)"));
    }
    return texts;
}

// A label of 80 x 50 mm with an EAN-13 symbol of "690123456789" and a PDF417
// symbol of "BJ0000000001**", as a print job prepares them.
tmpl::TfrPreparedPages barcodePages(int count) {
    tmpl::TfrPreparedPages pages;
    for (int i = 0; i < count; ++i) {
        tmpl::ViewList views;
        auto ean = std::make_unique<mirel::barcode::TfrBarCodeView>();
        ean->Name = "Bar1";
        ean->BarType = mirel::barcode::bcCodeEAN13;
        ean->Memo = {"690123456789"};
        ean->Left = 30; // its quiet zone of 11 modules (22 units) on the paper
        ean->Top = 18;
        ean->Width = 230;
        ean->Height = 60;
        ean->Zoom = 2;
        views.push_back(std::move(ean));
        auto pdf = std::make_unique<mirel::pdf417::Tfr2BarCodePDFView>();
        pdf->Name = "2BarCPDF1";
        pdf->Memo = {"BJ0000000001**"};
        pdf->Left = 18;
        pdf->Top = 100;
        pdf->Width = 230;
        pdf->Height = 60;
        pdf->Zoom = 1;
        views.push_back(std::move(pdf));
        // Paper 800 x 500 for 80 x 50 mm, with both symbols on every page, so a scan test can use
        // any page.
        pages.Add({tmpl::kCustomPaper, 800, 500, 0, tmpl::kDefaultBin}).Stream = tmpl::writePreparedStream(views);
    }
    return pages;
}

// Tests that need pdfinfo skip rather than fail when it is not on the PATH.
bool pdfinfoAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(); }

// Saves a picture of the window when MIREL_SCREENSHOTS names a folder.
void screenshot(QWidget& window, const char* name) {
    const QString folder = qEnvironmentVariable("MIREL_SCREENSHOTS");
    // Without the variable nothing is written, so the tests behave the same either way; the
    // picture is named after the step.
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Answers the print dialog: output to a PDF file with the given choices.
struct PrintChoice {
    // From and to are only used when range is PageRange; the defaults print every page once,
    // collated.
    QPrinter::PrintRange range = QPrinter::AllPages;
    int from = 0, to = 0;
    int copies = 1;
    bool collate = true;
};
std::function<int(QDialog&)> printToPdf(const QString& path, PrintChoice choice, int* maxPage = nullptr) {
    // Anything but a print dialog is rejected. The print dialog's printer is set to PDF output
    // with the choices, then accepted, so the preview prints through the same path as to a real
    // printer. maxPage, when given, receives the highest page the dialog offered.
    return [path, choice, maxPage](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        if (maxPage)
            *maxPage = print->maxPage();
        QPrinter* printer = print->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        printer->setPrintRange(choice.range);
        if (choice.range == QPrinter::PageRange)
            printer->setFromTo(choice.from, choice.to);
        printer->setCopyCount(choice.copies);
        printer->setCollateCopies(choice.collate);
        return int(QDialog::Accepted);
    };
}

} // namespace

// Drives the preview window as an operator would, through buttons, keys and fields. Every preview
// gets a page store of its own, and cleanup drops all stores after each test. A temporary
// directory holds the saved, printed and exported files, and one report object is shared by every
// form.
class PreviewFormTest : public QObject {
    Q_OBJECT

private:
    // Deleted with its files when the test object goes, since QTemporaryDir removes itself by
    // default.
    QTemporaryDir m_dir;
    // Shared by every form; refusedFilesLeaveThePagesShown changes its GeneratorVersion and sets
    // it back at its end.
    tmpl::TfrReport m_report;

    QString path(const char* name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }

    // The pages of the previews opened, in their spool stores (a print job's
    // pages go there as they are prepared).
    std::list<tmpl::PreparedPageStore> m_stores;

    tmpl::PreparedPageStore& stored(const tmpl::TfrPreparedPages& pages) {
        // A std::list never moves its elements, so a store handed out earlier stays valid when a
        // test opens another preview. Pages are copied in their order.
        tmpl::PreparedPageStore& store = m_stores.emplace_back();
        for (const tmpl::TfrPreparedPage& page : pages.Pages)
            store.Add(page);
        return store;
    }

    // A label job's preview of `pages`, shown at a fixed size; its pages are
    // then m_stores.back().
    std::unique_ptr<TfrPreviewForm> open(const tmpl::TfrPreparedPages& pages, PreviewOptions options = {}) {
        // An empty title becomes the label job's title, which opensOnPageOneOfAThousand expects.
        if (options.title.isEmpty())
            options.title = QString::fromUtf8(kLabelPreviewTitle);
        auto form = std::make_unique<TfrPreviewForm>(m_report, stored(pages), options);
        // A fixed size keeps the zoom and paint-count numbers independent of the desktop. If the
        // window is never exposed the run stops outright, since nothing after it could be checked.
        form->resize(900, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("the preview did not show");
        return form;
    }

private slots:
    // Runs after each test function and each data row. The forms are locals of the test and are
    // already gone, so the stores can be dropped and one test's pages never reach the next.
    void cleanup() { m_stores.clear(); }

    // Registers the barcode and PDF417 object classes once, so that barcodePages streams read back
    // into views. The class named in objectsThatCannotPaintAreShownAndReported is not among them.
    void initTestCase() {
        mirel::barcode::registerBarcodeObjects();
        mirel::pdf417::registerPdf417Objects();
    }

    void opensOnPageOneOfAThousand() {
        auto pages = labelPages(1000);
        auto form = open(pages);
        // Lets pending paint events run before the painted pages are counted.
        QCoreApplication::processEvents();
        screenshot(*form, "preview-opened");
        QCOMPARE(form->windowTitle(), QStringLiteral("条码标签打印预览"));
        QCOMPARE(counter(*form), QStringLiteral("1/1000"));
        QCOMPARE(child<QLineEdit>(*form, "PageEdit")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLabel>(*form, "PageCountLabel")->text(), QStringLiteral("/ 1000"));
        QCOMPARE(child<QLabel>(*form, "PaperLabel")->text(), QStringLiteral("60 × 40 mm"));
        // Whole page: the label fills the view, and only it has been painted.
        PreviewPageView* view = form->Pages();
        QCOMPARE(view->Mode(), PreviewPageView::ZoomMode::WholePage);
        // One or two pages painted out of a thousand shows that only what is in sight is drawn.
        QVERIFY(view->PaintedPages() >= 1);
        QVERIFY2(view->PaintedPages() <= 2, qPrintable(QString::number(view->PaintedPages())));
        // The counter follows the pages replaced by an empty set.
        tmpl::TfrPreparedPages none;
        // An empty set still opens: the counter reads 0/0 and printing is disabled.
        auto empty = open(none);
        QCOMPARE(counter(*empty), QStringLiteral("0/0"));
        QVERIFY(!child<QToolButton>(*empty, "PrintButton")->isEnabled());
    }

    // Each row gives a PreviewButtons mask and the tool buttons that must then be shown or hidden.
    // The four navigation buttons are shown in every row, even with a mask of 0.
    void buttonsFollowPreviewButtons_data() {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        const QStringList navigation = {"FirstButton", "PreviousButton", "NextButton", "LastButton"};
        const QStringList all = {"ZoomInButton",     "ZoomOutButton",  "WholePageButton", "PageWidthButton",
                                 "ActualSizeButton", "OpenButton",     "SaveButton",      "PrintButton",
                                 "PdfButton",        "OutlinesButton", "FindButton",      "HelpButton",
                                 "CloseButton"};
        QTest::newRow("label job") << unsigned(kLabelJobButtons) << navigation + all << QStringList();
        QTest::newRow("print and exit only")
            << unsigned(pbPrint | pbExit)
            << navigation + QStringList{"PrintButton", "PdfButton", "OutlinesButton", "CloseButton"}
            << QStringList{"ZoomInButton", "WholePageButton", "OpenButton", "SaveButton", "FindButton", "HelpButton"};
        QTest::newRow("none") << 0u << navigation << all;
    }
    void buttonsFollowPreviewButtons() {
        QFETCH(unsigned, buttons);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        auto pages = labelPages(3);
        PreviewOptions options;
        options.buttons = buttons;
        auto form = open(pages, options);
        for (const QString& name : shown) {
            auto* button = child<QToolButton>(*form, name.toLatin1().constData());
            QVERIFY2(button->isVisible(), qPrintable(name));
            // Every button says what it does, in Chinese.
            QVERIFY2(button->toolTip().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
                     qPrintable(name));
        }
        for (const QString& name : hidden)
            QVERIFY2(!child<QToolButton>(*form, name.toLatin1().constData())->isVisible(), qPrintable(name));
        // The zoom box is in neither list and follows the pbZoom bit alone; in the "print and exit
        // only" row it is hidden.
        QCOMPARE(child<QComboBox>(*form, "ZoomBox")->isVisible(), bool(buttons & pbZoom));
    }

    // A step is a button name, a key named in the table in navigation(), or "type N" for the page
    // field. The expected counters show moves stopping at pages 1 and 1000, and a number typed
    // past the end going to the last page.
    void navigation_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("next") << QStringList{"NextButton"} << "2/1000";
        QTest::newRow("next twice, previous") << QStringList{"NextButton", "NextButton", "PreviousButton"}
                                              << "2/1000";
        QTest::newRow("previous on the first page") << QStringList{"PreviousButton"} << "1/1000";
        QTest::newRow("last") << QStringList{"LastButton"} << "1000/1000";
        QTest::newRow("next on the last page") << QStringList{"LastButton", "NextButton"} << "1000/1000";
        QTest::newRow("last, first") << QStringList{"LastButton", "FirstButton"} << "1/1000";
        QTest::newRow("typed page") << QStringList{"type 500"} << "500/1000";
        QTest::newRow("typed page past the end") << QStringList{"type 4000"} << "1000/1000";
        QTest::newRow("PgDn three times, PgUp") << QStringList{"PgDn", "PgDn", "PgDn", "PgUp"} << "3/1000";
        QTest::newRow("End, PgUp") << QStringList{"End", "PgUp"} << "999/1000";
        QTest::newRow("typed page, Home") << QStringList{"type 77", "Home"} << "1/1000";
        // clang-format on
    }
    void navigation() {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        auto pages = labelPages(1000);
        auto form = open(pages);
        PreviewPageView* view = form->Pages();
        // Keys go to the page view, not the form, so these rows test the view's own key handling.
        static const QHash<QString, Qt::Key> keys = {
            {"PgDn", Qt::Key_PageDown}, {"PgUp", Qt::Key_PageUp}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
        for (const QString& step : steps) {
            if (keys.contains(step)) {
                QTest::keyClick(view, keys[step]);
            } else if (step.startsWith(QLatin1String("type "))) {
                auto* edit = child<QLineEdit>(*form, "PageEdit");
                edit->clear();
                // mid(5) drops the "type " prefix, and Return takes the number.
                QTest::keyClicks(edit, step.mid(5));
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                click(*form, step.toLatin1().constData());
            }
        }
        QCOMPARE(counter(*form), shown);
        // The page shown is in sight.
        const int current = view->CurrentPage();
        const QRect visible(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
                            view->viewport()->size());
        QVERIFY(visible.intersects(view->PageRect(current)));
        // Going through pages painted only those in sight, not the ones between.
        QVERIFY2(view->PaintedPages() <= 2 * steps.size() + 2, qPrintable(QString::number(view->PaintedPages())));
    }

    void zoom() {
        auto pages = labelPages(1000);
        auto form = open(pages);
        PreviewPageView* view = form->Pages();
        auto* zoomLabel = child<QLabel>(*form, "ZoomLabel");
        const QSize viewport = view->viewport()->size();

        // Whole page: 60 x 40 mm fits the view between gaps of 16 pixels.
        QRect page = view->PageRect(0);
        // The gap is 16 pixels on each side, so the page is at most the viewport less 32 both
        // ways, and within a pixel of that in the direction that limits the fit.
        QVERIFY(page.width() <= viewport.width() - 32 && page.height() <= viewport.height() - 32);
        QVERIFY(page.width() >= viewport.width() - 33 || page.height() >= viewport.height() - 33);

        // 100 %: 60 mm at the screen's 96 dots per inch is 226.8 pixels.
        QCOMPARE(view->logicalDpiX(), 96);
        click(*form, "ActualSizeButton");
        QCOMPARE(view->Zoom(), 1.0);
        QCOMPARE(view->PageRect(0).size(), QSize(227, 151));
        QCOMPARE(zoomLabel->text(), QStringLiteral("100%"));

        // A typed zoom, then the next steps of the list up and down.
        QLineEdit* field = child<QComboBox>(*form, "ZoomBox")->lineEdit();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("150%"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(view->Zoom(), 1.5);
        QCOMPARE(view->PageRect(0).width(), 340); // 340.2 pixels
        // The buttons step through preset levels: up from 1.5 gives 2.0, and two steps down give
        // 1.5 and then 1.25. Ctrl++ from 1.25 is 1.5 again, and Ctrl+- from 1.0 is 0.75.
        click(*form, "ZoomInButton");
        QCOMPARE(view->Zoom(), 2.0);
        click(*form, "ZoomOutButton");
        click(*form, "ZoomOutButton");
        QCOMPARE(view->Zoom(), 1.25);
        QCOMPARE(zoomLabel->text(), QStringLiteral("125%"));
        // Not a number: the zoom stays and the field shows it again.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Return);
        // Input that is not a number leaves the zoom as it was, and the field is written over with
        // the current level.
        QCOMPARE(view->Zoom(), 1.25);
        QCOMPARE(field->text(), QStringLiteral("125%"));

        // Keys: Ctrl+0 is 100 %, Ctrl++ and Ctrl+- step.
        QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(view->Zoom(), 1.5);
        QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view->Zoom(), 1.0);
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(view->Zoom(), 0.75);

        // Ctrl + wheel: one notch is 15 % more.
        click(*form, "ActualSizeButton");
        const QPoint at = view->viewport()->rect().center();
        // A wheel delta of 120 is one notch; from 100 % that is 1.15, compared with a tolerance
        // since the product is floating point.
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(qAbs(view->Zoom() - 1.15) < 1e-9);

        // Page width: the page spans the view between the gaps.
        click(*form, "PageWidthButton");
        QCOMPARE(view->Mode(), PreviewPageView::ZoomMode::PageWidth);
        // Page width fits the page between the two 16-pixel gaps, give or take a pixel of
        // rounding. The box then shows the mode's name instead of a percentage.
        QVERIFY(qAbs(view->PageRect(0).width() - (viewport.width() - 32)) <= 1);
        QCOMPARE(child<QComboBox>(*form, "ZoomBox")->currentText(), QStringLiteral("页宽"));

        // Zooming keeps the page the operator is on.
        click(*form, "ActualSizeButton");
        // Page 500 at 100 %, then two zoom steps: the counter and the scroll position must still
        // be on page 500, which is index 499.
        auto* edit = child<QLineEdit>(*form, "PageEdit");
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("500"));
        QTest::keyClick(edit, Qt::Key_Return);
        click(*form, "ZoomInButton");
        click(*form, "ZoomInButton");
        QCOMPARE(counter(*form), QStringLiteral("500/1000"));
        const QRect visible(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
                            view->viewport()->size());
        QVERIFY(visible.intersects(view->PageRect(499)));
        screenshot(*form, "preview-zoomed");
    }

    void findMovesToThePage() {
        auto pages = labelPages(1000);
        auto form = open(pages);
        PreviewPageView* view = form->Pages();
        click(*form, "FindButton");
        QVERIFY(child<QWidget>(*form, "FindBar")->isVisible());
        auto* edit = child<QLineEdit>(*form, "FindEdit");
        // A lower-case query still finds "Label 0734", because case is ignored until MatchCaseBox
        // is checked. The match holds page index 733 and the memo's frame as labelPages lays it
        // out.
        QTest::keyClicks(edit, QStringLiteral("label 0734"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(counter(*form), QStringLiteral("734/1000"));
        QCOMPARE(view->Match().page, 733);
        QCOMPARE(view->Match().frame, QRect(18, 18, 180, 36));
        const QRect visible(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
                            view->viewport()->size());
        // contains, not intersects: a found page is brought wholly into view.
        QVERIFY(visible.contains(view->PageRect(733)));
        screenshot(*form, "preview-found");

        // Next and previous occurrences of a text on every label.
        edit->setText(QStringLiteral("批号"));
        // Every label holds this text. The first FindNext matches on the page shown (734) and the
        // next goes to 735; two FindPrevious go back through 734 to 733.
        click(*form, "FindNextButton");
        QCOMPARE(counter(*form), QStringLiteral("734/1000")); // the page shown holds it
        click(*form, "FindNextButton");
        QCOMPARE(counter(*form), QStringLiteral("735/1000"));
        click(*form, "FindPreviousButton");
        click(*form, "FindPreviousButton");
        QCOMPARE(counter(*form), QStringLiteral("733/1000"));

        // After the last label the search goes on from the first.
        click(*form, "LastButton");
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("Label 0002"));
        click(*form, "FindNextButton");
        QCOMPARE(counter(*form), QStringLiteral("2/1000"));
        QVERIFY(child<QLabel>(*form, "FindStatus")->text().contains(QStringLiteral("从首页")));

        // Letter case counts when asked to.
        child<QCheckBox>(*form, "MatchCaseBox")->setChecked(true);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("label 0003"));
        click(*form, "FindNextButton");
        QCOMPARE(counter(*form), QStringLiteral("2/1000"));
        QCOMPARE(child<QLabel>(*form, "FindStatus")->text(), QStringLiteral("未找到“label 0003”"));
        QVERIFY(!view->Match().valid());
    }

    void saveThenOpenGivesIdenticalPages() {
        ScriptedDialogs script;
        auto pages = labelPages(1000);
        // Page 2 differs from the rest in orientation, margins and left margin, so the round trip
        // shows these page fields are kept, not only the streams.
        pages.Pages[1].Orientation = 1;
        pages.Pages[1].UseMargins = true;
        pages.Pages[1].LeftMargin = 36;
        const QString file = path("labels.frp");
        {
            auto form = open(pages);
            script.answerFile(path("labels")); // the dialog adds the extension
            click(*form, "SaveButton");
        }
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(script.fileQuestions().size(), size_t(1));
        QVERIFY(script.fileQuestions()[0].save);
        QCOMPARE(script.fileQuestions()[0].options.filter, QStringLiteral(" (*.frp)|*.frp"));

        // A second preview of three other pages. Opening the file replaces the pages in its store,
        // so `other` must then hold the 1000 pages saved above.
        auto form = open(labelPages(3));
        const tmpl::PreparedPageStore& other = m_stores.back();
        script.answerFile(file);
        click(*form, "OpenButton");
        QVERIFY(script.messages().empty());
        QCOMPARE(script.fileQuestions()[1].options.filter, QStringLiteral(" (*.frp)|*.frp"));
        QCOMPARE(counter(*form), QStringLiteral("1/1000"));
        QCOMPARE(other.PageCount(), 1000);
        for (int i = 0; i < 1000; ++i) {
            const tmpl::TfrPreparedPage& a = pages.Pages[static_cast<size_t>(i)];
            const tmpl::TfrPreparedPage b = other.Page(i);
            QVERIFY(a.Stream == b.Stream);
            QCOMPARE(b.Size, a.Size);
            QCOMPARE(b.PaperWidth, a.PaperWidth);
            QCOMPARE(b.PaperHeight, a.PaperHeight);
            QCOMPARE(b.Orientation, a.Orientation);
            QCOMPARE(b.PaperBin, a.PaperBin);
            QCOMPARE(b.UseMargins, a.UseMargins);
            QCOMPARE(b.LeftMargin, a.LeftMargin);
        }
        // The opened labels are searched, not the ones shown before.
        click(*form, "FindButton");
        QTest::keyClicks(child<QLineEdit>(*form, "FindEdit"), QStringLiteral("Label 0999"));
        click(*form, "FindNextButton");
        QCOMPARE(counter(*form), QStringLiteral("999/1000"));
    }

    // Each row writes a file with the given bytes, plus the message expected on opening it. A row
    // whose bytes are "folder" makes a directory of that name instead; its empty text means only
    // the start naming the file is checked.
    void refusedFilesLeaveThePagesShown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        auto pages = labelPages(4);
        // A real save of four pages, so the cut-short and compressed rows fail on their content
        // rather than on being foreign.
        const std::string whole = pages.SaveToBytes(m_report);
        std::string compressed = whole;
        // Only the second byte differs from a valid save, and that row expects the compressed-data
        // message rather than the damaged-file one.
        compressed[1] = '\x01';
        // clang-format off
        QTest::newRow("cut short") << "cut.frp" << QByteArray::fromStdString(whole.substr(0, whole.size() / 2))
                                   << "文件“cut.frp”不是有效的预览文件，或已损坏，无法打开。";
        QTest::newRow("empty") << "empty.frp" << QByteArray()
                               << "文件“empty.frp”不是有效的预览文件，或已损坏，无法打开。";
        QTest::newRow("a text file") << "notes.frp" << QByteArray("A0001\r\nA0002\r\n")
                                     << "文件“notes.frp”不是有效的预览文件，或已损坏，无法打开。";
        QTest::newRow("compressed") << "packed.frp" << QByteArray::fromStdString(compressed)
                                    << "文件“packed.frp”的页面数据经过压缩，本程序无法打开。";
        QTest::newRow("a folder") << "folder.frp" << QByteArray("folder") << "";
        // clang-format on
    }
    void refusedFilesLeaveThePagesShown() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString file = QDir(m_dir.path()).filePath(name);
        if (bytes == "folder")
            QVERIFY(QDir().mkpath(file));
        else
            mirel::test::writeFile(file, bytes.toStdString());
        ScriptedDialogs script;
        auto pages = labelPages(1000);
        const std::string before = pages.Pages[41].Stream;
        // An unusual GeneratorVersion, so the test can see that a refused file leaves the report's
        // fields alone; the shared report gets the standard value back at the end.
        m_report.GeneratorVersion = 77;
        auto form = open(pages);
        // Starting on the last page lets the final counter check show that the view did not move
        // when the file was refused.
        click(*form, "LastButton");
        script.answerFile(file);
        click(*form, "OpenButton");
        QCOMPARE(script.messages().size(), size_t(1));
        const auto& message = script.messages()[0];
        QCOMPARE(message.caption, QStringLiteral("错误"));
        QCOMPARE(message.icon, mirel::ui::MessageIcon::Error);
        if (text.isEmpty())
            QVERIFY(message.text.startsWith(QStringLiteral("无法读取文件“%1”").arg(name)));
        else
            QCOMPARE(message.text, text);
        // Nothing of the file was taken.
        QCOMPARE(m_stores.back().PageCount(), 1000);
        QVERIFY(m_stores.back().Page(41).Stream == before);
        QCOMPARE(m_report.GeneratorVersion, std::uint8_t(77));
        QCOMPARE(counter(*form), QStringLiteral("1000/1000"));
        m_report.GeneratorVersion = tmpl::kGeneratorVersion;
    }

    // printed is the PDF's expected page count: 12 pages once; pages 2-4 in two collated sets is
    // 6; pages 11-12 twice, uncollated, is 4; and the page shown (page 2, after NextButton) once.
    void printsEveryChosenPage_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<int>("printed");
        QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << 1 << true << 12;
        QTest::newRow("pages 2-4, two sets") << int(QPrinter::PageRange) << 2 << 4 << 2 << true << 6;
        QTest::newRow("pages 11-12, each twice") << int(QPrinter::PageRange) << 11 << 12 << 2 << false << 4;
        QTest::newRow("the page shown") << int(QPrinter::CurrentPage) << 0 << 0 << 1 << true << 1;
    }
    void printsEveryChosenPage() {
        QFETCH(int, range);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(int, printed);
        if (!pdfinfoAvailable())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        ScriptedDialogs script;
        auto pages = labelPages(12);
        auto form = open(pages);
        click(*form, "NextButton");
        const QString file = path("printed.pdf");
        QFile::remove(file);
        int maxPage = 0;
        // maxPage records what the dialog offered before the choice is applied; 12 means the whole
        // job was available.
        script.answerDialog(printToPdf(file, {QPrinter::PrintRange(range), from, to, copies, collate}, &maxPage));
        click(*form, "PrintButton");
        QCOMPARE(script.dialogsShown(), QStringList{QStringLiteral("PrintDialog")});
        QCOMPARE(maxPage, 12);
        QVERIFY(script.messages().empty());
        const auto info = pdfInfo(file);
        QVERIFY(info);
        QCOMPARE(info->pages, printed);
        // PrintedPages counts every page sent, copies included, and matches the PDF.
        QCOMPARE(form->PrintedPages(), printed);
        // Every page on its own paper: 60 x 40 mm is 170.08 x 113.39 points (Qt
        // writes the page box in whole points).
        for (const QSizeF& size : info->sizes) {
            const QString shown = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
            QVERIFY2(qAbs(size.width() - 170.08) < 0.6, qPrintable(shown));
            QVERIFY2(qAbs(size.height() - 113.39) < 0.6, qPrintable(shown));
        }
    }

    // A CUPS queue from the print dialog: the job is followed to its end. A
    // completed job is named in the status; a queue that refuses is named
    // before anything is sent; a job CUPS aborts is an error box, and never
    // "已打印".
    void printsToCupsQueuesAndSaysHowItWent() {
        // A shared local CUPS server and a socket printer. Shelf delivers to that printer; Closed
        // points there too but is made to reject jobs with a reason; Gone has the abort-job error
        // policy.
        mirel::test::CupsServer& cups = mirel::test::CupsServer::shared();
        QVERIFY2(cups.running(), qPrintable(cups.error()));
        mirel::test::SocketPrinter printer;
        QVERIFY2(cups.addRawQueue(QStringLiteral("Shelf"), printer.deviceUri()), qPrintable(cups.error()));
        QVERIFY(cups.addRawQueue(QStringLiteral("Closed"), printer.deviceUri()));
        QVERIFY(cups.run({QStringLiteral("cupsreject"), QStringLiteral("-r"), QStringLiteral("out of labels"),
                          QStringLiteral("Closed")}));
        QVERIFY(cups.addRawQueue(QStringLiteral("Gone"), QStringLiteral("socket://127.0.0.1:9/?contimeout=1"),
                                 {QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")}));
        // Picks a queue by name and accepts; any other dialog is rejected.
        const auto toQueue = [](const QString& queue) {
            return [queue](QDialog& dialog) {
                auto* print = qobject_cast<QPrintDialog*>(&dialog);
                if (!print)
                    return int(QDialog::Rejected);
                print->printer()->setPrinterName(queue);
                return int(QDialog::Accepted);
            };
        };
        ScriptedDialogs script;
        auto pages = labelPages(2);
        auto form = open(pages);
        auto* status = child<QLabel>(*form, "MessageLabel");

        script.answerDialog(toQueue(QStringLiteral("Shelf")));
        click(*form, "PrintButton");
        QVERIFY2(script.messages().empty(),
                 qPrintable(script.messages().empty() ? QString() : script.messages()[0].text));
        // The status holds the page count and the CUPS job id, so it is matched by pattern with
        // \d+ for the job number.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^已打印 2 页（打印作业 Shelf-\\d+）$")).match(status->text()).hasMatch(),
            qPrintable(status->text()));
        // The socket printer must have received the Shelf job as a PDF document.
        const std::optional<std::string> document = printer.takeDocument();
        QVERIFY(document && document->starts_with("%PDF-"));

        script.answerDialog(toQueue(QStringLiteral("Closed")));
        click(*form, "PrintButton");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        // A queue that rejects is reported before anything is sent, and the reason given to
        // cupsreject appears in the text.
        QCOMPARE(script.messages()[0].text,
                 QStringLiteral(
                     "打印机现在不能打印。\n打印机 Closed 不接受打印作业：空闲、不接受新作业（CUPS：out of labels）"));

        script.answerDialog(toQueue(QStringLiteral("Gone")));
        click(*form, "PrintButton");
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(script.messages()[1].caption, QStringLiteral("错误"));
        QVERIFY2(script.messages()[1].text.startsWith(QStringLiteral("打印失败：CUPS 中止了打印作业 Gone-")),
                 qPrintable(script.messages()[1].text));
        // After the aborted job the status may still show the Shelf result, but never success for
        // Gone. PrintedPages stays 2, and the socket printer gets nothing within 200 ms.
        QVERIFY(!status->text().startsWith(QStringLiteral("已打印")) ||
                status->text().contains(QStringLiteral("Shelf")));
        QCOMPARE(form->PrintedPages(), 2);
        QVERIFY(!printer.takeDocument(200));

        // A printer that takes the connection and never reads: the window waits
        // with the printer's state and the time left, and 取消 cancels the job
        // in CUPS; the print is cancelled, not failed.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A listener that accepts connections but never reads. Bound to loopback with port 0, it
        // gets a free port from the system, which getsockname then reports for the queue's URI.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        QVERIFY(cups.addRawQueue(QStringLiteral("Hangs"),
                                 QStringLiteral("socket://127.0.0.1:%1").arg(ntohs(address.sin_port))));
        QString waitShown;
        // The print call blocks while the wait dialog runs. A timer every 100 ms therefore looks
        // through the top-level windows for that dialog, records its title and text, and cancels
        // it.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<QProgressDialog*>(widget);
                if (progress && progress->isVisible() &&
                    progress->labelText().startsWith(QStringLiteral("正在等待打印机"))) {
                    waitShown = progress->windowTitle() + QLatin1Char('|') + progress->labelText();
                    progress->cancel();
                }
            }
        });
        watcher.start(100);
        script.answerDialog(toQueue(QStringLiteral("Hangs")));
        click(*form, "PrintButton");
        watcher.stop();
        ::close(listener);
        // A cancel is not an error, so the message count stays 2, and the status says the print
        // was cancelled.
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(status->text(), QStringLiteral("打印已取消"));
        // The wait text is matched by pattern: queue and job id, a line for the printer's state, a
        // line for the job's, and a countdown in seconds.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^等待打印机\\|正在等待打印机 Hangs 接收打印作业 Hangs-\\d+……\n打印机：.+\n作业："
                                    ".+\n\\d+ 秒后仍未接收，作业将被取消。$"))
                     .match(waitShown)
                     .hasMatch(),
                 qPrintable(waitShown));
        // lpstat -o lists no job left on Hangs, so the cancel reached CUPS and not only the
        // window.
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("Hangs")});
        QVERIFY(lpstat.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(lpstat.readAllStandardOutput()), QString());
        // The cancelled print adds no pages to PrintedPages.
        QCOMPARE(form->PrintedPages(), 2);
    }

    // A file name holding "%1%2%9" shows in the status as it is.
    void theStatusNamesAnOpenedFileAsItIs() {
        ScriptedDialogs script;
        // If the status were built with QString::arg from this name, %1, %2 and %9 would be
        // replaced. The status must show the name unchanged after saving and after opening.
        const QString file = QDir(m_dir.path()).filePath(QStringLiteral("标签%1%2%9.frp"));
        {
            auto pages = labelPages(3);
            auto form = open(pages);
            script.answerFile(file);
            click(*form, "SaveButton");
            QCOMPARE(child<QLabel>(*form, "MessageLabel")->text(), QStringLiteral("已保存 标签%1%2%9.frp"));
        }
        auto other = labelPages(1);
        auto form = open(other);
        script.answerFile(file);
        click(*form, "OpenButton");
        // Three pages: the count comes from the file saved above, not from the single page shown
        // before opening.
        QCOMPARE(child<QLabel>(*form, "MessageLabel")->text(), QStringLiteral("已打开 标签%1%2%9.frp，共 3 页"));
    }

    void printsEachPageOnItsPaper() {
        if (!pdfinfoAvailable())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        // A4 portrait, A4 landscape (width and height as the paper lies), a
        // 100 x 50 mm label.
        tmpl::TfrPreparedPages pages;
        pages.Add({9, 2100, 2970, 0, tmpl::kDefaultBin}).Stream = "\x19";
        pages.Add({9, 2970, 2100, 1, tmpl::kDefaultBin}).Stream = "\x19";
        pages.Add({tmpl::kCustomPaper, 1000, 500, 0, tmpl::kDefaultBin}).Stream = "\x19";
        // The landscape page is given as the paper lies, width larger than height, and PaperWidth
        // keeps the 2970 it was given.
        QCOMPARE(pages.Pages[1].PaperWidth, 2970);
        ScriptedDialogs script;
        auto form = open(pages);
        const QString printed = path("papers.pdf");
        script.answerDialog(printToPdf(printed, {}));
        click(*form, "PrintButton");
        const QString exported = path("papers-export.pdf");
        script.answerFile(exported);
        click(*form, "PdfButton");
        for (const QString& file : {printed, exported}) {
            const auto info = pdfInfo(file);
            QVERIFY(info);
            QCOMPARE(info->pages, 3);
            QCOMPARE(info->sizes.size(), size_t(3));
            // 210 x 297 mm = 595.28 x 841.89 points; 100 x 50 mm = 283.46 x 141.73
            // (in whole points, as Qt writes them).
            const QSizeF expected[] = {{595.28, 841.89}, {841.89, 595.28}, {283.46, 141.73}};
            for (int i = 0; i < 3; ++i) {
                const QString shown = QStringLiteral("%1, page %2: %3 x %4")
                                          .arg(file)
                                          .arg(i + 1)
                                          .arg(info->sizes[i].width())
                                          .arg(info->sizes[i].height());
                QVERIFY2(qAbs(info->sizes[i].width() - expected[i].width()) < 0.6, qPrintable(shown));
                QVERIFY2(qAbs(info->sizes[i].height() - expected[i].height()) < 0.6, qPrintable(shown));
            }
        }
        // The same three pages went once through print and once through PDF export, and both
        // count: 3 + 3.
        QCOMPARE(form->PrintedPages(), 6);
    }

    void cancelledDialogsOutputNothing() {
        ScriptedDialogs script;
        auto pages = labelPages(5);
        auto form = open(pages);
        click(*form, "PrintButton"); // no answer: the print dialog is cancelled
        click(*form, "PdfButton");   // the save dialog is cancelled
        click(*form, "SaveButton");
        // Only the print dialog goes through answerDialog; PDF export and save ask file questions,
        // two of them. With no answer scripted all three are cancelled, so nothing is printed,
        // written or reported.
        QCOMPARE(script.dialogsShown(), QStringList{QStringLiteral("PrintDialog")});
        QCOMPARE(script.fileQuestions().size(), size_t(2));
        QVERIFY(script.messages().empty());
        QCOMPARE(form->PrintedPages(), 0);
        QVERIFY(child<QLabel>(*form, "MessageLabel")->text().isEmpty());
    }

    void exportsPdfAndKeepsAnEarlierFileOnFailure() {
        if (!pdfinfoAvailable())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        ScriptedDialogs script;
        auto pages = labelPages(40);
        auto form = open(pages);
        const QString file = path("labels.pdf");
        script.answerFile(path("labels"));
        click(*form, "PdfButton");
        // The name "labels" gets the default suffix pdf, which gives labels.pdf.
        QCOMPARE(script.fileQuestions()[0].options.defaultSuffix, QStringLiteral("pdf"));
        auto info = pdfInfo(file);
        QVERIFY(info);
        QCOMPARE(info->pages, 40);
        // A folder that cannot be written: a message, nothing else.
        script.answerFile(QDir(m_dir.path()).filePath(QStringLiteral("missing/folder/labels.pdf")));
        click(*form, "PdfButton");
        // A path under folders that do not exist cannot be written. There is one error message,
        // and PrintedPages stays at the 40 of the first export.
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QCOMPARE(form->PrintedPages(), 40);
    }

    void barcodesScanOnScreenAndOnPaper() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        // The EAN-13 reading has 13 digits, the 12 given plus the check digit 2.
        const QStringList expected = {QStringLiteral("6901234567892"), QStringLiteral("BJ0000000001**")};
        ScriptedDialogs script;
        auto pages = barcodePages(3);
        auto form = open(pages);
        PreviewPageView* view = form->Pages();
        // On screen at twice the real size, as the operator checks the label.
        view->SetZoom(2.0);
        QCoreApplication::processEvents();
        // Only the part of the page that lies in the viewport is grabbed, in viewport coordinates
        // after the scroll offsets are taken away.
        const QRect page =
            view->PageRect(0).translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
        const QImage screen = view->viewport()->grab(page & view->viewport()->rect()).toImage();
        screenshot(*form, "preview-barcodes");
        QCOMPARE(readSymbols(screen), expected);
        // No failure is recorded for the first page.
        QVERIFY(!view->Failures(0));

        // On paper: printed to a PDF file, rasterised at 300 dpi.
        const QString file = path("barcodes.pdf");
        // Only page 2 is printed, so pdftoppm writes a single image, barcodes-1.png.
        script.answerDialog(printToPdf(file, {QPrinter::PageRange, 2, 2, 1, true}));
        click(*form, "PrintButton");
        QVERIFY(script.messages().empty());
        QProcess raster;
        raster.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), file, path("barcodes")});
        QVERIFY(raster.waitForFinished(30000));
        QCOMPARE(raster.exitCode(), 0);
        const QImage paper(path("barcodes-1.png"));
        QVERIFY(!paper.isNull());
        // 80 x 50 mm at 300 dpi is 944.9 x 590.6 pixels (pdftoppm rounds up).
        QVERIFY2(qAbs(paper.width() - 945) <= 1 && qAbs(paper.height() - 591) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(paper.width()).arg(paper.height())));
        QCOMPARE(readSymbols(paper), expected);
    }

    void objectsThatCannotPaintAreShownAndReported() {
        // A third label whose stream names an object class no one registered:
        // what comes before it shows, the object is reported.
        ScriptedDialogs script;
        auto pages = barcodePages(2);
        {
            tmpl::test::Fx f;
            // The third page's stream is the first page's bytes with an object naming
            // TfrUnknownView appended. What comes before it still reads, so the page shows both
            // symbols and reports its third object, index 2.
            f.raw(pages.Pages[0].Stream).u8(10).counted("TfrUnknownView");
            pages.Add({tmpl::kCustomPaper, 800, 500, 0, tmpl::kDefaultBin}).Stream = f.b;
        }
        auto form = open(pages);
        PreviewPageView* view = form->Pages();
        QVERIFY(!view->Failures(0));
        QVERIFY(form->Unscannable().empty());
        click(*form, "LastButton");
        // Painting page 3 now, rather than waiting for the event loop, is what records its
        // failure.
        view->viewport()->repaint();
        QVERIFY(view->Failures(2));
        QCOMPARE(view->Failures(2)->size(), size_t(1));
        QCOMPARE(view->Failures(2)->front().object, 2);
        QVERIFY(view->Failures(2)->front().message.contains(QStringLiteral("TfrUnknownView")));
        const QString status = child<QLabel>(*form, "MessageLabel")->text();
        QVERIFY2(status.startsWith(QStringLiteral("此页有 1 个对象无法显示：第 3 个对象")), qPrintable(status));
        screenshot(*form, "preview-failure");

        // Printed all the same, and the operator is told which label lacks what.
        const QString file = path("failure.pdf");
        script.answerDialog(printToPdf(file, {}));
        click(*form, "PrintButton");
        QCOMPARE(script.messages().size(), size_t(1));
        // Printing goes ahead anyway and ends with one notice naming page 3 and its third object;
        // the PDF is written.
        QCOMPARE(script.messages()[0].caption, QStringLiteral("提示"));
        QVERIFY(script.messages()[0].text.contains(QStringLiteral("第 3 页：第 3 个对象 无法显示")));
        QVERIFY(QFileInfo::exists(file));
    }

    void symbolsThatWouldNotScanAreCrossedOutAndPrintingAsksFirst() {
        // The second label's EAN-13 runs past the paper's right edge, the
        // third's text is no number: both are crossed out from the start, with
        // the reason; printing asks first, No the default, and printing anyway
        // leaves them blank.
        ScriptedDialogs script;
        auto pages = barcodePages(3);
        // Reads a page's stream back into views, changes the first view (the EAN-13, Bar1) and
        // writes it back.
        const auto change = [&](int page, const std::function<void(tmpl::TfrView&)>& how) {
            tmpl::ViewList views = tmpl::readPreparedStream(pages.Pages[size_t(page)].Stream);
            how(*views[0]);
            pages.Pages[size_t(page)].Stream = tmpl::writePreparedStream(views);
        };
        // Left at 200 takes the 230-wide frame past the 800-wide paper. Page 3 gets a text with a
        // letter where a digit must be.
        change(1, [](tmpl::TfrView& v) { v.Left = 200; });
        change(2, [](tmpl::TfrView& v) { v.Memo = {"69012345678X"}; });
        auto form = open(pages);
        PreviewPageView* view = form->Pages();
        QCOMPARE(form->Unscannable().size(), size_t(2));
        QVERIFY(!view->Failures(0));
        for (const int page : {1, 2}) {
            QVERIFY(view->Failures(page));
            QCOMPARE(view->Failures(page)->size(), size_t(1));
            QVERIFY(view->Failures(page)->front().wouldNotScan);
            QCOMPARE(view->Failures(page)->front().name, QStringLiteral("Bar1"));
        }
        // Crossed out where the object and its symbol would print, on the dots
        // of 300 dpi the PDF of the virtual printer has: from its quiet zone
        // (11 modules of 6 dots, 20.1 units before 200) to the end of its frame
        // (200 + 230), past the paper's edge, its rows on whole dots.
        QCOMPARE(view->Failures(1)->front().frame, QRect(QPoint(179, 17), QPoint(429, 78)));
        QVERIFY2(view->Failures(1)->front().message.startsWith(QStringLiteral("右侧静区超出页面可打印区域 ")),
                 qPrintable(view->Failures(1)->front().message));
        QVERIFY(view->Failures(2)->front().message.contains(QStringLiteral("is not a number")));
        click(*form, "NextButton");
        const QString status = child<QLabel>(*form, "MessageLabel")->text();
        QVERIFY2(status.startsWith(QStringLiteral("此页有 1 个条码无法扫描，打印时留空：Bar1 无法扫描：右侧静区超出")),
                 qPrintable(status));
        screenshot(*form, "preview-unscannable");

        // Asked, and No (the default) prints nothing.
        const QString file = path("unscannable.pdf");
        script.answerDialog(printToPdf(file, {}));
        click(*form, "PrintButton");
        QCOMPARE(script.messages().size(), size_t(1));
        // The question names each label's symbol and why (up to 20 of them).
        const QStringList question = script.messages()[0].text.split(QLatin1Char('\n'));
        // Four lines: the question, an empty line, then one line per page, numbered from 1.
        QCOMPARE(question.size(), 4);
        QCOMPARE(question[0], QStringLiteral("2 个标签的条码无法扫描，仍然打印吗？"));
        QVERIFY2(question[2].startsWith(QStringLiteral("第 2 页，")), qPrintable(question[2]));
        QVERIFY2(question[3].startsWith(QStringLiteral("第 3 页，")), qPrintable(question[3]));
        QVERIFY(script.messages()[0].buttons == mirel::ui::MessageButtons::YesNoDefaultNo);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(form->PrintedPages(), 0);
        // Yes prints the labels with those symbols blank, never cut.
        script.clear();
        script.answerDialog(printToPdf(file, {}));
        script.answerMessage(mirel::ui::MessageResult::Yes);
        click(*form, "PrintButton");
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(form->PrintedPages(), 3);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        QProcess raster;
        raster.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), file, path("unscannable")});
        QVERIFY(raster.waitForFinished(30000));
        const QStringList first = {QStringLiteral("6901234567892"), QStringLiteral("BJ0000000001**")};
        const QStringList blank = {QStringLiteral("(none)"), QStringLiteral("BJ0000000001**")};
        QCOMPARE(readSymbols(QImage(path("unscannable-1.png"))), first);
        QCOMPARE(readSymbols(QImage(path("unscannable-2.png"))), blank);
        QCOMPARE(readSymbols(QImage(path("unscannable-3.png"))), blank);
        // Exported to PDF: the same question.
        script.clear();
        script.answerFile(path("exported.pdf"));
        click(*form, "PdfButton");
        QCOMPARE(script.messages().size(), size_t(1));
        // Export asks the same question, and with no answer scripted it is declined, so no file is
        // written.
        QVERIFY(script.messages()[0].text.startsWith(QStringLiteral("2 个标签的条码无法扫描，仍然打印吗？\n")));
        QVERIFY(!QFileInfo::exists(path("exported.pdf")));
    }

    void manyPagesAreCheckedWhileTheWindowIsShownAndBeforeAnythingPrints() {
        // Hundreds of pages are checked a slice at a time after the window
        // shows; a symbol on one of the last pages that would not scan is
        // found all the same, before printing, which asks first.
        ScriptedDialogs script;
        auto pages = barcodePages(600);
        tmpl::ViewList views = tmpl::readPreparedStream(pages.Pages[550].Stream);
        // Page 551 (index 550) gets a text that is not a number, far past the pages checked just
        // after opening.
        views[0]->Memo = {"69012345678X"};
        pages.Pages[550].Stream = tmpl::writePreparedStream(views);
        auto form = open(pages);
        QCOMPARE(counter(*form), QStringLiteral("1/600"));
        // Printing completes the check first, then asks.
        script.answerDialog(printToPdf(path("many.pdf"), {}));
        // Printing at once finishes the check of all 600 pages first, so the question already
        // names page 551.
        click(*form, "PrintButton");
        QCOMPARE(script.messages().size(), size_t(1));
        QVERIFY(script.messages()[0].text.startsWith(
            QStringLiteral("1 个标签的条码无法扫描，仍然打印吗？\n\n第 551 页，")));
        QVERIFY(!QFileInfo::exists(path("many.pdf")));
        QCOMPARE(form->Unscannable().size(), size_t(1));
        QCOMPARE(form->Unscannable().front().page, 550);
        // Left to itself the window comes to the same.
        auto again = open(pages);
        // A second window left to itself, polled by QTRY_, comes to the same result through its
        // own slices.
        QTRY_COMPARE(again->Unscannable().size(), size_t(1));
        QTRY_VERIFY(again->Pages()->Failures(550));
    }

    void entryPointsShowTheModalPreview() {
        ScriptedDialogs script;
        // The label job's: caption and buttons of a print job.
        auto pages = labelPages(7);
        QString caption, shown;
        script.answerDialog([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            shown = counter(dialog);
            return int(QDialog::Accepted);
        });
        // showPreview returns 0 after the scripted answer accepts the modal dialog; the answer
        // reads the caption and counter while it is open.
        QCOMPARE(showPreview(m_report, stored(pages)), 0);
        QCOMPARE(script.dialogsShown(), QStringList{QStringLiteral("frPreviewForm")});
        QCOMPARE(caption, QStringLiteral("条码标签打印预览"));
        QCOMPARE(shown, QStringLiteral("1/7"));

        // The designer's: the template prepared, then shown. A label of
        // 60 x 40 mm (216 x 144 page units) per record of a band over four
        // empty records, each with its line number.
        tmpl::TfrReport report;
        report.ReportName = ansi("样品标签");
        auto page = test::addPage(report).paper(216, 144);
        auto& band = page.band(tmpl::btMasterData, 0, 144);
        // FormatStr "4" gives the band four records, so four 60 x 40 mm labels are prepared.
        band.FormatStr = "4";
        page.memo("No", 18, 18, 100, 30, {"No. [LINE#]"});
        script.clear();
        script.answerDialog([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            // The find runs inside the modal dialog: "No. 3" is the third record's line, so the
            // counter lands on 3/4.
            click(dialog, "FindButton");
            QTest::keyClicks(child<QLineEdit>(dialog, "FindEdit"), QStringLiteral("No. 3"));
            click(dialog, "FindNextButton");
            shown = counter(dialog);
            return int(QDialog::Accepted);
        });
        QCOMPARE(previewReport(report, {}, designerPreviewOptions(report)), 0);
        QCOMPARE(caption, QStringLiteral("预览 - 样品标签"));
        QCOMPARE(shown, QStringLiteral("3/4"));

        // A preparation that fails, and one that builds nothing: a message,
        // no preview.
        band.FormatStr = "frDBDataSet9";
        script.clear();
        QCOMPARE(previewReport(report, {}, designerPreviewOptions(report)), -1);
        QVERIFY(script.dialogsShown().isEmpty());
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("错误"));
        QVERIFY(script.messages()[0].text.contains(QStringLiteral("frDBDataSet9")));
        tmpl::TfrReport empty;
        script.clear();
        QCOMPARE(previewReport(empty, {}, designerPreviewOptions(empty)), -1);
        QVERIFY(script.dialogsShown().isEmpty());
        QCOMPARE(script.messages().size(), size_t(1));
        QCOMPARE(script.messages()[0].caption, QStringLiteral("提示"));
    }

    void helpAndClose() {
        ScriptedDialogs script;
        auto pages = labelPages(2);
        auto form = open(pages);
        click(*form, "HelpButton");
        QCOMPARE(script.messages().size(), size_t(1));
        QVERIFY(script.messages()[0].text.contains(QStringLiteral("PgDn")));
        // F1 says the same, with the key of the test print.
        QApplication::setActiveWindow(form.get());
        // F1 reaches the form only once it is the active window; its text must match the Help
        // button's and name Ctrl+T.
        QTest::keyClick(form.get(), Qt::Key_F1);
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(script.messages()[1].text, script.messages()[0].text);
        QVERIFY2(script.messages()[1].text.contains(QStringLiteral("Ctrl+T")), qPrintable(script.messages()[1].text));
        click(*form, "CloseButton");
        QVERIFY(!form->isVisible());
    }
};

// Creates the application object the widgets need and runs every private slot in the order
// declared.
QTEST_MAIN(PreviewFormTest)
#include "PreviewFormTest.moc"
