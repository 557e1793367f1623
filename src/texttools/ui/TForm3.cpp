/*
 * Runs the two-tab tool window. The split tab loads a whole source file into a LineStore and shows
 * pieces as windows into it. It saves either the last piece made (Button3) or every piece in turn
 * (Button4). MakePiece moves the start and end fields on after each piece, so those fields carry
 * the split's position between commands. The arrange tab sizes the grid from the page and label
 * fields, imports a serial list into it, and saves the arrangement with the counts captured at
 * import. Both tabs' open dialogs share m_openDialogFileName, so the last file opened on either
 * tab decides where the next dialog starts and how automatic pieces are named.
 */
#include "texttools/ui/TForm3.h"

#include "core/Encoding.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/HomeFolder.h"
#include "core/Numbers.h"
#include "core/ui/Dialogs.h"
#include "core/ui/WindowPlacement.h"
#include "texttools/Arrange.h"
#include "texttools/Split.h"
#include "texttools/ui/ArrangementGrid.h"
#include "texttools/ui/DigitKeyFilter.h"
#include "texttools/ui/LineListView.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>

namespace mirel::texttools {
namespace {

// The largest grid the window lays out: the grid keeps a few bytes per row and
// column header, so a pasted 2000000000 would take the window down.
constexpr int kMaxPages = 10'000'000;
constexpr int kMaxLabels = 10'000;

const QString kOpenFilter = QStringLiteral("TXT|*.TXT");
const QString kSaveFilter = QStringLiteral("文本文件保存(*.txt)|*.txt");
const QString kDoneText = QStringLiteral("文件分割完成!");
const QString kInfoCaption = QStringLiteral("信息提示");

// Clamps 64-bit line numbers into a spin box's int range; negatives become 0.
int toField(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX)); }

QSpinBox* lineField(QWidget* parent, const char* name, int minimum) {
    auto* field = new QSpinBox(parent);
    field->setObjectName(QString::fromLatin1(name));
    // Spin boxes start at 1 and reach INT_MAX; a minimum of 1 for the start field matches 1-based
    // line numbers, while the end field may go down to 0.
    field->setRange(minimum, INT_MAX);
    field->setValue(1);
    field->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    field->setAccelerated(true);
    return field;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QString::fromUtf8(kToolTitle));
    setFixedSize(kToolWidth, kToolHeight);
    // Both stores start empty rather than null, so the commands may dereference m_source and
    // m_arranged before any file is opened.
    m_source = std::make_shared<const LineStore>();
    m_arranged = std::make_shared<const LineStore>();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    auto* tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(tab1, QStringLiteral("文件分割"));
    PageControl1->addTab(tab2, QStringLiteral("序号编排"));
    layout->addWidget(PageControl1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Panel 0 later gets the grid's total and panel 1 the imported label count.
    const int panelWidths[3] = {150, 150, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        m_panels[i]->setFixedWidth(panelWidths[i]);
        StatusBar1->addWidget(m_panels[i]);
    }
    layout->addWidget(StatusBar1);

    buildSplitTab(tab1);
    buildArrangeTab(tab2);
}

void TForm3::buildSplitTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);
    Label1 = label(tab, "Label1", QStringLiteral("行数:"));
    Label2 = label(tab, "Label2", QStringLiteral("行数:"));
    Memo1 = new LineListView(tab);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new LineListView(tab);
    Memo2->setObjectName(QStringLiteral("Memo2"));

    GroupBox1 = new QGroupBox(QStringLiteral("文件分割"), tab);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedWidth(130);
    auto* group = new QVBoxLayout(GroupBox1);
    Button1 = button(GroupBox1, "Button1", QStringLiteral("打开文件"));
    cxCalcEdit1 = lineField(GroupBox1, "cxCalcEdit1", 1);
    cxCalcEdit2 = lineField(GroupBox1, "cxCalcEdit2", 0);
    Button2 = button(GroupBox1, "Button2", QStringLiteral("分割文件"));
    Button3 = button(GroupBox1, "Button3", QStringLiteral("保存分割"));
    Button4 = button(GroupBox1, "Button4", QStringLiteral("自动分割"));
    group->addWidget(Button1);
    group->addSpacing(8);
    group->addWidget(label(GroupBox1, "Label3", QStringLiteral("开始行:")));
    group->addWidget(cxCalcEdit1);
    group->addWidget(label(GroupBox1, "Label4", QStringLiteral("结束行:")));
    group->addWidget(cxCalcEdit2);
    group->addSpacing(8);
    group->addWidget(Button2);
    group->addWidget(Button3);
    group->addWidget(Button4);
    group->addStretch();

    ProgressBar1 = new QProgressBar(tab);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(Memo1, 1, 0);
    // The command group spans both rows of the middle column, between the source view and the
    // piece view.
    grid->addWidget(GroupBox1, 0, 1, 2, 1);
    grid->addWidget(Memo2, 1, 2);
    grid->addWidget(ProgressBar1, 2, 0, 1, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
}

void TForm3::buildArrangeTab(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    auto* strip = new QHBoxLayout;
    // One filter, owned by the window, serves both count fields.
    auto* digits = new DigitKeyFilter(this);
    auto countField = [&](const char* name, const QString& text) {
        auto* field = new QLineEdit(text, tab);
        field->setObjectName(QString::fromLatin1(name));
        field->setFixedWidth(56);
        // Typed characters are filtered by key; an input method would bypass that.
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->installEventFilter(digits);
        return field;
    };
    Edit1 = countField("Edit1", QStringLiteral("10"));
    Edit2 = countField("Edit2", QStringLiteral("4"));
    Button5 = button(tab, "Button5", QStringLiteral("确 定"));
    Button6 = button(tab, "Button6", QStringLiteral("导入20位编码序列"));
    Button7 = button(tab, "Button7", QStringLiteral("保 存"));
    strip->addWidget(label(tab, "Label5", QStringLiteral("输入打印页数：")));
    strip->addWidget(Edit1);
    strip->addWidget(label(tab, "Label6", QStringLiteral("每页标签数：")));
    strip->addWidget(Edit2);
    strip->addWidget(Button5);
    strip->addWidget(Button6);
    strip->addWidget(Button7);
    strip->addStretch();
    column->addLayout(strip);

    Splitter1 = new QSplitter(Qt::Horizontal, tab);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Memo3 = new LineListView(Splitter1);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setMinimumWidth(190);
    StringGrid1 = new ArrangementGrid(Splitter1);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    Splitter1->addWidget(Memo3);
    Splitter1->addWidget(StringGrid1);
    Splitter1->setStretchFactor(1, 1);
    // The serial list starts at 190 pixels, its minimum width, and the grid takes the rest.
    Splitter1->setSizes({190, kToolWidth - 190});
    column->addWidget(Splitter1, 1);

    connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm3::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm3::Button7Click);
}

void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the program asks for move the window; shows coming from the window system, such
    // as restoring from minimized, leave it where it is.
    if (event->spontaneous())
        return;
    // Beside the main window, which it would otherwise hide; centred when it
    // has none.
    if (const QWidget* owner = parentWidget()) {
        ui::placeBeside(*this, *owner);
    } else if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

std::optional<QString> TForm3::OpenDialogExecute() {
    ui::FileDialogOptions options;
    options.filter = kOpenFilter;
    if (!m_openDialogFileName.isEmpty())
        options.initialFolder = m_openDialogFileName.left(m_openDialogFileName.lastIndexOf(QLatin1Char('/')) + 1);
    std::optional<QString> path = ui::dialogs().openFile(this, options);
    // A cancelled dialog leaves the remembered name as it was.
    if (path)
        m_openDialogFileName = *path;
    return path;
}

std::optional<QString> TForm3::SaveDialogExecute() {
    ui::FileDialogOptions options;
    options.filter = kSaveFilter;
    // Save dialogs always start in the home folder.
    options.initialFolder = core::homeFolder();
    return ui::dialogs().saveFile(this, options);
}

// What the program has always done with an error no command checks: show its
// message and end the command; the window keeps running.
void TForm3::reportError(const QString& message) {
    ui::dialogs().message(this, message, QStringLiteral("错误"), ui::MessageIcon::Error);
}

// Returns true, after telling the operator, when the target is the source file; callers then stop
// without writing.
bool TForm3::refuseSource(const QString& target, const QString& source) {
    if (!core::sameFile(target, source))
        return false;
    // Written over, the file being read would be lost.
    ui::dialogs().message(
        this, core::format(QStringLiteral("不能保存到正在使用的源文件，请另选一个文件名。\n%1"), target), kInfoCaption);
    return true;
}

void TForm3::showProgress(std::int64_t position) {
    // Clamped to the bar's range, since QProgressBar ignores a value outside it and would keep
    // showing the old position.
    ProgressBar1->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, ProgressBar1->maximum())));
}

void TForm3::Button1Click() {
    const std::optional<QString> path = OpenDialogExecute();
    if (!path)
        return;
    // fromFile runs inside the guard; if it throws, the assignment never happens and the previous
    // source, its name and the views stay as they were.
    if (!ui::runGuarded(this, QStringLiteral("无法读取文件。"),
                        [&] { m_source = std::make_shared<const LineStore>(LineStore::fromFile(*path)); }))
        return;
    m_sourceFileName = *path;
    Memo1->setLines(m_source);
    const std::int64_t count = m_source->size();
    Label1->setText(QStringLiteral("当前文件行记录: %1 条").arg(count));
    // The end field jumps to the last line so the next piece runs to the end of the file; the
    // start field keeps its value.
    cxCalcEdit2->setValue(toField(count));
    // A bar whose maximum is 0 would turn into a busy indicator.
    ProgressBar1->setMaximum(std::max(toField(count), 1));
}

// Copies source lines start..end into the piece list and moves the fields on to
// the following piece of the same length.
void TForm3::MakePiece() {
    const std::int64_t start = cxCalcEdit1->value();
    const std::int64_t end = cxCalcEdit2->value();
    const std::int64_t length = end - start;
    const std::int64_t next = end + 1;
    // An end below the start clears the piece and leaves the fields unmoved.
    if (end < start) {
        m_pieceCount = 0;
        Memo2->clear();
        return;
    }
    m_pieceFirst = start - 1;
    m_pieceCount = end - start + 1;
    // The piece view refers to the source store itself, so no lines are copied.
    Memo2->setLines(m_source, m_pieceFirst, m_pieceCount);
    // The title shows the last line copied (empty past the end of the source).
    setWindowTitle(core::toUnicode(m_source->line(end - 1)));
    cxCalcEdit1->setValue(toField(next));
    cxCalcEdit2->setValue(toField(next + length));
    showProgress(end - 1);
}

void TForm3::Button2Click() {
    if (m_source->empty())
        return;
    // A start past the last line means every piece has been made: the operator is told and the bar
    // resets, with the fields unmoved.
    if (cxCalcEdit1->value() > m_source->size()) {
        ui::dialogs().message(this, kDoneText, kInfoCaption);
        showProgress(0);
        return;
    }
    MakePiece();
    Label2->setText(QStringLiteral("当前分割记录: %1 条").arg(Memo2->lineCount()));
}

void TForm3::Button3Click() {
    const std::optional<QString> path = SaveDialogExecute();
    if (!path)
        return;
    // ".txt" is always appended, as pieces have always been saved.
    const QString target = *path + QStringLiteral(".txt");
    if (refuseSource(target, m_sourceFileName))
        return;
    // Writes the range last set by MakePiece, so a piece must be made before it is saved.
    ui::runGuarded(this, QStringLiteral("无法保存分割文件。"),
                   [&] { writeLineRange(*m_source, m_pieceFirst, m_pieceFirst + m_pieceCount - 1, target); });
}

void TForm3::Button4Click() {
    if (m_source->empty())
        return;
    // Pieces are named after the file last opened, from either tab; when that is
    // not the source, a piece could land on the source file itself.
    if (pieceWouldReplace(m_openDialogFileName, cxCalcEdit1->value(), cxCalcEdit2->value(), m_source->size(),
                          m_sourceFileName)) {
        ui::dialogs().message(this, QStringLiteral("分割文件将覆盖源文件!"), kInfoCaption);
        return;
    }
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    // Each round reads the fields again, since MakePiece has moved them on; the loop ends when the
    // start passes the last line, on an end below the start, or when a write fails.
    for (;;) {
        const std::int64_t start = cxCalcEdit1->value();
        if (start > m_source->size()) {
            // The shell call with an empty document name that used to follow
            // opened nothing; it is left out.
            ui::dialogs().message(this, kDoneText, kInfoCaption);
            showProgress(0);
            return;
        }
        const std::int64_t end = cxCalcEdit2->value();
        if (end < start) {
            // Such a piece copies no line and never moves the fields on: the
            // split would write the same empty file over and over.
            ui::dialogs().message(this, QStringLiteral("结束行不能小于开始行!"), kInfoCaption);
            return;
        }
        MakePiece();
        Label2->setText(QStringLiteral("当前分割记录: %1 条").arg(Memo2->lineCount()));
        if (!ui::runGuarded(this, QStringLiteral("无法保存分割文件。"), [&] {
                // Writes the same 0-based range MakePiece just showed, to a name built from the
                // last opened file and the piece's end line.
                writeLineRange(*m_source, start - 1, end - 1, pieceFileName(m_openDialogFileName, end));
            }))
            return;
        // The loop takes no events; let the progress bar show how far it is.
        if (sinceRepaint.elapsed() > 100) {
            // repaint() paints at once, and only every 100 ms or so, keeping its cost small beside
            // the writes.
            ProgressBar1->repaint();
            sinceRepaint.restart();
        }
    }
}

// Reads a count field. Text that is not an integer from 0 to INT_MAX is reported as an error. A
// value above the field's limit (kMaxPages for the page field, kMaxLabels otherwise) is refused
// with a notice, so 20000 labels is refused.
std::optional<int> TForm3::readCount(QLineEdit* field) {
    const QString text = field->text();
    const std::optional<std::int64_t> value = core::tryParseInteger(text.toStdString());
    if (!value || *value < 0 || *value > INT_MAX) {
        reportError(QStringLiteral("“%1”不是有效的数目：请输入 0 或更大的整数。").arg(text));
        return std::nullopt;
    }
    const int limit = field == Edit1 ? kMaxPages : kMaxLabels;
    if (*value > limit) {
        ui::dialogs().message(this, QStringLiteral("数值过大，最多%1").arg(limit), kInfoCaption);
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Lay out; false when a field does not hold a usable number (reported).
bool TForm3::LayOut() {
    // An empty field lays nothing out yet still returns true, so Button6 goes on to import and its
    // own readCount then reports the empty field.
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty())
        return true;
    const std::optional<int> pages = readCount(Edit1);
    if (!pages)
        return false;
    const std::optional<int> labels = readCount(Edit2);
    if (!labels)
        return false;
    StringGrid1->gridModel()->layOut(*pages, *labels);
    // The total is multiplied in 64 bits: at the limits, 10000000 pages x 10000 labels would
    // overflow an int.
    m_panels[0]->setText(QStringLiteral("总记录数是：%1").arg(static_cast<std::int64_t>(*pages) * *labels));
    return true;
}

void TForm3::Button5Click() { LayOut(); }

void TForm3::Button6Click() {
    if (!LayOut())
        return;
    // The serial view is cleared first, so cancelling the dialog leaves it empty.
    Memo3->clear();
    const std::optional<QString> path = OpenDialogExecute();
    if (!path)
        return;
    std::shared_ptr<const LineStore> serials;
    if (!ui::runGuarded(this, QStringLiteral("无法读取序号文件。"),
                        [&] { serials = std::make_shared<const LineStore>(LineStore::fromFile(*path)); }))
        return;
    // The serials show even when a count read below fails and the grid is not filled.
    Memo3->setLines(serials);
    m_panels[1]->setText(QStringLiteral("标签数量：%1").arg(serials->size()));
    const std::optional<int> pages = readCount(Edit1);
    if (!pages)
        return;
    const std::optional<int> labels = readCount(Edit2);
    if (!labels)
        return;
    StringGrid1->gridModel()->fill(serials, *pages, *labels);
    // Only a complete import replaces what Button7 saves: the serials, their file name and the
    // counts they were arranged with.
    m_arranged = serials;
    m_arrangedFileName = *path;
    m_arrangedPages = *pages;
    m_arrangedLabels = *labels;
}

void TForm3::Button7Click() {
    const std::optional<QString> path = SaveDialogExecute();
    if (!path)
        return;
    const QString target = *path + QStringLiteral(".txt");
    // The target is checked against the serial file of the last import, not against the split
    // tab's source.
    if (refuseSource(target, m_arrangedFileName))
        return;
    // Saves with the counts captured at import, so later edits to the count fields change nothing
    // saved until the list is imported again.
    ui::runGuarded(this, QStringLiteral("无法保存编排文件。"),
                   [&] { writeArrangement(*m_arranged, m_arrangedPages, m_arrangedLabels, target); });
}

} // namespace mirel::texttools
