/*
 * Builds the modal designer window around the session's report: a menu bar, toolbars, a vertical
 * object palette, page tabs above a scrolling page view with rulers, a property inspector and a
 * status bar. The page view's signals drive the rest: AboutToChange records an undo point, while
 * Changed and SelectionChanged refresh the inspector, actions, caption and status. Edits from
 * menus and dialogs go through RunEdit, which adds an undo step only when the report really
 * changed. Undo and Redo exchange whole snapshots and find the selection again by object name. The
 * current page is an index into the report's pages, clamped whenever it is set.
 */
#include "designer/TfrDesignerForm.h"

#include "core/Encoding.h"
#include "core/ui/Dialogs.h"
#include "designer/DesignerExternalFields.h"
#include "designer/DesignerInspector.h"
#include "designer/DesignerPageView.h"
#include "designer/DesignerProperties.h"
#include "designer/DesignerWorkspace.h"
#include "engine/DesignSession.h"
#include "engine/SqlTableDataset.h"
#include "output/PageOutput.h"
#include "template/BuiltinViews.h"
#include "template/PrinterLayer.h"
#include "template/TfrReport.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirel::designer {

namespace {

const QString kCaption = QStringLiteral("报表设计器");

// Converts template text to QString through the core encoding, for tab titles and status texts.
QString u(const AnsiString& text) { return core::toUnicode(text); }

// The functions of the expression language, with their arguments.
const char* const kFunctionHints[] = {
    "IF(条件, 是, 否)",
    "STR(x)",
    "INT(x)",
    "FRAC(x)",
    "ABS(x)",
    "ROUND(x, 小数位)",
    "MIN(x, ...)",
    "MAX(x, ...)",
    "STRTOINT(s)",
    "STRTOFLOAT(s)",
    "FORMATFLOAT(格式, x)",
    "FORMATDATETIME(格式, d)",
    "DATETOSTR(d)",
    "TIMETOSTR(t)",
    "STRTODATE(s)",
    "DATE",
    "TIME",
    "NOW",
    "ENCODEDATE(年, 月, 日)",
    "YEAROF(d)",
    "MONTHOF(d)",
    "DAYOF(d)",
    "INCMONTH(d, 月数)",
    "LENGTH(s)",
    "COPY(s, 起始, 个数)",
    "SUBSTR(s, 起始, 个数)",
    "POS(子串, s)",
    "UPPERCASE(s)",
    "LOWERCASE(s)",
    "TRIM(s)",
    "TRIMLEFT(s)",
    "TRIMRIGHT(s)",
};

} // namespace

TfrDesignerForm::TfrDesignerForm(engine::DesignSession& session, const QString& fileName, QWidget* parent)
    : QDialog(parent), m_session(session), m_fileName(fileName) {
    setObjectName(QStringLiteral("TfrDesignerForm"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // An empty report gets one page with its paper applied, so the designer opens on a page.
    tmpl::TfrReport& report = Report();
    if (report.Pages.Empty())
        report.Pages.Add().ApplyPaper();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(menuBar);
    auto* standard = new QToolBar(this);
    standard->setObjectName(QStringLiteral("StandardToolbar"));
    standard->setIconSize(QSize(20, 20));
    layout->addWidget(standard);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* palette = new QToolBar(this);
    palette->setObjectName(QStringLiteral("Palette"));
    palette->setOrientation(Qt::Vertical);
    palette->setIconSize(QSize(22, 22));
    body->addWidget(palette);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* pageArea = new QWidget(splitter);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_tabs = new QTabBar(pageArea);
    m_tabs->setObjectName(QStringLiteral("PageTabs"));
    m_tabs->setShape(QTabBar::RoundedNorth);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    pageLayout->addWidget(m_tabs);
    m_workspace = new DesignerWorkspace(pageArea);
    pageLayout->addWidget(m_workspace, 1);
    m_inspector = new DesignerInspector(splitter);
    splitter->addWidget(pageArea);
    splitter->addWidget(m_inspector);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({760, 250});
    body->addWidget(splitter, 1);
    layout->addLayout(body, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    m_position = new QLabel(status);
    m_position->setObjectName(QStringLiteral("PositionLabel"));
    m_position->setMinimumWidth(150);
    m_selectionLabel = new QLabel(status);
    m_selectionLabel->setObjectName(QStringLiteral("SelectionLabel"));
    m_problem = new QLabel(status);
    m_problem->setObjectName(QStringLiteral("ProblemLabel"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_zoomLabel = new QLabel(status);
    m_zoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    status->addWidget(m_position);
    status->addWidget(m_selectionLabel, 1);
    status->addWidget(m_problem, 2);
    status->addPermanentWidget(m_zoomLabel);
    layout->addWidget(status);

    m_objectMenu = new QMenu(this);
    BuildMenus();
    BuildToolbars();
    (void)standard;
    BuildPalette(palette);

    DesignerPageView* view = PageView();
    // The view emits AboutToChange before its own moves and resizes, so the snapshot holds the
    // state to go back to.
    connect(view, &DesignerPageView::AboutToChange, this, [this] { AddUndoPoint(); });
    connect(view, &DesignerPageView::Changed, this, [this] { Changed(); });
    connect(view, &DesignerPageView::SelectionChanged, this, &TfrDesignerForm::SelectionChanged);
    connect(view, &DesignerPageView::ProblemsChanged, this, &TfrDesignerForm::UpdateStatus);
    // Barcodes are drawn as the job will print them: at the current printer's
    // resolution, expressions with the job's data (the longest code in the
    // store, the label variables as the main window holds them), which do not
    // change while the designer is open.
    const tmpl::PrinterLayer& printers = tmpl::printers();
    // A virtual current printer yields 0 dpi; otherwise the printer's output resolution is passed.
    view->SetOutputDpi(printers.CurrentIsVirtual() ? 0.0 : output::printerOutputResolution(printers.CurrentPrinter()));
    // The session is asked for each distinct expression only once, and later paints reuse the
    // cached text in m_samples. emplace returns the new element, whose text is then returned.
    view->SetExpressionText([this](const tmpl::TfrView&, const AnsiString& expression) {
        const auto known = m_samples.find(expression);
        if (known != m_samples.end())
            return known->second;
        return m_samples.emplace(expression, m_session.SampleText(expression)).first->second;
    });
    connect(view, &DesignerPageView::InsertRequested, this, [this](QRect r) { InsertObject(r); });
    connect(view, &DesignerPageView::ObjectActivated, this, &TfrDesignerForm::EditObject);
    connect(view, &DesignerPageView::ContextMenuRequested, this, &TfrDesignerForm::ShowContextMenu);
    // Pointer positions arrive in units and are rounded to whole units before millimetreText
    // formats them.
    connect(view, &DesignerPageView::PointerMoved, this, [this](QPointF p) {
        m_position->setText(QStringLiteral("X: %1 mm  Y: %2 mm")
                                .arg(millimetreText(std::lround(p.x())), millimetreText(std::lround(p.y()))));
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // currentChanged reports -1 when the bar is empty, and the current index needs no switch.
        // SetCurrentPage sets the tab itself with signals blocked, so this does not loop.
        if (index >= 0 && index != m_pageIndex)
            SetCurrentPage(index);
    });
    connect(m_inspector, &DesignerInspector::ValueEdited, this, &TfrDesignerForm::InspectorValueEdited);
    connect(m_inspector, &DesignerInspector::DialogRequested, this, &TfrDesignerForm::InspectorDialog);

    RebuildTabs();
    SetCurrentPage(0);
    resize(1100, 760);
    UpdateCaption();
    UpdateActions();
}

TfrDesignerForm::~TfrDesignerForm() = default;

tmpl::TfrReport& TfrDesignerForm::Report() const { return m_session.Report(); }

tmpl::TfrPage* TfrDesignerForm::CurrentPage() const {
    tmpl::TfrReport& report = Report();
    // Null when the index lies outside the pages, for instance while the report has none.
    if (m_pageIndex < 0 || m_pageIndex >= static_cast<int>(report.Pages.Count()))
        return nullptr;
    return &report.Pages[static_cast<size_t>(m_pageIndex)];
}

DesignerPageView* TfrDesignerForm::PageView() const { return m_workspace->View(); }

const std::vector<tmpl::TfrView*>& TfrDesignerForm::Selection() const { return PageView()->Selection(); }

void TfrDesignerForm::Select(std::vector<tmpl::TfrView*> views) { PageView()->SetSelection(std::move(views)); }

void TfrDesignerForm::SetCurrentPage(int index) {
    const int count = static_cast<int>(Report().Pages.Count());
    // Clamped to the pages: with three pages, 5 becomes 2. With none, max(0, -1) gives 0,
    // CurrentPage returns null and the view gets no page.
    m_pageIndex = std::clamp(index, 0, std::max(0, count - 1));
    PageView()->SetPage(CurrentPage());
    if (m_tabs->currentIndex() != m_pageIndex) {
        // Signals are blocked so that setting the tab does not call back into this method through
        // currentChanged.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_pageIndex);
    }
    // The inspector, actions and status are refreshed for the newly shown page.
    SelectionChanged();
}

void TfrDesignerForm::RebuildTabs() {
    // Signals stay blocked while tabs are removed and added, so the shifting current index does
    // not switch pages; pages without a name get the title 页.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const auto& page : Report().Pages)
        m_tabs->addTab(page->Name.empty() ? QStringLiteral("页") : u(page->Name));
    m_tabs->setCurrentIndex(m_pageIndex);
    m_tabs->setFixedHeight(m_tabs->sizeHint().height());
}

// ---- undo -------------------------------------------------------------------

DesignerSnapshot TfrDesignerForm::Snapshot() const {
    // The selection is stored by name with the snapshot, because restoring makes new objects.
    DesignerSnapshot s = DesignerSnapshot::Take(Report());
    std::vector<AnsiString> names;
    for (const tmpl::TfrView* v : Selection())
        names.push_back(v->Name);
    s.SetSelectedNames(std::move(names));
    return s;
}

// Called before a change. From here on the template counts as modified, and the caption gains its
// star.
void TfrDesignerForm::AddUndoPoint() {
    m_undo.Push(Snapshot());
    m_modified = true;
    UpdateActions();
    UpdateCaption();
}

bool TfrDesignerForm::RunEdit(const std::function<bool()>& edit) {
    // The undo count and redo state are noted so the method can tell afterwards whether the edit
    // pushed its own undo point.
    DesignerSnapshot before = Snapshot();
    const size_t steps = m_undo.UndoCount();
    const bool redoBefore = m_undo.CanRedo();
    bool changed = false;
    // The edit runs through ui::runGuarded with the message given for failure; changed stays false
    // unless the edit returns true.
    mirel::ui::runGuarded(this, QStringLiteral("无法完成这项修改。"), [&] { changed = edit(); });
    if (!changed) {
        // An editor that made its undo point and was then cancelled leaves no
        // step that would undo nothing.
        if (m_undo.UndoCount() == steps + 1 && DesignerSnapshot::Take(Report()) == before) {
            m_undo.DropLast();
            UpdateActions();
        }
        return false;
    }
    // The edit made its own point if the count changed, or if the redo steps vanished while the
    // count stayed the same. At 200 steps with one redo step, a Push drops the oldest and clears
    // redo, leaving the count at 200.
    const bool ownPoint = m_undo.UndoCount() != steps || (redoBefore && !m_undo.CanRedo());
    if (!ownPoint) {
        // An edit that reported a change but left the template equal to before adds no step and
        // marks nothing.
        if (DesignerSnapshot::Take(Report()) == before)
            return false;
        m_undo.Push(std::move(before));
    }
    m_modified = true;
    Changed();
    return true;
}

void TfrDesignerForm::RestoreSnapshot(const DesignerSnapshot& snapshot) {
    // Objects are made anew: the selection is found again by name.
    const std::vector<AnsiString>& selected = snapshot.SelectedNames();
    snapshot.Restore(Report());
    // Tabs are rebuilt because the page count and names may differ; SetCurrentPage clamps the
    // index if the restored report has fewer pages.
    RebuildTabs();
    SetCurrentPage(m_pageIndex);
    std::vector<tmpl::TfrView*> again;
    // Only objects of the current page are matched; every object whose name is among the stored
    // names is selected.
    if (tmpl::TfrPage* page = CurrentPage())
        for (const auto& v : page->Objects)
            if (std::find(selected.begin(), selected.end(), v->Name) != selected.end())
                again.push_back(v.get());
    Select(std::move(again));
    m_modified = true;
    Changed();
}

void TfrDesignerForm::Undo() {
    // The present state goes in as the redo step, so Redo can return to it.
    if (auto back = m_undo.Undo(Snapshot()))
        RestoreSnapshot(*back);
}

void TfrDesignerForm::Redo() {
    // The mirror of Undo: the present state becomes the newest undo step.
    if (auto forward = m_undo.Redo(Snapshot()))
        RestoreSnapshot(*forward);
}

// ---- designer context -------------------------------------------------------------

ExpressionSources TfrDesignerForm::Sources() const {
    // Collects what the expression and field choosers offer. That is the session's label
    // variables, the report's dictionary, the system variable names, the code store dataset with
    // its four fixed fields, the external dataset's fields when the session has one open, and the
    // function hints.
    ExpressionSources s;
    for (const std::string_view name : m_session.LabelVariableNames())
        s.labelVariables << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    s.dictionary = &Report().Dictionary;
    // Empty names in the system variable table are skipped.
    for (const char* name : tmpl::kSystemVariableNames)
        if (*name)
            s.systemVariables << QString::fromLatin1(name);
    s.datasets.push_back(
        {QString::fromLatin1(engine::kCodeStoreAdapterName),
         {QStringLiteral("ID"), QStringLiteral("NO"), QStringLiteral("key0"), QStringLiteral("key1")}});
    if (const engine::SqlTableDataset* external = m_session.OpenExternal())
        s.datasets.push_back({QString::fromLatin1(engine::kExternalAdapterName), externalFields(*external)});
    for (const char* f : kFunctionHints)
        s.functions << QString::fromUtf8(f);
    return s;
}

bool TfrDesignerForm::ChooseExpression(AnsiString& text) { return chooseExpression(this, Sources(), text); }

bool TfrDesignerForm::ChooseDataField(AnsiString& field) { return chooseDataField(this, Sources().datasets, field); }

// ---- after changes ------------------------------------------------------------

void TfrDesignerForm::Changed() {
    // Refreshes everything a change can affect: the view recomputes and repaints the page, the
    // inspector reloads the selected objects' values, and then the actions, caption and status
    // follow.
    PageView()->PageChanged();
    PageView()->update();
    m_inspector->ShowObjects(Selection());
    UpdateActions();
    UpdateCaption();
    UpdateStatus();
}

void TfrDesignerForm::SelectionChanged() {
    // A selection change alters no template, so the caption is left as it is.
    m_inspector->ShowObjects(Selection());
    UpdateActions();
    UpdateStatus();
}

void TfrDesignerForm::UpdateCaption() {
    QString name = m_fileName.isEmpty() ? QStringLiteral("未命名") : QFileInfo(m_fileName).fileName();
    // For example, 报表设计器 - label.frt * after an unsaved change to label.frt; a template without a
    // file shows 未命名.
    setWindowTitle(kCaption + QStringLiteral(" - ") + name + (m_modified ? QStringLiteral(" *") : QString()));
}

void TfrDesignerForm::UpdateStatus() {
    const auto& sel = Selection();
    if (sel.empty()) {
        m_selectionLabel->setText(QString());
    } else if (sel.size() == 1) {
        const tmpl::TfrView& v = *sel.front();
        // One object shows its name and its position and size in millimetres; several show only
        // their count.
        const QRect r = PageView()->ObjectUnits(v);
        m_selectionLabel->setText(QStringLiteral("%1: %2, %3 mm  %4 × %5 mm")
                                      .arg(u(v.Name), millimetreText(r.left()), millimetreText(r.top()),
                                           millimetreText(r.width()), millimetreText(r.height())));
    } else {
        m_selectionLabel->setText(QStringLiteral("已选 %1 个对象").arg(sel.size()));
    }
    // Painting happens later; the problems of the last paint are shown.
    QStringList problems;
    // Failures come from the last paint. Those marked wouldNotScan are joined to their message
    // with a full-width colon, the rest with an ASCII colon.
    for (const tmpl::PaintFailure& f : PageView()->Failures())
        problems << f.name + (f.wouldNotScan ? QStringLiteral("：") : QStringLiteral(": ")) + f.message;
    m_problem->setText(problems.join(QStringLiteral("; ")));
    // A zoom of 1.25 shows as 125%.
    m_zoomLabel->setText(QStringLiteral("%1%").arg(std::lround(PageView()->Zoom() * 100)));
}

// ---- zoom -------------------------------------------------------------------

void TfrDesignerForm::SetZoom(double zoom) {
    PageView()->SetZoom(zoom);
    UpdateStatus();
}

// Each step scales by 1.25: 1 becomes 1.25, then 1.5625; ZoomOut divides by the same factor.
void TfrDesignerForm::ZoomIn() { SetZoom(PageView()->Zoom() * 1.25); }
void TfrDesignerForm::ZoomOut() { SetZoom(PageView()->Zoom() / 1.25); }

void TfrDesignerForm::reject() {
    // Closing the window and pressing Escape both arrive here; the dialog stays open when
    // ConfirmDiscard returns false.
    if (!ConfirmDiscard())
        return;
    QDialog::reject();
}

void TfrDesignerForm::keyPressEvent(QKeyEvent* event) {
    // Escape leaves through the unsaved-changes question; Enter does not close.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Other keys, Escape among them, go to QDialog, which maps Escape to reject.
    QDialog::keyPressEvent(event);
}

} // namespace mirel::designer
