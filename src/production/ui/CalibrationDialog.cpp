/*
 * Shows a printer's stored offset and scale in four spin boxes, saves them back, and prints the
 * calibration page using whatever the boxes hold. The constructor builds the widgets and connects
 * the signals. It then calls printerChanged once, so the fields show the first printer's stored
 * values. Each read and save makes a fresh CalibrationStore, so the file is read again at each
 * change of printer. Any CalibrationError from the store is shown in a message box. A failed save
 * keeps the dialog open so the values are not lost.
 */
#include "production/ui/CalibrationDialog.h"

#include "core/Format.h"
#include "core/ui/Dialogs.h"
#include "production/PrinterCalibration.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirel::production {

namespace {

const QString kCaption = QStringLiteral("打印机校准");

// The range comes from the caller's bounds, so the box clamps typed values into them rather than
// leaving them to calibrationProblem.
QDoubleSpinBox* edit(QWidget* parent, const char* name, double low, double high, int decimals, double step,
                     const QString& suffix) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    return box;
}

// Brace initialisation fills the calibration's fields in declaration order, so the order here
// (offset x, offset y, scale x, scale y) must match how PageCalibration declares them.
tmpl::PageCalibration shown(const CalibrationDialog& d) {
    return {d.OffsetXEdit->value(), d.OffsetYEdit->value(), d.ScaleXEdit->value(), d.ScaleYEdit->value()};
}

} // namespace

CalibrationDialog::CalibrationDialog(tmpl::TfrPreparedPage page, CalibrationPagePrinter print, const QString& printer,
                                     QWidget* parent)
    : QDialog(parent), m_page(std::move(page)), m_print(std::move(print)) {
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(kCaption);

    PrinterBox = new QComboBox(this);
    PrinterBox->setObjectName(QStringLiteral("PrinterBox"));
    PrinterBox->addItems(QPrinterInfo::availablePrinterNames());
    // When `printer` is empty or not installed, findText gives -1 and the box keeps its first
    // printer as current.
    if (const int index = PrinterBox->findText(printer); index >= 0)
        PrinterBox->setCurrentIndex(index);
    const QString mm = QStringLiteral(" mm");
    // Two decimals in 0.1 mm steps for the offsets; four decimals in 0.001 steps for the scales,
    // so a scale such as 1.0125 fits.
    OffsetXEdit = edit(this, "OffsetXEdit", -kMostCalibrationOffset, kMostCalibrationOffset, 2, 0.1, mm);
    OffsetYEdit = edit(this, "OffsetYEdit", -kMostCalibrationOffset, kMostCalibrationOffset, 2, 0.1, mm);
    ScaleXEdit = edit(this, "ScaleXEdit", kLeastCalibrationScale, kMostCalibrationScale, 4, 0.001, QString());
    ScaleYEdit = edit(this, "ScaleYEdit", kLeastCalibrationScale, kMostCalibrationScale, 4, 0.001, QString());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("打印机(&P):"), PrinterBox);
    form->addRow(QStringLiteral("水平偏移(&X):"), OffsetXEdit);
    form->addRow(QStringLiteral("垂直偏移(&Y):"), OffsetYEdit);
    form->addRow(QStringLiteral("水平缩放:"), ScaleXEdit);
    form->addRow(QStringLiteral("垂直缩放:"), ScaleYEdit);
    auto* note = new QLabel(QStringLiteral("偏移为正时向右、向下移动，为负时向左、向上移动；缩放以纸张左上角为基准，"
                                           "1 为原尺寸。\n打印校准页后用直尺量出标尺与纸边的偏差，填入后保存。"),
                            this);
    note->setWordWrap(true);

    SaveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    PageButton = new QPushButton(QStringLiteral("打印校准页(&T)"), this);
    PageButton->setObjectName(QStringLiteral("PageButton"));
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PageButton);
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(buttons);

    // With no printer installed, every control but Close is disabled, so save and printPage cannot
    // run with an empty printer name from this dialog.
    const bool any = PrinterBox->count() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{PrinterBox, OffsetXEdit, OffsetYEdit, ScaleXEdit, ScaleYEdit,
                                                      SaveButton, PageButton})
        w->setEnabled(any);
    if (!any)
        note->setText(QStringLiteral("没有安装打印机，无法校准。"));

    // The items and the current index were set before this connection, which is why the
    // constructor calls printerChanged itself afterwards.
    connect(PrinterBox, &QComboBox::currentIndexChanged, this, &CalibrationDialog::printerChanged);
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(PageButton, &QPushButton::clicked, this, &CalibrationDialog::printPage);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    printerChanged();
}

// Starts from a default calibration, so with no printers or after a read error the fields show
// PageCalibration's defaults rather than the previous printer's values.
void CalibrationDialog::printerChanged() {
    tmpl::PageCalibration stored;
    if (PrinterBox->count() > 0) {
        try {
            stored = CalibrationStore().of(PrinterBox->currentText());
        } catch (const CalibrationError& e) {
            mirel::ui::dialogs().message(
                this, mirel::ui::failureText(QStringLiteral("无法读取打印机校准。"), QString::fromUtf8(e.what())),
                kCaption, mirel::ui::MessageIcon::Error);
        }
    }
    OffsetXEdit->setValue(stored.offsetX);
    OffsetYEdit->setValue(stored.offsetY);
    ScaleXEdit->setValue(stored.scaleX);
    ScaleYEdit->setValue(stored.scaleY);
}

// Success means store threw nothing. Returning false keeps the Save handler from accepting, so the
// dialog stays open with the values still in it.
bool CalibrationDialog::save() {
    try {
        CalibrationStore().store(PrinterBox->currentText(), shown(*this));
        return true;
    } catch (const CalibrationError& e) {
        mirel::ui::dialogs().message(
            this, mirel::ui::failureText(QStringLiteral("无法保存打印机校准。"), QString::fromUtf8(e.what())), kCaption,
            mirel::ui::MessageIcon::Error);
        return false;
    }
}

void CalibrationDialog::printPage() {
    // The page shows the values in the fields, saved or not, so a correction
    // can be tried before it is kept.
    QString error;
    const QString job = m_print(PrinterBox->currentText(), m_page, shown(*this), error);
    // Only an empty job with a reason counts as a failure. Any other result reaches the
    // information message with the job as returned.
    if (job.isEmpty() && !error.isEmpty()) {
        mirel::ui::dialogs().message(this, mirel::ui::failureText(QStringLiteral("校准页没有打印。"), error), kCaption,
                                     mirel::ui::MessageIcon::Error);
        return;
    }
    mirel::ui::dialogs().message(this, core::format(QStringLiteral("校准页已打印（打印作业 %1）。"), job), kCaption,
                                 mirel::ui::MessageIcon::Information);
}

} // namespace mirel::production
