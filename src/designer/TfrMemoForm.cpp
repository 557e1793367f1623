/*
 * Edits one text object. Load copies its lines, font, colour, alignment bits, word-wrap flag and
 * display format into the widgets, and Store writes them back, keeping stored values the widgets
 * cannot show. The alignment word is split into horizontal in the low two bits, rotation in bit
 * value 4, and vertical in the two bits from bit 3 up. The display format is taken apart and
 * rebuilt with the engine's format helpers. Choosing a category refills the sub-format list and
 * enables only the controls that category uses. editMemo runs Load, the dialog and Store, and
 * reports a change by comparing JSON descriptions.
 */
#include "designer/TfrMemoForm.h"

#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "engine/DisplayFormat.h"
#include "template/BuiltinViews.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mirel::designer {
namespace {

// Each category but Text lists its custom entry fifth, at index 4. Picking it disables the
// decimals box and enables the custom format text.
constexpr int kCustomSubFormat = 4; // the object's format text

// The sub-formats of each display format category, in their stored order.
QStringList subFormats(int category) {
    // The category box's index is cast straight to the engine enum, so that box's rows must stay
    // in the enum's order. An index outside the enum's cases, such as -1 for no selection, falls
    // through to an empty list.
    switch (static_cast<engine::FormatCategory>(category)) {
    case engine::FormatCategory::Text: return {QStringLiteral("文本")};
    case engine::FormatCategory::Number:
        return {QStringLiteral("##0.##"), QStringLiteral("0.00 (固定小数)"), QStringLiteral("#,##0.##"),
                QStringLiteral("#,##0.00 (千位分隔)"), QStringLiteral("自定义")};
    case engine::FormatCategory::Date:
        return {QStringLiteral("yy.mm.dd"), QStringLiteral("yyyy.mm.dd"), QStringLiteral("yyyy年mm月dd日"),
                QStringLiteral("长日期 (yyyy年m月d日)"), QStringLiteral("自定义")};
    case engine::FormatCategory::Time:
        return {QStringLiteral("hh:nn:ss"), QStringLiteral("h:nn:ss"), QStringLiteral("hh:nn"), QStringLiteral("h:nn"),
                QStringLiteral("自定义")};
    case engine::FormatCategory::Boolean:
        return {QStringLiteral("0;1"), QStringLiteral("否;是"), QStringLiteral("_;x"), QStringLiteral("假;真"),
                QStringLiteral("自定义")};
    }
    return {};
}

// The box's current index is 0 when items is non-empty and -1 when it is empty.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

} // namespace

// m_sources is held by reference, so sources must outlive the form; in editMemo the caller's
// object does.
TfrMemoForm::TfrMemoForm(const ExpressionSources& sources, QWidget* parent) : QDialog(parent), m_sources(sources) {
    setObjectName(QStringLiteral("frMemoForm"));
    setWindowTitle(QStringLiteral("文本编辑器"));
    setFont(designerDialogFont());

    auto* textLabel = new QLabel(QStringLiteral("文本(&T):"), this);
    MemoEdit = new QPlainTextEdit(this);
    MemoEdit->setObjectName(QStringLiteral("MemoEdit"));
    // Without wrapping, each shown line is one line Store writes to Memo.
    MemoEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    textLabel->setBuddy(MemoEdit);
    ExprButton = new QPushButton(QStringLiteral("插入表达式(&E)..."), this);
    ExprButton->setObjectName(QStringLiteral("ExprButton"));

    auto* fontGroup = new QGroupBox(QStringLiteral("字体"), this);
    FontLabel = new QLabel(fontGroup);
    FontLabel->setObjectName(QStringLiteral("FontLabel"));
    FontButton = new QPushButton(QStringLiteral("字体(&F)..."), fontGroup);
    FontButton->setObjectName(QStringLiteral("FontButton"));
    ColorButton = new QPushButton(QStringLiteral("颜色(&C)..."), fontGroup);
    ColorButton->setObjectName(QStringLiteral("ColorButton"));
    auto* fontRow = new QHBoxLayout(fontGroup);
    fontRow->addWidget(FontLabel, 1);
    fontRow->addWidget(FontButton);
    fontRow->addWidget(ColorButton);

    auto* alignGroup = new QGroupBox(QStringLiteral("对齐"), this);
    HAlignBox =
        combo(alignGroup, "HAlignBox",
              {QStringLiteral("左对齐"), QStringLiteral("右对齐"), QStringLiteral("居中"), QStringLiteral("两端对齐")});
    VAlignBox =
        combo(alignGroup, "VAlignBox", {QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    RotatedBox = new QCheckBox(QStringLiteral("旋转 90°"), alignGroup);
    RotatedBox->setObjectName(QStringLiteral("RotatedBox"));
    WordWrapBox = new QCheckBox(QStringLiteral("自动换行"), alignGroup);
    WordWrapBox->setObjectName(QStringLiteral("WordWrapBox"));
    auto* alignForm = new QFormLayout(alignGroup);
    alignForm->addRow(QStringLiteral("水平:"), HAlignBox);
    alignForm->addRow(QStringLiteral("垂直:"), VAlignBox);
    alignForm->addRow(RotatedBox);
    alignForm->addRow(WordWrapBox);

    auto* formatGroup = new QGroupBox(QStringLiteral("显示格式"), this);
    FormatCategoryBox = combo(formatGroup, "FormatCategoryBox",
                              {QStringLiteral("文本"), QStringLiteral("数字"), QStringLiteral("日期"),
                               QStringLiteral("时间"), QStringLiteral("逻辑")});
    FormatBox = combo(formatGroup, "FormatBox", {});
    DecimalsBox = new QSpinBox(formatGroup);
    DecimalsBox->setObjectName(QStringLiteral("DecimalsBox"));
    // The spin box clamps whatever Load sets into 0 to 18.
    DecimalsBox->setRange(0, 18);
    SeparatorEdit = new QLineEdit(formatGroup);
    SeparatorEdit->setObjectName(QStringLiteral("SeparatorEdit"));
    // One character at most. Store still replaces a non-ASCII character or a space with '.'.
    SeparatorEdit->setMaxLength(1);
    SeparatorEdit->setMaximumWidth(40);
    FormatTextEdit = new QLineEdit(formatGroup);
    FormatTextEdit->setObjectName(QStringLiteral("FormatTextEdit"));
    auto* formatForm = new QFormLayout(formatGroup);
    formatForm->addRow(QStringLiteral("类别:"), FormatCategoryBox);
    formatForm->addRow(QStringLiteral("格式:"), FormatBox);
    formatForm->addRow(QStringLiteral("小数位数:"), DecimalsBox);
    formatForm->addRow(QStringLiteral("小数点:"), SeparatorEdit);
    formatForm->addRow(QStringLiteral("自定义:"), FormatTextEdit);

    const OkCancel buttons = addOkCancel(*this);
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(textLabel);
    textRow->addStretch();
    textRow->addWidget(ExprButton);
    auto* lower = new QHBoxLayout;
    lower->addWidget(alignGroup);
    lower->addWidget(formatGroup, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(textRow);
    layout->addWidget(MemoEdit, 1);
    layout->addWidget(fontGroup);
    layout->addLayout(lower);
    layout->addLayout(buttons.row);
    resize(520, 480);

    connect(ExprButton, &QPushButton::clicked, this, &TfrMemoForm::ExprButtonClick);
    connect(FontButton, &QPushButton::clicked, this, &TfrMemoForm::FontButtonClick);
    connect(ColorButton, &QPushButton::clicked, this, &TfrMemoForm::ColorButtonClick);
    // A new category starts at its first sub-format. fillFormats already left index 0 current with
    // signals blocked, so setCurrentIndex(0) emits nothing and the controls are updated by hand.
    connect(FormatCategoryBox, &QComboBox::currentIndexChanged, this, [this](int category) {
        fillFormats(category);
        FormatBox->setCurrentIndex(0);
        updateFormatControls();
    });
    connect(FormatBox, &QComboBox::currentIndexChanged, this, &TfrMemoForm::updateFormatControls);
    MemoEdit->setFocus();
}

void TfrMemoForm::fillFormats(int category) {
    // Without the blocker, clear and addItems would each emit currentIndexChanged and run
    // updateFormatControls against a half-filled list.
    const QSignalBlocker block(FormatBox);
    FormatBox->clear();
    FormatBox->addItems(subFormats(category));
}

void TfrMemoForm::updateFormatControls() {
    const int category = FormatCategoryBox->currentIndex();
    const bool number = category == int(engine::FormatCategory::Number);
    // Example: Number with sub-format 2 enables decimals and separator and disables the custom
    // text. Number with sub-format 4 disables decimals and enables the custom text. Other
    // categories keep decimals and separator off.
    DecimalsBox->setEnabled(number && FormatBox->currentIndex() != kCustomSubFormat);
    SeparatorEdit->setEnabled(number);
    // category > 0 leaves out Text, which has no custom entry, and the unselected index -1.
    FormatTextEdit->setEnabled(category > 0 && FormatBox->currentIndex() == kCustomSubFormat);
}

void TfrMemoForm::updateFontLabel() {
    // Example: a bold 12-point font of family F reads "F, 12 磅, 粗体", drawn in the stored font
    // colour.
    QStringList parts{m_font.family(), QStringLiteral("%1 磅").arg(m_font.pointSize())};
    if (m_font.bold())
        parts << QStringLiteral("粗体");
    if (m_font.italic())
        parts << QStringLiteral("斜体");
    FontLabel->setText(parts.join(QStringLiteral(", ")));
    QPalette palette = FontLabel->palette();
    palette.setColor(QPalette::WindowText, storedToQColor(m_fontColor));
    FontLabel->setPalette(palette);
}

void TfrMemoForm::Load(const tmpl::TfrMemoView& memo) {
    QStringList lines;
    for (const AnsiString& line : memo.Memo)
        lines << uni(line);
    MemoEdit->setPlainText(lines.join(QLatin1Char('\n')));

    m_font = QFont(uni(memo.FontName));
    // A stored size of 0 or less shows as 10 points.
    m_font.setPointSize(memo.FontSize > 0 ? memo.FontSize : 10);
    m_font.setItalic(memo.FontStyle & tmpl::kFontItalic);
    m_font.setBold(memo.FontStyle & tmpl::kFontBold);
    m_font.setUnderline(memo.FontStyle & tmpl::kFontUnderline);
    m_font.setStrikeOut(memo.FontStyle & tmpl::kFontStrikeOut);
    m_fontColor = memo.FontColor;
    updateFontLabel();

    // Example: Alignment 14 (binary 01110) selects horizontal entry 2 and checks rotation from bit
    // value 4. Its vertical value is (14 >> 3) & 3 = 1.
    HAlignBox->setCurrentIndex(memo.Alignment & 3);
    const int vertical = (memo.Alignment >> 3) & 3;
    // Vertical value 3 has no entry, so nothing is selected, and Store then keeps the stored
    // vertical bits.
    VAlignBox->setCurrentIndex(vertical < 3 ? vertical : -1);
    RotatedBox->setChecked(memo.Alignment & 4);
    WordWrapBox->setChecked(memo.Flags & tmpl::kWordWrap);

    // A category or sub-format the lists do not hold (a damaged template)
    // selects nothing and is kept unless one is chosen.
    m_loadedFormat = memo.Format;
    const int category = engine::formatCategory(memo.Format);
    {
        // Blocked so the category lambda does not set FormatBox to index 0 before the stored
        // sub-format is selected below.
        const QSignalBlocker block(FormatCategoryBox);
        FormatCategoryBox->setCurrentIndex(category <= int(engine::FormatCategory::Boolean) ? category : -1);
    }
    // Filled by hand because the blocked signal did not fill it. With no category selected the
    // list stays empty, and the sub-format index becomes -1.
    fillFormats(FormatCategoryBox->currentIndex());
    const int sub = engine::formatSubFormat(memo.Format);
    // A sub-format past the list's end selects nothing. Store then falls back to the sub-format
    // decoded from m_loadedFormat.
    FormatBox->setCurrentIndex(sub < FormatBox->count() ? sub : -1);
    DecimalsBox->setValue(engine::formatDecimals(memo.Format));
    const char separator = engine::formatSeparator(memo.Format);
    // A zero separator shows as '.'.
    SeparatorEdit->setText(separator ? QString(QLatin1Char(separator)) : QStringLiteral("."));
    FormatTextEdit->setText(uni(memo.FormatStr));
    // Called by hand because setCurrentIndex above emits nothing when sub is 0 or the list is
    // empty.
    updateFormatControls();
}

void TfrMemoForm::Store(tmpl::TfrMemoView& memo) const {
    memo.Memo.clear();
    const QString text = MemoEdit->toPlainText();
    // An empty text stores no lines, rather than the single empty line that split would give.
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n')))
            memo.Memo.push_back(ansi(line));

    memo.FontName = ansi(m_font.family());
    // A font without a point size, whose pointSize() is -1, keeps the stored size.
    memo.FontSize = m_font.pointSize() > 0 ? m_font.pointSize() : memo.FontSize;
    memo.FontStyle = static_cast<std::uint16_t>(
        (m_font.italic() ? tmpl::kFontItalic : 0) | (m_font.bold() ? tmpl::kFontBold : 0) |
        (m_font.underline() ? tmpl::kFontUnderline : 0) | (m_font.strikeOut() ? tmpl::kFontStrikeOut : 0));
    memo.FontColor = m_fontColor;

    // The mask clears the five low bits, which hold horizontal alignment, rotation and vertical
    // alignment.
    std::int32_t alignment = memo.Alignment & ~0x1F; // bits the editor does not show stay
    alignment |= HAlignBox->currentIndex() & 3;
    if (RotatedBox->isChecked())
        alignment |= 4;
    // With no vertical entry selected, the stored vertical bits go back unchanged, so a loaded 3
    // survives the round trip.
    alignment |= (VAlignBox->currentIndex() < 0 ? (memo.Alignment >> 3) & 3 : VAlignBox->currentIndex()) << 3;
    memo.Alignment = alignment;
    // Only the word-wrap bit changes; all other flags are kept.
    memo.Flags = static_cast<std::uint16_t>(WordWrapBox->isChecked() ? (memo.Flags | tmpl::kWordWrap)
                                                                     : (memo.Flags & ~tmpl::kWordWrap));

    const int category = FormatCategoryBox->currentIndex();
    // With no category selected, memo.Format is left as it was.
    if (category >= 0) {
        const int sub =
            FormatBox->currentIndex() >= 0 ? FormatBox->currentIndex() : engine::formatSubFormat(m_loadedFormat);
        const QString separator = SeparatorEdit->text();
        // Example: a full-width "，", a single space or an empty box each store '.'. A "," stores
        // ','.
        const char sep = separator.size() == 1 && separator[0].unicode() < 0x80 && separator[0] != QLatin1Char(' ')
                             ? static_cast<char>(separator[0].unicode())
                             : '.';
        // Text always stores sub-format 0, whatever FormatBox shows.
        memo.Format = engine::makeDisplayFormat(static_cast<engine::FormatCategory>(category), category == 0 ? 0 : sub,
                                                DecimalsBox->value(), sep);
    }
    // The custom format text is stored even while its box is disabled.
    memo.FormatStr = ansi(FormatTextEdit->text());
}

void TfrMemoForm::ExprButtonClick() {
    AnsiString expression;
    // Cancel or an empty expression inserts nothing. Otherwise the text goes in at the cursor,
    // replacing any selection.
    if (chooseExpression(this, m_sources, expression) && !expression.empty()) {
        MemoEdit->insertPlainText(uni(expression));
        MemoEdit->setFocus();
    }
}

void TfrMemoForm::FontButtonClick() {
    QFontDialog dialog(m_font, this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    // Cancelling leaves m_font unchanged.
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return;
    m_font = dialog.currentFont();
    updateFontLabel();
}

void TfrMemoForm::ColorButtonClick() {
    QColorDialog dialog(storedToQColor(m_fontColor), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return;
    // The colour is converted to the stored form at once, so m_fontColor holds the value Store
    // writes.
    m_fontColor = qColorToStored(dialog.currentColor());
    updateFontLabel();
}

bool editMemo(QWidget* parent, tmpl::TfrMemoView& memo, const ExpressionSources& sources) {
    TfrMemoForm form(sources, parent);
    form.Load(memo);
    if (mirel::ui::dialogs().exec(form) != QDialog::Accepted)
        return false;
    // Store's effect is judged by the object's JSON description before and after, so accepting
    // without a real change returns false.
    QJsonObject before;
    memo.DescribeJson(before);
    form.Store(memo);
    QJsonObject after;
    memo.DescribeJson(after);
    return before != after;
}

} // namespace mirel::designer
