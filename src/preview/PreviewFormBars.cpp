// The preview window's bars: the toolbar with its buttons and fields, the
// label job's cells bar under it, the find bar, the status bar, and the keys.

#include "preview/TfrPreviewForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace mirel::preview {

namespace {

// The most cells a job may leave empty and the most copies of one label, as
// the command line takes them.
constexpr int kMostCells = 10000;

} // namespace

// Rounds to a whole percent: 0.25 gives "25%", 1.25 gives "125%", and 0.333 gives "33%".
QString TfrPreviewForm::ZoomText(double zoom) { return QStringLiteral("%1%").arg(std::lround(zoom * 100)); }

// Builds the toolbar from left to right in this order: page navigation, zoom, file, print and
// find, then help and close at the right edge. Every button is created whatever `shown` says and
// is only hidden when its group is off. Because of this, members such as m_outlinesAction always
// point at a live action. A separator is added only before a group that shows, so hidden groups
// leave no doubled separators. `cellsBar` receives the label job's bar, or nullptr when printing
// is not shown.
QToolBar* TfrPreviewForm::BuildToolbar(PreviewButtons shown, QWidget** cellsBar) {
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->setIconSize(QSize(24, 24));
    toolbar->setMovable(false);

    // These actions are appended to m_needPages: first, previous, next, last, save, print, PDF,
    // outlines and find. The zoom, open, help and close actions are not.
    m_needPages << AddButton(toolbar, "FirstButton", PreviewIcon::FirstPage, QStringLiteral("首页 (Home)"), true,
                             [this] { FirstPage(); });
    m_needPages << AddButton(toolbar, "PreviousButton", PreviewIcon::PreviousPage, QStringLiteral("上一页 (PgUp)"),
                             true, [this] { PreviousPage(); });
    m_pageEdit = new QLineEdit(toolbar);
    m_pageEdit->setObjectName(QStringLiteral("PageEdit"));
    m_pageEdit->setToolTip(QStringLiteral("页码：输入后按回车转到该页"));
    m_pageEdit->setAlignment(Qt::AlignRight);
    m_pageEdit->setFixedWidth(64);
    // A number past the last page goes to the last page.
    m_pageEdit->setValidator(new QIntValidator(1, 999999999, m_pageEdit));
    toolbar->addWidget(m_pageEdit);
    m_pageCount = new QLabel(toolbar);
    m_pageCount->setObjectName(QStringLiteral("PageCountLabel"));
    m_pageCount->setContentsMargins(4, 0, 6, 0);
    toolbar->addWidget(m_pageCount);
    m_needPages << AddButton(toolbar, "NextButton", PreviewIcon::NextPage, QStringLiteral("下一页 (PgDn)"), true,
                             [this] { NextPage(); });
    m_needPages << AddButton(toolbar, "LastButton", PreviewIcon::LastPage, QStringLiteral("末页 (End)"), true,
                             [this] { LastPage(); });

    const bool zoom = shown & pbZoom;
    if (zoom)
        toolbar->addSeparator();
    AddButton(toolbar, "ZoomOutButton", PreviewIcon::ZoomOut, QStringLiteral("缩小 (Ctrl+-)"), zoom,
              [this] { m_view->ZoomOut(); });
    // The first two items, whole page and page width, carry no item data. Each zoom step after
    // them stores its factor as item data.
    m_zoomBox = new QComboBox(toolbar);
    m_zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    m_zoomBox->setToolTip(QStringLiteral("显示比例：选择或输入百分比"));
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->addItem(QStringLiteral("整页"));
    m_zoomBox->addItem(QStringLiteral("页宽"));
    for (double step : PreviewPageView::ZoomSteps())
        m_zoomBox->addItem(ZoomText(step), step);
    m_zoomBox->setMinimumContentsLength(5);
    // Showing as many rows as there are items opens the whole list without a scroll bar.
    m_zoomBox->setMaxVisibleItems(m_zoomBox->count());
    // A widget placed in a toolbar is hidden through the action that addWidget returns, not
    // through the widget itself, so the zoom group's visibility is set on zoomField.
    QAction* zoomField = toolbar->addWidget(m_zoomBox);
    zoomField->setVisible(zoom);
    AddButton(toolbar, "ZoomInButton", PreviewIcon::ZoomIn, QStringLiteral("放大 (Ctrl++)"), zoom,
              [this] { m_view->ZoomIn(); });
    AddButton(toolbar, "WholePageButton", PreviewIcon::WholePage, QStringLiteral("整页显示"), zoom,
              [this] { m_view->SetZoomMode(PreviewPageView::ZoomMode::WholePage); });
    AddButton(toolbar, "PageWidthButton", PreviewIcon::PageWidth, QStringLiteral("页宽显示"), zoom,
              [this] { m_view->SetZoomMode(PreviewPageView::ZoomMode::PageWidth); });
    AddButton(toolbar, "ActualSizeButton", PreviewIcon::ActualSize, QStringLiteral("实际大小 100% (Ctrl+0)"), zoom,
              [this] { m_view->SetZoom(1.0); });

    const bool files = shown & (pbLoad | pbSave);
    if (files)
        toolbar->addSeparator();
    AddButton(toolbar, "OpenButton", PreviewIcon::Open, QStringLiteral("打开预览文件 (Ctrl+O)"), shown & pbLoad,
              [this] { OpenClick(); });
    m_needPages << AddButton(toolbar, "SaveButton", PreviewIcon::Save, QStringLiteral("保存预览文件 (Ctrl+S)"),
                             shown & pbSave, [this] { SaveClick(); });
    const bool print = shown & pbPrint;
    if (print)
        toolbar->addSeparator();
    m_needPages << AddButton(toolbar, "PrintButton", PreviewIcon::Print, QStringLiteral("打印 (Ctrl+P)"), print,
                             [this] { PrintClick(); });
    m_needPages << AddButton(toolbar, "PdfButton", PreviewIcon::Pdf, QStringLiteral("导出为 PDF 文件"), print,
                             [this] { ExportPdfClick(); });
    // A test print, never on by default: outlines and crop marks show where
    // each label of the sheet is, to check the sheet against the printer.
    m_outlinesAction = AddButton(toolbar, "OutlinesButton", PreviewIcon::Outlines,
                                 QStringLiteral("测试打印：标签轮廓和裁切标记 (Ctrl+T)"), print, [] {});
    // The button's own triggered callback does nothing. As a checkable action, each click flips
    // its checked state, and toggled passes the new state to SetOutlines. The Ctrl+T shortcut goes
    // through the same action, so the button and the shortcut stay in step.
    m_outlinesAction->setCheckable(true);
    connect(m_outlinesAction, &QAction::toggled, this, &TfrPreviewForm::SetOutlines);
    m_needPages << m_outlinesAction;
    // The label job's own bar goes under the toolbar.
    *cellsBar = print ? BuildCellsBar() : nullptr;
    if (shown & pbFind)
        toolbar->addSeparator();
    m_needPages << AddButton(toolbar, "FindButton", PreviewIcon::Find, QStringLiteral("查找文本 (Ctrl+F)"),
                             shown & pbFind, [this] { ShowFindBar(); });

    // The expanding spacer takes all free width, which pushes help and close to the right end.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    AddButton(toolbar, "HelpButton", PreviewIcon::Help, QStringLiteral("帮助 (F1)"), shown & pbHelp,
              [this] { HelpClick(); });
    AddButton(toolbar, "CloseButton", PreviewIcon::Close, QStringLiteral("关闭预览 (Esc)"), shown & pbExit,
              [this] { accept(); });
    return toolbar;
}

// A label job's own bar, under the toolbar: where a partly used sheet goes
// on, and how often each label prints.
QWidget* TfrPreviewForm::BuildCellsBar() {
    // Without a label job there is nothing to set, and the caller gets no bar.
    if (!m_options.job)
        return nullptr;
    auto* cellsBar = new QWidget(this);
    cellsBar->setObjectName(QStringLiteral("CellsBar"));
    auto* cellsLayout = new QHBoxLayout(cellsBar);
    cellsLayout->setContentsMargins(8, 2, 8, 2);
    // Each field is a caption with its spin box as buddy, so the caption's mnemonic focuses the
    // box. Values run from 1 to kMostCells, and every committed change goes to CellsChanged.
    const auto field = [this, cellsBar, cellsLayout](const char* name, const QString& caption, const QString& tip) {
        auto* label = new QLabel(caption, cellsBar);
        label->setToolTip(tip);
        cellsLayout->addWidget(label);
        auto* box = new QSpinBox(cellsBar);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(1, kMostCells);
        box->setToolTip(tip);
        // With keyboard tracking off, typing "120" emits one valueChanged for 120 on Enter or
        // focus loss, not three for 1, 12 and 120.
        box->setKeyboardTracking(false); // prepared again when the number is complete
        box->setAccelerated(true);
        box->setMinimumWidth(72);
        label->setBuddy(box);
        cellsLayout->addWidget(box);
        cellsLayout->addSpacing(16);
        connect(box, &QSpinBox::valueChanged, this, &TfrPreviewForm::CellsChanged);
        return box;
    };
    m_startAt = field("StartAtBox", QStringLiteral("从第几个标签开始："),
                      QStringLiteral("部分已用的标签纸：第一个标签打印在第一张纸的第几个位置，之前的位置留空"));
    m_copies = field("CopiesBox", QStringLiteral("每个标签份数："), QStringLiteral("每个标签连续打印几份，编码相同"));
    cellsLayout->addStretch(1);
    // The blockers keep the maximum and the stored values set below from reaching CellsChanged.
    // They release when the function returns.
    const QSignalBlocker blockStart(m_startAt);
    const QSignalBlocker blockCopies(m_copies);
    // The first label goes on a cell of the first sheet.
    if (const int cells = SheetCells(); cells > 0)
        m_startAt->setMaximum(std::max<int>(cells, static_cast<int>(m_options.cells.skipCells + 1)));
    // The maximum is set before the value, because a spin box clamps setValue to its range. With
    // 24 cells on a sheet and skipCells 3, the range is 1 to 24 and the box shows 4. A stored
    // skipCells of 30 widens the range to 31 so that value survives. When SheetCells() is not
    // positive, the maximum stays kMostCells.
    m_startAt->setValue(static_cast<int>(m_options.cells.skipCells + 1));
    m_copies->setValue(m_options.cells.copiesPerLabel);
    return cellsBar;
}

// The message label takes all spare width on the left. The paper, zoom and page counter labels are
// permanent widgets on the right, so a temporary status message does not cover them.
QStatusBar* TfrPreviewForm::BuildStatusBar() {
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(true);
    m_message = new QLabel(status);
    m_message->setObjectName(QStringLiteral("MessageLabel"));
    m_paperLabel = new QLabel(status);
    m_paperLabel->setObjectName(QStringLiteral("PaperLabel"));
    m_zoomLabel = new QLabel(status);
    m_zoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    m_counter = new QLabel(status);
    m_counter->setObjectName(QStringLiteral("PageCounter"));
    m_counter->setToolTip(QStringLiteral("当前页/总页数"));
    status->addWidget(m_message, 1);
    status->addPermanentWidget(m_paperLabel);
    status->addPermanentWidget(m_zoomLabel);
    status->addPermanentWidget(m_counter);
    for (QLabel* label : {m_paperLabel, m_zoomLabel, m_counter}) {
        label->setContentsMargins(8, 0, 8, 0);
        label->setAlignment(Qt::AlignCenter);
    }
    // Sized for "800%", the text of the largest zoom step, plus its 16 pixels of margins and a
    // little room. The label therefore keeps its width as the zoom changes.
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("800%")) + 18);
    return status;
}

// Adds keys only for the groups that show, so a hidden button's command has no key either. Page
// and zoom keys are not set here: the page view handles them in its own keyPressEvent.
void TfrPreviewForm::AddShortcuts(PreviewButtons shown) {
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, slot);
    };
    if (shown & pbFind) {
        shortcut(QKeySequence::Find, &TfrPreviewForm::ShowFindBar);
        shortcut(QKeySequence(Qt::Key_F3), &TfrPreviewForm::FindNext);
        shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &TfrPreviewForm::FindPrevious);
    }
    if (shown & pbLoad)
        shortcut(QKeySequence::Open, &TfrPreviewForm::OpenClick);
    if (shown & pbSave)
        shortcut(QKeySequence::Save, &TfrPreviewForm::SaveClick);
    if (shown & pbPrint) {
        shortcut(QKeySequence::Print, &TfrPreviewForm::PrintClick);
        // Ctrl+T triggers the outlines action rather than calling SetOutlines, so the checkable
        // button flips and remains the one record of the outlines state. This needs BuildToolbar
        // to have run first, since that is where m_outlinesAction is created.
        auto* outlines = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
        connect(outlines, &QShortcut::activated, m_outlinesAction, &QAction::trigger);
    }
    if (shown & pbHelp)
        shortcut(QKeySequence(Qt::Key_F1), &TfrPreviewForm::HelpClick);
}

// Adds a toolbar action with its icon and tip and names both the action and the tool button that
// shows it. Its triggered signal is connected to `triggered`, with the form as context. `name`
// must end in "Button", because its last six characters are replaced by "Action". The returned
// action is hidden when `shown` is false.
QAction* TfrPreviewForm::AddButton(QToolBar* bar, const char* name, PreviewIcon icon, const QString& tip, bool shown,
                                   const std::function<void()>& triggered) {
    auto* action = bar->addAction(previewIcon(icon), tip);
    const QString objectName = QString::fromLatin1(name);
    action->setObjectName(objectName.chopped(6) + QStringLiteral("Action")); // "FirstButton" -> "FirstAction"
    action->setToolTip(tip);
    action->setVisible(shown);
    // widgetForAction returns the tool button the toolbar made for the action, so that button can
    // be found by the name passed in.
    if (QWidget* button = bar->widgetForAction(action))
        button->setObjectName(objectName);
    connect(action, &QAction::triggered, this, triggered);
    return action;
}

// Fills `bar` with the find field, next and previous buttons, the match-case box, a status label
// and a close button. Pressing Return in the field and clicking the next button both run FindNext.
void TfrPreviewForm::BuildFindBar(QWidget* bar) {
    auto* label = new QLabel(QStringLiteral("查找："), bar);
    m_findEdit = new QLineEdit(bar);
    m_findEdit->setObjectName(QStringLiteral("FindEdit"));
    m_findEdit->setPlaceholderText(QStringLiteral("标签上的文字"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMinimumWidth(240);
    // The form's eventFilter receives the field's events before the field does.
    m_findEdit->installEventFilter(this);
    const auto button = [bar](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    QToolButton* next = button("FindNextButton", QStringLiteral("下一个"), QStringLiteral("查找下一个 (F3, 回车)"));
    QToolButton* previous =
        button("FindPreviousButton", QStringLiteral("上一个"), QStringLiteral("查找上一个 (Shift+F3)"));
    m_matchCase = new QCheckBox(QStringLiteral("区分大小写"), bar);
    m_matchCase->setObjectName(QStringLiteral("MatchCaseBox"));
    m_findStatus = new QLabel(bar);
    m_findStatus->setObjectName(QStringLiteral("FindStatus"));
    QToolButton* close = button("FindCloseButton", QStringLiteral("✕"), QStringLiteral("关闭查找栏 (Esc)"));
    close->setAutoRaise(true);

    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(label);
    layout->addWidget(m_findEdit);
    layout->addWidget(next);
    layout->addWidget(previous);
    layout->addSpacing(8);
    layout->addWidget(m_matchCase);
    layout->addSpacing(12);
    layout->addWidget(m_findStatus, 1);
    layout->addWidget(close);

    connect(m_findEdit, &QLineEdit::returnPressed, this, &TfrPreviewForm::FindNext);
    // Any edit clears the last search's result text, which no longer describes the field.
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] { m_findStatus->clear(); });
    connect(next, &QToolButton::clicked, this, &TfrPreviewForm::FindNext);
    connect(previous, &QToolButton::clicked, this, &TfrPreviewForm::FindPrevious);
    // Closing hides the bar, removes the match highlight and hands focus back to the pages, so the
    // page keys work again at once.
    connect(close, &QToolButton::clicked, this, [this] {
        m_findBar->hide();
        m_view->ClearMatch();
        m_view->setFocus();
    });
}

} // namespace mirel::preview
