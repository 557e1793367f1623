/*
 * Lets the user search the catalogue's stock sheets and pick one. The catalogue is read once in
 * the constructor and kept in m_catalogue. Each edit of the search field reruns search, which
 * rebuilds the list from searchSheets and stores each row's index into m_catalogue.sheets. Chosen
 * maps the selected row back through that index and returns a copy. OK is enabled only while a row
 * is selected. Without an installed catalogue, the field and list are disabled and the status
 * names the folder.
 */
#include "production/ui/LabelSheetDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mirel::production {

namespace {

// Four significant digits: 63.9875 gives "63.99", 38.1 gives "38.1", 210 gives "210".
QString mm(double value) { return QString::number(value, 'g', 4); }

} // namespace

// Paper named "Other" has no name worth showing, so its size in millimetres takes its place; any
// other paper is shown by name.
QString sheetCaption(const LabelSheet& s) {
    return QStringLiteral("%1：%2 × %3 张，%4 × %5 mm，%6")
        .arg(s.Name())
        .arg(s.columns)
        .arg(s.rows)
        .arg(mm(s.width), mm(s.height),
             s.paper == QLatin1String("Other") ? QStringLiteral("%1 × %2 mm").arg(mm(s.paperWidth), mm(s.paperHeight))
                                               : s.paper);
}

LabelSheetDialog::LabelSheetDialog(QWidget* parent, const QString& folder)
    : QDialog(parent), m_catalogue(readSheetCatalogue(folder)) {
    setObjectName(QStringLiteral("LabelSheetDialog"));
    setWindowTitle(QStringLiteral("选择标签纸"));
    resize(720, 480);

    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("品牌或型号，如 Avery L7160"));
    SearchEdit->setClearButtonEnabled(true);
    SheetList = new QTreeWidget(this);
    SheetList->setObjectName(QStringLiteral("SheetList"));
    SheetList->setRootIsDecorated(false);
    SheetList->setUniformRowHeights(true);
    SheetList->setHeaderLabels({QStringLiteral("品牌"), QStringLiteral("型号"), QStringLiteral("说明"),
                                QStringLiteral("纸张"), QStringLiteral("标签尺寸"), QStringLiteral("排列")});
    SheetList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    CancelButton = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("查找(&F):"), this));
    // Item 0 is the label just added. Making SearchEdit its buddy lets the &F mnemonic move focus
    // to the search field.
    qobject_cast<QLabel*>(layout->itemAt(0)->widget())->setBuddy(SearchEdit);
    layout->addWidget(SearchEdit);
    layout->addWidget(SheetList, 1);
    layout->addWidget(StatusLabel);
    layout->addWidget(buttons);

    connect(SearchEdit, &QLineEdit::textChanged, this, &LabelSheetDialog::search);
    connect(SheetList, &QTreeWidget::itemSelectionChanged, this,
            [this] { OkButton->setEnabled(!SheetList->selectedItems().isEmpty()); });
    // A double-click accepts at once, without OK.
    connect(SheetList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    if (!m_catalogue.installed) {
        SearchEdit->setEnabled(false);
        SheetList->setEnabled(false);
        StatusLabel->setText(QStringLiteral("未安装标签纸目录（软件包 glabels-data）：%1").arg(m_catalogue.folder));
    }
    // The first run matches the list and the OK button to the empty search field; with no
    // catalogue it only clears the list and disables OK.
    search();
}

void LabelSheetDialog::search() {
    SheetList->clear();
    // Clearing drops the selection, so OK is turned off here rather than left to the selection
    // signal.
    OkButton->setEnabled(false);
    if (!m_catalogue.installed)
        return;
    const std::vector<const LabelSheet*> found = searchSheets(m_catalogue, SearchEdit->text());
    QList<QTreeWidgetItem*> items;
    for (const LabelSheet* s : found) {
        auto* item = new QTreeWidgetItem(QStringList{s->brand, s->part, s->description, s->paper,
                                                     QStringLiteral("%1 × %2 mm").arg(mm(s->width), mm(s->height)),
                                                     QStringLiteral("%1 × %2").arg(s->columns).arg(s->rows)});
        // The sheet's index in the catalogue.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(s - m_catalogue.sheets.data()));
        items.push_back(item);
    }
    SheetList->addTopLevelItems(items);
    // Counts the sheets listed, then adds how many catalogue files were skipped, if any.
    QString status = QStringLiteral("找到 %1 种标签纸").arg(found.size());
    if (!m_catalogue.skippedFiles.isEmpty())
        status += QStringLiteral("（%1 个无法识别的文件已跳过）").arg(m_catalogue.skippedFiles.size());
    StatusLabel->setText(status);
}

std::optional<LabelSheet> LabelSheetDialog::Chosen() const {
    const QList<QTreeWidgetItem*> selected = SheetList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // Only the first selected row counts. at() throws rather than read past the vector, and the
    // sheet is returned as a copy, so it stays valid after the dialog is gone.
    return m_catalogue.sheets.at(selected.front()->data(0, Qt::UserRole).toULongLong());
}

} // namespace mirel::production
