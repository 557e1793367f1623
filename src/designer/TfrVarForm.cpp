/*
 * Edits a template's data dictionary as a two-level tree: categories at the top level hold
 * variables, and variables without a category sit beside them. Load turns the flat stored list
 * into the tree, and the name and value edits write straight into the current item. Variables
 * flattens the tree back into a list. Problem checks that flattened list for empty or repeated
 * names, and both OK and editDictionary refuse to store while it reports one. editDictionary runs
 * the form modally and replaces the dictionary's list only when the result differs.
 */
#include "designer/TfrVarForm.h"

#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "template/TfrDataDictionary.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace mirel::designer {
namespace {

// Item data role on column 0 that marks a category. Variable items never set it, so they read
// false.
constexpr int kIsCategory = Qt::UserRole;

bool isCategory(const QTreeWidgetItem* item) { return item && item->data(0, kIsCategory).toBool(); }

// Category rows are bold and fill only the name column.
QTreeWidgetItem* categoryItem(const QString& name) {
    auto* item = new QTreeWidgetItem({name});
    item->setData(0, kIsCategory, true);
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    return item;
}

QTreeWidgetItem* variableItem(const QString& name, const QString& value) { return new QTreeWidgetItem({name, value}); }

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// The form keeps a reference to sources, so they must outlive it; they feed the expression builder
// behind ExprButton.
TfrVarForm::TfrVarForm(const ExpressionSources& sources, QWidget* parent) : QDialog(parent), m_sources(sources) {
    setObjectName(QStringLiteral("frVarForm"));
    setWindowTitle(QStringLiteral("数据字典"));
    setFont(designerDialogFont());

    VarTree = new QTreeWidget(this);
    VarTree->setObjectName(QStringLiteral("VarTree"));
    VarTree->setHeaderLabels({QStringLiteral("变量"), QStringLiteral("值")});
    VarTree->setRootIsDecorated(true);
    VarTree->header()->setStretchLastSection(true);
    VarTree->setColumnWidth(0, 150);

    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    ExprButton = button(this, "ExprButton", QStringLiteral("…"));
    ExprButton->setToolTip(QStringLiteral("插入表达式"));
    ExprButton->setFixedWidth(32);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(ValueEdit, 1);
    valueRow->addWidget(ExprButton);
    auto* editForm = new QFormLayout;
    auto* nameLabel = new QLabel(QStringLiteral("名称(&N):"), this);
    nameLabel->setBuddy(NameEdit);
    auto* valueLabel = new QLabel(QStringLiteral("值(&V):"), this);
    valueLabel->setBuddy(ValueEdit);
    editForm->addRow(nameLabel, NameEdit);
    editForm->addRow(valueLabel, valueRow);

    AddCategoryButton = button(this, "AddCategoryButton", QStringLiteral("新建分类(&C)"));
    AddVariableButton = button(this, "AddVariableButton", QStringLiteral("新建变量(&A)"));
    DeleteButton = button(this, "DeleteButton", QStringLiteral("删除(&D)"));
    auto* side = new QVBoxLayout;
    side->addWidget(AddCategoryButton);
    side->addWidget(AddVariableButton);
    side->addWidget(DeleteButton);
    side->addStretch();
    auto* upper = new QHBoxLayout;
    upper->addWidget(VarTree, 1);
    upper->addLayout(side);

    const OkCancel buttons = addOkCancel(*this);
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;
    // OK closes the dialog only when Problem finds nothing. Otherwise it shows the message and the
    // dialog stays open for correction.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        const QString problem = Problem();
        if (problem.isEmpty()) {
            accept();
            return;
        }
        mirel::ui::dialogs().message(this, problem, QStringLiteral("错误"), mirel::ui::MessageIcon::Error);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper, 1);
    layout->addLayout(editForm);
    layout->addLayout(buttons.row);
    resize(460, 380);

    connect(VarTree, &QTreeWidget::currentItemChanged, this, &TfrVarForm::currentChanged);
    // Typing renames the current item as it goes, whether it is a category or a variable.
    connect(NameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (QTreeWidgetItem* item = VarTree->currentItem())
            item->setText(0, text);
    });
    // Categories have no value column, so typing in the value edit is ignored while one is
    // current.
    connect(ValueEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (QTreeWidgetItem* item = VarTree->currentItem(); item && !isCategory(item))
            item->setText(1, text);
    });
    connect(AddCategoryButton, &QPushButton::clicked, this, &TfrVarForm::AddCategoryClick);
    connect(AddVariableButton, &QPushButton::clicked, this, &TfrVarForm::AddVariableClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TfrVarForm::DeleteClick);
    connect(ExprButton, &QPushButton::clicked, this, &TfrVarForm::ExprButtonClick);
    // Sets the edits' enabled state for the still empty tree before Load runs.
    currentChanged();
}

void TfrVarForm::currentChanged() {
    QTreeWidgetItem* item = VarTree->currentItem();
    // Signals are blocked while the edits are refilled, so filling them from the item does not
    // pass back through the textChanged handlers into the tree.
    const QSignalBlocker a(NameEdit), b(ValueEdit);
    NameEdit->setEnabled(item != nullptr);
    NameEdit->setText(item ? item->text(0) : QString());
    const bool variable = item && !isCategory(item);
    ValueEdit->setEnabled(variable);
    ExprButton->setEnabled(variable);
    ValueEdit->setText(variable ? item->text(1) : QString());
    DeleteButton->setEnabled(item != nullptr);
}

void TfrVarForm::Load(const tmpl::TfrDataDictionary& dictionary) {
    VarTree->clear();
    QTreeWidgetItem* category = nullptr;
    for (const tmpl::DictionaryEntry& entry : dictionary.Variables) {
        // A leading blank marks a category, and substr drops that one blank. Each later variable
        // goes into the most recent category, and those before any category stay at the top level:
        // [a, " X", b] gives a, then X holding b.
        if (!entry.name.empty() && entry.name.front() == ' ') {
            category = categoryItem(uni(entry.name.substr(1)));
            VarTree->addTopLevelItem(category);
            continue;
        }
        QTreeWidgetItem* item = variableItem(uni(entry.name), uni(entry.value));
        if (category)
            category->addChild(item);
        else
            VarTree->addTopLevelItem(item);
    }
    VarTree->expandAll();
    // Selecting the first item fires currentItemChanged, which fills the edits from it.
    if (VarTree->topLevelItemCount() > 0)
        VarTree->setCurrentItem(VarTree->topLevelItem(0));
}

tmpl::DictionaryList TfrVarForm::Variables() const {
    // Variables of no category first, since everything after a category
    // belongs to it.
    tmpl::DictionaryList list;
    for (int i = 0; i < VarTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = VarTree->topLevelItem(i);
        // Names are trimmed, values are kept as typed.
        if (!isCategory(item))
            list.push_back({ansi(item->text(0).trimmed()), ansi(item->text(1))});
    }
    // The second pass adds each category entry with its blank prefix, followed by its variables.
    // The tree [a, X{b}, c] becomes a, c, " X", b.
    for (int i = 0; i < VarTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* category = VarTree->topLevelItem(i);
        if (!isCategory(category))
            continue;
        list.push_back({" " + ansi(category->text(0).trimmed()), {}});
        for (int j = 0; j < category->childCount(); ++j) {
            const QTreeWidgetItem* item = category->child(j);
            list.push_back({ansi(item->text(0).trimmed()), ansi(item->text(1))});
        }
    }
    return list;
}

QString TfrVarForm::Problem() const {
    // Names are stored without outer blanks: a variable whose name began with
    // one would come back as a category.
    QSet<QString> variables, categories;
    // Checking the flattened list sees the names as they will be stored, after trimming, so a name
    // of only blanks counts as empty.
    for (const tmpl::DictionaryEntry& entry : Variables()) {
        const bool category = !entry.name.empty() && entry.name.front() == ' ';
        const QString name = uni(category ? entry.name.substr(1) : entry.name);
        if (name.isEmpty())
            return category ? QStringLiteral("分类名称不能为空") : QStringLiteral("变量名称不能为空");
        // Categories and variables use separate sets, so a category may share a variable's name.
        // Only the first repeat found in stored order is reported.
        QSet<QString>& used = category ? categories : variables;
        if (used.contains(name))
            return (category ? QStringLiteral("分类名称重复: %1") : QStringLiteral("变量名称重复: %1")).arg(name);
        used.insert(name);
    }
    return {};
}

// Collects every name in the tree, categories and variables together, and returns the lowest free
// number. With 变量1 and 变量2 taken, the base 变量 gives 变量3.
QString TfrVarForm::unusedName(const QString& base) const {
    QSet<QString> used;
    for (QTreeWidgetItemIterator it(VarTree); *it; ++it)
        used.insert((*it)->text(0));
    for (int n = 1;; ++n)
        if (!used.contains(base + QString::number(n)))
            return base + QString::number(n);
}

void TfrVarForm::AddCategoryClick() {
    QTreeWidgetItem* item = categoryItem(unusedName(QStringLiteral("分类")));
    VarTree->addTopLevelItem(item);
    VarTree->setCurrentItem(item);
    // Focus and selection let the user type over the generated name at once.
    NameEdit->setFocus();
    NameEdit->selectAll();
}

void TfrVarForm::AddVariableClick() {
    QTreeWidgetItem* current = VarTree->currentItem();
    // A selected category takes the new variable, and a selected variable passes on its parent.
    // That parent is null for a top-level variable, and with nothing selected the variable also
    // goes to the top level.
    QTreeWidgetItem* category = isCategory(current) ? current : current ? current->parent() : nullptr;
    QTreeWidgetItem* item = variableItem(unusedName(QStringLiteral("变量")), QString());
    if (category) {
        category->addChild(item);
        category->setExpanded(true);
    } else {
        VarTree->addTopLevelItem(item);
    }
    VarTree->setCurrentItem(item);
    NameEdit->setFocus();
    NameEdit->selectAll();
}

void TfrVarForm::DeleteClick() {
    QTreeWidgetItem* item = VarTree->currentItem();
    if (!item)
        return;
    // Deleting the item removes it from the tree along with any child variables. The edits are
    // then refilled for whichever item is current afterwards.
    delete item;
    currentChanged();
}

void TfrVarForm::ExprButtonClick() {
    // chooseExpression edits the value in place and returns true when accepted. Setting the text
    // then reaches the item through the ValueEdit handler.
    AnsiString value = ansi(ValueEdit->text());
    if (chooseExpression(this, m_sources, value))
        ValueEdit->setText(uni(value));
}

bool editDictionary(QWidget* parent, tmpl::TfrDataDictionary& dictionary, const ExpressionSources& sources) {
    TfrVarForm form(sources, parent);
    form.Load(dictionary);
    if (mirel::ui::dialogs().exec(form) != QDialog::Accepted)
        return false;
    // A scripted answer may confirm without pressing OK: a list that cannot be
    // stored is not stored.
    if (!form.Problem().isEmpty())
        return false;
    tmpl::DictionaryList variables = form.Variables();
    // An unchanged list leaves the dictionary alone and returns false, so callers see true only
    // for a real edit.
    if (variables == dictionary.Variables)
        return false;
    dictionary.Variables = std::move(variables);
    return true;
}

} // namespace mirel::designer
