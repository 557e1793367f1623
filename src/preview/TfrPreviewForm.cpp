/*
 * A modal preview window that shows prepared label pages, checks their barcodes, and opens, saves,
 * prints or exports them. The page store is shared by the check wrapper m_checked, which carries
 * unscannable marks and the outline flag to the view and the senders, and by the search and the
 * barcode check. Every change of the pages must be followed by PagesReplaced, which resets the
 * search, the counters and the check. The check runs in timed slices driven by a single-shot
 * timer, and ConfirmUnscannable finishes it before any output. Printing and PDF export both build
 * a PreviewSend, call BeginSend, print or export inside an OutputProgressWindow, then call
 * EndSend, and finally report the status and any objects that failed.
 */
#include "preview/TfrPreviewForm.h"

#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/ui/Dialogs.h"
#include "output/PageOutput.h"
#include "output/Printers.h"
#include "preview/OutputProgressWindow.h"
#include "preview/PreparedFileCheck.h"
#include "preview/PreviewOutput.h"
#include "preview/PreviewSender.h"
#include "preview/PrinterStateText.h"
#include "production/PrinterCalibration.h"
#include "production/SheetLayout.h"
#include "template/PreparedPageStore.h"
#include "template/PrinterLayer.h"
#include "template/TfrReport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace mirel::preview {

namespace {

// Pages checked before the window shows them; more are checked a slice of
// this many milliseconds at a time.
constexpr int kPagesCheckedAtOnce = 200;
// Length of each timed check slice. A document of kPagesCheckedAtOnce pages or fewer is checked in
// one call instead, because a budget of -1 runs the check to its end, which ConfirmUnscannable
// relies on.
constexpr int kCheckSliceMs = 40;

using ui::dialogs;
using ui::MessageIcon;

// Caption of every error message box in this window.
const QString kErrorCaption = QStringLiteral("错误");

// "210 × 297 mm", tenths shown only where the paper has them.
QString paperText(const tmpl::TfrPreparedPage& page) {
    // Paper sizes are in tenths of a millimetre: 2100 gives "210", 2105 gives "210.5".
    const auto mm = [](int tenths) {
        return tenths % 10 == 0 ? QString::number(tenths / 10) : QString::number(tenths / 10.0, 'f', 1);
    };
    QString text = QStringLiteral("%1 × %2 mm").arg(mm(page.PaperWidth), mm(page.PaperHeight));
    // Orientation 1 adds the landscape note; any other value adds nothing.
    if (page.Orientation == 1)
        text += QStringLiteral("（横向）");
    return text;
}

} // namespace

// The store passed in backs m_checked, m_search and m_check at once. Widgets are built before the
// connects and before PagesReplaced, because those use the page field, zoom box, counter and
// status label that the builders create.
TfrPreviewForm::TfrPreviewForm(tmpl::TfrReport& report, tmpl::PreparedPageStore& pages, const PreviewOptions& options,
                               QWidget* parent)
    : QDialog(parent), m_report(report), m_pages(pages), m_checked(pages), m_options(options), m_search(pages),
      m_check(pages), m_cells(options.cells) {
    setObjectName(QStringLiteral("frPreviewForm"));
    setWindowTitle(options.title.isEmpty() ? QStringLiteral("预览") : options.title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    QWidget* cellsBar = nullptr;
    // BuildToolbar may hand back a second bar through cellsBar; it is placed under the toolbar
    // only when set.
    QToolBar* toolbar = BuildToolbar(options.buttons, &cellsBar);

    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("FindBar"));
    BuildFindBar(m_findBar);
    m_findBar->hide();

    // Each timeout runs one slice, and ContinueCheck restarts the timer with 0 ms, so events are
    // handled between slices.
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { ContinueCheck(kCheckSliceMs); });
    m_view = new PreviewPageView(this);

    QStatusBar* status = BuildStatusBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    if (cellsBar)
        layout->addWidget(cellsBar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_view, 1);
    layout->addWidget(status);

    connect(m_view, &PreviewPageView::CurrentPageChanged, this, &TfrPreviewForm::ShowCurrentPage);
    connect(m_view, &PreviewPageView::ZoomChanged, this, &TfrPreviewForm::ShowZoom);
    // Failures found on a page that is not shown do not touch the status line; they appear when
    // the operator reaches that page.
    connect(m_view, &PreviewPageView::FailuresFound, this, [this](int index) {
        if (index == m_view->CurrentPage())
            ShowCurrentPage(index);
    });
    connect(m_pageEdit, &QLineEdit::returnPressed, this, &TfrPreviewForm::GoToTypedPage);
    // Entry 0 is whole page and entry 1 is page width; every other entry carries its zoom factor
    // as item data.
    connect(m_zoomBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index == 0)
            m_view->SetZoomMode(PreviewPageView::ZoomMode::WholePage);
        else if (index == 1)
            m_view->SetZoomMode(PreviewPageView::ZoomMode::PageWidth);
        else
            m_view->SetZoom(m_zoomBox->itemData(index).toDouble());
        m_view->setFocus();
    });
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this, &TfrPreviewForm::ApplyZoomField);

    AddShortcuts(options.buttons);

    // Most of the screen: labels are checked closely.
    QSize size(1024, 768);
    // Available 1920 × 1080 gives 1536 × 918; a small screen still gets at least 640 × 480, and
    // without a screen the window stays 1024 × 768.
    if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        size = QSize(std::max(640, available.width() * 4 / 5), std::max(480, available.height() * 17 / 20));
    }
    resize(size);

    // Only Free mode uses initialZoom; the fitting modes compute their own zoom.
    if (options.initialMode == PreviewPageView::ZoomMode::Free)
        m_view->SetZoom(options.initialZoom);
    else
        m_view->SetZoomMode(options.initialMode);
    // Loads the pages into the view and starts the first barcode check, so it must run after every
    // widget exists.
    PagesReplaced();
    m_view->setFocus();
}

// Old failures and marks are cleared before the first slice, so marks made at another resolution
// never remain on the view.
void TfrPreviewForm::CheckSymbols(double dpi) {
    m_checkTimer->stop();
    m_check.Start(dpi);
    m_checked.SetFailures({});
    m_view->SetOutputDpi(dpi);
    m_view->SetUnscannable({});
    // The pages of a sheet or two are checked before the window shows them.
    ContinueCheck(m_pages.PageCount() <= kPagesCheckedAtOnce ? -1 : kCheckSliceMs);
}

// Returns whether this slice found a new unscannable symbol; the check's own state says whether
// more pages remain.
void TfrPreviewForm::ContinueCheck(int budgetMs) {
    const bool found = m_check.Continue(budgetMs);
    if (!m_check.Done()) {
        SetStatus(
            core::format(QStringLiteral("正在检查条码：%1 / %2 页"), m_check.CheckedPages(), m_pages.PageCount()));
        // Schedules the next slice; a finished check stops here.
        m_checkTimer->start(0);
    } else if (m_message->text().startsWith(QStringLiteral("正在检查条码"))) {
        SetStatus(QString());
    }
    // Results go to the pages and the view only when something was found, when the check was
    // unlimited, or when it has finished; a slice that found nothing does not trigger a repaint.
    if (!found && budgetMs >= 0 && !m_check.Done())
        return;
    m_checked.SetFailures(m_check.Unscannable());
    m_view->SetUnscannable(m_check.Marks());
    ShowCurrentPage(m_view->CurrentPage());
}

// True when nothing is unscannable or the operator answers Yes; the question defaults to No. An
// unfinished check is completed synchronously under a wait cursor first.
bool TfrPreviewForm::ConfirmUnscannable() {
    if (!m_check.Done()) {
        m_checkTimer->stop();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ContinueCheck(-1);
        QApplication::restoreOverrideCursor();
    }
    if (m_check.Unscannable().empty())
        return true;
    return dialogs().message(this, m_check.Question(), QStringLiteral("提示"), MessageIcon::Question,
                             ui::MessageButtons::YesNoDefaultNo) == ui::MessageResult::Yes;
}

void TfrPreviewForm::PagesReplaced() {
    m_search.Reset();
    const int count = m_pages.PageCount();
    m_pageCount->setText(QStringLiteral("/ %1").arg(count));
    // Actions that need pages are disabled for an empty store, and the page field is disabled with
    // them.
    for (QAction* action : std::as_const(m_needPages))
        action->setEnabled(count > 0);
    m_pageEdit->setEnabled(count > 0);
    // Room for the widest counter of these pages, so it never jumps or cuts.
    const QFontMetrics metrics(m_counter->font());
    const QMargins margins = m_counter->contentsMargins();
    // For 1234 pages the width of "1234/1234" plus the margins is reserved, and the counter never
    // gets wider than that for these pages.
    m_counter->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("%1/%1").arg(count)) + margins.left() +
                               margins.right() + 2);
    m_view->SetPages(&m_checked);
    // The symbols are checked for the printer the labels will go to: the
    // current one, or a plain PDF for the virtual printer.
    double dpi = m_check.Dpi();
    if (dpi < 0) {
        const tmpl::PrinterLayer& layer = tmpl::printers();
        dpi = layer.CurrentIsVirtual() ? 0.0 : output::printerOutputResolution(layer.CurrentPrinter());
    }
    CheckSymbols(dpi);
}

// Precedence: failures on this page, then unscannable labels anywhere, then nothing. A status set
// by other actions is cleared only when it was one of these failure messages.
void TfrPreviewForm::ShowCurrentPage(int index) {
    const int count = m_view->PageCount();
    m_counter->setText(core::format(QStringLiteral("%1/%2"), index + 1, count));
    m_pageEdit->setText(count > 0 ? QString::number(index + 1) : QString());
    m_paperLabel->setText(count > 0 ? paperText(m_pages.PageHeader(index)) : QString());
    // Objects of this page that could not be painted are told until the
    // operator moves on.
    if (const auto* failures = m_view->Failures(index)) {
        const QString detail = PreviewPageView::FailureText(failures->front());
        SetStatus(
            failures->front().wouldNotScan
                ? core::format(QStringLiteral("此页有 %1 个条码无法扫描，打印时留空：%2"), failures->size(), detail)
                : core::format(QStringLiteral("此页有 %1 个对象无法显示：%2"), failures->size(), detail));
        // The red colour is set after SetStatus because SetStatus resets the style and the flag.
        m_message->setStyleSheet(QStringLiteral("color: #b71c1c;"));
        m_failureShown = true;
    } else if (const auto& unscannable = m_check.Unscannable(); !unscannable.empty()) {
        // The first unscannable entry is shown 1-based; failedLabelCount counts labels rather than
        // entries.
        SetStatus(core::format(QStringLiteral("%1 个标签的条码无法扫描（第一个在第 %2 页），打印时留空"),
                               output::failedLabelCount(unscannable), unscannable.front().page + 1));
        m_message->setStyleSheet(QStringLiteral("color: #b71c1c;"));
        m_failureShown = true;
    } else if (m_failureShown) {
        SetStatus(QString());
    }
}

void TfrPreviewForm::ShowZoom(double zoom) {
    m_zoomLabel->setText(ZoomText(zoom));
    switch (m_view->Mode()) {
    case PreviewPageView::ZoomMode::WholePage: m_zoomBox->setCurrentIndex(0); break;
    case PreviewPageView::ZoomMode::PageWidth: m_zoomBox->setCurrentIndex(1); break;
    case PreviewPageView::ZoomMode::Free:
        m_zoomBox->setCurrentIndex(-1);
        m_zoomBox->setEditText(ZoomText(zoom));
        break;
    }
}

// "150%" and "150" both give a zoom of 1.5. Text that is not a number, or a value of 0 or less,
// only restores the field.
void TfrPreviewForm::ApplyZoomField() {
    QString text = m_zoomBox->currentText().trimmed();
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok && value > 0)
        m_view->SetZoom(value / 100.0);
    else
        ShowZoom(m_view->Zoom()); // not a number: the field shows the zoom again
    m_view->setFocus();
}

void TfrPreviewForm::GoToTypedPage() {
    bool ok = false;
    const int page = m_pageEdit->text().toInt(&ok);
    // The typed number is 1-based; the view is given it 0-based.
    if (ok)
        m_view->GoToPage(page - 1);
    // Runs even when the text was not a number, so the field shows the current page again.
    ShowCurrentPage(m_view->CurrentPage());
    m_view->setFocus();
}

void TfrPreviewForm::FirstPage() { m_view->FirstPage(); }
void TfrPreviewForm::PreviousPage() { m_view->PreviousPage(); }
void TfrPreviewForm::NextPage() { m_view->NextPage(); }
void TfrPreviewForm::LastPage() { m_view->LastPage(); }

void TfrPreviewForm::ShowFindBar() {
    // The find bar opens only when the options include pbFind and there are pages.
    if (!(m_options.buttons & pbFind) || m_pages.PageCount() == 0)
        return;
    m_findBar->show();
    m_findEdit->setFocus();
    m_findEdit->selectAll();
}

void TfrPreviewForm::FindNext() { Find(true); }
void TfrPreviewForm::FindPrevious() { Find(false); }

void TfrPreviewForm::Find(bool forward) {
    const QString text = m_findEdit->text();
    // An empty search text opens the bar instead of searching.
    if (text.isEmpty()) {
        ShowFindBar();
        return;
    }
    // The same search goes on from the object found last; a new text, or a
    // search after the operator moved to another page, starts at the
    // beginning (end) of the page shown.
    const auto cs = m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    TextMatch from = m_view->Match();
    if (!from.valid() || from.page != m_view->CurrentPage() || text != m_lastFind || cs != m_lastCase)
        from = TextMatch{m_view->CurrentPage(), -1, {}, false};
    m_lastFind = text;
    m_lastCase = cs;
    const std::optional<TextMatch> match = m_search.Find(text, from, forward, cs);
    // On no match the highlight is removed, and the remembered text stays, so the next search
    // starts over from the page.
    if (!match) {
        m_view->ClearMatch();
        m_findStatus->setText(QStringLiteral("未找到“%1”").arg(text));
        return;
    }
    m_view->ShowMatch(*match);
    if (match->wrapped)
        m_findStatus->setText(forward ? QStringLiteral("已到末页，从首页继续查找")
                                      : QStringLiteral("已到首页，从末页继续查找"));
    else
        m_findStatus->setText(QStringLiteral("第 %1 页").arg(match->page + 1));
}

void TfrPreviewForm::OpenClick() {
    ui::FileDialogOptions options;
    options.title = QStringLiteral("打开预览文件");
    options.filter = QString::fromUtf8(kPreparedFileFilter);
    if (const std::optional<QString> path = dialogs().openFile(this, options))
        OpenFile(*path);
}

// Returns false after showing the reason; the pages shown change only on success.
bool TfrPreviewForm::OpenFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs().message(this, QStringLiteral("无法读取文件“%1”：%2").arg(name, file.errorString()), kErrorCaption,
                          MessageIcon::Error);
        return false;
    }
    // The file is checked before it is parsed. Empty and damaged files share one message;
    // compressed page data gets its own.
    switch (checkPreparedFile(file)) {
    case PreparedFileProblem::None: break;
    case PreparedFileProblem::Empty:
    case PreparedFileProblem::Damaged:
        dialogs().message(this, QStringLiteral("文件“%1”不是有效的预览文件，或已损坏，无法打开。").arg(name),
                          kErrorCaption, MessageIcon::Error);
        return false;
    case PreparedFileProblem::Compressed:
        dialogs().message(this, QStringLiteral("文件“%1”的页面数据经过压缩，本程序无法打开。").arg(name), kErrorCaption,
                          MessageIcon::Error);
        return false;
    }
    // The pages go one at a time into a store of their own; the pages shown
    // are replaced only when the whole file was read.
    tmpl::PreparedPageStore opened;
    try {
        // Pages are added to the store as they are read, so a file that breaks partway leaves the
        // shown pages untouched.
        tmpl::readPreparedFile(file, m_report, [&opened](tmpl::TfrPreparedPage&& page) { opened.Add(page); });
    } catch (const tmpl::PreparedPageError& error) {
        dialogs().message(this, QStringLiteral("无法打开文件“%1”：%2").arg(name, QString::fromUtf8(error.what())),
                          kErrorCaption, MessageIcon::Error);
        return false;
    }
    // The new pages are in place before PagesReplaced, which recounts them and rechecks the
    // barcodes.
    m_pages = std::move(opened);
    PagesReplaced();
    SetStatus(core::format(QStringLiteral("已打开 %1，共 %2 页"), name, m_pages.PageCount()));
    return true;
}

void TfrPreviewForm::SaveClick() {
    if (m_pages.PageCount() == 0)
        return;
    ui::FileDialogOptions options;
    options.title = QStringLiteral("保存预览文件");
    options.filter = QString::fromUtf8(kPreparedFileFilter);
    options.defaultSuffix = QStringLiteral("frp");
    const std::optional<QString> path = dialogs().saveFile(this, options);
    if (!path)
        return;
    // Written a page at a time into a temporary file that replaces the
    // target only when complete.
    QSaveFile file(*path);
    QString problem;
    // problem collects the first failure of open, write or commit, and one message reports it.
    if (!file.open(QIODevice::WriteOnly)) {
        problem = file.errorString();
    } else {
        try {
            tmpl::writePreparedFile(m_pages, m_report, file);
            if (!file.commit())
                problem = file.errorString();
        } catch (const tmpl::PreparedPageError& error) {
            problem = QString::fromUtf8(error.what());
            // cancelWriting drops the temporary file, so the target keeps its old content.
            file.cancelWriting();
        }
    }
    if (!problem.isEmpty()) {
        dialogs().message(this, QStringLiteral("无法保存文件“%1”：%2").arg(QFileInfo(*path).fileName(), problem),
                          kErrorCaption, MessageIcon::Error);
        return;
    }
    SetStatus(QStringLiteral("已保存 %1").arg(QFileInfo(*path).fileName()));
}

void TfrPreviewForm::PrintClick() {
    const int count = m_pages.PageCount();
    if (count == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The printer layer's current printer is the dialog's first choice.
    tmpl::PrinterLayer& layer = tmpl::printers();
    // With the virtual printer selected, the dialog's own default printer is offered.
    if (!layer.CurrentIsVirtual())
        printer.setPrinterName(layer.CurrentPrinter());
    printer.setDocName(windowTitle());
    printer.setFromTo(1, count);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, count);
    if (dialogs().exec(dialog) != QDialog::Accepted)
        return;

    // Device pixels are the printer's dots.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        // A queue that would keep or refuse the job is named before anything is sent.
        if (const QString refusal = queueRefusalText(printer.printerName(), output::queueState(printer.printerName()));
            !refusal.isEmpty()) {
            dialogs().message(this, QStringLiteral("打印机现在不能打印。\n") + refusal, kErrorCaption,
                              MessageIcon::Error);
            return;
        }
        // Replaces the dialog's resolution with the one printerResolution gives for this printer,
        // so the check and the pages use the printer's dot grid.
        printer.setResolution(output::printerResolution(printer.printerName(), printer.resolution()));
    }
    // Every symbol is checked at that resolution before anything is printed.
    if (printer.resolution() != m_check.Dpi())
        CheckSymbols(printer.resolution());
    if (!ConfirmUnscannable()) {
        SetStatus(QStringLiteral("打印已取消：有条码无法扫描"));
        return;
    }
    // A printer's calibration moves and stretches every page it prints; one
    // that cannot be read stops the job rather than print it uncorrected.
    tmpl::PageCalibration calibration;
    // Only native output is calibrated; a print to file keeps the default calibration.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        try {
            calibration = production::CalibrationStore().of(printer.printerName());
        } catch (const production::CalibrationError& e) {
            dialogs().message(
                this, ui::failureText(QStringLiteral("无法读取打印机校准，没有打印。"), QString::fromUtf8(e.what())),
                kErrorCaption, MessageIcon::Error);
            return;
        }
    }
    // printOrderFor turns the dialog's range, current-page choice and copies into the page order.
    PreviewSend send = NewSend(printOrderFor(printer, count, m_view->CurrentPage()));
    // Copies the printer makes itself (printOrderFor repeats the pages for
    // one that cannot).
    send.copies = std::max(1, printer.copyCount());
    if (printer.outputFormat() == QPrinter::NativeFormat)
        send.printer = printer.printerName();
    else
        send.file = printer.outputFileName();
    PreviewSender sender(m_checked, m_options.job, std::move(send));
    if (!BeginSend(sender))
        return;
    output::OutputResult result;
    {
        OutputProgressWindow progress(this, QStringLiteral("打印"), QStringLiteral("正在打印…"),
                                      static_cast<int>(sender.Send().order.size()));
        // follow watches the named printer's job while the window is open; the window closes when
        // this block ends, before any message is shown.
        result = sender.Print(printer, progress.callback(), progress.follow(printer.printerName()), calibration);
    }
    const QString summary = EndSend(sender, result);
    // A native printer the layer knows becomes its current printer for later output.
    if (printer.outputFormat() == QPrinter::NativeFormat && layer.PrinterNames().contains(printer.printerName()))
        layer.SelectPrinter(printer.printerName());
    // Pages of a job that failed or was cancelled were not printed.
    if (result.ok())
        m_printedPages += result.pages;
    if (!result.error.isEmpty()) {
        // What CUPS said of a job it did not complete, in Chinese with its own words.
        const QString cups = result.cups ? cupsJobFailureText(printer.printerName(), *result.cups) : QString();
        dialogs().message(this, QStringLiteral("打印失败：%1").arg(cups.isEmpty() ? result.error : cups), kErrorCaption,
                          MessageIcon::Error);
        return;
    }
    if (result.cancelled) {
        SetStatus(QStringLiteral("打印已取消"));
        return;
    }
    // The job number is added to the summary when CUPS returned one.
    const QString done =
        (result.job.isEmpty() ? QStringLiteral("已打印 %1 页").arg(result.pages)
                              : core::format(QStringLiteral("已打印 %1 页（打印作业 %2）"), result.pages, result.job)) +
        summary;
    SetStatus(done);
    // The status is set first, then failed objects are listed in a dialog.
    ReportFailures(result, done);
}

void TfrPreviewForm::ExportPdfClick() {
    const int count = m_pages.PageCount();
    if (count == 0)
        return;
    ui::FileDialogOptions options;
    options.title = QStringLiteral("导出 PDF");
    options.filter = QStringLiteral("PDF 文件(*.pdf)|*.pdf");
    options.defaultSuffix = QStringLiteral("pdf");
    const std::optional<QString> path = dialogs().saveFile(this, options);
    if (!path)
        return;
    // A plain PDF file: the symbols are checked on its dot grid.
    if (m_check.Dpi() != 0)
        CheckSymbols(0);
    if (!ConfirmUnscannable()) {
        SetStatus(QStringLiteral("导出已取消：有条码无法扫描"));
        return;
    }
    PreviewSend send = NewSend(printOrder(count, 0, 0, 1, true));
    send.file = *path;
    PreviewSender sender(m_checked, m_options.job, std::move(send));
    if (!BeginSend(sender))
        return;
    output::OutputResult result;
    {
        OutputProgressWindow progress(this, QStringLiteral("导出 PDF"), QStringLiteral("正在导出…"), count);
        result = sender.ExportPdf(windowTitle(), progress.callback());
    }
    const QString summary = EndSend(sender, result);
    if (!result.error.isEmpty()) {
        dialogs().message(this,
                          QStringLiteral("无法导出 PDF 文件“%1”：%2").arg(QFileInfo(*path).fileName(), result.error),
                          kErrorCaption, MessageIcon::Error);
        return;
    }
    if (result.cancelled) {
        SetStatus(QStringLiteral("导出已取消"));
        return;
    }
    // Unlike printing, exported pages count whenever the export had no error and was not
    // cancelled.
    m_printedPages += result.pages;
    const QString done =
        core::format(QStringLiteral("已导出 %1 页到 %2"), result.pages, QFileInfo(*path).fileName()) + summary;
    SetStatus(done);
    ReportFailures(result, done);
}

void TfrPreviewForm::HelpClick() {
    QString text = QStringLiteral("翻页：PgUp 上一页，PgDn 下一页，Home 首页，End 末页；"
                                  "也可在页码框中输入页码后按回车。\n"
                                  "缩放：Ctrl+滚轮，Ctrl++ 放大，Ctrl+- 缩小，Ctrl+0 实际大小；"
                                  "工具栏可选整页或页宽显示。\n"
                                  "拖动页面可以移动视图。\n"
                                  "查找：Ctrl+F 打开查找栏，回车或 F3 查找下一个，Shift+F3 查找上一个。\n"
                                  "打印：Ctrl+P；保存预览文件：Ctrl+S；打开预览文件：Ctrl+O；关闭预览：Esc。");
    // The keys of the commands this preview has.
    if (m_outlinesAction->isVisible())
        text += QStringLiteral("\n测试打印：Ctrl+T 显示并打印每个标签的轮廓和裁切标记，再按一次关闭。");
    if (m_startAt)
        text += QStringLiteral("\n从第几个标签开始：用了一部分的标签纸从这个位置接着打印；"
                               "每个标签份数：每个标签连续打印几份。");
    dialogs().message(this, text, QStringLiteral("预览帮助"), MessageIcon::Information);
}

bool TfrPreviewForm::Outlines() const { return m_checked.Outlines(); }

void TfrPreviewForm::SetOutlines(bool outlines) {
    // The action is synced first; the early return then stops a toggle that calls back here from
    // repainting twice.
    if (m_outlinesAction->isChecked() != outlines)
        m_outlinesAction->setChecked(outlines);
    if (m_checked.Outlines() == outlines)
        return;
    m_checked.SetOutlines(outlines);
    m_view->Repaint();
    SetStatus(outlines ? QStringLiteral("测试打印：标签轮廓和裁切标记将一起打印") : QString());
}

void TfrPreviewForm::CellsChanged() {
    // Works only for a job window that has both fields.
    if (!m_options.job || !m_startAt || !m_copies)
        return;
    // The field is 1-based and skipCells is 0-based: field 3 skips 2 cells.
    const engine::LabelCells cells{m_startAt->value() - 1, m_copies->value()};
    if (cells.skipCells == m_cells.skipCells && cells.copiesPerLabel == m_cells.copiesPerLabel)
        return;
    const int sheetCells = SheetCells();
    // With 12 cells per sheet, field 13 gives skipCells 12, which is past the sheet. A SheetCells
    // of 0 turns this check off.
    const bool pastSheet = sheetCells > 0 && cells.skipCells >= sheetCells;
    if (pastSheet)
        dialogs().message(this,
                          core::format(QStringLiteral("第 %1 个标签超出了标签纸：一张只有 %2 个标签，请输入 1 到 %2。"),
                                       cells.skipCells + 1, sheetCells),
                          kErrorCaption, MessageIcon::Error);
    tmpl::PreparedPageStore fresh;
    // When preparing again fails or is refused, the previous pages and cells stay.
    if (pastSheet || !m_options.job->PrepareAgain(cells, fresh, this)) {
        // The pages shown stay, and the fields say what they hold.
        const QSignalBlocker blockStart(m_startAt);
        const QSignalBlocker blockCopies(m_copies);
        m_startAt->setValue(static_cast<int>(m_cells.skipCells + 1));
        m_copies->setValue(m_cells.copiesPerLabel);
        return;
    }
    m_cells = cells;
    // The cells are remembered before PagesReplaced, so the next send uses the cells these pages
    // were made with.
    m_pages = std::move(fresh);
    PagesReplaced();
    SetStatus(cells.copiesPerLabel > 1 ? core::format(QStringLiteral("从第 %1 个标签开始，每个标签 %2 份"),
                                                      cells.skipCells + 1, cells.copiesPerLabel)
                                       : core::format(QStringLiteral("从第 %1 个标签开始"), cells.skipCells + 1));
}

// Number of label cells on the template's label page, or 0 when it has none.
int TfrPreviewForm::SheetCells() const {
    const tmpl::TfrPage* page = production::labelPage(m_report);
    return page ? static_cast<int>(production::labelCells(*page).size()) : 0;
}

// The send takes the cells, the outline flag and the labels the check left blank at the time of
// the call.
PreviewSend TfrPreviewForm::NewSend(std::vector<int> order) const {
    PreviewSend send;
    send.order = std::move(order);
    send.cells = m_cells;
    send.outlines = m_checked.Outlines();
    send.blankLabels = m_check.Labels();
    return send;
}

// A refusal is shown only when the sender gives one; in either case the status shows "未打印".
bool TfrPreviewForm::BeginSend(PreviewSender& sender) {
    const PreviewSendStart start = sender.Begin(this);
    if (start.go)
        return true;
    if (!start.refusal.isEmpty())
        dialogs().message(this, start.refusal, kErrorCaption, MessageIcon::Error);
    SetStatus(QStringLiteral("未打印"));
    return false;
}

// Problems found at the end are shown at once; the summary is returned to be added to the final
// status.
QString TfrPreviewForm::EndSend(PreviewSender& sender, const output::OutputResult& result) {
    const PreviewSendEnd end = sender.End(result);
    if (!end.problem.isEmpty())
        dialogs().message(this, end.problem, kErrorCaption, MessageIcon::Error);
    return end.summary;
}

// Every status change resets the red style and the failure flag that ShowCurrentPage uses.
void TfrPreviewForm::SetStatus(const QString& text) {
    m_message->setText(text);
    m_message->setStyleSheet(QString());
    m_failureShown = false;
}

// Returns true when a list was shown. It lists at most 10 objects with 1-based pages, then the
// total count.
bool TfrPreviewForm::ReportFailures(const output::OutputResult& result, const QString& done) {
    if (result.failures.empty())
        return false;
    // Labels went out without some of their objects: the operator must know
    // which, to print them again.
    QStringList lines;
    for (size_t i = 0; i < result.failures.size() && i < 10; ++i) {
        const tmpl::PaintFailure& f = result.failures[i];
        lines << core::format(QStringLiteral("第 %1 页：%2"), f.page + 1, PreviewPageView::FailureText(f));
    }
    if (result.failures.size() > 10)
        lines << QStringLiteral("……共 %1 个对象").arg(result.failures.size());
    dialogs().message(this, QStringLiteral("%1，但以下对象无法输出：\n%2").arg(done, lines.join(QLatin1Char('\n'))),
                      QStringLiteral("提示"), MessageIcon::Exclamation);
    return true;
}

void TfrPreviewForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Page keys that no field took move through the pages.
        QApplication::sendEvent(m_view, event);
        return;
    case Qt::Key_Escape:
        // Without an exit button, Escape is swallowed and the window does not close.
        if (!(m_options.buttons & pbExit)) {
            event->accept();
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(event);
}

bool TfrPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    // Escape in the find field closes only the bar and its highlight, not the window.
    if (watched == m_findEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_findBar->hide();
        m_view->ClearMatch();
        m_view->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Modal. Returns the pages printed or exported while the window was open.
int showPreview(tmpl::TfrReport& report, tmpl::PreparedPageStore& pages, const PreviewOptions& options,
                QWidget* parent) {
    TfrPreviewForm form(report, pages, options, parent);
    dialogs().exec(form);
    return form.PrintedPages();
}

// Default options with the label preview title.
int showPreview(tmpl::TfrReport& report, tmpl::PreparedPageStore& pages, QWidget* parent) {
    PreviewOptions options;
    options.title = QString::fromUtf8(kLabelPreviewTitle);
    return showPreview(report, pages, options, parent);
}

} // namespace mirel::preview
