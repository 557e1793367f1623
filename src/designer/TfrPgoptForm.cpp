/*
 * Edits a page's paper, orientation, margins, columns and optional stock label sheet. Load fills
 * the widgets with the paper box's and orientation buttons' signals blocked, so stored sizes are
 * neither replaced from the paper table nor swapped. After that, choosing a listed paper sets the
 * sizes from the table, and switching orientation exchanges them. Paper sizes travel as tenths of
 * a millimetre, and margins as page units converted with unitsToMm and mmToUnits. A chosen sheet
 * waits in m_sheet until Store lays it on, and clearing one sets m_sheetCleared so Store drops the
 * page's sheet. editPageSetup runs Load, the dialog and Store, and reports whether anything
 * changed.
 */
#include "designer/TfrPgoptForm.h"

#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "output/PageOutput.h"
#include "production/PrinterCalibration.h"
#include "production/SheetLayout.h"
#include "production/ui/CalibrationDialog.h"
#include "production/ui/LabelSheetDialog.h"
#include "template/PrinterLayer.h"
#include "template/TfrPages.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace mirel::designer {
namespace {

// Paper up to 10 m a side; the template holds tenths of a millimetre in an int.
constexpr double kMaxPaperMm = 10000.0;

// Each length box shows one decimal and a " mm" suffix, and steps by 1 mm. The spin box clamps
// values set outside its range to the nearest bound.
QDoubleSpinBox* mmEdit(QWidget* parent, const char* name, double low, double high) {
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(low, high);
    edit->setDecimals(1);
    edit->setSuffix(QStringLiteral(" mm"));
    edit->setSingleStep(1.0);
    return edit;
}

// Rounds to the nearest tenth of a millimetre: 297.0 gives 2970, and 12.34 gives 123.
int tenths(double mm) { return static_cast<int>(std::lround(mm * 10.0)); }

// Caption for the no-sheet state, set by the constructor, Load and the clear button.
QString noSheetText() { return QStringLiteral("未选择（纸张和分栏按上面的设置）"); }

// Two decimals with trailing zeros and any bare point removed: 210.00 gives "210", 62.50 gives
// "62.5", and 12.34 stays "12.34".
QString mmText(double mm) { return QString::number(mm, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); }

} // namespace

TfrPgoptForm::TfrPgoptForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frPgoptForm"));
    setWindowTitle(QStringLiteral("页面设置"));
    setFont(designerDialogFont());

    auto* paperGroup = new QGroupBox(QStringLiteral("纸张"), this);
    PaperBox = new QComboBox(paperGroup);
    PaperBox->setObjectName(QStringLiteral("PaperBox"));
    // Each entry carries its paper code as item data, which paperChanged, Load, ChooseSheet and
    // Store read back. The custom code gets its own caption.
    for (const tmpl::PaperSize& paper : tmpl::kPaperSizes)
        PaperBox->addItem(paper.code == tmpl::kCustomPaper ? QStringLiteral("自定义尺寸")
                                                           : QString::fromLatin1(paper.name),
                          paper.code);
    PaperBox->setMaxVisibleItems(16);
    WidthEdit = mmEdit(paperGroup, "WidthEdit", 1.0, kMaxPaperMm);
    HeightEdit = mmEdit(paperGroup, "HeightEdit", 1.0, kMaxPaperMm);
    PortraitButton = new QRadioButton(QStringLiteral("纵向(&P)"), paperGroup);
    PortraitButton->setObjectName(QStringLiteral("PortraitButton"));
    LandscapeButton = new QRadioButton(QStringLiteral("横向(&L)"), paperGroup);
    LandscapeButton->setObjectName(QStringLiteral("LandscapeButton"));
    // Checked before the toggled signal is connected, so building the form does not run
    // orientationChanged.
    PortraitButton->setChecked(true);
    auto* paperForm = new QFormLayout(paperGroup);
    paperForm->addRow(QStringLiteral("尺寸:"), PaperBox);
    paperForm->addRow(QStringLiteral("宽度:"), WidthEdit);
    paperForm->addRow(QStringLiteral("高度:"), HeightEdit);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(PortraitButton);
    orientation->addWidget(LandscapeButton);
    orientation->addStretch();
    paperForm->addRow(QStringLiteral("方向:"), orientation);

    auto* marginGroup = new QGroupBox(QStringLiteral("页边距"), this);
    LeftMarginEdit = mmEdit(marginGroup, "LeftMarginEdit", 0.0, kMaxPaperMm);
    // A stock sheet may start its rows a hair above the paper's edge or end
    // its last row's step below it: top and bottom margins may be negative.
    TopMarginEdit = mmEdit(marginGroup, "TopMarginEdit", -kMaxPaperMm, kMaxPaperMm);
    RightMarginEdit = mmEdit(marginGroup, "RightMarginEdit", 0.0, kMaxPaperMm);
    BottomMarginEdit = mmEdit(marginGroup, "BottomMarginEdit", -kMaxPaperMm, kMaxPaperMm);
    auto* margins = new QGridLayout(marginGroup);
    margins->addWidget(new QLabel(QStringLiteral("左:"), marginGroup), 0, 0);
    margins->addWidget(LeftMarginEdit, 0, 1);
    margins->addWidget(new QLabel(QStringLiteral("上:"), marginGroup), 0, 2);
    margins->addWidget(TopMarginEdit, 0, 3);
    margins->addWidget(new QLabel(QStringLiteral("右:"), marginGroup), 1, 0);
    margins->addWidget(RightMarginEdit, 1, 1);
    margins->addWidget(new QLabel(QStringLiteral("下:"), marginGroup), 1, 2);
    margins->addWidget(BottomMarginEdit, 1, 3);

    auto* columnGroup = new QGroupBox(QStringLiteral("分栏"), this);
    ColumnsEdit = new QSpinBox(columnGroup);
    ColumnsEdit->setObjectName(QStringLiteral("ColumnsEdit"));
    ColumnsEdit->setRange(1, 100);
    ColumnGapEdit = mmEdit(columnGroup, "ColumnGapEdit", 0.0, kMaxPaperMm);
    auto* columns = new QFormLayout(columnGroup);
    columns->addRow(QStringLiteral("栏数:"), ColumnsEdit);
    columns->addRow(QStringLiteral("栏间距:"), ColumnGapEdit);

    auto* sheetGroup = new QGroupBox(QStringLiteral("标签纸"), this);
    SheetLabel = new QLabel(noSheetText(), sheetGroup);
    SheetLabel->setObjectName(QStringLiteral("SheetLabel"));
    SheetLabel->setWordWrap(true);
    // The caption wraps within the dialog's width rather than widening it
    // and squeezing the fields above.
    SheetLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SheetLabel->setMinimumWidth(160);
    SheetButton = new QPushButton(QStringLiteral("选择标签纸(&S)…"), sheetGroup);
    SheetButton->setObjectName(QStringLiteral("SheetButton"));
    ClearSheetButton = new QPushButton(QStringLiteral("不用标签纸"), sheetGroup);
    ClearSheetButton->setObjectName(QStringLiteral("ClearSheetButton"));
    // Stays off until showSheet displays a sheet.
    ClearSheetButton->setEnabled(false);
    auto* sheetRow = new QHBoxLayout(sheetGroup);
    sheetRow->addWidget(SheetLabel, 1);
    auto* sheetButtons = new QVBoxLayout;
    sheetButtons->addWidget(SheetButton);
    sheetButtons->addWidget(ClearSheetButton);
    sheetRow->addLayout(sheetButtons);
    CalibrationButton = new QPushButton(QStringLiteral("打印机校准(&C)…"), this);
    CalibrationButton->setObjectName(QStringLiteral("CalibrationButton"));

    const OkCancel buttons = addOkCancel(*this);
    buttons.row->insertWidget(0, CalibrationButton);
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;
    // OK closes the dialog only when marginsFit accepts the margins.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (marginsFit())
            accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paperGroup);
    layout->addWidget(marginGroup);
    layout->addWidget(columnGroup);
    layout->addWidget(sheetGroup);
    layout->addLayout(buttons.row);
    connect(SheetButton, &QPushButton::clicked, this, &TfrPgoptForm::chooseSheet);
    // Besides forgetting a sheet chosen here, this marks the page's own sheet for removal in
    // Store. The paper and margin fields keep their values.
    connect(ClearSheetButton, &QPushButton::clicked, this, [this] {
        m_sheet.reset();
        m_sheetCleared = true;
        ClearSheetButton->setEnabled(false);
        SheetLabel->setText(noSheetText());
    });
    connect(CalibrationButton, &QPushButton::clicked, this, &TfrPgoptForm::calibrate);

    // Connected after every widget has its starting state, so construction runs neither handler.
    connect(PaperBox, &QComboBox::currentIndexChanged, this, &TfrPgoptForm::paperChanged);
    connect(LandscapeButton, &QRadioButton::toggled, this, &TfrPgoptForm::orientationChanged);
}

void TfrPgoptForm::paperChanged() {
    // Example: a listed paper of 2100 × 2970 tenths shows 210.0 × 297.0 mm, or 297.0 × 210.0 mm
    // when landscape. The custom entry keeps the typed sizes and only unlocks the boxes.
    const int code = PaperBox->currentData().toInt();
    const bool custom = code == tmpl::kCustomPaper;
    WidthEdit->setEnabled(custom);
    HeightEdit->setEnabled(custom);
    if (custom)
        return;
    // A code missing from the table leaves the sizes as they are.
    if (const tmpl::PaperSize* paper = tmpl::findPaperSize(code)) {
        const bool landscape = LandscapeButton->isChecked();
        WidthEdit->setValue((landscape ? paper->height : paper->width) / 10.0);
        HeightEdit->setValue((landscape ? paper->width : paper->height) / 10.0);
    }
}

// Connected to the landscape button's toggled signal. The radio buttons are exclusive, so this
// fires once for each change of orientation.
void TfrPgoptForm::orientationChanged() {
    // The sizes are shown as the page lies: turning it exchanges them.
    const double width = WidthEdit->value();
    WidthEdit->setValue(HeightEdit->value());
    HeightEdit->setValue(width);
}

// Example: a width of 100 mm with left 60 and right 40 is refused, since 100 is not less than 100.
// Negative top or bottom margins lower the vertical sum.
bool TfrPgoptForm::marginsFit() {
    // Margins that leave no room on the page give a page no band fits on.
    if (LeftMarginEdit->value() + RightMarginEdit->value() >= WidthEdit->value() ||
        TopMarginEdit->value() + BottomMarginEdit->value() >= HeightEdit->value()) {
        // The dialog stays open after the message.
        mirel::ui::dialogs().message(this, QStringLiteral("页边距超出了纸张尺寸"), QStringLiteral("错误"),
                                     mirel::ui::MessageIcon::Error);
        return false;
    }
    return true;
}

void TfrPgoptForm::chooseSheet() {
    production::LabelSheetDialog dialog(this);
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return;
    // An accepted dialog with no sheet chosen changes nothing.
    if (const std::optional<production::LabelSheet> sheet = dialog.Chosen())
        ChooseSheet(*sheet);
}

void TfrPgoptForm::ChooseSheet(const production::LabelSheet& sheet) {
    // The fields show what the sheet gives the page; Store lays it on exactly.
    tmpl::TfrPage laid;
    // applySheet lays the sheet on a scratch page so the fields can show its paper and margins.
    // laid.Sheet is dereferenced below, so this relies on applySheet filling it.
    const production::SheetFit fit = production::applySheet(laid, sheet);
    m_sheet = sheet;
    {
        // Blocked so switching to the custom entry and to portrait runs neither handler, because
        // orientationChanged would swap the sizes. The size boxes are unlocked by hand below, as
        // paperChanged would have done.
        const QSignalBlocker a(PaperBox), b(LandscapeButton);
        PaperBox->setCurrentIndex(PaperBox->findData(tmpl::kCustomPaper));
        PortraitButton->setChecked(true);
    }
    WidthEdit->setEnabled(true);
    HeightEdit->setEnabled(true);
    // Paper sizes come in tenths of a millimetre and margins in page units, hence the two
    // conversions.
    WidthEdit->setValue(laid.PaperWidth / 10.0);
    HeightEdit->setValue(laid.PaperHeight / 10.0);
    LeftMarginEdit->setValue(unitsToMm(laid.LeftMargin));
    TopMarginEdit->setValue(unitsToMm(laid.TopMargin));
    RightMarginEdit->setValue(unitsToMm(laid.RightMargin));
    BottomMarginEdit->setValue(unitsToMm(laid.BottomMargin));
    // Columns are reset to 1 with no gap. Store writes these before applySheet lays the sheet on.
    ColumnsEdit->setValue(1);
    ColumnGapEdit->setValue(0);
    m_sheetCleared = false;
    // fit.worstMm is the largest placement difference, shown in the caption.
    showSheet(*laid.Sheet, fit.worstMm);
}

void TfrPgoptForm::showSheet(const tmpl::StockSheet& sheet, double worstMm) {
    const tmpl::LabelShape& label = sheet.label;
    // Round, CD and ellipse labels are named by kind. Any other kind is a rectangle, called
    // rounded when its corner radius is positive.
    const QString shape = label.kind == tmpl::LabelShape::Kind::Round     ? QStringLiteral("圆形")
                          : label.kind == tmpl::LabelShape::Kind::Cd      ? QStringLiteral("光盘")
                          : label.kind == tmpl::LabelShape::Kind::Ellipse ? QStringLiteral("椭圆")
                          : label.cornerRadius > 0                        ? QStringLiteral("圆角矩形")
                                                                          : QStringLiteral("矩形");
    // The label count is the number of cells stockCells gives for the sheet. The difference is
    // always shown to two decimals, unlike the trimmed sizes.
    SheetLabel->setText(QStringLiteral("%1：%2 张%3标签，%4 × %5 mm，纸张 %6 × %7 mm\n每张标签按标签纸上的位置打印"
                                       "（最多相差 %8 mm）")
                            .arg(sheet.name)
                            .arg(tmpl::stockCells(sheet).size())
                            .arg(shape, mmText(label.width), mmText(label.height), mmText(sheet.paperWidth),
                                 mmText(sheet.paperHeight), QString::number(worstMm, 'f', 2)));
    ClearSheetButton->setEnabled(true);
    // The dialog grows to the caption's lines rather than squeezing the
    // fields above it.
    if (layout() != nullptr) {
        layout()->activate();
        // expandedTo only grows the dialog, so a shorter caption never shrinks it.
        resize(size().expandedTo(sizeHint()));
    }
}

void TfrPgoptForm::calibrate() {
    // Adapts output::printPage to the calibration dialog's print callback, with a fixed job title.
    const auto print = [](const QString& printer, const tmpl::TfrPreparedPage& page,
                          const tmpl::PageCalibration& calibration, QString& error) {
        return output::printPage(printer, page, calibration, QStringLiteral("mirel calibration"), error);
    };
    // m_calibrationPage is set only by Load, so calibration prints the page as it was loaded, not
    // as edited, and Load must run before this.
    production::CalibrationDialog dialog(m_calibrationPage, print, tmpl::printers().CurrentPrinter(), this);
    mirel::ui::dialogs().exec(dialog);
}

void TfrPgoptForm::Load(const tmpl::TfrPage& page) {
    m_calibrationPage = production::calibrationPage(page);
    {
        // Blocked so the stored width and height are neither replaced from the paper table nor
        // swapped by the orientation change.
        const QSignalBlocker a(PaperBox), b(LandscapeButton);
        // A size code missing from the table selects the custom entry. Orientation 1 is landscape,
        // and any other value is portrait.
        const int index = PaperBox->findData(tmpl::findPaperSize(page.Size) ? page.Size : tmpl::kCustomPaper);
        PaperBox->setCurrentIndex(index);
        (page.Orientation == 1 ? LandscapeButton : PortraitButton)->setChecked(true);
    }
    WidthEdit->setValue(page.PaperWidth / 10.0);
    HeightEdit->setValue(page.PaperHeight / 10.0);
    // Unlocked by hand because paperChanged did not run.
    const bool custom = PaperBox->currentData().toInt() == tmpl::kCustomPaper;
    WidthEdit->setEnabled(custom);
    HeightEdit->setEnabled(custom);
    LeftMarginEdit->setValue(unitsToMm(page.LeftMargin));
    TopMarginEdit->setValue(unitsToMm(page.TopMargin));
    RightMarginEdit->setValue(unitsToMm(page.RightMargin));
    BottomMarginEdit->setValue(unitsToMm(page.BottomMargin));
    ColumnsEdit->setValue(page.Columns);
    ColumnGapEdit->setValue(unitsToMm(page.ColumnGap));
    // A sheet chosen earlier in this form is forgotten. The page's own sheet stays on the page
    // unless it is cleared.
    m_sheet.reset();
    m_sheetCleared = false;
    if (page.Sheet) {
        // The caption of a sheet already on the page shows the placement error computed for it.
        showSheet(*page.Sheet, production::placementError(*page.Sheet));
    } else {
        SheetLabel->setText(noSheetText());
        ClearSheetButton->setEnabled(false);
    }
}

void TfrPgoptForm::Store(tmpl::TfrPage& page) const {
    page.Size = PaperBox->currentData().toInt();
    page.Orientation = LandscapeButton->isChecked() ? 1 : 0;
    page.PaperWidth = tenths(WidthEdit->value());
    page.PaperHeight = tenths(HeightEdit->value());
    // ApplyPaper sees the new code, orientation, width and height together, before any margin is
    // written.
    page.ApplyPaper();
    // Lengths are shown to a tenth of a millimetre; one left as shown keeps its
    // exact page units.
    const auto setUnits = [](std::int32_t& stored, double mm) {
        // Example: a stored margin that rounds to 5.0 mm, with the box still at 5.0, keeps its
        // exact units. Changing the box to 5.1 stores mmToUnits(5.1).
        if (std::lround(unitsToMm(stored) * 10) != std::lround(mm * 10))
            stored = mmToUnits(mm);
    };
    setUnits(page.LeftMargin, LeftMarginEdit->value());
    setUnits(page.TopMargin, TopMarginEdit->value());
    setUnits(page.RightMargin, RightMarginEdit->value());
    setUnits(page.BottomMargin, BottomMarginEdit->value());
    page.Columns = ColumnsEdit->value();
    setUnits(page.ColumnGap, ColumnGapEdit->value());
    // A stock sheet is laid on in whole page units, not the tenths shown.
    if (m_sheet)
        production::applySheet(page, *m_sheet);
    else if (m_sheetCleared)
        page.Sheet.reset();
}

// Returns false on cancel, and page is left untouched.
bool editPageSetup(QWidget* parent, tmpl::TfrPage& page) {
    TfrPgoptForm form(parent);
    form.Load(page);
    if (mirel::ui::dialogs().exec(form) != QDialog::Accepted)
        return false;
    // Sheet contents are not compared. Choosing any sheet counts as a change, and so does gaining
    // or losing one.
    const auto fields = [](const tmpl::TfrPage& p) {
        return std::make_tuple(p.Size, p.PaperWidth, p.PaperHeight, p.Orientation, p.PaperBin, p.LeftMargin,
                               p.TopMargin, p.RightMargin, p.BottomMargin, p.Columns, p.ColumnGap);
    };
    const auto before = fields(page);
    const bool hadSheet = page.Sheet.has_value();
    form.Store(page);
    return fields(page) != before || form.ChosenSheet().has_value() || hadSheet != page.Sheet.has_value();
}

} // namespace mirel::designer
