/*
 * Lets the operator pick one field of one dataset and returns it as the bracketed reference built
 * by fieldReferenceText. Changing the dataset combo runs showDataset, which refills the field list
 * from m_datasets and disables OK until a row becomes current. OK and a double click accept only
 * while a field is current. chooseDataField pre-selects the reference it is given through Select,
 * runs the dialog and writes back the new reference only when the dialog is accepted.
 */
#include "designer/TfrFieldsForm.h"

#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "designer/TfrExprForm.h"
#include "template/FieldReference.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirel::designer {

TfrFieldsForm::TfrFieldsForm(const std::vector<DataFieldSource>& datasets, QWidget* parent)
    : QDialog(parent), m_datasets(datasets) {
    setObjectName(QStringLiteral("frFieldsForm"));
    setWindowTitle(QStringLiteral("选择数据字段"));
    setFont(designerDialogFont());

    auto* datasetLabel = new QLabel(QStringLiteral("数据集(&D):"), this);
    DatasetBox = new QComboBox(this);
    DatasetBox->setObjectName(QStringLiteral("DatasetBox"));
    for (const DataFieldSource& d : m_datasets)
        DatasetBox->addItem(d.dataset);
    datasetLabel->setBuddy(DatasetBox);
    auto* fieldLabel = new QLabel(QStringLiteral("字段(&F):"), this);
    FieldList = new QListWidget(this);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    fieldLabel->setBuddy(FieldList);

    const OkCancel buttons = addOkCancel(*this);
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;
    // Acceptance checks the current item again, so OK does not close the dialog while no field is
    // chosen.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (FieldList->currentItem())
            accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(datasetLabel);
    layout->addWidget(DatasetBox);
    layout->addWidget(fieldLabel);
    layout->addWidget(FieldList, 1);
    layout->addLayout(buttons.row);
    resize(280, 320);

    connect(DatasetBox, &QComboBox::currentIndexChanged, this, &TfrFieldsForm::showDataset);
    connect(FieldList, &QListWidget::itemDoubleClicked, this, [this] { OkButton->click(); });
    connect(FieldList, &QListWidget::currentRowChanged, this,
            [this] { OkButton->setEnabled(FieldList->currentItem() != nullptr); });
    // The first addItem already made row 0 current before this signal was connected, so the first
    // dataset's fields are shown here by hand. With no datasets the index is -1 and the list stays
    // empty.
    showDataset(DatasetBox->currentIndex());
}

void TfrFieldsForm::showDataset(int index) {
    FieldList->clear();
    if (index >= 0 && index < static_cast<int>(m_datasets.size()))
        FieldList->addItems(m_datasets[static_cast<size_t>(index)].fields);
    // Refilling drops the current row, so OK stays off until a new row is picked and
    // currentRowChanged turns it back on.
    OkButton->setEnabled(false);
}

void TfrFieldsForm::Select(const AnsiString& reference) {
    const auto parsed = tmpl::parseFieldReference(reference);
    if (!parsed)
        return;
    const int d = DatasetBox->findText(uni(parsed->dataset));
    if (d < 0)
        return;
    // When the index changes, this refills the list through showDataset. When that dataset is
    // already current, the list filled in the constructor already holds its fields.
    DatasetBox->setCurrentIndex(d);
    const auto found = FieldList->findItems(uni(parsed->field), Qt::MatchExactly);
    if (!found.isEmpty())
        FieldList->setCurrentItem(found.front());
}

QString TfrFieldsForm::Reference() const {
    if (!FieldList->currentItem() || DatasetBox->currentIndex() < 0)
        return {};
    return fieldReferenceText(DatasetBox->currentText(), FieldList->currentItem()->text());
}

bool chooseDataField(QWidget* parent, const std::vector<DataFieldSource>& datasets, AnsiString& field) {
    TfrFieldsForm form(datasets, parent);
    form.Select(field);
    // A cancelled dialog or an empty reference leaves field as it came in.
    if (mirel::ui::dialogs().exec(form) != QDialog::Accepted || form.Reference().isEmpty())
        return false;
    field = ansi(form.Reference());
    return true;
}

} // namespace mirel::designer
