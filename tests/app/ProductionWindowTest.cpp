// Production printing from the window: the label job's preview takes the cell
// the first label goes on and the copies of each label, prints a test print
// with outlines on request, and logs every print and PDF export in the job log
// with the codes it sent entered into the code register; the job log window
// lists the jobs and reprints labels of one after asking. Labels are read back
// with zxing-cpp from the PDF files (pdftoppm) and the pages CUPS received.
// The CUPS scheduler starts once for the binary.

#include "app/Controls.h"
#include "app/EngineLabelJobRunner.h"
#include "app/JobLogForm.h"
#include "app/StartUp.h"
#include "app/TForm1.h"
#include "codes/LocalCodeStore.h"
#include "core/HomeFolder.h"
#include "core/ui/Dialogs.h"
#include "preview/TfrPreviewForm.h"
#include "production/JobLog.h"
#include "support/CupsServer.h"
#include "support/ReportBuilder.h"
#include "support/WidgetLookup.h"

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace mirel;
using namespace mirel::app;
using mirel::test::child;
using mirel::test::click;
using mirel::test::setText;
using mirel::ui::ScriptedDialogs;

namespace {

// The sheet: 200 x 300 mm, margins of 5 mm; two columns of labels 340 x 150
// page units (94.4 x 41.7 mm) with a gap of 4: six rows, twelve cells.
constexpr int kCellWidth = 340, kCellHeight = 150, kColumnGap = 4, kMargin = 18, kCells = 12;
constexpr double kPixelsPerUnit = 5.0 / 18 / 25.4 * 300; // at 300 dpi

std::vector<std::string> readCode128(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    std::vector<std::string> found;
    for (const ZXing::Result& r :
         ZXing::ReadBarcodes(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128).setTryHarder(false)))
        found.emplace_back(r.bytes().begin(), r.bytes().end());
    return found;
}

// The first page of a PDF file at 300 dpi (a null image when there is none).
QImage firstPage(const QString& pdf) {
    const std::vector<QImage> pages = mirel::test::pdfPages(pdf, pdf + QStringLiteral("-pages"));
    return pages.empty() ? QImage() : pages.front();
}

// What each cell of a page holds, across then down ("" for an empty cell).
std::vector<std::string> cellCodes(const QImage& page) {
    std::vector<std::string> cells;
    for (int cell = 0; cell < kCells; ++cell) {
        const int x = (cell % 2) * (kCellWidth + kColumnGap);
        const int y = kMargin + (cell / 2) * kCellHeight;
        const QImage image = page.copy(QRect(static_cast<int>(x * kPixelsPerUnit), static_cast<int>(y * kPixelsPerUnit),
                                             static_cast<int>(kCellWidth * kPixelsPerUnit),
                                             static_cast<int>(kCellHeight * kPixelsPerUnit)));
        const std::vector<std::string> found = readCode128(image);
        cells.push_back(found.size() == 1 ? found.front() : found.empty() ? std::string() : std::string("?"));
    }
    return cells;
}

// The darkest dot near `at` (a hairline may fall on the dot beside).
int darkestNear(const QImage& page, QPoint at) {
    int darkest = 255;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (page.rect().contains(at + QPoint(dx, dy)))
                darkest = std::min(darkest, qGray(page.pixel(at + QPoint(dx, dy))));
    return darkest;
}

// Answers a print dialog: the labels go to CUPS queue `queue`.
std::function<int(QDialog&)> toQueue(const QString& queue) {
    return [queue](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        print->printer()->setPrinterName(queue);
        return int(QDialog::Accepted);
    };
}

QStringList jobsOf(const codes::CodeHistory& history) {
    QStringList jobs;
    for (const codes::CodePrint& print : history.prints)
        jobs << print.job;
    jobs.sort();
    return jobs;
}

} // namespace

class ProductionWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_template;
    std::vector<std::string> m_codes;

    QString home(const QString& relative) const { return QDir(m_home->path()).filePath(relative); }
    std::string code(int i) const { return m_codes[static_cast<size_t>(i)]; }

    // The window with six codes generated through its buttons and the sheet
    // template chosen; `quantity` labels a job.
    std::unique_ptr<TForm1> startForm(int quantity) {
        auto form = std::make_unique<TForm1>(std::make_unique<EngineLabelJobRunner>());
        form->show();
        setText(*form, "Edit1", QStringLiteral("abcd"));
        setText(*form, "cxCalcEdit1", QStringLiteral("6"));
        click(*form, "Button1");
        m_codes.clear();
        for (const codes::CodeRecord& r : form->codeStore()->records(0, 6))
            m_codes.push_back(r.key1);
        setText(*form, "cxCalcEdit1", QString::number(quantity));
        setText(*form, "cxButtonEdit1", m_template);
        return form;
    }

    // Answers the next preview: `act` works in it, then it is closed.
    void answerPreview(ScriptedDialogs& script, std::function<void(mirel::preview::TfrPreviewForm&)> act) {
        script.answerDialog([act = std::move(act)](QDialog& dialog) {
            auto& preview = dynamic_cast<mirel::preview::TfrPreviewForm&>(dialog);
            preview.show();
            QCoreApplication::processEvents();
            act(preview);
            click(preview, "CloseButton");
            return preview.result();
        });
    }

    // Exports the preview's labels to `pdf`; the status it shows after.
    static QString exportPdf(ScriptedDialogs& script, mirel::preview::TfrPreviewForm& preview, const QString& pdf) {
        script.answerFile(pdf);
        click(preview, "PdfButton");
        return child<QLabel>(preview, "MessageLabel")->text();
    }

    static std::vector<production::JobEntry> logged() {
        return production::JobLog(production::JobLog::defaultPath()).entries();
    }

    static QString messagesOf(const ScriptedDialogs& script) {
        QStringList texts;
        for (const auto& m : script.messages())
            texts << m.caption + QStringLiteral(": ") + m.text;
        return texts.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase() {
        // The scheduler first: the printers the program sees are its queues.
        mirel::test::CupsServer& cups = mirel::test::CupsServer::shared();
        QVERIFY2(cups.running(), qPrintable(cups.error()));
        startEngine();
    }

    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        core::setHomeFolderOverride(m_home->path());
        QDir(m_home->path()).mkpath(QStringLiteral("模板"));
        tmpl::TfrReport report;
        auto page = engine::test::addPage(report).paper(720, 1080, kMargin, kMargin, kMargin, kMargin);
        auto& data = page.band(tmpl::btMasterData, 40, kCellHeight);
        data.FormatStr = "frDBDataSet1";
        data.Columns = 2;
        data.ColumnWidth = kCellWidth;
        data.ColumnGap = kColumnGap;
        data.NewColumnAfter = 1;
        page.barcode("Bar1", 40, 60, 260, 100, "[frDBDataSet1.\"key1\"]").BarType = barcode::bcCode128B;
        m_template = home(QStringLiteral("模板/sheet.frf"));
        report.SaveToFile(m_template);
    }
    void cleanup() {
        core::setHomeFolderOverride(QString());
        m_home.reset();
    }

    // The preview's fields lay the labels out again: the first on cell 4,
    // each twice. The PDF export is job 1 of the log, its three codes are in
    // the register under that job, and the summary says the copies.
    void startAtAndCopiesFromThePreviewAreLoggedAndRegistered() {
        ScriptedDialogs script;
        auto form = startForm(3);
        const QString pdf = home(QStringLiteral("labels.pdf"));
        QString status;
        int pagesBefore = 0, pagesAfter = 0;
        answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
            pagesBefore = preview.Pages()->PageCount();
            QCOMPARE(child<QSpinBox>(preview, "StartAtBox")->value(), 1);
            QCOMPARE(child<QSpinBox>(preview, "CopiesBox")->value(), 1);
            // No cell past the sheet's twelve: a larger number is not taken.
            QCOMPARE(child<QSpinBox>(preview, "StartAtBox")->maximum(), 12);
            child<QSpinBox>(preview, "StartAtBox")->setValue(13);
            QCOMPARE(preview.Cells().skipCells, std::int64_t{11});
            child<QSpinBox>(preview, "StartAtBox")->setValue(4);
            child<QSpinBox>(preview, "CopiesBox")->setValue(2);
            QCOMPARE(preview.Cells().skipCells, std::int64_t{3});
            QCOMPARE(preview.Cells().copiesPerLabel, 2);
            pagesAfter = preview.Pages()->PageCount();
            status = exportPdf(script, preview, pdf);
        });
        click(*form, "SpeedButton5");
        QVERIFY2(script.messages().empty(), qPrintable(messagesOf(script)));
        QCOMPARE(pagesBefore, 1);
        QCOMPARE(pagesAfter, 1);
        QCOMPARE(status, QStringLiteral("已导出 1 页到 labels.pdf，作业记录 1：6 个标签，3 个编码，每个标签 2 份"));

        const std::vector<std::string> expected = {"",      "",      "",      code(0), code(0), code(1),
                                                   code(1), code(2), code(2), "",      "",      ""};
        QCOMPARE(cellCodes(firstPage(pdf)), expected);

        const std::vector<production::JobEntry> jobs = logged();
        QCOMPARE(jobs.size(), size_t(1));
        const production::JobEntry& job = jobs[0];
        QCOMPARE(job.number, std::int64_t{1});
        QCOMPARE(job.start.templatePath, QFileInfo(m_template).absoluteFilePath());
        QCOMPARE(job.start.templateSha256, production::fileSha256(m_template));
        QCOMPARE(job.start.outputs, QFileInfo(pdf).absoluteFilePath());
        QCOMPARE(job.start.startAt, std::int64_t{4});
        QCOMPARE(job.start.copiesPerLabel, 2);
        QCOMPARE(job.start.quantity, std::int64_t{3});
        QVERIFY(job.result);
        QCOMPARE(job.result->result, QStringLiteral("printed"));
        QCOMPARE(job.result->labels, std::int64_t{6});
        QCOMPARE(job.result->codes, std::int64_t{3});
        QCOMPARE(job.result->firstCode.toStdString(), code(0));
        QCOMPARE(job.result->lastCode.toStdString(), code(2));

        codes::CodeStore& store = *form->codeStore();
        for (int i = 0; i < 6; ++i) {
            const codes::CodeHistory history = store.verify(code(i), false);
            QCOMPARE(jobsOf(history), i < 3 ? QStringList{QStringLiteral("1")} : QStringList{});
            if (i < 3)
                QCOMPARE(history.prints.front().output, QFileInfo(pdf).absoluteFilePath());
        }
    }

    // Copies chosen in the print dialog go out and are recorded: the log
    // counts every label, the register each code's copies. Sending the same
    // codes again asks first, No the default (nothing sent, nothing logged);
    // Yes sends them, logged as a reprint of the first job.
    void printDialogCopiesAreRecordedAndASecondSendAsks() {
        ScriptedDialogs script;
        auto form = startForm(3);
        const QString copied = home(QStringLiteral("copies.pdf")), again = home(QStringLiteral("again.pdf"));
        QString copiedStatus, declinedStatus;
        answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
            script.answerDialog([&](QDialog& dialog) {
                auto* print = qobject_cast<QPrintDialog*>(&dialog);
                if (!print)
                    return int(QDialog::Rejected);
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(copied);
                print->printer()->setCopyCount(2);
                return int(QDialog::Accepted);
            });
            click(preview, "PrintButton");
            copiedStatus = child<QLabel>(preview, "MessageLabel")->text();
            // No is the default answer.
            declinedStatus = exportPdf(script, preview, again);
            script.answerMessage(ui::MessageResult::Yes);
            exportPdf(script, preview, again);
        });
        click(*form, "SpeedButton5");
        QVERIFY2(copiedStatus.endsWith(QStringLiteral("作业记录 1：6 个标签，3 个编码")), qPrintable(copiedStatus));
        QCOMPARE(declinedStatus, QStringLiteral("未打印"));
        QCOMPARE(script.messages().size(), size_t(2));
        for (const auto& asked : script.messages()) {
            QCOMPARE(asked.text,
                     QStringLiteral("3 个防伪码已经打印过，再次打印会使同一个码出现在两个标签上。仍然打印吗？"));
            QCOMPARE(asked.buttons, ui::MessageButtons::YesNoDefaultNo);
        }
        QCOMPARE(cellCodes(firstPage(copied)).front(), code(0));

        const std::vector<production::JobEntry> jobs = logged();
        QCOMPARE(jobs.size(), size_t(2));
        QCOMPARE(jobs[0].result->labels, std::int64_t{6});
        QCOMPARE(jobs[0].result->copies, 2);
        QCOMPARE(jobs[0].result->codes, std::int64_t{3});
        QCOMPARE(jobs[1].start.reprintOf, std::int64_t{1});
        QCOMPARE(jobs[1].result->result, QStringLiteral("printed"));
        codes::CodeStore& store = *form->codeStore();
        for (int i = 0; i < 3; ++i) {
            const codes::CodeHistory history = store.verify(code(i), false);
            QCOMPARE(history.printed, std::int64_t{2});
            QCOMPARE(history.prints.back().copies, 2);
            QCOMPARE(history.prints.front().copies, 1);
            QCOMPARE(history.prints.front().job, QStringLiteral("2 (reprint of 1)"));
        }
        QCOMPARE(store.verify(code(3), false).printed, std::int64_t{0});
    }

    // The test print button: off when the preview opens; on, the outline of
    // the first cell and its crop mark are printed with the labels, which
    // still scan; off again, they are gone.
    void theTestPrintButtonAddsOutlinesOnlyWhenPressed() {
        ScriptedDialogs script;
        auto form = startForm(2);
        const double px = kPixelsPerUnit;
        const QPoint leftEdge(0, static_cast<int>((kMargin + kCellHeight / 2) * px));
        const QPoint cropMark(0, static_cast<int>((kMargin - 9) * px));
        answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
            QVERIFY(!preview.Outlines());
            const auto exported = [&](const char* name) {
                const QString pdf = home(QString::fromLatin1(name));
                // The same codes again after the first export: asked, and yes.
                if (qstrcmp(name, "plain.pdf") != 0)
                    script.answerMessage(ui::MessageResult::Yes);
                exportPdf(script, preview, pdf);
                return firstPage(pdf);
            };
            const QImage plain = exported("plain.pdf");
            click(preview, "OutlinesButton");
            QVERIFY(preview.Outlines());
            if (const QByteArray shots = qgetenv("MIREL_SCREENSHOTS"); !shots.isEmpty()) {
                preview.resize(1000, 700);
                QCoreApplication::processEvents();
                preview.grab().save(
                    QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("outlined-preview.png")));
            }
            const QImage outlined = exported("outlined.pdf");
            click(preview, "OutlinesButton");
            const QImage again = exported("again.pdf");
            for (const QPoint& probe : {leftEdge, cropMark}) {
                QVERIFY2(darkestNear(plain, probe) > 128, "plain");
                QVERIFY2(darkestNear(outlined, probe) < 128, "outlined");
                QVERIFY2(darkestNear(again, probe) > 128, "again");
            }
            const std::vector<std::string> two = {code(0), code(1), "", "", "", "", "", "", "", "", "", ""};
            QCOMPARE(cellCodes(outlined), two);
            QCOMPARE(cellCodes(plain), two);
        });
        click(*form, "SpeedButton5");
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(logged().size(), size_t(3));
    }

    // Printing to CUPS queues from the preview: a completed job is logged
    // with its CUPS job and its codes registered; a job CUPS aborts is logged
    // as failed with no code registered; a log that cannot be written prints
    // nothing and says so.
    void printsToCupsAreLoggedWithTheirCupsJobs() {
        mirel::test::CupsServer& cups = mirel::test::CupsServer::shared();
        QVERIFY2(cups.running(), qPrintable(cups.error()));
        mirel::test::SocketPrinter printer;
        QVERIFY2(cups.addRawQueue(QStringLiteral("Line1"), printer.deviceUri()), qPrintable(cups.error()));
        QVERIFY(cups.addRawQueue(QStringLiteral("Broken"), QStringLiteral("socket://127.0.0.1:1/?contimeout=1"),
                                 {QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")}));
        ScriptedDialogs script;
        auto form = startForm(4);
        QString printedStatus;
        answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
            script.answerDialog(toQueue(QStringLiteral("Line1")));
            click(preview, "PrintButton");
            printedStatus = child<QLabel>(preview, "MessageLabel")->text();
            // The same codes again: the operator is asked, and says yes.
            script.answerMessage(ui::MessageResult::Yes);
            script.answerDialog(toQueue(QStringLiteral("Broken")));
            click(preview, "PrintButton");
        });
        click(*form, "SpeedButton5");
        const QRegularExpressionMatch printed =
            QRegularExpression(QStringLiteral("^已打印 1 页（打印作业 (Line1-\\d+)），作业记录 1：4 个标签，4 个编码$"))
                .match(printedStatus);
        QVERIFY2(printed.hasMatch(), qPrintable(printedStatus));
        const QString cupsJob = printed.captured(1);
        const std::optional<std::string> document = printer.takeDocument();
        QVERIFY(document && document->starts_with("%PDF-"));
        QCOMPARE(script.messages().size(), size_t(2));
        QVERIFY2(script.messages()[1].text.startsWith(QStringLiteral("打印失败：CUPS 中止了打印作业 Broken-")),
                 qPrintable(messagesOf(script)));

        std::vector<production::JobEntry> jobs = logged();
        QCOMPARE(jobs.size(), size_t(2));
        QCOMPARE(jobs[0].start.printer, QStringLiteral("Line1"));
        QCOMPARE(jobs[0].result->result, QStringLiteral("printed"));
        QCOMPARE(jobs[0].result->cupsJob, cupsJob);
        QCOMPARE(jobs[0].result->codes, std::int64_t{4});
        QCOMPARE(jobs[1].start.printer, QStringLiteral("Broken"));
        QCOMPARE(jobs[1].result->result, QStringLiteral("failed"));
        QVERIFY(jobs[1].result->cupsJob.startsWith(QLatin1String("Broken-")));
        QCOMPARE(jobs[1].result->codes, std::int64_t{0});
        {
            codes::CodeStore& store = *form->codeStore();
            const codes::CodeHistory history = store.verify(code(0), false);
            QCOMPARE(jobsOf(history), QStringList{QStringLiteral("1")});
            QCOMPARE(history.prints.front().output, cupsJob);
        }

        // The log's file cannot be opened: nothing goes to the printer.
        script.clear();
        QFile::remove(production::JobLog::defaultPath());
        QVERIFY(QDir().mkpath(production::JobLog::defaultPath()));
        answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
            script.answerMessage(ui::MessageResult::Yes);
            script.answerDialog(toQueue(QStringLiteral("Line1")));
            click(preview, "PrintButton");
            QCOMPARE(child<QLabel>(preview, "MessageLabel")->text(), QStringLiteral("未打印"));
        });
        click(*form, "SpeedButton5");
        QCOMPARE(script.messages().size(), size_t(2));
        QCOMPARE(script.messages()[1].caption, QStringLiteral("错误"));
        QVERIFY2(script.messages()[1].text.startsWith(QStringLiteral("无法写入作业记录，没有打印任何标签。")),
                 qPrintable(messagesOf(script)));
        QVERIFY(!printer.takeDocument(500));
        QCOMPARE(jobsOf(form->codeStore()->verify(code(0), false)), QStringList{QStringLiteral("1")});
    }

    // The job log window from the main window's footer: the jobs, the details
    // of one, and a reprint of its labels 2..3 that asks first (No leaves
    // everything as it was), prints the same codes and is logged and
    // registered as a reprint. A changed template is refused.
    void theJobLogWindowReprintsAfterAsking() {
        ScriptedDialogs script;
        auto form = startForm(4);
        answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
            exportPdf(script, preview, home(QStringLiteral("first.pdf")));
        });
        click(*form, "SpeedButton5");
        QVERIFY2(script.messages().empty(), qPrintable(messagesOf(script)));

        const QString again = home(QStringLiteral("again.pdf"));
        QStringList rowsAfter;
        const auto inTheLog = [&](JobLogForm& log) {
            log.show();
            auto* table = child<QTableWidget>(log, "JobTable");
            QCOMPARE(table->rowCount(), 1);
            QStringList row;
            for (int column = 0; column < table->columnCount(); ++column)
                row << (table->item(0, column) ? table->item(0, column)->text() : QString());
            QCOMPARE(row[0], QStringLiteral("1"));
            QCOMPARE(row[3], QStringLiteral("sheet.frf"));
            QCOMPARE(row[4], QFileInfo(home(QStringLiteral("first.pdf"))).absoluteFilePath());
            QCOMPARE(row[6], QStringLiteral("4"));
            QCOMPARE(row[7].toStdString(), code(0));
            QCOMPARE(row[8].toStdString(), code(3));
            QCOMPARE(row[9], QStringLiteral("已打印"));
            QVERIFY(
                child<QPlainTextEdit>(log, "JobDetails")->toPlainText().contains(production::fileSha256(m_template)));
            QCOMPARE(child<QSpinBox>(log, "ReprintLastBox")->maximum(), 4);
            child<QSpinBox>(log, "ReprintFirstBox")->setValue(2);
            child<QSpinBox>(log, "ReprintLastBox")->setValue(3);

            // No: nothing printed, nothing logged.
            script.answerMessage(ui::MessageResult::No);
            click(log, "ReprintButton");
            QCOMPARE(script.messages().size(), size_t(1));
            QCOMPARE(script.messages()[0].buttons, ui::MessageButtons::YesNoDefaultNo);
            QVERIFY2(script.messages()[0].text.contains(QStringLiteral("第 2 到第 3 个标签")) &&
                         script.messages()[0].text.contains(QStringLiteral("两份")),
                     qPrintable(script.messages()[0].text));
            QCOMPARE(table->rowCount(), 1);

            script.answerMessage(ui::MessageResult::Yes);
            answerPreview(script, [&](mirel::preview::TfrPreviewForm& preview) {
                QCOMPARE(preview.Pages()->PageCount(), 1);
                exportPdf(script, preview, again);
            });
            click(log, "ReprintButton");
            for (int r = 0; r < table->rowCount(); ++r)
                rowsAfter << table->item(r, 0)->text() + QLatin1Char('/') + table->item(r, 10)->text();
            QVERIFY2(child<QPlainTextEdit>(log, "JobDetails")
                         ->toPlainText()
                         .startsWith(QStringLiteral("作业：2（重印作业 1 的第 2 到第 3 个标签）")),
                     qPrintable(child<QPlainTextEdit>(log, "JobDetails")->toPlainText()));
            if (const QByteArray shots = qgetenv("MIREL_SCREENSHOTS"); !shots.isEmpty())
                log.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("job-log.png")));

            // The template changed since job 1: refused, nothing shown.
            {
                QFile f(m_template);
                QVERIFY(f.open(QIODevice::Append));
                f.write("x");
            }
            log.SelectJob(1);
            script.answerMessage(ui::MessageResult::Yes);
            click(log, "ReprintButton");
        };
        script.answerDialog([&](QDialog& dialog) {
            auto& log = dynamic_cast<JobLogForm&>(dialog);
            inTheLog(log);
            click(log, "CloseButton");
            return log.result();
        });
        QTest::mouseClick(child<LinkLabel>(*form, "Label23"), Qt::LeftButton);
        QCOMPARE(script.dialogsShown().filter(QStringLiteral("frPreviewForm")).size(), 2);
        QCOMPARE(rowsAfter, (QStringList{QStringLiteral("2/1"), QStringLiteral("1/")}));
        QCOMPARE(cellCodes(firstPage(again)),
                 (std::vector<std::string>{code(1), code(2), "", "", "", "", "", "", "", "", "", ""}));
        const auto& refusal = script.messages().back();
        QCOMPARE(refusal.caption, QStringLiteral("错误"));
        QVERIFY2(refusal.text.startsWith(QStringLiteral("重印失败。")) &&
                     refusal.text.contains(QStringLiteral("已被修改")),
                 qPrintable(refusal.text));

        const std::vector<production::JobEntry> jobs = logged();
        QCOMPARE(jobs.size(), size_t(2));
        QCOMPARE(jobs[1].start.reprintOf, std::int64_t{1});
        QCOMPARE(jobs[1].start.reprintFirst, std::int64_t{2});
        QCOMPARE(jobs[1].start.reprintLast, std::int64_t{3});
        QCOMPARE(jobs[1].result->firstCode.toStdString(), code(1));
        QCOMPARE(jobs[1].result->lastCode.toStdString(), code(2));
        codes::CodeStore& store = *form->codeStore();
        const QStringList reprinted{QStringLiteral("1"), QStringLiteral("2 (reprint of 1)")};
        const QStringList expected[] = {{QStringLiteral("1")}, reprinted, reprinted, {QStringLiteral("1")}};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(jobsOf(store.verify(code(i), false)), expected[i]);
    }
};

QTEST_MAIN(ProductionWindowTest)
#include "ProductionWindowTest.moc"
