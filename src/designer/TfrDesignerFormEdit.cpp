// The designer's commands on objects and pages: inserting from the palette,
// the clipboard, stacking order, alignment and sizes, adding and deleting pages.

#include "designer/TfrDesignerForm.h"

#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "designer/DesignerPageView.h"
#include "template/AddinRegistry.h"
#include "template/BuiltinViews.h"
#include "template/TfrReport.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mirel::designer {

namespace {

bool isBand(const tmpl::TfrView& v) { return v.TypeCode() == tmpl::gtBand; }

// The size an object gets from a click, when its class gives none (page units).
QSize defaultSize(const tmpl::TfrView& view) {
    // A class that sets either a width or a height keeps both as set; only a view with both at
    // zero falls through to the defaults below.
    if (view.Width > 0 || view.Height > 0)
        return QSize(view.Width, view.Height);
    // An add-in's registered default size wins when it is not empty; an unknown class or an empty
    // size drops to the switch, which gives 108 by 18.
    if (view.TypeCode() == tmpl::gtAddIn)
        if (const tmpl::AddinClass* addin = tmpl::addinRegistry().Find(view.ClassName()))
            if (!addin->defaultSize.isEmpty())
                return addin->defaultSize;
    switch (view.TypeCode()) {
    case tmpl::gtPicture: return QSize(72, 72);
    case tmpl::gtLine: return QSize(108, 0);
    case tmpl::gtBand: return QSize(0, 36);
    default: return QSize(108, 18);
    }
}

} // namespace

// Each type from 0 up to the next-to-last entry of kBandTypeNames gets one radio button whose id
// is the type number; the last name is never offered.
int chooseBandType(QWidget* parent, const tmpl::TfrPage& page) {
    // Bands a page holds at most once.
    constexpr int kOnce[] = {tmpl::btReportTitle, tmpl::btReportSummary, tmpl::btPageHeader,  tmpl::btPageFooter,
                             tmpl::btOverlay,     tmpl::btColumnHeader,  tmpl::btColumnFooter};
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TfrBandTypesForm"));
    dialog.setWindowTitle(QStringLiteral("插入带区"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    auto* group = new QButtonGroup(&dialog);
    int first = -1;
    for (int type = 0; type < static_cast<int>(tmpl::kBandTypeNames.size()) - 1; ++type) {
        auto* button = new QRadioButton(QString::fromUtf8(tmpl::kBandTypeNames[static_cast<size_t>(type)]), &dialog);
        button->setObjectName(QStringLiteral("BandType%1").arg(type));
        // A once-only type is disabled only when a band of that type is already among the page's
        // objects; every other type stays enabled however many the page has.
        const bool once = std::find(std::begin(kOnce), std::end(kOnce), type) != std::end(kOnce);
        const bool present = std::any_of(page.Objects.begin(), page.Objects.end(), [&](const auto& v) {
            return isBand(*v) && static_cast<const tmpl::TfrBandView&>(*v).BandType() == type;
        });
        button->setEnabled(!(once && present));
        // The first enabled type is checked by default, but master data replaces it whenever
        // master data is enabled.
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
    addButtonBox(dialog, *layout);
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return -1;
    const int chosen = group->checkedId();
    // checkedId is -1 when nothing is checked, which happens when every type is disabled; that
    // case and a checked disabled button both give -1, like a cancel.
    return chosen >= 0 && group->button(chosen)->isEnabled() ? chosen : -1;
}

// ---- inserting -------------------------------------------------------------------

tmpl::TfrView* TfrDesignerForm::InsertObject(const QRect& units) {
    tmpl::TfrPage* page = CurrentPage();
    // The tool and add-in class are copied before ChooseTool resets them, so the palette is back
    // on Select even when nothing is inserted.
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
        if (bandType < 0)
            return nullptr;
        view = std::make_unique<tmpl::TfrBandView>();
        break;
    case DesignerTool::AddIn:
        // An add-in class the registry no longer finds leaves view empty, so nothing is inserted.
        if (const tmpl::AddinClass* c = tmpl::addinRegistry().Find(addin))
            view = c->create();
        break;
    }
    if (!view)
        return nullptr;
    // The undo point comes only after an object exists, so a cancelled band chooser or an unknown
    // add-in adds no undo step.
    AddUndoPoint();
    tmpl::TfrReport& report = Report();
    view->Name = report.GenerateName(view->BaseName());
    // With an empty rectangle the click point stays and the size is the default: a memo clicked at
    // (40, 60) becomes 40, 60, 108, 18.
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
    // A band spans the printable column: its left and width come from the page view's margins and
    // column width, whatever was dragged. Only the top comes from the click, and the height from a
    // drag.
    if (auto* band = dynamic_cast<tmpl::TfrBandView*>(view.get())) {
        band->SetBandType(bandType);
        const QRect area = PageView()->MarginUnits();
        band->Left = area.left();
        band->Width = PageView()->ColumnWidthUnits();
        if (units.isEmpty())
            band->Height = defaultSize(*band).height();
    }
    // The new page is appended, so its index is Count() - 1; the tabs are rebuilt below because
    // the page count changed.
    if (auto* sub = dynamic_cast<tmpl::TfrSubReportView*>(view.get())) {
        // A sub-report prints a page of its own, made with it.
        tmpl::TfrPage& added = report.Pages.Add();
        added.ApplyPaper();
        sub->SubPage = static_cast<std::int32_t>(report.Pages.Count() - 1);
    }
    // The pointer is taken before ownership moves into the page. Appending makes the new object
    // the last drawn, so it is on top.
    tmpl::TfrView* placed = view.get();
    page->Objects.push_back(std::move(view));
    if (tool == DesignerTool::SubReport)
        RebuildTabs();
    PageView()->PageChanged();
    Select({placed});
    Changed();
    return placed;
}

// ---- clipboard and arrangement ------------------------------------------------------------

std::vector<tmpl::TfrView*> TfrDesignerForm::Deletable() const {
    // Objects marked kDontDelete are left out; Cut and DeleteSelection act only on the rest.
    std::vector<tmpl::TfrView*> out;
    for (tmpl::TfrView* v : Selection())
        if (!(v->Restrictions & restriction::kDontDelete))
            out.push_back(v);
    return out;
}

// The clipboard is replaced only when something is selected, so an empty selection keeps the
// earlier contents. A clone that cloneView cannot make is skipped.
void TfrDesignerForm::Copy() {
    if (Selection().empty())
        return;
    m_clipboard.clear();
    // In drawing order, so pasted objects keep their stacking.
    for (const auto& v : CurrentPage()->Objects)
        if (PageView()->IsSelected(v.get()))
            if (auto copy = tmpl::cloneView(*v)) {
                // The original name is kept so that Paste can tell whether it is still taken.
                copy->Name = v->Name;
                m_clipboard.push_back(std::move(copy));
            }
    UpdateActions();
}

void TfrDesignerForm::Cut() {
    // Copy takes the whole selection, while DeleteSelection removes only the deletable objects.
    // Protected objects therefore stay on the page as well as going to the clipboard.
    if (Deletable().empty())
        return;
    Copy();
    DeleteSelection();
}

void TfrDesignerForm::Paste() {
    tmpl::TfrPage* page = CurrentPage();
    if (m_clipboard.empty() || !page)
        return;
    AddUndoPoint();
    std::vector<tmpl::TfrView*> pasted;
    const int step = PageView()->GridStep();
    for (const auto& source : m_clipboard) {
        auto copy = tmpl::cloneView(*source);
        if (!copy)
            continue;
        // A name the report already has is replaced by a new one of the class.
        copy->Name = Report().FindObject(source->Name) ? Report().GenerateName(copy->BaseName()) : source->Name;
        // Over the original, a grid step down and right, so both are seen.
        const bool overOriginal = std::any_of(page->Objects.begin(), page->Objects.end(), [&](const auto& v) {
            // The check covers every object on the page, including those pasted earlier in this
            // loop. With a grid step of 8, a copy at (40, 60) lying over its original goes to (48,
            // 68); a band only moves down, since its left follows the margins.
            return v->Left == copy->Left && v->Top == copy->Top;
        });
        if (overOriginal) {
            if (!isBand(*copy))
                copy->Left += step;
            copy->Top += step;
        }
        pasted.push_back(copy.get());
        page->Objects.push_back(std::move(copy));
    }
    PageView()->PageChanged();
    Select(pasted);
    Changed();
}

void TfrDesignerForm::Duplicate() {
    if (Selection().empty())
        return;
    // The user's clipboard is swapped out so that Copy and Paste run through a temporary one; it
    // is swapped back afterwards, so Duplicate leaves the clipboard as it was.
    std::vector<std::unique_ptr<tmpl::TfrView>> kept;
    kept.swap(m_clipboard);
    Copy();
    Paste();
    m_clipboard.swap(kept);
    // Copy last updated the actions for the temporary clipboard; they are refreshed for the
    // restored one.
    UpdateActions();
}

void TfrDesignerForm::DeleteSelection() {
    tmpl::TfrPage* page = CurrentPage();
    const std::vector<tmpl::TfrView*> doomed = Deletable();
    if (!page || doomed.empty())
        return;
    AddUndoPoint();
    // Erasing destroys the objects the page owns. The selection is then rebuilt from the pointers
    // not in doomed, comparing addresses only, so the page view keeps no pointer to a destroyed
    // object.
    std::erase_if(page->Objects,
                  [&](const auto& v) { return std::find(doomed.begin(), doomed.end(), v.get()) != doomed.end(); });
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
    // The vector order is the drawing order. The stable partition moves selected objects to the
    // end and keeps the relative order within each group: [A, B*, C, D*] becomes [A, C, B, D].
    std::stable_partition(page->Objects.begin(), page->Objects.end(),
                          [&](const auto& v) { return !PageView()->IsSelected(v.get()); });
    Changed();
}

void TfrDesignerForm::SendToBack() {
    tmpl::TfrPage* page = CurrentPage();
    if (!page || Selection().empty())
        return;
    AddUndoPoint();
    // The same partition with the test reversed puts the selected objects first: [A, B*, C, D*]
    // becomes [B, D, A, C].
    std::stable_partition(page->Objects.begin(), page->Objects.end(),
                          [&](const auto& v) { return PageView()->IsSelected(v.get()); });
    Changed();
}

void TfrDesignerForm::Align(DesignerAlignment how) {
    const auto sel = Selection();
    if (sel.size() < 2)
        return;
    // The first selected object is the reference and never moves itself.
    const tmpl::TfrView& lead = *sel.front();
    const bool horizontal =
        how == DesignerAlignment::Left || how == DesignerAlignment::Right || how == DesignerAlignment::HorizontalCentre;
    bool any = false;
    // The undo point is taken only when at least one object will move: neither locked with
    // kDontMove, nor a band under a horizontal alignment.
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
        // The right edges meet. With a reference at left 40 and width 100, an object 30 wide goes
        // to left 110.
        case DesignerAlignment::Right: v.Left = lead.Left + lead.Width - v.Width; break;
        case DesignerAlignment::Top: v.Top = lead.Top; break;
        case DesignerAlignment::Bottom: v.Top = lead.Top + lead.Height - v.Height; break;
        // Integer division rounds the centre down: the same case gives 40 + 70 / 2 = 75.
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
    const tmpl::TfrView& lead = *sel.front();
    for (size_t i = 1; i < sel.size(); ++i) {
        tmpl::TfrView& v = *sel[i];
        if (v.Restrictions & restriction::kDontSize)
            continue;
        // Bands keep their width, which follows the page columns; they do take the height.
        if (width && !isBand(v))
            v.Width = lead.Width;
        if (height)
            v.Height = lead.Height;
    }
    Changed();
}

void TfrDesignerForm::AddPage() {
    AddUndoPoint();
    Report().Pages.Add().ApplyPaper();
    // The tabs are rebuilt before the page is chosen, so the new last page already has a tab.
    RebuildTabs();
    SetCurrentPage(static_cast<int>(Report().Pages.Count()) - 1);
    Changed();
}

void TfrDesignerForm::DeletePage() {
    // A report always keeps at least one page.
    if (Report().Pages.Count() < 2)
        return;
    const auto answer =
        mirel::ui::dialogs().message(this, QStringLiteral("删除当前页及其上的所有对象？"), QStringLiteral("确认"),
                                     mirel::ui::MessageIcon::Question, mirel::ui::MessageButtons::YesNo);
    if (answer != mirel::ui::MessageResult::Yes)
        return;
    AddUndoPoint();
    // The page view lets go of the page before it is deleted, so it never draws a removed page.
    PageView()->SetPage(nullptr);
    const int gone = m_pageIndex;
    Report().Pages.Delete(static_cast<size_t>(gone));
    // Sub-reports name their page by index: those after the deleted page move
    // up with it; one that printed the deleted page prints none.
    for (auto& page : Report().Pages)
        for (auto& v : page->Objects)
            if (auto* sub = dynamic_cast<tmpl::TfrSubReportView*>(v.get())) {
                // For example, deleting page 1 of four moves a sub-report on page 3 to page 2, and
                // one on page 1 gets -1.
                if (sub->SubPage > gone)
                    --sub->SubPage;
                else if (sub->SubPage == gone)
                    sub->SubPage = -1;
            }
    RebuildTabs();
    // The index is clamped: deleting the last of four pages, index 3, moves to page 2.
    SetCurrentPage(std::min(m_pageIndex, static_cast<int>(Report().Pages.Count()) - 1));
    Changed();
}

} // namespace mirel::designer
