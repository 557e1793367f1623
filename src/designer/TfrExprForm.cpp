/*
 * Runs a dialog for writing a report expression. The constructor turns the given sources into an
 * ordered list of categories: label variables, dictionary variables, system variables, one
 * category per dataset, then functions. Choosing a category fills the item list, and inserting an
 * item writes bracketed reference or call text at the edit's cursor. OK accepts only when
 * BracketText parses the text. chooseExpression wraps the dialog and writes the text back only
 * when it is accepted.
 */
#include "designer/TfrExprForm.h"

#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "engine/Expression.h"
#include "template/TfrDataDictionary.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirel::designer {
namespace {

// Whether the cursor stands inside a bracketed term of a memo line: more "["
// than "]" before it.
bool insideBracket(const QString& text, int cursor) {
    // Stray closing brackets are ignored, so "]x[" counts as depth 1. With "a [b" and cursor 4 the
    // depth is 1, so the result is true. A cursor past the end stops at the text's length.
    int depth = 0;
    for (int i = 0; i < cursor && i < text.size(); ++i) {
        if (text[i] == QLatin1Char('['))
            ++depth;
        else if (text[i] == QLatin1Char(']') && depth > 0)
            --depth;
    }
    return depth > 0;
}

} // namespace

// Entries whose first character is the terminator are skipped, so only named system variables
// reach the list.
QStringList standardSystemVariables() {
    QStringList names;
    for (const char* name : tmpl::kSystemVariableNames)
        if (*name)
            names << QString::fromLatin1(name);
    return names;
}

// InsertItem uses the text before "(" as the function name, so each hint must begin with the name
// followed by "(".
QStringList standardFunctionHints() {
    return {
        QStringLiteral("IF(condition, then, else)"),
        QStringLiteral("STR(x)"),
        QStringLiteral("INT(x)"),
        QStringLiteral("FRAC(x)"),
        QStringLiteral("ABS(x)"),
        QStringLiteral("ROUND(x, decimals)"),
        QStringLiteral("MIN(a, b, ...)"),
        QStringLiteral("MAX(a, b, ...)"),
        QStringLiteral("STRTOINT(s)"),
        QStringLiteral("STRTOFLOAT(s)"),
        QStringLiteral("FORMATFLOAT(pattern, x)"),
        QStringLiteral("FORMATDATETIME(pattern, date)"),
        QStringLiteral("DATETOSTR(date)"),
        QStringLiteral("TIMETOSTR(time)"),
        QStringLiteral("STRTODATE(s)"),
        QStringLiteral("DATE()"),
        QStringLiteral("TIME()"),
        QStringLiteral("NOW()"),
        QStringLiteral("ENCODEDATE(year, month, day)"),
        QStringLiteral("YEAROF(date)"),
        QStringLiteral("MONTHOF(date)"),
        QStringLiteral("DAYOF(date)"),
        QStringLiteral("INCMONTH(date, months)"),
        QStringLiteral("LENGTH(s)"),
        QStringLiteral("COPY(s, from, count)"),
        QStringLiteral("SUBSTR(s, from, count)"),
        QStringLiteral("POS(part, s)"),
        QStringLiteral("UPPERCASE(s)"),
        QStringLiteral("LOWERCASE(s)"),
        QStringLiteral("TRIM(s)"),
        QStringLiteral("TRIMLEFT(s)"),
        QStringLiteral("TRIMRIGHT(s)"),
    };
}

// For dataset "D" and field "F" the result is [D."F"]; the field name is always quoted, the
// dataset name never is.
QString fieldReferenceText(const QString& dataset, const QString& field) {
    return QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
}

TfrExprForm::TfrExprForm(const ExpressionSources& sources, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frExprForm"));
    setWindowTitle(QStringLiteral("表达式"));
    setFont(designerDialogFont());

    // The order of these push_backs fixes each category's row in CategoryList, because the list is
    // filled from m_categories in the same order and row numbers index it directly.
    m_categories.push_back({QStringLiteral("标签变量"), Kind::Name, {}, sources.labelVariables});
    QStringList dictionary;
    // With no dictionary, its category is still listed, only empty. Entries whose names start with
    // a space are category headings and are skipped.
    if (sources.dictionary)
        for (const tmpl::DictionaryEntry& entry : sources.dictionary->Variables)
            if (!entry.name.empty() && entry.name.front() != ' ') // categories are no variables
                dictionary << uni(entry.name);
    m_categories.push_back({QStringLiteral("字典变量"), Kind::Name, {}, dictionary});
    m_categories.push_back({QStringLiteral("系统变量"), Kind::Name, {}, sources.systemVariables});
    for (const DataFieldSource& dataset : sources.datasets)
        m_categories.push_back({dataset.dataset, Kind::Field, dataset.dataset, dataset.fields});
    m_categories.push_back({QStringLiteral("函数"), Kind::Function, {}, sources.functions});

    auto* exprLabel = new QLabel(QStringLiteral("表达式(&E):"), this);
    ExprEdit = new QLineEdit(this);
    ExprEdit->setObjectName(QStringLiteral("ExprEdit"));
    exprLabel->setBuddy(ExprEdit);
    CategoryList = new QListWidget(this);
    CategoryList->setObjectName(QStringLiteral("CategoryList"));
    for (const Category& c : m_categories)
        CategoryList->addItem(c.title);
    ItemList = new QListWidget(this);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    // The label is kept one text line plus 4 pixels tall, so the layout does not shift when a
    // function hint appears or is cleared.
    HintLabel->setMinimumHeight(HintLabel->fontMetrics().height() + 4);
    InsertButton = new QPushButton(QStringLiteral("插入(&I)"), this);
    InsertButton->setObjectName(QStringLiteral("InsertButton"));

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("分类"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("项目"), this), 0, 1);
    lists->addWidget(CategoryList, 1, 0);
    lists->addWidget(ItemList, 1, 1);
    lists->setColumnStretch(0, 2);
    lists->setColumnStretch(1, 3);
    auto* insertRow = new QHBoxLayout;
    insertRow->addWidget(HintLabel, 1);
    insertRow->addWidget(InsertButton);

    const OkCancel buttons = addOkCancel(*this);
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;
    // If Problem returns a parser message, it is shown and the dialog stays open; only an empty
    // result accepts.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (const QString problem = Problem(); !problem.isEmpty())
            mirel::ui::dialogs().message(this,
                                         mirel::ui::failureText(QStringLiteral("表达式写得不对，无法计算。"), problem),
                                         QStringLiteral("表达式错误"), mirel::ui::MessageIcon::Error);
        else
            accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exprLabel);
    layout->addWidget(ExprEdit);
    layout->addLayout(lists, 1);
    layout->addLayout(insertRow);
    layout->addLayout(buttons.row);
    resize(460, 340);

    // The connections are made before setCurrentRow(0), so that call fills the item list with the
    // first category through ShowCategory.
    connect(CategoryList, &QListWidget::currentRowChanged, this, &TfrExprForm::ShowCategory);
    connect(ItemList, &QListWidget::currentRowChanged, this, &TfrExprForm::itemChanged);
    connect(ItemList, &QListWidget::itemDoubleClicked, this, [this] { InsertItem(); });
    connect(InsertButton, &QPushButton::clicked, this, &TfrExprForm::InsertItem);
    CategoryList->setCurrentRow(0);
    ExprEdit->setFocus();
}

QStringList TfrExprForm::Categories() const {
    QStringList titles;
    for (const Category& c : m_categories)
        titles << c.title;
    return titles;
}

// Returns the parser's message, or an empty string when the whole text parses.
QString TfrExprForm::Problem() const {
    // A bracketed term that does not parse would print as "0" on every label;
    // the operator hears of it here instead.
    try {
        engine::BracketText::parse(ansi(ExprEdit->text()));
    } catch (const engine::ExpressionError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// A direct call with an index other than the current row only selects that row; the selection
// signal calls back with matching values and fills the list. This keeps the item list in step with
// the highlighted category. An out-of-range index leaves both lists cleared.
void TfrExprForm::ShowCategory(int index) {
    ItemList->clear();
    HintLabel->clear();
    if (index < 0 || index >= static_cast<int>(m_categories.size()))
        return;
    if (CategoryList->currentRow() != index) {
        CategoryList->setCurrentRow(index); // comes back here through the signal
        return;
    }
    ItemList->addItems(m_categories[static_cast<size_t>(index)].items);
    // An empty category disables Insert, so there is nothing to insert.
    InsertButton->setEnabled(ItemList->count() > 0);
}

// Only function items show a hint, which is the full signature text; names and fields clear it.
void TfrExprForm::itemChanged() {
    const int c = CategoryList->currentRow();
    const QListWidgetItem* item = ItemList->currentItem();
    if (c < 0 || !item) {
        HintLabel->clear();
        return;
    }
    HintLabel->setText(m_categories[static_cast<size_t>(c)].kind == Kind::Function ? item->text() : QString());
}

// Name items become "[x]" and field items become a full field reference. For "COPY(s, from,
// count)" the name is "COPY". Inside a bracket, "COPY()" is inserted with the cursor moved back 1;
// outside, "[COPY()]" is inserted with the cursor moved back 2. In both cases the cursor ends
// between the parentheses. When text is selected, the bracket test uses the selection start,
// because insert replaces the selection.
void TfrExprForm::InsertItem() {
    const int c = CategoryList->currentRow();
    const QListWidgetItem* item = ItemList->currentItem();
    if (c < 0 || !item)
        return;
    const Category& category = m_categories[static_cast<size_t>(c)];
    switch (category.kind) {
    case Kind::Name: InsertText(QStringLiteral("[%1]").arg(item->text())); break;
    case Kind::Field: InsertText(fieldReferenceText(category.dataset, item->text())); break;
    case Kind::Function: {
        // "COPY(s, from, count)" -> "COPY(" and ")", the cursor between.
        const QString hint = item->text();
        const QString name = hint.left(hint.indexOf(QLatin1Char('('))).trimmed();
        const bool inside = insideBracket(ExprEdit->text(), ExprEdit->hasSelectedText() ? ExprEdit->selectionStart()
                                                                                        : ExprEdit->cursorPosition());
        InsertText(inside ? name + QStringLiteral("()") : QStringLiteral("[%1()]").arg(name), inside ? 1 : 2);
        break;
    }
    }
}

// insert replaces any selection and leaves the cursor after the new text; stepping back cursorBack
// characters places it inside the inserted call.
void TfrExprForm::InsertText(const QString& text, int cursorBack) {
    ExprEdit->insert(text);
    ExprEdit->setCursorPosition(ExprEdit->cursorPosition() - cursorBack);
    ExprEdit->setFocus();
}

// text is changed only when the dialog is accepted; Cancel returns false and leaves it as it was.
bool chooseExpression(QWidget* parent, const ExpressionSources& sources, AnsiString& text) {
    TfrExprForm form(sources, parent);
    form.ExprEdit->setText(uni(text));
    if (mirel::ui::dialogs().exec(form) != QDialog::Accepted)
        return false;
    text = ansi(form.ExprEdit->text());
    return true;
}

} // namespace mirel::designer
