// The designer's menus, its standard toolbar, the object palette (the
// engine's own objects and one button per registered add-in class), the
// object's popup menu, and which commands the selection enables.

#include "designer/TfrDesignerForm.h"

#include "designer/DesignerIcons.h"
#include "designer/DesignerPageView.h"
#include "preview/PreviewIcons.h"
#include "template/AddinRegistry.h"
#include "template/TfrReport.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace mirel::designer {

namespace {

// The popup menu entries an object adds (FillPopupMenu), as checkable actions.
class MenuAdapter final : public tmpl::PopupMenu {
public:
    // menu is held by reference and must outlive the adapter. apply receives each entry's toggle
    // callback together with the new check state.
    MenuAdapter(QMenu& menu, std::function<void(std::function<void(bool)>, bool)> apply)
        : m_menu(menu), m_apply(std::move(apply)) {}
    // Each entry shows the object's current state as its check mark. A toggle does not call the
    // object's callback directly; it goes through m_apply, so the form can wrap the change.
    void AddCheckItem(const QString& text, bool checked, std::function<void(bool)> toggled) override {
        QAction* action = m_menu.addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        // The connection keeps its own copy of m_apply instead of capturing this.
        // ShowContextMenu's adapter is a local that is gone before the non-blocking popup can be
        // used.
        auto apply = m_apply;
        // The action is the connection's context, so the connection ends with the action when
        // QMenu::clear deletes the actions the menu owns.
        QObject::connect(action, &QAction::toggled, action,
                         [apply, toggled = std::move(toggled)](bool on) { apply(toggled, on); });
    }

private:
    QMenu& m_menu;
    // This is called on every toggle with the object's callback and the new state; the caller
    // decides what happens around the call.
    std::function<void(std::function<void(bool)>, bool)> m_apply;
};

} // namespace

// Each action is found by its objectName, so only names set in BuildMenus and MakeAction take
// effect, and a name with no action is skipped. Toolbar buttons and popup entries share these
// actions, so one call updates all of them. Cut and Delete follow Deletable(), not the selection,
// so a selection whose Deletable() is empty can be copied but not cut or deleted.
void TfrDesignerForm::UpdateActions() {
    const auto& sel = Selection();
    const bool any = !sel.empty();
    // findChild searches the form's descendants, which include every action created with the form
    // as parent.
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
    // Align and same-size commands are enabled only when two or more objects are selected.
    for (const char* name :
         {"AlignLeftAction", "AlignRightAction", "AlignTopAction", "AlignBottomAction", "AlignHCentreAction",
          "AlignVCentreAction", "SameWidthAction", "SameHeightAction", "SameSizeAction"})
        set(name, sel.size() > 1);
    set("DeletePageAction", Report().Pages.Count() > 1);
}

// ---- menus and toolbars ----------------------------------------------------------

QAction* TfrDesignerForm::MakeAction(const char* name, const QString& text, const QKeySequence& shortcut,
                                     std::function<void()> triggered, const QIcon& icon) {
    // The action is parented to the form, so findChild can locate it by the objectName set next.
    // UpdateActions, BuildToolbars and ShowContextMenu all rely on that name.
    auto* action = new QAction(icon, text, this);
    action->setObjectName(QString::fromLatin1(name));
    // The tooltip shows the shortcut only when there is one, e.g. "保存 (Ctrl+S)" in the platform's
    // own notation; without a shortcut the tooltip is the text alone.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setToolTip(text + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) +
                           QLatin1Char(')'));
    }
    // The page view and the form take the shortcuts; the inspector's editors keep theirs.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [triggered = std::move(triggered)] { triggered(); });
    // Adding the action to the form makes its shortcut live while focus is in the form or any of
    // its children, whichever menu or toolbar also shows it.
    addAction(action);
    return action;
}

// Precondition: the form already has a QMenuBar child named MainMenu, since the result is used
// without a check. This must run before BuildToolbars and UpdateActions, which find these actions
// by name and silently skip any not yet created.
void TfrDesignerForm::BuildMenus() {
    auto* bar = findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(MakeAction(
        "NewAction", QStringLiteral("新建"), QKeySequence::New, [this] { NewReport(); },
        designerIcon(DesignerIcon::New)));
    file->addAction(MakeAction(
        "OpenAction", QStringLiteral("打开..."), QKeySequence::Open, [this] { OpenReport(); },
        preview::previewIcon(preview::PreviewIcon::Open)));
    file->addAction(MakeAction(
        "SaveAction", QStringLiteral("保存"), QKeySequence::Save, [this] { SaveReport(); },
        preview::previewIcon(preview::PreviewIcon::Save)));
    file->addAction(
        MakeAction("SaveAsAction", QStringLiteral("另存为..."), QKeySequence(), [this] { SaveReportAs(); }));
    file->addAction(MakeAction("SaveTemplateAction", QStringLiteral("保存为新报表模板..."), QKeySequence(),
                               [this] { SaveAsNewReportTemplate(); }));
    file->addAction(
        MakeAction("ExportXmlAction", QStringLiteral("导出 XML 模板..."), QKeySequence(), [this] { ExportXml(); }));
    file->addSeparator();
    file->addAction(MakeAction("LoadDictionaryAction", QStringLiteral("载入数据字典..."), QKeySequence(),
                               [this] { LoadDictionary(); }));
    file->addAction(MakeAction("SaveDictionaryAction", QStringLiteral("保存数据字典..."), QKeySequence(),
                               [this] { SaveDictionary(); }));
    file->addSeparator();
    file->addAction(MakeAction(
        "PreviewAction", QStringLiteral("预览"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { Preview(); },
        designerIcon(DesignerIcon::Preview)));
    file->addSeparator();
    file->addAction(MakeAction(
        "ExitAction", QStringLiteral("退出"), QKeySequence(), [this] { close(); },
        preview::previewIcon(preview::PreviewIcon::Close)));

    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(MakeAction(
        "UndoAction", QStringLiteral("撤销"), QKeySequence::Undo, [this] { Undo(); },
        designerIcon(DesignerIcon::Undo)));
    edit->addAction(MakeAction(
        "RedoAction", QStringLiteral("重做"), QKeySequence::Redo, [this] { Redo(); },
        designerIcon(DesignerIcon::Redo)));
    edit->addSeparator();
    edit->addAction(MakeAction(
        "CutAction", QStringLiteral("剪切"), QKeySequence::Cut, [this] { Cut(); }, designerIcon(DesignerIcon::Cut)));
    edit->addAction(MakeAction(
        "CopyAction", QStringLiteral("复制"), QKeySequence::Copy, [this] { Copy(); },
        designerIcon(DesignerIcon::Copy)));
    edit->addAction(MakeAction(
        "PasteAction", QStringLiteral("粘贴"), QKeySequence::Paste, [this] { Paste(); },
        designerIcon(DesignerIcon::Paste)));
    edit->addAction(MakeAction("DuplicateAction", QStringLiteral("制作副本"), QKeySequence(Qt::CTRL | Qt::Key_D),
                               [this] { Duplicate(); }));
    edit->addAction(MakeAction(
        "DeleteAction", QStringLiteral("删除"), QKeySequence::Delete, [this] { DeleteSelection(); },
        designerIcon(DesignerIcon::Delete)));
    edit->addAction(
        MakeAction("SelectAllAction", QStringLiteral("全选"), QKeySequence::SelectAll, [this] { SelectAll(); }));
    edit->addSeparator();
    // The handler checks again for exactly one selected object, so EditObject only ever gets a
    // single object whatever the action's enabled state.
    edit->addAction(MakeAction("EditObjectAction", QStringLiteral("编辑对象..."), QKeySequence(Qt::Key_F2), [this] {
        if (Selection().size() == 1)
            EditObject(Selection().front());
    }));

    QMenu* arrange = bar->addMenu(QStringLiteral("排列(&A)"));
    arrange->addAction(MakeAction(
        "BringToFrontAction", QStringLiteral("置于顶层"), QKeySequence(), [this] { BringToFront(); },
        designerIcon(DesignerIcon::Front)));
    arrange->addAction(MakeAction(
        "SendToBackAction", QStringLiteral("置于底层"), QKeySequence(), [this] { SendToBack(); },
        designerIcon(DesignerIcon::Back)));
    arrange->addSeparator();
    struct AlignItem {
        const char* name;
        const char* text;
        DesignerAlignment how;
        DesignerIcon icon;
    };
    // These names must match the ones UpdateActions and BuildToolbars look up; a mismatch leaves a
    // command always enabled or off the toolbar.
    const AlignItem aligns[] = {
        {"AlignLeftAction", "左对齐", DesignerAlignment::Left, DesignerIcon::AlignLeft},
        {"AlignRightAction", "右对齐", DesignerAlignment::Right, DesignerIcon::AlignRight},
        {"AlignTopAction", "顶端对齐", DesignerAlignment::Top, DesignerIcon::AlignTop},
        {"AlignBottomAction", "底端对齐", DesignerAlignment::Bottom, DesignerIcon::AlignBottom},
        {"AlignHCentreAction", "水平居中", DesignerAlignment::HorizontalCentre, DesignerIcon::AlignHCentre},
        {"AlignVCentreAction", "垂直居中", DesignerAlignment::VerticalCentre, DesignerIcon::AlignVCentre},
    };
    for (const AlignItem& a : aligns) {
        // The lambda captures this copied value, not the table entry, which ends when BuildMenus
        // returns.
        const DesignerAlignment how = a.how;
        arrange->addAction(MakeAction(
            a.name, QString::fromUtf8(a.text), QKeySequence(), [this, how] { Align(how); }, designerIcon(a.icon)));
    }
    arrange->addSeparator();
    struct SizeItem {
        const char* name;
        const char* text;
        bool width, height;
    };
    // The two flags go straight to SameSize: width only, height only, or both for the same-size
    // command.
    for (const SizeItem& s :
         {SizeItem{"SameWidthAction", "相同宽度", true, false}, SizeItem{"SameHeightAction", "相同高度", false, true},
          SizeItem{"SameSizeAction", "相同大小", true, true}}) {
        const bool w = s.width, h = s.height;
        arrange->addAction(
            MakeAction(s.name, QString::fromUtf8(s.text), QKeySequence(), [this, w, h] { SameSize(w, h); }));
    }

    QMenu* report = bar->addMenu(QStringLiteral("报表(&R)"));
    report->addAction(MakeAction(
        "PageSetupAction", QStringLiteral("页面设置..."), QKeySequence(), [this] { PageSetup(); },
        designerIcon(DesignerIcon::PageSetup)));
    report->addAction(
        MakeAction("ReportOptionsAction", QStringLiteral("报表选项..."), QKeySequence(), [this] { ReportOptions(); }));
    report->addAction(MakeAction(
        "DictionaryAction", QStringLiteral("数据字典..."), QKeySequence(), [this] { EditDictionary(); },
        designerIcon(DesignerIcon::Dictionary)));
    report->addSeparator();
    report->addAction(MakeAction("AddPageAction", QStringLiteral("添加页"), QKeySequence(), [this] { AddPage(); }));
    report->addAction(
        MakeAction("DeletePageAction", QStringLiteral("删除页"), QKeySequence(), [this] { DeletePage(); }));

    QMenu* viewMenu = bar->addMenu(QStringLiteral("视图(&V)"));
    // Grid and snap are built by hand as checkable actions with no shortcut. Their check is set
    // before connecting, so nothing reaches the page view here.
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
    viewMenu->addAction(MakeAction(
        "ZoomInAction", QStringLiteral("放大"), QKeySequence::ZoomIn, [this] { ZoomIn(); },
        preview::previewIcon(preview::PreviewIcon::ZoomIn)));
    viewMenu->addAction(MakeAction(
        "ZoomOutAction", QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] { ZoomOut(); },
        preview::previewIcon(preview::PreviewIcon::ZoomOut)));
    // This sets the zoom factor directly to 1.0 rather than stepping like zoom in and zoom out.
    viewMenu->addAction(MakeAction(
        "ActualSizeAction", QStringLiteral("100%"), QKeySequence(), [this] { SetZoom(1.0); },
        preview::previewIcon(preview::PreviewIcon::ActualSize)));
}

// This only places actions BuildMenus already made onto the toolbar named StandardToolbar; missing
// names are skipped. Each resulting button is renamed by replacing "Action" with "Button", e.g.
// "SaveAction" gives "SaveButton", so it can be found by name.
void TfrDesignerForm::BuildToolbars() {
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

// One exclusive group holds every palette action, so exactly one tool is checked at a time. Each
// registered add-in class X gets a button "Palette_X" and an action "Palette_XAction"; ChooseTool
// relies on the same naming. The add-in class name is copied into each click handler.
void TfrDesignerForm::BuildPalette(QToolBar* bar) {
    m_paletteGroup = new QActionGroup(this);
    m_paletteGroup->setExclusive(true);
    const auto add = [&](const QString& name, const QIcon& icon, const QString& hint, DesignerTool tool,
                         const std::string& addin) {
        auto* action = new QAction(icon, hint, this);
        action->setObjectName(name + QStringLiteral("Action"));
        action->setCheckable(true);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        m_paletteGroup->addAction(action);
        bar->addAction(action);
        if (QWidget* w = bar->widgetForAction(action))
            w->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, tool, addin] { ChooseTool(tool, addin); });
        return action;
    };
    m_selectTool = add(QStringLiteral("PaletteSelect"), designerIcon(DesignerIcon::Select), QStringLiteral("选择对象"),
                       DesignerTool::Select, {});
    // setChecked does not emit triggered, so ChooseTool is not called here.
    m_selectTool->setChecked(true);
    add(QStringLiteral("PaletteMemo"), designerIcon(DesignerIcon::Memo), QStringLiteral("插入文本对象"),
        DesignerTool::Memo, {});
    add(QStringLiteral("PalettePicture"), designerIcon(DesignerIcon::Picture), QStringLiteral("插入图片对象"),
        DesignerTool::Picture, {});
    add(QStringLiteral("PaletteBand"), designerIcon(DesignerIcon::Band), QStringLiteral("插入带区"), DesignerTool::Band,
        {});
    add(QStringLiteral("PaletteLine"), designerIcon(DesignerIcon::Line), QStringLiteral("插入线条"), DesignerTool::Line,
        {});
    add(QStringLiteral("PaletteSubReport"), designerIcon(DesignerIcon::SubReport), QStringLiteral("插入子报表"),
        DesignerTool::SubReport, {});
    bar->addSeparator();
    // Add-in buttons follow the engine's own tools after a separator, in the order the registry
    // lists its classes.
    for (const tmpl::AddinClass& addin : tmpl::addinRegistry().Classes()) {
        const QString className = QString::fromStdString(addin.className);
        add(QStringLiteral("Palette_") + className, addinIcon(className), addin.hint, DesignerTool::AddIn,
            addin.className);
    }
}

// The add-in class is kept only for the add-in tool and cleared for all others; insert mode is on
// for every tool but Select. The matching palette action is then checked by name, so a call from
// code also moves the palette's check mark. An add-in with no button leaves the check unchanged.
void TfrDesignerForm::ChooseTool(DesignerTool tool, const std::string& addinClass) {
    m_tool = tool;
    m_addinClass = tool == DesignerTool::AddIn ? addinClass : std::string();
    PageView()->SetInsertMode(tool != DesignerTool::Select);
    const QString name = tool == DesignerTool::Select    ? QStringLiteral("PaletteSelect")
                         : tool == DesignerTool::Memo    ? QStringLiteral("PaletteMemo")
                         : tool == DesignerTool::Picture ? QStringLiteral("PalettePicture")
                         : tool == DesignerTool::Band    ? QStringLiteral("PaletteBand")
                         : tool == DesignerTool::Line    ? QStringLiteral("PaletteLine")
                         : tool == DesignerTool::SubReport
                             ? QStringLiteral("PaletteSubReport")
                             : QStringLiteral("Palette_") + QString::fromStdString(addinClass);
    if (QAction* a = findChild<QAction*>(name + QStringLiteral("Action")))
        a->setChecked(true);
}

// The menu is rebuilt on every call. clear deletes the object entries from the last popup, while
// the shared form actions survive because the form owns them. Object entries are offered only for
// a single selected object without kDontModify. Each toggle records an undo point before the
// object's change and calls Changed after it.
void TfrDesignerForm::ShowContextMenu(QPoint globalPos) {
    m_objectMenu->clear();
    const auto sel = Selection();
    if (sel.size() == 1 && !(sel.front()->Restrictions & restriction::kDontModify)) {
        tmpl::TfrView* view = sel.front();
        MenuAdapter adapter(*m_objectMenu, [this](const std::function<void(bool)>& toggled, bool on) {
            AddUndoPoint();
            toggled(on);
            Changed();
        });
        view->FillPopupMenu(adapter);
        // The separator goes in only when the object added entries, so a menu of standard commands
        // does not start with a separator.
        if (!m_objectMenu->isEmpty())
            m_objectMenu->addSeparator();
    }
    // These are the same actions as the menu bar's, so their enabled state is whatever the last
    // UpdateActions set.
    for (const char* name : {"EditObjectAction", "CutAction", "CopyAction", "PasteAction", "DeleteAction",
                             "BringToFrontAction", "SendToBackAction"})
        m_objectMenu->addAction(findChild<QAction*>(QString::fromLatin1(name)));
    m_objectMenu->popup(globalPos);
}

} // namespace mirel::designer
