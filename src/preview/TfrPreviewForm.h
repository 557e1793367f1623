#pragma once
// TfrPreviewForm: the report engine's modal preview, where operators check the
// prepared labels before they print them. The pages stay in their spool store
// (a temporary file and a small index) and are read and painted as they come
// into sight; the toolbar zooms, goes from page to page, finds text, opens and
// saves prepared reports (.frp, read and written a page at a time), prints
// through the print dialog and exports PDF. Every question it asks goes
// through mirel::ui::dialogs().

#include "engine/ReportPreparer.h"
#include "output/Preflight.h"
#include "preview/PreparedTextSearch.h"
#include "preview/PreviewIcons.h"
#include "preview/PreviewOutput.h"
#include "preview/PreviewPageView.h"
#include "preview/PreviewScanCheck.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;

class QTimer;

namespace mirel::tmpl {
class TfrReport;
class PreparedPageStore;
} // namespace mirel::tmpl

namespace mirel::preview {

class PreviewSender;

// The buttons of the preview's toolbar the report enables (PreviewButtons).
// Page navigation is always there.
enum PreviewButton : unsigned {
    pbZoom = 1,  // zoom in and out, the zoom field, whole page, page width, 100 %
    pbLoad = 2,  // open a prepared report
    pbSave = 4,  // save the prepared report
    pbPrint = 8, // print, and export to PDF
    pbFind = 16,
    pbHelp = 32,
    pbExit = 64,
};
using PreviewButtons = unsigned;
// What a label job's preview offers: every button above.
inline constexpr PreviewButtons kLabelJobButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbHelp | pbExit;

// The caption a print job gives its preview (the report's Title).
inline constexpr char kLabelPreviewTitle[] = "条码标签打印预览";

// The filter of the open and save dialogs, in the stored "description|pattern" form.
inline constexpr char kPreparedFileFilter[] = " (*.frp)|*.frp";

// What a print or a PDF export from the preview sends.
struct PreviewSend {
    QString printer;          // the printer's name; empty when the pages go to a file
    QString file;             // the PDF file (or the file a printer writes)
    std::vector<int> order;   // the pages (from 0) in sending order
    engine::LabelCells cells; // the first label's cell and the copies per label of the pages
    bool outlines = false;    // a test print
    int copies = 1;           // the whole job this many times over (the print dialog's copies CUPS makes)
    // The labels (numbers in the job, from 1) whose symbols that would not
    // scan go out blank, the operator having chosen to print anyway.
    std::vector<std::int64_t> blankLabels;
};

// Whether a send may start.
struct PreviewSendStart {
    bool go = true;
    QString refusal; // why not, shown as an error; empty when the operator declined
    // Where a send to a file writes it instead of the file itself, which it
    // takes as its name once the send is recorded (EndSend); empty: the file.
    QString writeTo;
};

// How a send ended, as the job that owns the labels saw it.
struct PreviewSendEnd {
    QString summary; // added to the preview's status ("，作业 12：…")
    QString problem; // shown as an error when not empty (the labels went out)
};

// The label job behind a preview: it prepares the labels again for other
// cells, and keeps the record of what is sent (the job log, the code register).
class PreviewJob {
public:
    virtual ~PreviewJob() = default;
    // Prepares the labels again into `pages` (empty) with `cells`; false when
    // it was cancelled or failed (the job has told the operator why).
    virtual bool PrepareAgain(const engine::LabelCells& cells, tmpl::PreparedPageStore& pages, QWidget* parent) = 0;
    // Before anything is sent (`pages` as they will be sent): whether to go
    // on; the job may ask the operator (dialogs on `parent`).
    virtual PreviewSendStart BeginSend(const PreviewSend& send, const tmpl::PreparedPageSource& pages,
                                       QWidget* parent) = 0;
    // CUPS took the labels as job `cupsJob` (they may print after this
    // program ended); the send has not ended yet.
    virtual void Submitted(const PreviewSend& send, const QString& cupsJob, const tmpl::PreparedPageSource& pages) {
        (void)send;
        (void)cupsJob;
        (void)pages;
    }
    // After the send ended (printed, failed or cancelled); `pages` as sent.
    virtual PreviewSendEnd EndSend(const PreviewSend& send, const output::OutputResult& result,
                                   const tmpl::PreparedPageSource& pages) = 0;
};

struct PreviewOptions {
    QString title; // the caption; "预览" when empty
    PreviewButtons buttons = kLabelJobButtons;
    // The zoom the preview opens with (InitialZoom); `initialZoom` is used
    // for a free zoom (1.0 = real size).
    PreviewPageView::ZoomMode initialMode = PreviewPageView::ZoomMode::WholePage;
    double initialZoom = 1.0;
    // A label job's preview (borrowed, may be null): the toolbar offers the
    // first label's cell and the copies per label, and every send is told.
    PreviewJob* job = nullptr;
    // The cells the pages were prepared with.
    engine::LabelCells cells;
};

class TfrPreviewForm : public QDialog {
    Q_OBJECT
public:
    // Shows `pages` of `report`; both are borrowed for the window's lifetime.
    // Opening a .frp file replaces the pages (and sets the report's generator
    // version, as the file says); prepared labels are not edited here
    // (ModifyPrepared is off).
    TfrPreviewForm(tmpl::TfrReport& report, tmpl::PreparedPageStore& pages, const PreviewOptions& options = {},
                   QWidget* parent = nullptr);

    PreviewPageView* Pages() const { return m_view; }
    // The symbols that would not scan at the resolution checked last: when the
    // window opens, the current printer's (a PDF's exact sizes without one);
    // printing and exporting check again at their own. They are crossed out
    // and left blank; printing asks first.
    const std::vector<output::PreflightFailure>& Unscannable() const { return m_check.Unscannable(); }
    double CheckedDpi() const { return m_check.Dpi(); }
    // Pages sent to a printer or to PDF files from this window.
    int PrintedPages() const { return m_printedPages; }
    // Where the labels start and how often each prints (a label job's preview).
    const engine::LabelCells& Cells() const { return m_cells; }
    // A test print: the labels' outlines and crop marks are shown and sent.
    bool Outlines() const;
    // Replaces the pages with those of the prepared report file at `path`;
    // false, after a message box, when it cannot be read.
    bool OpenFile(const QString& path);

public slots:
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    void ShowFindBar();
    void FindNext();
    void FindPrevious();
    void OpenClick();
    void SaveClick();
    void PrintClick();
    void ExportPdfClick();
    void HelpClick();
    void SetOutlines(bool outlines);
    // Prepares the labels again with the cells of the toolbar's fields.
    void CellsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's bars (PreviewFormBars.cpp), built in this order. The
    // toolbar builds the label job's cells bar, when it has one, after its
    // print buttons.
    QToolBar* BuildToolbar(PreviewButtons shown, QWidget** cellsBar);
    QWidget* BuildCellsBar();
    QStatusBar* BuildStatusBar();
    void AddShortcuts(PreviewButtons shown);
    static QString ZoomText(double zoom); // "125%"
    QAction* AddButton(QToolBar* bar, const char* name, PreviewIcon icon, const QString& tip, bool shown,
                       const std::function<void()>& triggered);
    void BuildFindBar(QWidget* bar);
    void PagesReplaced();
    void ShowCurrentPage(int index);
    void ShowZoom(double zoom);
    void ApplyZoomField();
    void GoToTypedPage();
    void Find(bool forward);
    void SetStatus(const QString& text);
    bool ReportFailures(const output::OutputResult& result, const QString& done);
    // The cells of the first sheet (or page) the labels go on; 0 unknown.
    int SheetCells() const;
    // A send of the pages of `order` as the job is told of it: with the
    // cells, the outlines and the labels whose symbols go out blank.
    PreviewSend NewSend(std::vector<int> order) const;
    // Tells the job about a send; false when it refused it (the operator was told).
    bool BeginSend(PreviewSender& sender);
    // Tells the job how the send ended; its summary for the status line.
    QString EndSend(PreviewSender& sender, const output::OutputResult& result);
    // Runs the scan check over the pages at `dpi` (again when the pages or
    // the resolution changed) and shows what it found. A few pages are
    // checked at once; many are checked a slice at a time from the window's
    // timer while it stays responsive (the first page is shown at once).
    void CheckSymbols(double dpi);
    // Checks the next pages for about `budgetMs` milliseconds (all of them
    // for a negative budget) and shows what the check has found so far.
    void ContinueCheck(int budgetMs);
    // With symbols that would not scan: "N 个标签的条码无法扫描，仍然打印吗？",
    // No the default. True to go on. The check is completed first.
    bool ConfirmUnscannable();

    tmpl::TfrReport& m_report;
    tmpl::PreparedPageStore& m_pages;
    output::BlankedPages m_checked; // the pages as they print: symbols that would not scan left blank
    PreviewOptions m_options;
    PreparedTextSearch m_search;
    int m_printedPages = 0;
    QString m_lastFind;
    Qt::CaseSensitivity m_lastCase = Qt::CaseInsensitive;
    bool m_failureShown = false;
    PreviewScanCheck m_check; // over m_pages
    QTimer* m_checkTimer;

    PreviewPageView* m_view;
    QLineEdit* m_pageEdit;
    QLabel* m_pageCount;
    QComboBox* m_zoomBox;
    QWidget* m_findBar;
    QLineEdit* m_findEdit;
    QCheckBox* m_matchCase;
    QLabel* m_findStatus;
    QLabel* m_counter;
    QLabel* m_zoomLabel;
    QLabel* m_paperLabel;
    QLabel* m_message;
    QList<QAction*> m_needPages; // actions that have nothing to do without pages
    QAction* m_outlinesAction;
    QSpinBox* m_startAt = nullptr;
    QSpinBox* m_copies = nullptr;
    engine::LabelCells m_cells;
};

// Shows the prepared pages in the modal preview; returns the number of pages
// the operator printed or exported from it (0 when nothing went out).
int showPreview(tmpl::TfrReport& report, tmpl::PreparedPageStore& pages, const PreviewOptions& options,
                QWidget* parent = nullptr);
// A label job's preview: caption "条码标签打印预览", the label job's buttons.
int showPreview(tmpl::TfrReport& report, tmpl::PreparedPageStore& pages, QWidget* parent = nullptr);

} // namespace mirel::preview
