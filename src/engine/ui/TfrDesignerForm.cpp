/*
 * Runs the modal report designer over the report a DesignSession holds. It builds menus, a
 * standard toolbar, an insert palette, page tabs, the page view with an inspector and a status
 * bar, and carries out every edit. Commands follow one order: AddUndoPoint stores a snapshot of
 * the whole report with the selected names, the report is changed, and Changed repaints and
 * refreshes the inspector, actions, caption and status. Editors that may be cancelled run inside
 * RunEdit, which keeps a step only when the report really differs. Actions are found again by
 * object name, so BuildMenus must run before BuildToolbars and UpdateActions.
 */
#include "engine/ui/TfrDesignerForm.h"

#include "core/Encoding.h"
#include "core/Files.h"
#include "core/HomeFolder.h"
#include "core/Numbers.h"
#include "core/ui/Dialogs.h"
#include "engine/DesignSession.h"
#include "engine/SqlTableDataset.h"
#include "engine/PageOutput.h"
#include "engine/ui/DesignerIcons.h"
#include "engine/ui/DesignerInspector.h"
#include "engine/ui/DesignerPageView.h"
#include "engine/ui/DesignerProperties.h"
#include "engine/ui/DialogTemplateHost.h"
#include "engine/ui/PreviewIcons.h"
#include "engine/ui/ReportPreview.h"
#include "template/AddinRegistry.h"
#include "template/BuiltinViews.h"
#include "template/PrinterLayer.h"
#include "template/TfrReport.h"

#include <QActionGroup>
#include <QBuffer>
#include <QButtonGroup>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirel::engine::ui {

namespace {

namespace property = tmpl::property;

const QString kCaption = QStringLiteral("报表设计器");
const QString kReportFilter = QStringLiteral("报表文件(*.frf)|*.frf");
const QString kOpenFilter = QStringLiteral("报表文件(*.frf)|*.frf|新报表模板(*.frt)|*.frt");
const QString kTemplateFilter = QStringLiteral("新报表模板(*.frt)|*.frt");
const QString kDictionaryFilter = QStringLiteral("数据字典(*.frd)|*.frd");
const QString kXmlFilter = QStringLiteral("XML 模板(*.xml)|*.xml");

// Report text is code page bytes (AnsiString). u turns it into Qt text for widgets, and cp turns
// edited Qt text back before it is stored.
QString u(const AnsiString& text) { return core::toUnicode(text); }
AnsiString cp(const QString& text) { return core::fromUnicode(text); }

// Bands are recognised by type code. Horizontal alignment and same-width skip them below, and
// pasting moves them only downward.
bool isBand(const tmpl::TfrView& v) { return v.TypeCode() == tmpl::gtBand; }

// The functions of the expression language, with their arguments.
const char* const kFunctionHints[] = {
    "IF(条件, 是, 否)",        "STR(x)",           "INT(x)",         "FRAC(x)",
    "ABS(x)",                  "ROUND(x, 小数位)",  "MIN(x, ...)",    "MAX(x, ...)",
    "STRTOINT(s)",             "STRTOFLOAT(s)",    "FORMATFLOAT(格式, x)", "FORMATDATETIME(格式, d)",
    "DATETOSTR(d)",            "TIMETOSTR(t)",     "STRTODATE(s)",   "DATE",
    "TIME",                    "NOW",              "ENCODEDATE(年, 月, 日)", "YEAROF(d)",
    "MONTHOF(d)",              "DAYOF(d)",         "INCMONTH(d, 月数)", "LENGTH(s)",
    "COPY(s, 起始, 个数)",      "SUBSTR(s, 起始, 个数)", "POS(子串, s)", "UPPERCASE(s)",
    "LOWERCASE(s)",            "TRIM(s)",          "TRIMLEFT(s)",    "TRIMRIGHT(s)",
};

// The size an object gets from a click, when its class gives none (page units).
QSize defaultSize(const tmpl::TfrView& view) {
    // A size the class sets wins when either side is positive, so a class giving 0 × 20 keeps
    // that. InsertObject replaces a band's 0 width with the column width, and a line's 0 height
    // marks it as flat.
    if (view.Width > 0 || view.Height > 0)
        return QSize(view.Width, view.Height);
    const std::string_view name = view.ClassName();
    if (name == "Tfr2BarCodePDFView")
        return QSize(273, 81);   // the symbol image at one pixel per unit
    if (name == "TfrBarCodeView")
        return QSize(142, 54);   // the sample symbol at zoom 1, 15 mm high
    switch (view.TypeCode()) {
    case tmpl::gtPicture: return QSize(72, 72);
    case tmpl::gtLine: return QSize(108, 0);
    case tmpl::gtBand: return QSize(0, 36);
    default: return QSize(108, 18);
    }
}

// The columns of an open external table, read through a connection of our own
// so the adapter's run is not disturbed. Drivers whose connection text is more
// than a database name give no fields here.
QStringList externalFields(const SqlTableDataset& external) {
    // Treats the connection text only as the driver's database name. record() gives an empty
    // record when it cannot describe table.table, so such a table lists no fields.
    QStringList fields;
    if (!external.IsOpen())
        return fields;
    const ExternalTable& table = external.Table();
    // The UUID makes the name unique; addDatabase under a name already in use would replace that
    // connection.
    const QString connection = QStringLiteral("designer-fields-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(table.driver, connection);
        db.setDatabaseName(table.connection);
        if (db.open()) {
            const QSqlRecord record = db.record(table.table);
            for (int i = 0; i < record.count(); ++i)
                fields << record.fieldName(i);
            db.close();
        }
    }
    // Runs after the block has destroyed db, so no handle to the connection is alive when it is
    // removed.
    QSqlDatabase::removeDatabase(connection);
    return fields;
}

// An XML text value: code page bytes escaped as the objects escape theirs.
std::string xmlValue(const AnsiString& text) { return tmpl::XmlAttributes::Escape(text); }

// The popup menu entries an object adds (FillPopupMenu), as checkable actions.
class MenuAdapter final : public tmpl::PopupMenu {
public:
    // Each entry's toggle is handed to apply together with the new state, so the form can take an
    // undo point before the toggle runs and refresh after it.
    MenuAdapter(QMenu& menu, std::function<void(std::function<void(bool)>, bool)> apply)
        : m_menu(menu), m_apply(std::move(apply)) {}
    void AddCheckItem(const QString& text, bool checked, std::function<void(bool)> toggled) override {
        QAction* action = m_menu.addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        // Copied into the lambda because the adapter lives on ShowContextMenu's stack and is gone
        // before the non-blocking popup delivers a toggle. The action lasts until the menu is next
        // cleared.
        auto apply = m_apply;
        // With the action as the context object, the connection is dropped together with the
        // action.
        QObject::connect(action, &QAction::toggled, action,
                         [apply, toggled = std::move(toggled)](bool on) { apply(toggled, on); });
    }

private:
    // The menu must outlive the adapter; the form passes its own object menu.
    QMenu& m_menu;
    std::function<void(std::function<void(bool)>, bool)> m_apply;
};

// A memo's lines in a plain text editor, for the inspector's "Memo" entry.
bool editLines(QWidget* parent, const QString& title, QString& text) {
    // text is overwritten only when the dialog is accepted; Cancel returns false and leaves text
    // as it was given.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DesignerTextEditor"));
    dialog.setWindowTitle(title);
    // Children of the dialog on the stack, destroyed with it when the function returns.
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(&dialog);
    edit->setObjectName(QStringLiteral("TextEdit"));
    edit->setPlainText(text);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 260);
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return false;
    text = edit->toPlainText();
    return true;
}

} // namespace

// Shows one radio button per band type and returns the chosen type, or -1 when the dialog is
// cancelled or no type could be chosen.
int chooseBandType(QWidget* parent, const tmpl::TfrPage& page) {
    // Bands a page holds at most once.
    constexpr int kOnce[] = {tmpl::btReportTitle, tmpl::btReportSummary, tmpl::btPageHeader, tmpl::btPageFooter,
                             tmpl::btOverlay,     tmpl::btColumnHeader,  tmpl::btColumnFooter};
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TfrBandTypesForm"));
    dialog.setWindowTitle(QStringLiteral("插入带区"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    auto* group = new QButtonGroup(&dialog);
    int first = -1;
    // Stops one short of kBandTypeNames' size, so its last name is never offered. Each button's id
    // and object name carry the band type number itself.
    for (int type = 0; type < static_cast<int>(tmpl::kBandTypeNames.size()) - 1; ++type) {
        auto* button = new QRadioButton(QString::fromUtf8(tmpl::kBandTypeNames[static_cast<size_t>(type)]), &dialog);
        button->setObjectName(QStringLiteral("BandType%1").arg(type));
        const bool once = std::find(std::begin(kOnce), std::end(kOnce), type) != std::end(kOnce);
        // A type the page may hold only once is disabled when a band of that type is already among
        // the page's objects. Other types stay enabled however many bands of them exist.
        const bool present = std::any_of(page.Objects.begin(), page.Objects.end(), [&](const auto& v) {
            return isBand(*v) && static_cast<const tmpl::TfrBandView&>(*v).BandType() == type;
        });
        button->setEnabled(!(once && present));
        // Preselects the first enabled type, but master data replaces it whenever that type is
        // enabled, whatever came before it.
        if (button->isEnabled() && (first < 0 || type == tmpl::btMasterData)) {
            first = type;
        }
        group->addButton(button, type);
        // Twelve rows per column: type 13 goes to row 1 of the second column.
        grid->addWidget(button, type % 12, type / 12);
    }
    if (first >= 0)
        group->button(first)->setChecked(true);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return -1;
    const int chosen = group->checkedId();
    // checkedId is -1 when every button was disabled and none was checked.
    return chosen >= 0 && group->button(chosen)->isEnabled() ? chosen : -1;
}

TfrDesignerForm::TfrDesignerForm(DesignSession& session, const QString& fileName, QWidget* parent)
    : QDialog(parent), m_session(session), m_fileName(fileName) {
    setObjectName(QStringLiteral("TfrDesignerForm"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    tmpl::TfrReport& report = Report();
    // A report without pages gets one with its paper applied, so SetCurrentPage(0) below finds a
    // page to show.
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
    // BuildMenus creates and names the actions that BuildToolbars then looks up by name, so this
    // order must hold.
    BuildMenus();
    BuildToolbars();
    (void)standard;
    BuildPalette(palette);

    DesignerPageView* view = PageView();
    // The view announces a change before it moves or sizes anything, so the undo point holds the
    // state from before the change; Changed follows once the change is done.
    connect(view, &DesignerPageView::AboutToChange, this, [this] { AddUndoPoint(); });
    connect(view, &DesignerPageView::Changed, this, [this] { Changed(); });
    connect(view, &DesignerPageView::SelectionChanged, this, &TfrDesignerForm::SelectionChanged);
    connect(view, &DesignerPageView::ProblemsChanged, this, &TfrDesignerForm::UpdateStatus);
    // Barcodes are drawn as the job will print them: at the current printer's
    // resolution, expressions with the job's data (the longest code in the
    // store, the label variables as the main window holds them), which do not
    // change while the designer is open.
    const tmpl::PrinterLayer& printers = tmpl::printers();
    // A virtual current printer passes 0 rather than a printer resolution.
    view->SetOutputDpi(printers.CurrentIsVirtual() ? 0.0 : printerOutputResolution(printers.CurrentPrinter()));
    // Answers are kept in m_samples, so each distinct expression is asked of the session once for
    // the designer's lifetime. The emplace result hands back the stored text.
    view->SetExpressionText([this](const tmpl::TfrView&, const AnsiString& expression) {
        const auto known = m_samples.find(expression);
        if (known != m_samples.end())
            return known->second;
        return m_samples.emplace(expression, m_session.SampleText(expression)).first->second;
    });
    connect(view, &DesignerPageView::InsertRequested, this, [this](QRect r) { InsertObject(r); });
    connect(view, &DesignerPageView::ObjectActivated, this, &TfrDesignerForm::EditObject);
    connect(view, &DesignerPageView::ContextMenuRequested, this, &TfrDesignerForm::ShowContextMenu);
    connect(view, &DesignerPageView::PointerMoved, this, [this](QPointF p) {
        m_position->setText(QStringLiteral("X: %1 mm  Y: %2 mm")
                                .arg(millimetreText(std::lround(p.x())), millimetreText(std::lround(p.y()))));
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Ignores -1 (no tab) and a switch to the page already shown.
        if (index >= 0 && index != m_pageIndex)
            SetCurrentPage(index);
    });
    connect(m_inspector, &DesignerInspector::ValueEdited, this, &TfrDesignerForm::InspectorValueEdited);
    connect(m_inspector, &DesignerInspector::DialogRequested, this, &TfrDesignerForm::InspectorDialog);

    // The tabs must exist before SetCurrentPage sets the current one.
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
    // Null when the index lies outside the page list, as after DeletePage has removed the last
    // page and before it chooses the next one.
    if (m_pageIndex < 0 || m_pageIndex >= static_cast<int>(report.Pages.Count()))
        return nullptr;
    return &report.Pages[static_cast<size_t>(m_pageIndex)];
}

DesignerPageView* TfrDesignerForm::PageView() const { return m_workspace->View(); }

const std::vector<tmpl::TfrView*>& TfrDesignerForm::Selection() const { return PageView()->Selection(); }

void TfrDesignerForm::Select(std::vector<tmpl::TfrView*> views) { PageView()->SetSelection(std::move(views)); }

void TfrDesignerForm::SetCurrentPage(int index) {
    const int count = static_cast<int>(Report().Pages.Count());
    // Clamped to the pages there are: with 3 pages, 5 gives 2 and -1 gives 0. With no pages it
    // gives 0, and CurrentPage is null.
    m_pageIndex = std::clamp(index, 0, std::max(0, count - 1));
    PageView()->SetPage(CurrentPage());
    if (m_tabs->currentIndex() != m_pageIndex) {
        // Blocked so the tab change does not call back into SetCurrentPage through currentChanged.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_pageIndex);
    }
    // Refreshes the inspector, actions and status for whatever selection the view now has.
    SelectionChanged();
}

void TfrDesignerForm::RebuildTabs() {
    // Blocked so removing and re-adding tabs does not switch pages; a page without a name gets a
    // fixed caption.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const auto& page : Report().Pages)
        m_tabs->addTab(page->Name.empty() ? QStringLiteral("页") : u(page->Name));
    m_tabs->setCurrentIndex(m_pageIndex);
    // The height is fixed to the bar's own size hint so the layout does not stretch it.
    m_tabs->setFixedHeight(m_tabs->sizeHint().height());
}

// ---- undo -------------------------------------------------------------------

DesignerSnapshot TfrDesignerForm::Snapshot() const {
    // The selected names ride along, so Undo and Redo can select the same objects again on the
    // current page.
    DesignerSnapshot s = DesignerSnapshot::Take(Report());
    std::vector<AnsiString> names;
    for (const tmpl::TfrView* v : Selection())
        names.push_back(v->Name);
    s.SetSelectedNames(std::move(names));
    return s;
}

void TfrDesignerForm::AddUndoPoint() {
    // Pushed before the caller changes the report, so undoing returns to this state. The form
    // counts as modified from here on, even if the change then does nothing.
    m_undo.Push(Snapshot());
    m_modified = true;
    UpdateActions();
    UpdateCaption();
}

// Runs an editor that may change the report and reports whether it did. The editor may push its
// own undo point, through AddUndoPoint reached via the view or the form. If it does not, the
// snapshot taken here is pushed after the fact, and only when the report differs from it. An
// exception from the editor is shown as an error and counts as no change.
bool TfrDesignerForm::RunEdit(const std::function<bool()>& edit) {
    DesignerSnapshot before = Snapshot();
    const size_t steps = m_undo.UndoCount();
    const bool redoBefore = m_undo.CanRedo();
    bool changed = false;
    try {
        changed = edit();
    } catch (const std::exception& e) {
        ShowError(mirel::ui::failureText(QStringLiteral("无法完成这项修改。"), QString::fromUtf8(e.what())));
    }
    if (!changed) {
        // An editor that made its undo point and was then cancelled leaves no
        // step that would undo nothing.
        if (m_undo.UndoCount() == steps + 1 && DesignerSnapshot::Take(Report()) == before) {
            m_undo.DropLast();
            UpdateActions();
        }
        return false;
    }
    // An editor's own point shows as a changed undo count, or as redo cleared by a push while the
    // count stayed the same.
    const bool ownPoint = m_undo.UndoCount() != steps || (redoBefore && !m_undo.CanRedo());
    if (!ownPoint) {
        // For example, a dialog accepted with nothing altered returns true but leaves an equal
        // report, so no step is added and the form is not marked modified.
        if (DesignerSnapshot::Take(Report()) == before)
            return false;
        // The state from before the edit is pushed after it, so one Undo returns there.
        m_undo.Push(std::move(before));
    }
    m_modified = true;
    Changed();
    return true;
}

void TfrDesignerForm::RestoreSnapshot(const DesignerSnapshot& snapshot) {
    // Objects are made anew: the selection is found again by name.
    const std::vector<AnsiString>& selected = snapshot.SelectedNames();
    // RebuildTabs and SetCurrentPage follow because the restored report may hold a different
    // number of pages; SetCurrentPage clamps an index past the end.
    snapshot.Restore(Report());
    RebuildTabs();
    SetCurrentPage(m_pageIndex);
    std::vector<tmpl::TfrView*> again;
    // Selected names are looked for on the current page only.
    if (tmpl::TfrPage* page = CurrentPage())
        for (const auto& v : page->Objects)
            if (std::find(selected.begin(), selected.end(), v->Name) != selected.end())
                again.push_back(v.get());
    Select(std::move(again));
    // Any undo or redo marks the report modified, even one that returns to the saved state.
    m_modified = true;
    Changed();
}

void TfrDesignerForm::Undo() {
    // The current state is handed over so it can become the Redo entry. With nothing to undo the
    // optional is empty and nothing changes.
    if (auto back = m_undo.Undo(Snapshot()))
        RestoreSnapshot(*back);
}

void TfrDesignerForm::Redo() {
    if (auto forward = m_undo.Redo(Snapshot()))
        RestoreSnapshot(*forward);
}

// ---- designer context -------------------------------------------------------------

ExpressionSources TfrDesignerForm::Sources() const {
    // Built anew on each call from the label variables of the session, the report's dictionary and
    // the non-empty system variable names. It adds the code store adapter with its four fixed
    // fields, the external table's fields only while the session has one open, and the function
    // hints.
    ExpressionSources s;
    for (const std::string_view name : m_session.LabelVariableNames())
        s.labelVariables << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    s.dictionary = &Report().Dictionary;
    for (const char* name : tmpl::kSystemVariableNames)
        if (*name)
            s.systemVariables << QString::fromLatin1(name);
    s.datasets.push_back({QString::fromLatin1(kCodeStoreAdapterName),
                          {QStringLiteral("ID"), QStringLiteral("NO"), QStringLiteral("key0"), QStringLiteral("key1")}});
    if (const SqlTableDataset* external = m_session.OpenExternal())
        s.datasets.push_back({QString::fromLatin1(kExternalAdapterName), externalFields(*external)});
    for (const char* f : kFunctionHints)
        s.functions << QString::fromUtf8(f);
    return s;
}

bool TfrDesignerForm::ChooseExpression(AnsiString& text) { return chooseExpression(this, Sources(), text); }

bool TfrDesignerForm::ChooseDataField(AnsiString& field) { return chooseDataField(this, Sources().datasets, field); }

// ---- after changes ------------------------------------------------------------

void TfrDesignerForm::Changed() {
    // PageChanged comes before update so the repaint uses the page as it now is. The inspector is
    // refilled because the values of the selected objects may have changed.
    PageView()->PageChanged();
    PageView()->update();
    m_inspector->ShowObjects(Selection());
    UpdateActions();
    UpdateCaption();
    UpdateStatus();
}

void TfrDesignerForm::SelectionChanged() {
    m_inspector->ShowObjects(Selection());
    UpdateActions();
    UpdateStatus();
}

void TfrDesignerForm::UpdateCaption() {
    // The caption is the caption constant, then the file's name without its folder (a fixed text
    // when there is no file), then " *" while the report is modified.
    QString name = m_fileName.isEmpty() ? QStringLiteral("未命名") : QFileInfo(m_fileName).fileName();
    setWindowTitle(kCaption + QStringLiteral(" - ") + name + (m_modified ? QStringLiteral(" *") : QString()));
}

void TfrDesignerForm::UpdateStatus() {
    const auto& sel = Selection();
    if (sel.empty()) {
        m_selectionLabel->setText(QString());
    } else if (sel.size() == 1) {
        const tmpl::TfrView& v = *sel.front();
        // Position and size come from the page view in page units and are shown in millimetres.
        const QRect r = PageView()->ObjectUnits(v);
        m_selectionLabel->setText(QStringLiteral("%1: %2, %3 mm  %4 × %5 mm")
                                      .arg(u(v.Name), millimetreText(r.left()), millimetreText(r.top()),
                                           millimetreText(r.width()), millimetreText(r.height())));
    } else {
        m_selectionLabel->setText(QStringLiteral("已选 %1 个对象").arg(sel.size()));
    }
    // Painting happens later; the problems of the last paint are shown.
    QStringList problems;
    // A failure that would not scan is set off by a full-width colon, the others by an ASCII
    // colon.
    for (const tmpl::PaintFailure& f : PageView()->Failures())
        problems << f.name + (f.wouldNotScan ? QStringLiteral("：") : QStringLiteral(": ")) + f.message;
    m_problem->setText(problems.join(QStringLiteral("; ")));
    // A zoom of 1.25 shows "125%".
    m_zoomLabel->setText(QStringLiteral("%1%").arg(std::lround(PageView()->Zoom() * 100)));
}

void TfrDesignerForm::UpdateActions() {
    // Cut and Delete follow Deletable, so a selection of objects that may not be deleted leaves
    // them off while Copy stays on. Deleting a page needs at least two pages.
    const auto& sel = Selection();
    const bool any = !sel.empty();
    // Actions are found by object name; a name with no action is skipped.
    const auto set = [this](const char* name, bool on) {
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    set("UndoAction", m_undo.CanUndo());
    set("RedoAction", m_undo.CanRedo());
    set("CutAction", !Deletable().empty());
    set("CopyAction", any);
    set("DuplicateAction", any);
    set("DeleteAction", !Deletable().empty());
    set("PasteAction", !m_clipboard.empty());
    set("BringToFrontAction", any);
    set("SendToBackAction", any);
    set("EditObjectAction", sel.size() == 1);
    // Alignment and size matching need a lead object and at least one other, hence more than one
    // selected.
    for (const char* name : {"AlignLeftAction", "AlignRightAction", "AlignTopAction", "AlignBottomAction",
                             "AlignHCentreAction", "AlignVCentreAction", "SameWidthAction", "SameHeightAction",
                             "SameSizeAction"})
        set(name, sel.size() > 1);
    set("DeletePageAction", Report().Pages.Count() > 1);
}

// ---- menus and toolbars ----------------------------------------------------------

QAction* TfrDesignerForm::MakeAction(const char* name, const QString& text, const QKeySequence& shortcut,
                                     std::function<void()> triggered, const QIcon& icon) {
    // The tooltip names the shortcut only when there is one, in the platform's own text for it.
    auto* action = new QAction(icon, text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setToolTip(text + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    // The page view and the form take the shortcuts; the inspector's editors keep theirs.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Wrapped in a plain lambda so the triggered(bool) argument is dropped.
    connect(action, &QAction::triggered, this, [triggered = std::move(triggered)] { triggered(); });
    // Added to the form so the shortcut is live while the focus is anywhere inside it. findChild
    // finds the action later because the form is its parent.
    addAction(action);
    return action;
}

void TfrDesignerForm::BuildMenus() {
    // The menu bar is found by the name the constructor gave it.
    auto* bar = findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(MakeAction("NewAction", QStringLiteral("新建"), QKeySequence::New, [this] { NewReport(); },
                               designerIcon(DesignerIcon::New)));
    file->addAction(MakeAction("OpenAction", QStringLiteral("打开..."), QKeySequence::Open,
                               [this] { OpenReport(); }, previewIcon(PreviewIcon::Open)));
    file->addAction(MakeAction("SaveAction", QStringLiteral("保存"), QKeySequence::Save, [this] { SaveReport(); },
                               previewIcon(PreviewIcon::Save)));
    file->addAction(MakeAction("SaveAsAction", QStringLiteral("另存为..."), QKeySequence(), [this] { SaveReportAs(); }));
    file->addAction(MakeAction("SaveTemplateAction", QStringLiteral("保存为新报表模板..."), QKeySequence(),
                               [this] { SaveAsNewReportTemplate(); }));
    file->addAction(MakeAction("ExportXmlAction", QStringLiteral("导出 XML 模板..."), QKeySequence(),
                               [this] { ExportXml(); }));
    file->addSeparator();
    file->addAction(MakeAction("LoadDictionaryAction", QStringLiteral("载入数据字典..."), QKeySequence(),
                               [this] { LoadDictionary(); }));
    file->addAction(MakeAction("SaveDictionaryAction", QStringLiteral("保存数据字典..."), QKeySequence(),
                               [this] { SaveDictionary(); }));
    file->addSeparator();
    file->addAction(MakeAction("PreviewAction", QStringLiteral("预览"), QKeySequence(Qt::CTRL | Qt::Key_P),
                               [this] { Preview(); }, designerIcon(DesignerIcon::Preview)));
    file->addSeparator();
    file->addAction(MakeAction("ExitAction", QStringLiteral("退出"), QKeySequence(), [this] { close(); },
                               previewIcon(PreviewIcon::Close)));

    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(MakeAction("UndoAction", QStringLiteral("撤销"), QKeySequence::Undo, [this] { Undo(); },
                               designerIcon(DesignerIcon::Undo)));
    edit->addAction(MakeAction("RedoAction", QStringLiteral("重做"), QKeySequence::Redo, [this] { Redo(); },
                               designerIcon(DesignerIcon::Redo)));
    edit->addSeparator();
    edit->addAction(MakeAction("CutAction", QStringLiteral("剪切"), QKeySequence::Cut, [this] { Cut(); },
                               designerIcon(DesignerIcon::Cut)));
    edit->addAction(MakeAction("CopyAction", QStringLiteral("复制"), QKeySequence::Copy, [this] { Copy(); },
                               designerIcon(DesignerIcon::Copy)));
    edit->addAction(MakeAction("PasteAction", QStringLiteral("粘贴"), QKeySequence::Paste, [this] { Paste(); },
                               designerIcon(DesignerIcon::Paste)));
    edit->addAction(MakeAction("DuplicateAction", QStringLiteral("制作副本"), QKeySequence(Qt::CTRL | Qt::Key_D),
                               [this] { Duplicate(); }));
    edit->addAction(MakeAction("DeleteAction", QStringLiteral("删除"), QKeySequence::Delete,
                               [this] { DeleteSelection(); }, designerIcon(DesignerIcon::Delete)));
    edit->addAction(MakeAction("SelectAllAction", QStringLiteral("全选"), QKeySequence::SelectAll,
                               [this] { SelectAll(); }));
    edit->addSeparator();
    edit->addAction(MakeAction("EditObjectAction", QStringLiteral("编辑对象..."), QKeySequence(Qt::Key_F2), [this] {
        if (Selection().size() == 1)
            EditObject(Selection().front());
    }));

    QMenu* arrange = bar->addMenu(QStringLiteral("排列(&A)"));
    arrange->addAction(MakeAction("BringToFrontAction", QStringLiteral("置于顶层"), QKeySequence(),
                                  [this] { BringToFront(); }, designerIcon(DesignerIcon::Front)));
    arrange->addAction(MakeAction("SendToBackAction", QStringLiteral("置于底层"), QKeySequence(),
                                  [this] { SendToBack(); }, designerIcon(DesignerIcon::Back)));
    arrange->addSeparator();
    struct AlignItem {
        const char* name;
        const char* text;
        DesignerAlignment how;
        DesignerIcon icon;
    };
    const AlignItem aligns[] = {
        {"AlignLeftAction", "左对齐", DesignerAlignment::Left, DesignerIcon::AlignLeft},
        {"AlignRightAction", "右对齐", DesignerAlignment::Right, DesignerIcon::AlignRight},
        {"AlignTopAction", "顶端对齐", DesignerAlignment::Top, DesignerIcon::AlignTop},
        {"AlignBottomAction", "底端对齐", DesignerAlignment::Bottom, DesignerIcon::AlignBottom},
        {"AlignHCentreAction", "水平居中", DesignerAlignment::HorizontalCentre, DesignerIcon::AlignHCentre},
        {"AlignVCentreAction", "垂直居中", DesignerAlignment::VerticalCentre, DesignerIcon::AlignVCentre},
    };
    for (const AlignItem& a : aligns) {
        // Copied out so the lambda captures a value, not a reference into the local array that is
        // gone when BuildMenus returns.
        const DesignerAlignment how = a.how;
        arrange->addAction(MakeAction(a.name, QString::fromUtf8(a.text), QKeySequence(), [this, how] { Align(how); },
                                      designerIcon(a.icon)));
    }
    arrange->addSeparator();
    struct SizeItem {
        const char* name;
        const char* text;
        bool width, height;
    };
    for (const SizeItem& s : {SizeItem{"SameWidthAction", "相同宽度", true, false},
                              SizeItem{"SameHeightAction", "相同高度", false, true},
                              SizeItem{"SameSizeAction", "相同大小", true, true}}) {
        // Copied for the same reason: the initializer list's items are gone once the loop ends.
        const bool w = s.width, h = s.height;
        arrange->addAction(MakeAction(s.name, QString::fromUtf8(s.text), QKeySequence(), [this, w, h] { SameSize(w, h); }));
    }

    QMenu* report = bar->addMenu(QStringLiteral("报表(&R)"));
    report->addAction(MakeAction("PageSetupAction", QStringLiteral("页面设置..."), QKeySequence(),
                                 [this] { PageSetup(); }, designerIcon(DesignerIcon::PageSetup)));
    report->addAction(MakeAction("ReportOptionsAction", QStringLiteral("报表选项..."), QKeySequence(),
                                 [this] { ReportOptions(); }));
    report->addAction(MakeAction("DictionaryAction", QStringLiteral("数据字典..."), QKeySequence(),
                                 [this] { EditDictionary(); }, designerIcon(DesignerIcon::Dictionary)));
    report->addSeparator();
    report->addAction(MakeAction("AddPageAction", QStringLiteral("添加页"), QKeySequence(), [this] { AddPage(); }));
    report->addAction(MakeAction("DeletePageAction", QStringLiteral("删除页"), QKeySequence(),
                                 [this] { DeletePage(); }));

    QMenu* viewMenu = bar->addMenu(QStringLiteral("视图(&V)"));
    // Grid and snap are checkable toggles made here rather than through MakeAction. Both start
    // checked and pass each toggle to the page view.
    auto* grid = new QAction(QStringLiteral("显示网格"), this);
    grid->setObjectName(QStringLiteral("GridAction"));
    grid->setCheckable(true);
    grid->setChecked(true);
    grid->setIcon(designerIcon(DesignerIcon::Grid));
    connect(grid, &QAction::toggled, this, [this](bool on) { PageView()->SetGridShown(on); });
    auto* snap = new QAction(QStringLiteral("对齐到网格"), this);
    snap->setObjectName(QStringLiteral("SnapAction"));
    snap->setCheckable(true);
    snap->setChecked(true);
    snap->setIcon(designerIcon(DesignerIcon::Snap));
    connect(snap, &QAction::toggled, this, [this](bool on) { PageView()->SetSnapToGrid(on); });
    viewMenu->addAction(grid);
    viewMenu->addAction(snap);
    viewMenu->addSeparator();
    viewMenu->addAction(MakeAction("ZoomInAction", QStringLiteral("放大"), QKeySequence::ZoomIn,
                                   [this] { ZoomIn(); }, previewIcon(PreviewIcon::ZoomIn)));
    viewMenu->addAction(MakeAction("ZoomOutAction", QStringLiteral("缩小"), QKeySequence::ZoomOut,
                                   [this] { ZoomOut(); }, previewIcon(PreviewIcon::ZoomOut)));
    viewMenu->addAction(MakeAction("ActualSizeAction", QStringLiteral("100%"), QKeySequence(), [this] { SetZoom(1.0); },
                                   previewIcon(PreviewIcon::ActualSize)));
}

void TfrDesignerForm::BuildToolbars() {
    // Only actions that already exist are added. Each one's tool button is named after it with
    // "Action" replaced by "Button", so "UndoAction" gives "UndoButton".
    auto* bar = findChild<QToolBar*>(QStringLiteral("StandardToolbar"));
    const auto add = [&](const char* name) {
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name))) {
            bar->addAction(a);
            if (QWidget* w = bar->widgetForAction(a))
                w->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("Action"), QStringLiteral("Button")));
        }
    };
    for (const char* name : {"NewAction", "OpenAction", "SaveAction", "PreviewAction"})
        add(name);
    bar->addSeparator();
    for (const char* name : {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction", "DeleteAction"})
        add(name);
    bar->addSeparator();
    for (const char* name : {"BringToFrontAction", "SendToBackAction", "AlignLeftAction", "AlignRightAction",
                             "AlignTopAction", "AlignBottomAction", "AlignHCentreAction", "AlignVCentreAction"})
        add(name);
    bar->addSeparator();
    for (const char* name : {"GridAction", "SnapAction", "ZoomOutAction", "ActualSizeAction", "ZoomInAction"})
        add(name);
    bar->addSeparator();
    for (const char* name : {"PageSetupAction", "DictionaryAction"})
        add(name);
}

void TfrDesignerForm::BuildPalette(QToolBar* bar) {
    // Exclusive, so checking one tool unchecks the previous one.
    m_paletteGroup = new QActionGroup(this);
    m_paletteGroup->setExclusive(true);
    const auto add = [&](const QString& name, const QIcon& icon, const QString& hint, DesignerTool tool,
                         const std::string& addin) {
        auto* action = new QAction(icon, hint, this);
        // The action is named <name>Action and its tool button <name>; ChooseTool finds the action
        // by that pattern to check it.
        action->setObjectName(name + QStringLiteral("Action"));
        action->setCheckable(true);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        m_paletteGroup->addAction(action);
        bar->addAction(action);
        if (QWidget* w = bar->widgetForAction(action))
            w->setObjectName(name);
        // tool and addin are captured by value; addin stays empty for the built-in tools.
        connect(action, &QAction::triggered, this, [this, tool, addin] { ChooseTool(tool, addin); });
        return action;
    };
    m_selectTool = add(QStringLiteral("PaletteSelect"), designerIcon(DesignerIcon::Select), QStringLiteral("选择对象"),
                       DesignerTool::Select, {});
    m_selectTool->setChecked(true);
    add(QStringLiteral("PaletteMemo"), designerIcon(DesignerIcon::Memo), QStringLiteral("插入文本对象"),
        DesignerTool::Memo, {});
    add(QStringLiteral("PalettePicture"), designerIcon(DesignerIcon::Picture), QStringLiteral("插入图片对象"),
        DesignerTool::Picture, {});
    add(QStringLiteral("PaletteBand"), designerIcon(DesignerIcon::Band), QStringLiteral("插入带区"),
        DesignerTool::Band, {});
    add(QStringLiteral("PaletteLine"), designerIcon(DesignerIcon::Line), QStringLiteral("插入线条"),
        DesignerTool::Line, {});
    add(QStringLiteral("PaletteSubReport"), designerIcon(DesignerIcon::SubReport), QStringLiteral("插入子报表"),
        DesignerTool::SubReport, {});
    bar->addSeparator();
    // Adds one tool per registered add-in class, in the registry's order. A class without a button
    // picture gets a letter tile from addinIcon.
    for (const tmpl::AddinClass& addin : tmpl::addinRegistry().Classes()) {
        const QIcon icon = addin.buttonPicture.isNull() ? addinIcon(QString::fromStdString(addin.className))
                                                        : QIcon(QPixmap::fromImage(addin.buttonPicture));
        add(QStringLiteral("Palette_") + QString::fromStdString(addin.className), icon, addin.hint,
            DesignerTool::AddIn, addin.className);
    }
}

void TfrDesignerForm::ChooseTool(DesignerTool tool, const std::string& addinClass) {
    m_tool = tool;
    // The add-in class is kept only for the add-in tool, so a later InsertObject never sees a
    // leftover one.
    m_addinClass = tool == DesignerTool::AddIn ? addinClass : std::string();
    // Any tool but Select switches the view into insert mode.
    PageView()->SetInsertMode(tool != DesignerTool::Select);
    const QString name = tool == DesignerTool::Select    ? QStringLiteral("PaletteSelect")
                         : tool == DesignerTool::Memo    ? QStringLiteral("PaletteMemo")
                         : tool == DesignerTool::Picture ? QStringLiteral("PalettePicture")
                         : tool == DesignerTool::Band    ? QStringLiteral("PaletteBand")
                         : tool == DesignerTool::Line    ? QStringLiteral("PaletteLine")
                         : tool == DesignerTool::SubReport
                             ? QStringLiteral("PaletteSubReport")
                             : QStringLiteral("Palette_") + QString::fromStdString(addinClass);
    // Checked by name, so a switch made from code, such as back to Select after an insertion,
    // shows on the palette.
    if (QAction* a = findChild<QAction*>(name + QStringLiteral("Action")))
        a->setChecked(true);
}

// ---- inserting -------------------------------------------------------------------

tmpl::TfrView* TfrDesignerForm::InsertObject(const QRect& units) {
    tmpl::TfrPage* page = CurrentPage();
    // The tool is read before ChooseTool resets it to Select. Each insertion is single-shot, and
    // the palette returns to Select even when the insertion is cancelled or fails.
    const DesignerTool tool = m_tool;
    const std::string addin = m_addinClass;
    ChooseTool(DesignerTool::Select);
    if (!page)
        return nullptr;
    std::unique_ptr<tmpl::TfrView> view;
    int bandType = -1;
    switch (tool) {
    case DesignerTool::Select: return nullptr;
    case DesignerTool::Memo: view = std::make_unique<tmpl::TfrMemoView>(); break;
    case DesignerTool::Picture: view = std::make_unique<tmpl::TfrPictureView>(); break;
    case DesignerTool::Line: view = std::make_unique<tmpl::TfrLineView>(); break;
    case DesignerTool::SubReport: view = std::make_unique<tmpl::TfrSubReportView>(); break;
    case DesignerTool::Band:
        bandType = chooseBandType(this, *page);
        // A cancelled band dialog returns before any undo point, so it leaves no undo step.
        if (bandType < 0)
            return nullptr;
        view = std::make_unique<tmpl::TfrBandView>();
        break;
    case DesignerTool::AddIn:
        // An add-in class not in the registry leaves view empty, and nothing is inserted.
        if (const tmpl::AddinClass* c = tmpl::addinRegistry().Find(addin))
            view = c->create();
        break;
    }
    if (!view)
        return nullptr;
    // The undo point is taken only once an object exists.
    AddUndoPoint();
    tmpl::TfrReport& report = Report();
    view->Name = report.GenerateName(view->BaseName());
    // An empty rectangle is a plain click and takes the default size; a drag keeps the drawn size.
    // A memo dragged to 200 × 40 units stays so, and a clicked one gets 108 × 18.
    const QSize size = units.isEmpty() ? defaultSize(*view) : units.size();
    view->Left = units.left();
    view->Top = units.top();
    view->Width = size.width();
    view->Height = size.height();
    if (tool == DesignerTool::Line) {
        // A line is drawn along its longer side: the top side of a flat one, the
        // left side of a standing one (as its painting sets it).
        if (view->Width >= view->Height) {
            view->Height = 0;
            view->FrameTyp = 8;
        } else {
            view->Width = 0;
            view->FrameTyp = 4;
        }
    }
    if (auto* band = dynamic_cast<tmpl::TfrBandView*>(view.get())) {
        band->SetBandType(bandType);
        // A band always starts at the left margin and spans one column's width, whatever was
        // drawn. Only its height comes from a drag, or 36 for a click.
        const QRect area = PageView()->MarginUnits();
        band->Left = area.left();
        band->Width = PageView()->ColumnWidthUnits();
        if (units.isEmpty())
            band->Height = defaultSize(*band).height();
    }
    if (auto* sub = dynamic_cast<tmpl::TfrSubReportView*>(view.get())) {
        // A sub-report prints a page of its own, made with it.
        tmpl::TfrPage& added = report.Pages.Add();
        added.ApplyPaper();
        // The new page is the report's last, so its index is count - 1: with two pages before, the
        // sub-report prints page 2.
        sub->SubPage = static_cast<std::int32_t>(report.Pages.Count() - 1);
    }
    tmpl::TfrView* placed = view.get();
    // The page takes ownership; placed stays valid as a plain pointer to the object now on the
    // page.
    page->Objects.push_back(std::move(view));
    // Only a sub-report adds a page, so only a sub-report needs new tabs.
    if (tool == DesignerTool::SubReport)
        RebuildTabs();
    // The view learns of the new object before it is selected.
    PageView()->PageChanged();
    Select({placed});
    Changed();
    return placed;
}

// ---- clipboard and arrangement ------------------------------------------------------------

std::vector<tmpl::TfrView*> TfrDesignerForm::Deletable() const {
    // Gives the selection minus the objects restricted from deletion; Cut, Delete and their
    // enabled state all go through it.
    std::vector<tmpl::TfrView*> out;
    for (tmpl::TfrView* v : Selection())
        if (!(v->Restrictions & restriction::kDontDelete))
            out.push_back(v);
    return out;
}

void TfrDesignerForm::Copy() {
    if (Selection().empty())
        return;
    // The clipboard is the form's own list, not the system clipboard, and each copy replaces its
    // contents.
    m_clipboard.clear();
    // In drawing order, so pasted objects keep their stacking.
    for (const auto& v : CurrentPage()->Objects)
        if (PageView()->IsSelected(v.get()))
            if (auto copy = tmpl::cloneView(*v)) {
                // Objects that cloneView cannot copy are left out. Copies keep the original names,
                // and Paste decides later whether to rename them.
                copy->Name = v->Name;
                m_clipboard.push_back(std::move(copy));
            }
    // Enables Paste now that the clipboard holds something.
    UpdateActions();
}

void TfrDesignerForm::Cut() {
    if (Deletable().empty())
        return;
    // Copy takes the whole selection, and DeleteSelection removes only the deletable part of it.
    Copy();
    DeleteSelection();
}

void TfrDesignerForm::Paste() {
    tmpl::TfrPage* page = CurrentPage();
    if (m_clipboard.empty() || !page)
        return;
    // One undo point covers the whole paste.
    AddUndoPoint();
    std::vector<tmpl::TfrView*> pasted;
    const int step = PageView()->GridStep();
    for (const auto& source : m_clipboard) {
        // Cloned again at each paste, so the clipboard keeps its own objects and can be pasted any
        // number of times.
        auto copy = tmpl::cloneView(*source);
        if (!copy)
            continue;
        // A name the report already has is replaced by a new one of the class.
        copy->Name = Report().FindObject(source->Name) ? Report().GenerateName(copy->BaseName()) : source->Name;
        // Over the original, a grid step down and right, so both are seen.
        const bool overOriginal = std::any_of(page->Objects.begin(), page->Objects.end(), [&](const auto& v) {
            return v->Left == copy->Left && v->Top == copy->Top;
        });
        // Checked against every object on the current page, not only the original. With a grid
        // step of 8, a copy of an object at 40,40 lands at 48,48 while anything still sits at
        // 40,40; a band moves only down.
        if (overOriginal) {
            if (!isBand(*copy))
                copy->Left += step;
            copy->Top += step;
        }
        pasted.push_back(copy.get());
        page->Objects.push_back(std::move(copy));
    }
    // PageChanged comes before Select, so the view knows the pasted objects when they are
    // selected.
    PageView()->PageChanged();
    Select(pasted);
    Changed();
}

void TfrDesignerForm::Duplicate() {
    if (Selection().empty())
        return;
    std::vector<std::unique_ptr<tmpl::TfrView>> kept;
    // The user's clipboard is swapped out and back, so duplicating goes through Copy and Paste
    // without replacing what was cut or copied before.
    kept.swap(m_clipboard);
    Copy();
    Paste();
    m_clipboard.swap(kept);
    // Copy enabled Paste for the temporary clipboard; this sets it again for the restored one.
    UpdateActions();
}

void TfrDesignerForm::DeleteSelection() {
    tmpl::TfrPage* page = CurrentPage();
    const std::vector<tmpl::TfrView*> doomed = Deletable();
    if (!page || doomed.empty())
        return;
    AddUndoPoint();
    // erase_if destroys the removed objects, so the view's selection must be replaced before
    // anything reads it.
    std::erase_if(page->Objects, [&](const auto& v) {
        return std::find(doomed.begin(), doomed.end(), v.get()) != doomed.end();
    });
    // Objects that could not be deleted stay on the page and stay selected.
    std::vector<tmpl::TfrView*> left;
    for (tmpl::TfrView* v : Selection())
        if (std::find(doomed.begin(), doomed.end(), v) == doomed.end())
            left.push_back(v);
    PageView()->SetSelection(left);
    Changed();
}

void TfrDesignerForm::SelectAll() { PageView()->SelectAll(); }

void TfrDesignerForm::BringToFront() {
    tmpl::TfrPage* page = CurrentPage();
    if (!page || Selection().empty())
        return;
    AddUndoPoint();
    // stable_partition moves the selected objects to the end of the page's list and keeps the
    // order within each group. Later objects in the list are drawn over earlier ones, the drawing
    // order Copy also keeps.
    std::stable_partition(page->Objects.begin(), page->Objects.end(),
                          [&](const auto& v) { return !PageView()->IsSelected(v.get()); });
    Changed();
}

void TfrDesignerForm::SendToBack() {
    tmpl::TfrPage* page = CurrentPage();
    if (!page || Selection().empty())
        return;
    AddUndoPoint();
    // The mirror case: selected objects move to the front of the list, under the rest.
    std::stable_partition(page->Objects.begin(), page->Objects.end(),
                          [&](const auto& v) { return PageView()->IsSelected(v.get()); });
    Changed();
}

void TfrDesignerForm::Align(DesignerAlignment how) {
    const auto sel = Selection();
    if (sel.size() < 2)
        return;
    // The first selected object is the lead; every other one is moved to match it.
    const tmpl::TfrView& lead = *sel.front();
    const bool horizontal = how == DesignerAlignment::Left || how == DesignerAlignment::Right ||
                            how == DesignerAlignment::HorizontalCentre;
    // Checked before the undo point, so an alignment that could move nothing adds no step. Objects
    // with kDontMove stay put, and bands ignore left, right and horizontal centring.
    bool any = false;
    for (size_t i = 1; i < sel.size(); ++i)
        any = any || (!(sel[i]->Restrictions & restriction::kDontMove) && !(horizontal && isBand(*sel[i])));
    if (!any)
        return;
    AddUndoPoint();
    for (size_t i = 1; i < sel.size(); ++i) {
        tmpl::TfrView& v = *sel[i];
        if ((v.Restrictions & restriction::kDontMove) || (horizontal && isBand(v)))
            continue;
        switch (how) {
        case DesignerAlignment::Left: v.Left = lead.Left; break;
        // Right alignment: a lead with Left 10 and Width 100 puts an object of Width 30 at Left
        // 80.
        case DesignerAlignment::Right: v.Left = lead.Left + lead.Width - v.Width; break;
        case DesignerAlignment::Top: v.Top = lead.Top; break;
        case DesignerAlignment::Bottom: v.Top = lead.Top + lead.Height - v.Height; break;
        // Centring divides whole numbers: a lead with Left 10 and Width 100 puts an object of
        // Width 31 at Left 10 + 69 / 2 = 44.
        case DesignerAlignment::HorizontalCentre: v.Left = lead.Left + (lead.Width - v.Width) / 2; break;
        case DesignerAlignment::VerticalCentre: v.Top = lead.Top + (lead.Height - v.Height) / 2; break;
        }
    }
    Changed();
}

void TfrDesignerForm::SameSize(bool width, bool height) {
    const auto sel = Selection();
    if (sel.size() < 2)
        return;
    AddUndoPoint();
    // Width and height are copied from the first selected object. kDontSize objects keep theirs,
    // and a band takes the height but not the width.
    const tmpl::TfrView& lead = *sel.front();
    for (size_t i = 1; i < sel.size(); ++i) {
        tmpl::TfrView& v = *sel[i];
        if (v.Restrictions & restriction::kDontSize)
            continue;
        if (width && !isBand(v))
            v.Width = lead.Width;
        if (height)
            v.Height = lead.Height;
    }
    Changed();
}

void TfrDesignerForm::AddPage() {
    // The new page goes to the end and becomes the current one.
    AddUndoPoint();
    Report().Pages.Add().ApplyPaper();
    RebuildTabs();
    SetCurrentPage(static_cast<int>(Report().Pages.Count()) - 1);
    Changed();
}

void TfrDesignerForm::DeletePage() {
    if (Report().Pages.Count() < 2)
        return;
    const auto answer = mirel::ui::dialogs().message(this, QStringLiteral("删除当前页及其上的所有对象？"),
                                                     QStringLiteral("确认"), mirel::ui::MessageIcon::Question,
                                                     mirel::ui::MessageButtons::YesNo);
    if (answer != mirel::ui::MessageResult::Yes)
        return;
    AddUndoPoint();
    // The view lets go of the page before Delete destroys it.
    PageView()->SetPage(nullptr);
    const int gone = m_pageIndex;
    Report().Pages.Delete(static_cast<size_t>(gone));
    // Sub-reports name their page by index: those after the deleted page move
    // up with it; one that printed the deleted page prints none.
    for (auto& page : Report().Pages)
        for (auto& v : page->Objects)
            if (auto* sub = dynamic_cast<tmpl::TfrSubReportView*>(v.get())) {
                // Deleting page 1 of four: a sub-report that printed page 3 now prints page 2, one
                // that printed page 1 prints none (-1), and one that printed page 0 is left alone.
                if (sub->SubPage > gone)
                    --sub->SubPage;
                else if (sub->SubPage == gone)
                    sub->SubPage = -1;
            }
    RebuildTabs();
    // m_pageIndex still names the deleted page. Deleting the last page moves to the new last one;
    // otherwise the page that followed takes its place.
    SetCurrentPage(std::min(m_pageIndex, static_cast<int>(Report().Pages.Count()) - 1));
    Changed();
}

// ---- object editors and the inspector ------------------------------------------------------

void TfrDesignerForm::EditObject(tmpl::TfrView* view) {
    if (!view)
        return;
    // kDontEditContents blocks every editor; kDontEditMemo blocks only the memo editor.
    if (view->Restrictions & restriction::kDontEditContents)
        return;
    if (auto* memo = dynamic_cast<tmpl::TfrMemoView*>(view)) {
        if (view->Restrictions & restriction::kDontEditMemo)
            return;
        RunEdit([&] { return editMemo(this, *memo, Sources()); });
    } else if (auto* picture = dynamic_cast<tmpl::TfrPictureView*>(view)) {
        RunEdit([&] { return choosePicture(this, *picture); });
    } else if (isBand(*view)) {
        // A band's fields are in the inspector.
        m_inspector->setFocus();
    } else {
        // Any other class opens its own editor with the form as context. That editor may take its
        // own undo point, which RunEdit accounts for.
        RunEdit([&] { return view->OpenEditor(*this); });
    }
}

void TfrDesignerForm::InspectorValueEdited(const char* name, const QString& text) {
    const std::vector<tmpl::TfrView*> views = m_inspector->Objects();
    if (views.empty())
        return;
    const std::string_view entry = name;
    if (entry == "Name") {
        // Only the first object gets a new name. An empty name, or one that another object already
        // has, is refused and the inspector shows the old value again; the object's own current
        // name is allowed.
        const AnsiString wanted = cp(text.trimmed());
        const tmpl::TfrView* other = Report().FindObject(wanted);
        if (wanted.empty() || (other && other != views.front())) {
            ShowError(QStringLiteral("名称“%1”无效或已被使用。").arg(text.trimmed()));
            m_inspector->Refresh();
            return;
        }
    }
    // The value is checked on a copy first: a value no object takes changes nothing.
    bool accepted = false;
    for (tmpl::TfrView* v : views) {
        std::vector<tmpl::PropertyEntry> entries = inspectorEntries(*v);
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return entry == e.name; }))
            continue;
        // Each object that has the entry tries the text on a clone. One acceptance is enough to go
        // on, and objects without the entry are skipped.
        auto probe = tmpl::cloneView(*v);
        if (probe && setPropertyText(*probe, entry, text))
            accepted = true;
    }
    if (!accepted) {
        ShowError(QStringLiteral("“%1”不是 %2 的有效值。").arg(text, QString::fromLatin1(name)));
        m_inspector->Refresh();
        return;
    }
    // The undo point comes only after the text was accepted, so a refused value leaves no step.
    AddUndoPoint();
    for (tmpl::TfrView* v : views) {
        if (entry == "Name" && v != views.front())
            continue;
        // A kDontModify object still takes a change to Restrictions itself, so it can be unlocked
        // from the inspector.
        if (v->Restrictions & restriction::kDontModify && entry != "Restrictions")
            continue;
        if (entry == "Memo" && (v->Restrictions & restriction::kDontEditMemo))
            continue;
        // The result is not checked here; an object that refuses the text keeps its value.
        setPropertyText(*v, entry, text);
    }
    Changed();
}

void TfrDesignerForm::InspectorDialog(const char* name, int kind) {
    const std::vector<tmpl::TfrView*> views = m_inspector->Objects();
    if (views.empty())
        return;
    // Each dialog starts from the first selected object. Colour and text go back through
    // InspectorValueEdited, with its checks and undo point; a chosen font goes to every selected
    // memo.
    tmpl::TfrView& view = *views.front();
    const std::string_view entry = name;
    if (kind == property::kColor) {
        const auto current = parseColor(propertyText(view, entry));
        // A colour that does not parse, or kNoColor, opens the dialog at white.
        QColorDialog dialog(current && *current != tmpl::kNoColor ? tmpl::toQColor(*current) : QColor(Qt::white),
                            this);
        dialog.setObjectName(QStringLiteral("ColorDialog"));
        dialog.setWindowTitle(QStringLiteral("颜色"));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
            return;
        const QColor c = dialog.currentColor();
        // The colour is passed as "#rrggbb" text, so it takes the same path as a typed value.
        InspectorValueEdited(name, c.name(QColor::HexRgb));
    } else if (kind == property::kLines) {
        if (view.Restrictions & restriction::kDontEditMemo)
            return;
        QString text = propertyText(view, entry);
        if (!editLines(this, QStringLiteral("文本"), text))
            return;
        InspectorValueEdited(name, text);
    } else if (kind == property::kDataField) {
        if (view.Restrictions & restriction::kDontEditContents)
            return;
        AnsiString field;
        // The first text line is offered without its surrounding brackets: "[ID]" starts the
        // chooser at "ID".
        if (!view.Memo.empty()) {
            field = view.Memo.front();
            if (field.size() >= 2 && field.front() == '[' && field.back() == ']')
                field = field.substr(1, field.size() - 2);
        }
        if (!ChooseDataField(field) || field.empty())
            return;
        // The chosen field becomes the object's text, as an expression.
        const AnsiString line = field.front() == '[' ? field : "[" + field + "]";
        // "ID" becomes "[ID]", and a field already starting with '[' is kept as it is. The whole
        // memo is replaced by that one line, on the first object only.
        RunEdit([&] {
            view.Memo = {line};
            return true;
        });
    } else if (kind == property::kEditor) {
        if (entry == "Font") {
            auto* memo = dynamic_cast<tmpl::TfrMemoView*>(&view);
            if (!memo)
                return;
            QFont font(u(memo->FontName));
            // Raised to at least 1, so a zero size is never handed to setPointSize.
            font.setPointSize(std::max(1, memo->FontSize));
            font.setBold(memo->FontStyle & tmpl::kFontBold);
            font.setItalic(memo->FontStyle & tmpl::kFontItalic);
            font.setUnderline(memo->FontStyle & tmpl::kFontUnderline);
            font.setStrikeOut(memo->FontStyle & tmpl::kFontStrikeOut);
            QFontDialog dialog(font, this);
            dialog.setObjectName(QStringLiteral("FontDialog"));
            dialog.setWindowTitle(QStringLiteral("字体"));
            dialog.setOption(QFontDialog::DontUseNativeDialog);
            if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
                return;
            const QFont chosen = dialog.currentFont();
            RunEdit([&] {
                for (tmpl::TfrView* v : views) {
                    auto* m = dynamic_cast<tmpl::TfrMemoView*>(v);
                    if (!m || (m->Restrictions & restriction::kDontModify))
                        continue;
                    m->FontName = cp(chosen.family());
                    // A font the dialog gives in pixels has no point size (-1), so the old size is
                    // kept.
                    if (chosen.pointSize() > 0)
                        m->FontSize = chosen.pointSize();
                    // The style is rebuilt from the four flags, so any other bits in FontStyle are
                    // cleared.
                    m->FontStyle = static_cast<std::uint16_t>(
                        (chosen.italic() ? tmpl::kFontItalic : 0) | (chosen.bold() ? tmpl::kFontBold : 0) |
                        (chosen.underline() ? tmpl::kFontUnderline : 0) |
                        (chosen.strikeOut() ? tmpl::kFontStrikeOut : 0));
                }
                return true;
            });
        } else {
            // Other editor entries go to EditObject, with its restriction checks.
            EditObject(&view);
        }
    }
}

void TfrDesignerForm::ShowContextMenu(QPoint globalPos) {
    // Rebuilt for each request. Clearing deletes the entries the object added last time, while the
    // shared actions added below are only removed, since the form owns them.
    m_objectMenu->clear();
    const auto sel = Selection();
    // Only a single object that may be modified adds its own entries; each of its toggles then
    // runs between an undo point and Changed.
    if (sel.size() == 1 && !(sel.front()->Restrictions & restriction::kDontModify)) {
        tmpl::TfrView* view = sel.front();
        MenuAdapter adapter(*m_objectMenu, [this](std::function<void(bool)> toggled, bool on) {
            AddUndoPoint();
            toggled(on);
            Changed();
        });
        view->FillPopupMenu(adapter);
        if (!m_objectMenu->isEmpty())
            m_objectMenu->addSeparator();
    }
    // The shared actions carry the enabled state that UpdateActions last gave them.
    for (const char* name : {"EditObjectAction", "CutAction", "CopyAction", "PasteAction", "DeleteAction",
                             "BringToFrontAction", "SendToBackAction"})
        m_objectMenu->addAction(findChild<QAction*>(QString::fromLatin1(name)));
    // popup returns at once; the entries act later through their connections.
    m_objectMenu->popup(globalPos);
}

// ---- zoom -------------------------------------------------------------------

void TfrDesignerForm::SetZoom(double zoom) {
    PageView()->SetZoom(zoom);
    UpdateStatus();
}

// Each step multiplies or divides by 1.25: 100% goes to 125% and then to 156%.
void TfrDesignerForm::ZoomIn() { SetZoom(PageView()->Zoom() * 1.25); }
void TfrDesignerForm::ZoomOut() { SetZoom(PageView()->Zoom() / 1.25); }

// ---- files -----------------------------------------------------------------------

std::optional<QString> TfrDesignerForm::AskFile(FileDialog kind, const QString& title, const QString& filter,
                                                const QString& defaultSuffix, const QString& initialName) {
    mirel::ui::FileDialogOptions options;
    options.title = title;
    options.filter = filter;
    options.defaultSuffix = defaultSuffix;
    options.initialFolder = DialogFolder();
    options.initialName = initialName;
    // Empty when the dialog is cancelled.
    return kind == FileDialog::Open ? mirel::ui::dialogs().openFile(this, options)
                                    : mirel::ui::dialogs().saveFile(this, options);
}

void TfrDesignerForm::ShowError(const QString& text) {
    mirel::ui::dialogs().message(this, text, QStringLiteral("错误"), mirel::ui::MessageIcon::Error);
}

QString TfrDesignerForm::DialogFolder() const {
    // Dialogs open in the current file's folder, otherwise in the folder core::homePath names.
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).absolutePath();
    return core::homePath(QStringLiteral("模板"));
}

bool TfrDesignerForm::ConfirmDiscard() {
    if (!m_modified)
        return true;
    const auto answer = mirel::ui::dialogs().message(this, QStringLiteral("报表已修改，是否保存修改？"),
                                                     QStringLiteral("确认"), mirel::ui::MessageIcon::Question,
                                                     mirel::ui::MessageButtons::YesNoCancel);
    if (answer == mirel::ui::MessageResult::Cancel)
        return false;
    // Yes returns the save's own result, so a failed or cancelled save also stops the close, new
    // or open that asked.
    if (answer == mirel::ui::MessageResult::Yes)
        return SaveReport();
    return true;
}

void TfrDesignerForm::LoadedNewReport() {
    tmpl::TfrReport& report = Report();
    if (report.Pages.Empty())
        report.Pages.Add().ApplyPaper();
    // Undo steps, the modified flag and the clipboard go with the old report, so all are reset.
    m_undo.Clear();
    m_modified = false;
    m_clipboard.clear();
    // Index 0 is set before RebuildTabs so the tab bar is given a valid current page.
    m_pageIndex = 0;
    RebuildTabs();
    SetCurrentPage(0);
    Changed();
}

void TfrDesignerForm::NewReport() {
    if (!ConfirmDiscard())
        return;
    tmpl::TfrReport& report = Report();
    // Clears the report to a blank state with no file name, then adds one fresh page, so a later
    // Save asks for a name.
    report.Clear();
    report.ResetInformation();
    report.PrintToDefault = false;
    report.DoublePass = false;
    report.FileName.clear();
    report.Pages.Add().ApplyPaper();
    m_fileName.clear();
    LoadedNewReport();
}

void TfrDesignerForm::OpenReport() {
    if (!ConfirmDiscard())
        return;
    const auto path = AskFile(FileDialog::Open, QStringLiteral("打开报表"), kOpenFilter);
    if (!path)
        return;
    DialogTemplateHost host(this);
    tmpl::TfrReport& report = Report();
    // The file kind is chosen by extension in any letter case; every other file goes to
    // LoadFromFile.
    if (path->endsWith(QStringLiteral(".frt"), Qt::CaseInsensitive)) {
        // A new-report template gives a new, unnamed report.
        try {
            const std::string bytes = core::readFileBytes(*path);
            report.ResetInformation();
            report.LoadFromTemplateBytes(bytes, host);
        } catch (const core::FileError& e) {
            ShowError(mirel::ui::failureText(QStringLiteral("无法读取报表模板。"), QString::fromUtf8(e.what())));
            return;
        }
        // A report made from a template has no file, so a later Save asks for one.
        report.FileName.clear();
        m_fileName.clear();
    } else {
        // On false the form keeps its file name, undo steps and flags.
        if (!report.LoadFromFile(*path, host))
            return;
        // A report whose FileName reads "Untitled" after loading is treated as unnamed, so Save
        // asks for a path.
        m_fileName = report.FileName == QStringLiteral("Untitled") ? QString() : *path;
    }
    LoadedNewReport();
}

bool TfrDesignerForm::WriteTemplate(const QString& path) {
    try {
        // The report and the form take the path only after a successful write; on failure both
        // keep their old file name and the modified flag stays set.
        Report().SaveToFile(path);
    } catch (const std::exception& e) {
        ShowError(mirel::ui::failureText(QStringLiteral("无法保存标签模板。"), QString::fromUtf8(e.what())));
        return false;
    }
    Report().FileName = path;
    m_fileName = path;
    m_modified = false;
    m_savedOnce = true;
    UpdateCaption();
    return true;
}

bool TfrDesignerForm::SaveReport() {
    // An unnamed report goes through Save As; the result tells ConfirmDiscard whether to go on.
    if (m_fileName.isEmpty())
        return SaveReportAs();
    return WriteTemplate(m_fileName);
}

bool TfrDesignerForm::SaveReportAs() {
    const auto path = AskFile(FileDialog::Save, QStringLiteral("保存报表"), kReportFilter, QStringLiteral("frf"),
                              m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).fileName());
    if (!path)
        return false;
    return WriteTemplate(*path);
}

void TfrDesignerForm::SaveAsNewReportTemplate() {
    const auto path = AskFile(FileDialog::Save, QStringLiteral("保存为新报表模板"), kTemplateFilter, QStringLiteral("frt"));
    if (!path)
        return;
    tmpl::TfrReport& report = Report();
    // The description is the report's name (or the file's); the picture a small
    // view of the first page.
    QString description = u(report.ReportName);
    // "labels.frt" gives "labels"; completeBaseName keeps every dot but the last, so "a.b.frt"
    // gives "a.b".
    if (description.isEmpty())
        description = QFileInfo(*path).completeBaseName();
    std::string bitmap;
    if (!report.Pages.Empty()) {
        // An off-screen page view that is never shown renders the first page without the grid.
        DesignerPageView thumbnail;
        thumbnail.SetPage(&report.Pages[0]);
        thumbnail.SetGridShown(false);
        // The zoom makes the paper about 120 pixels wide: a paper 2100 units wide gives about
        // 0.057. max guards against a zero width.
        const double zoom = 120.0 / std::max(1, thumbnail.PaperUnits().width());
        thumbnail.SetZoom(zoom);
        QImage image(thumbnail.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        thumbnail.render(&image);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Saved into memory as 24-bit BMP bytes, which are then stored with the template.
        image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
        bitmap = buffer.data().toStdString();
    }
    try {
        // Writes only the template file; the designer's file name and modified flag stay as they
        // were.
        core::writeFileAtomically(*path, report.SaveToTemplateBytes({cp(description)}, bitmap));
    } catch (const std::exception& e) {
        ShowError(mirel::ui::failureText(QStringLiteral("无法保存报表模板。"), QString::fromUtf8(e.what())));
    }
}

void TfrDesignerForm::ExportXml() {
    const auto path = AskFile(FileDialog::Save, QStringLiteral("导出 XML 模板"), kXmlFilter, QStringLiteral("xml"));
    if (!path)
        return;
    const tmpl::TfrReport& report = Report();
    // The XML is assembled as bytes. The declaration names GB18030, and names and texts go in as
    // the report holds them, without conversion; lines end in CR LF.
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB18030\"?>\r\n<Report";
    tmpl::XmlAttributes head;
    head.Add("Name", report.ReportName);
    head.Add("Author", report.Author);
    head.Add("Comment", report.Comment);
    head.Add("PrintToDefault", report.PrintToDefault ? "1" : "0");
    head.Add("DoublePass", report.DoublePass ? "1" : "0");
    // Report settings become attributes, with booleans written as "1" or "0".
    xml += head.Text() + ">\r\n";
    for (const auto& page : report.Pages) {
        tmpl::XmlAttributes p;
        p.Add("Name", page->Name);
        p.Add("Size", std::to_string(page->Size));
        p.Add("Width", std::to_string(page->PaperWidth));
        p.Add("Height", std::to_string(page->PaperHeight));
        p.Add("Orientation", std::to_string(page->Orientation));
        p.Add("LeftMargin", std::to_string(page->LeftMargin));
        p.Add("TopMargin", std::to_string(page->TopMargin));
        p.Add("RightMargin", std::to_string(page->RightMargin));
        p.Add("BottomMargin", std::to_string(page->BottomMargin));
        p.Add("Columns", std::to_string(page->Columns));
        p.Add("ColumnGap", std::to_string(page->ColumnGap));
        xml += "  <Page" + p.Text() + ">\r\n";
        for (const auto& view : page->Objects) {
            tmpl::XmlAttributes a;
            a.Add("Class", view->ClassName());
            // Each object writes its own attributes after Class.
            view->WriteXmlAttributes(a);
            // Add-ins and objects without text become empty elements; other objects get one
            // escaped Line element per text line.
            if (view->TypeCode() == tmpl::gtAddIn || view->Memo.empty()) {
                xml += "    <Object" + a.Text() + "/>\r\n";
                continue;
            }
            // Text lines of the engine's own objects, which their attributes leave out.
            xml += "    <Object" + a.Text() + ">\r\n";
            for (const AnsiString& line : view->Memo)
                xml += "      <Line>" + xmlValue(line) + "</Line>\r\n";
            xml += "    </Object>\r\n";
        }
        xml += "  </Page>\r\n";
    }
    xml += "</Report>\r\n";
    try {
        core::writeFileAtomically(*path, xml);
    } catch (const std::exception& e) {
        ShowError(mirel::ui::failureText(QStringLiteral("无法导出 XML 文件。"), QString::fromUtf8(e.what())));
    }
}

void TfrDesignerForm::LoadDictionary() {
    const auto path = AskFile(FileDialog::Open, QStringLiteral("载入数据字典"), kDictionaryFilter);
    if (!path)
        return;
    // Read into a separate dictionary, so a file that fails to load leaves the report's dictionary
    // untouched.
    tmpl::TfrDataDictionary loaded;
    if (!loaded.LoadFromFile(*path, Report().DatasetExists)) {
        ShowError(QStringLiteral("无法读取数据字典文件 %1。").arg(*path));
        return;
    }
    // The replacement goes through RunEdit as one undo step.
    RunEdit([&] {
        Report().Dictionary = std::move(loaded);
        return true;
    });
}

void TfrDesignerForm::SaveDictionary() {
    const auto path = AskFile(FileDialog::Save, QStringLiteral("保存数据字典"), kDictionaryFilter, QStringLiteral("frd"));
    if (!path)
        return;
    try {
        // Saving the dictionary changes nothing in the report and takes no undo step.
        Report().Dictionary.SaveToFile(*path);
    } catch (const std::exception& e) {
        ShowError(mirel::ui::failureText(QStringLiteral("无法保存数据字典。"), QString::fromUtf8(e.what())));
    }
}

void TfrDesignerForm::PageSetup() {
    tmpl::TfrPage* page = CurrentPage();
    if (!page)
        return;
    // ApplyPaper runs inside the edit, so the recomputed paper belongs to the same undo step; a
    // cancelled dialog leaves no step.
    if (RunEdit([&] {
            if (!editPageSetup(this, *page))
                return false;
            page->ApplyPaper();
            return true;
        }))
        PageView()->PageChanged();
}

void TfrDesignerForm::ReportOptions() {
    RunEdit([&] { return editReportOptions(this, Report()); });
}

void TfrDesignerForm::EditDictionary() {
    RunEdit([&] { return editDictionary(this, Report().Dictionary, Sources()); });
}

void TfrDesignerForm::Preview() {
    // Previews the report as it is in memory, unsaved changes included, with the session's preview
    // setup.
    previewReport(Report(), m_session.PreviewSetup(), designerPreviewOptions(Report()), this);
}

void TfrDesignerForm::reject() {
    // Escape, the window's close button and the Exit action (close) all end here, so each asks
    // about unsaved changes first.
    if (!ConfirmDiscard())
        return;
    QDialog::reject();
}

void TfrDesignerForm::keyPressEvent(QKeyEvent* event) {
    // Escape leaves through the unsaved-changes question; Enter does not close.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Every other key reaches QDialog; Return and Enter are kept from it because its handler would
    // press the default button.
    QDialog::keyPressEvent(event);
}

} // namespace mirel::engine::ui
