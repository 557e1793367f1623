/*
 * Lays out the label data page as a two-column grid: the template path edit with a folder action,
 * five captioned line edits, a hint row and a link that emits codePanelToggled. The accessors read
 * and write the edits directly and cache nothing, so each value is whatever the edit holds at the
 * moment of the call. text(Field) and texts() map the same edits to fields, and setTexts writes
 * them back.
 */
#include "app/LabelDataPage.h"

#include "app/Controls.h"
#include "app/PageWidgets.h"
#include "app/Pictures.h"
#include "core/HomeFolder.h"
#include "core/ui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace mirel::app {

LabelDataPage::LabelDataPage(QWidget* parent) : QWidget(parent) {
    QWidget* page = this;
    page->setObjectName(QStringLiteral("yl"));
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(14, 10, 14, 8);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(7);

    // Row 0 holds the caption across both columns and row 1 the path edit, so the captioned rows
    // start at row 2.
    layout->addWidget(label(page, QStringLiteral("打开条形码标签设计模板文件:"), "Label2"), 0, 0, 1, 2);
    cxButtonEdit1 = textEdit(page, "cxButtonEdit1", QString());
    // The trailing action sits inside the edit and acts as its browse button.
    QAction* ellipsis =
        cxButtonEdit1->addAction(glyphIcon(Glyph::Folder, palette::kBrand), QLineEdit::TrailingPosition);
    ellipsis->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    ellipsis->setToolTip(QStringLiteral("选择标签模板文件"));
    connect(ellipsis, &QAction::triggered, this, &LabelDataPage::cxButtonEdit1PropertiesButtonClick);
    layout->addWidget(cxButtonEdit1, 1, 0, 1, 2);

    // These defaults show until setTexts puts other texts in.
    cxTextEdit2 = textEdit(page, "cxTextEdit2", QStringLiteral("BJ"));
    cxTextEdit5 = textEdit(page, "cxTextEdit5", QStringLiteral("0000000000"));
    cxTextEdit3 = textEdit(page, "cxTextEdit3", QStringLiteral("**"));
    cxTextEdit1 = textEdit(page, "cxTextEdit1", QStringLiteral("含量：120g"));
    cxTextEdit4 = textEdit(page, "cxTextEdit4", QStringLiteral("价格：3.5元"));
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"编 头:", cxTextEdit2},     {"条形码编号:", cxTextEdit5}, {"编 尾:", cxTextEdit3},
        {"数据扩充1:", cxTextEdit1}, {"数据扩充2:", cxTextEdit4},
    };
    int row = 2;
    int number = 3;
    // The captions are named Label3 to Label7 in this order, which lets the hint caption below
    // continue as Label8.
    for (const auto& [caption, edit] : rows) {
        QLabel* l = label(page, QString::fromUtf8(caption), QStringLiteral("Label%1").arg(number++).toLatin1());
        l->setBuddy(edit);
        layout->addWidget(l, row, 0, Qt::AlignRight);
        layout->addWidget(edit, row, 1);
        ++row;
    }
    auto* hint = new QHBoxLayout;
    QLabel* hintCaption = label(page, QStringLiteral("提示："), "Label8");
    hintCaption->setStyleSheet(QStringLiteral("color: #c8102e;"));
    QLabel* hintText = label(page, QStringLiteral("模板中用 [编头] [条形码编号] 等名称引用这些内容。"));
    hintText->setStyleSheet(QStringLiteral("color: #7a8694;"));
    hintText->setWordWrap(true);
    hint->addWidget(hintCaption, 0, Qt::AlignTop);
    hint->addWidget(hintText, 1);
    // After the five rows, row is 7: the hint goes in row 7, the link in row 8, and the stretch in
    // row 9 pushes everything to the top.
    layout->addLayout(hint, row++, 0, 1, 2);
    Label9 = new LinkLabel(QStringLiteral("二维码－>"), page);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setStyleSheet(QStringLiteral("color: #1e5a96;"));
    connect(Label9, &LinkLabel::clicked, this, &LabelDataPage::codePanelToggled);
    layout->addWidget(Label9, row++, 1, Qt::AlignRight);
    layout->setRowStretch(row, 1);
    // Only the edit column stretches, so the captions keep their width.
    layout->setColumnStretch(1, 1);
}

QString LabelDataPage::text(Field field) const {
    switch (field) {
    case Field::Prefix: return cxTextEdit2->text();
    case Field::Serial: return cxTextEdit5->text();
    case Field::Suffix: return cxTextEdit3->text();
    case Field::Data1: return cxTextEdit1->text();
    case Field::Data2: return cxTextEdit4->text();
    }
    // Reached only for a value outside the enumerators, which all return above.
    return {};
}

QString LabelDataPage::templatePath() const { return cxButtonEdit1->text(); }

void LabelDataPage::setTemplatePath(const QString& path) { cxButtonEdit1->setText(path); }

LabelDataTexts LabelDataPage::texts() const {
    // The positions must match the member order of LabelDataTexts, which setTexts shows by name:
    // template path, prefix, serial, suffix, data1, data2.
    return LabelDataTexts{cxButtonEdit1->text(), cxTextEdit2->text(), cxTextEdit5->text(),
                          cxTextEdit3->text(),   cxTextEdit1->text(), cxTextEdit4->text()};
}

void LabelDataPage::setTexts(const LabelDataTexts& texts) {
    cxTextEdit1->setText(texts.data1);
    cxTextEdit4->setText(texts.data2);
    cxButtonEdit1->setText(texts.templatePath);
    cxTextEdit2->setText(texts.prefix);
    cxTextEdit5->setText(texts.serial);
    cxTextEdit3->setText(texts.suffix);
}

// The picker starts in the home folder's template subfolder. Cancelling leaves the edit as it was,
// and a chosen path is stored with native separators.
void LabelDataPage::cxButtonEdit1PropertiesButtonClick() {
    ui::FileDialogOptions options;
    options.title = QStringLiteral("mirel标签文件");
    options.filter = QStringLiteral("条形码文件(*.frf)|*.frf");
    options.initialFolder = core::homePath(QStringLiteral("模板"));
    if (const std::optional<QString> path = ui::dialogs().openFile(window(), options))
        cxButtonEdit1->setText(QDir::toNativeSeparators(*path));
}

} // namespace mirel::app
