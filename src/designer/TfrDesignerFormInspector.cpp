// The designer's object editors and its inspector: a value typed in the
// inspector is checked on a copy of each selected object before any changes,
// and the entries with a button open the colour, font, text, data-field or
// object editor.

#include "designer/TfrDesignerForm.h"

#include "core/Encoding.h"
#include "core/ui/Dialogs.h"
#include "designer/DesignerDialogParts.h"
#include "designer/DesignerInspector.h"
#include "designer/DesignerPageView.h"
#include "designer/DesignerProperties.h"
#include "template/BuiltinViews.h"
#include "template/TfrReport.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace mirel::designer {

namespace {

namespace property = tmpl::property;

QString u(const AnsiString& text) { return core::toUnicode(text); }
AnsiString cp(const QString& text) { return core::fromUnicode(text); }

// A memo's lines in a plain text editor, for the inspector's "Memo" entry.
bool editLines(QWidget* parent, const QString& title, QString& text) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DesignerTextEditor"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(&dialog);
    edit->setObjectName(QStringLiteral("TextEdit"));
    edit->setPlainText(text);
    layout->addWidget(edit);
    addButtonBox(dialog, *layout);
    dialog.resize(420, 260);
    if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
        return false;
    text = edit->toPlainText();
    return true;
}

} // namespace

// ---- object editors and the inspector ------------------------------------------------------

void TfrDesignerForm::EditObject(tmpl::TfrView* view) {
    if (!view)
        return;
    // kDontEditContents blocks every editor, including moving focus to the inspector for a band;
    // memos are also blocked by kDontEditMemo.
    if (view->Restrictions & restriction::kDontEditContents)
        return;
    if (auto* memo = dynamic_cast<tmpl::TfrMemoView*>(view)) {
        if (view->Restrictions & restriction::kDontEditMemo)
            return;
        // Each editor runs through RunEdit, so its changes become one undo step only when the
        // editor returns true.
        RunEdit([&] { return editMemo(this, *memo, Sources()); });
    } else if (auto* picture = dynamic_cast<tmpl::TfrPictureView*>(view)) {
        RunEdit([&] { return choosePicture(this, *picture); });
    } else if (view->TypeCode() == tmpl::gtBand) {
        // A band's fields are in the inspector.
        m_inspector->setFocus();
    } else {
        // Other classes open their own editor, with the form as the designer context that lets
        // them reach the undo stack and the choosers.
        RunEdit([&] { return view->OpenEditor(*this); });
    }
}

void TfrDesignerForm::InspectorValueEdited(const char* name, const QString& text) {
    const std::vector<tmpl::TfrView*> views = m_inspector->Objects();
    if (views.empty())
        return;
    const std::string_view entry = name;
    if (entry == "Name") {
        // A name must be non-empty and unused by any object other than the first selected one, the
        // only object that receives it. Refresh puts the old value back in the inspector.
        const AnsiString wanted = cp(text.trimmed());
        const tmpl::TfrView* other = Report().FindObject(wanted);
        if (wanted.empty() || (other && other != views.front())) {
            ShowError(QStringLiteral("名称“%1”无效或已被使用。").arg(text.trimmed()));
            m_inspector->Refresh();
            return;
        }
    }
    // The value is checked on a copy first: a value no object takes changes nothing.
    bool accepted = false;
    // Objects that lack the entry are skipped. The text is tried on a clone, so a rejected value
    // changes nothing. One object that accepts is enough to go on.
    for (tmpl::TfrView* v : views) {
        std::vector<tmpl::PropertyEntry> entries = inspectorEntries(*v);
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return entry == e.name; }))
            continue;
        auto probe = tmpl::cloneView(*v);
        if (probe && setPropertyText(*probe, entry, text))
            accepted = true;
    }
    if (!accepted) {
        ShowError(QStringLiteral("“%1”不是 %2 的有效值。").arg(text, QString::fromLatin1(name)));
        m_inspector->Refresh();
        return;
    }
    AddUndoPoint();
    for (tmpl::TfrView* v : views) {
        // Only the first object is renamed, since names must stay unique.
        if (entry == "Name" && v != views.front())
            continue;
        // kDontModify blocks every entry but Restrictions itself, so the lock can still be lifted
        // from the inspector.
        if (v->Restrictions & restriction::kDontModify && entry != "Restrictions")
            continue;
        if (entry == "Memo" && (v->Restrictions & restriction::kDontEditMemo))
            continue;
        setPropertyText(*v, entry, text);
    }
    Changed();
}

void TfrDesignerForm::InspectorDialog(const char* name, int kind) {
    const std::vector<tmpl::TfrView*> views = m_inspector->Objects();
    if (views.empty())
        return;
    // The dialogs start from the first selected object's value. Colour and text results go through
    // InspectorValueEdited, so they are checked like typed values and applied to the whole
    // selection.
    tmpl::TfrView& view = *views.front();
    const std::string_view entry = name;
    if (kind == property::kColor) {
        const auto current = parseColor(propertyText(view, entry));
        // An unset colour, or one that cannot be parsed, opens the dialog at white; the result is
        // passed on as "#rrggbb".
        QColorDialog dialog(current && *current != tmpl::kNoColor ? tmpl::toQColor(*current) : QColor(Qt::white), this);
        dialog.setObjectName(QStringLiteral("ColorDialog"));
        dialog.setWindowTitle(QStringLiteral("颜色"));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
            return;
        const QColor c = dialog.currentColor();
        InspectorValueEdited(name, c.name(QColor::HexRgb));
    } else if (kind == property::kLines) {
        if (view.Restrictions & restriction::kDontEditMemo)
            return;
        QString text = propertyText(view, entry);
        if (!editLines(this, QStringLiteral("文本"), text))
            return;
        InspectorValueEdited(name, text);
    } else if (kind == property::kDataField) {
        if (view.Restrictions & restriction::kDontEditContents)
            return;
        AnsiString field;
        // The first memo line is the starting field, with its brackets removed: "[Orders.Qty]"
        // offers "Orders.Qty".
        if (!view.Memo.empty()) {
            field = view.Memo.front();
            if (field.size() >= 2 && field.front() == '[' && field.back() == ']')
                field = field.substr(1, field.size() - 2);
        }
        if (!ChooseDataField(field) || field.empty())
            return;
        // The chosen field becomes the object's text, as an expression.
        const AnsiString line = field.front() == '[' ? field : "[" + field + "]";
        RunEdit([&] {
            view.Memo = {line};
            return true;
        });
    } else if (kind == property::kEditor) {
        if (entry == "Font") {
            auto* memo = dynamic_cast<tmpl::TfrMemoView*>(&view);
            if (!memo)
                return;
            QFont font(u(memo->FontName));
            // The dialog starts from the first memo's font, with a size of at least 1.
            font.setPointSize(std::max(1, memo->FontSize));
            font.setBold(memo->FontStyle & tmpl::kFontBold);
            font.setItalic(memo->FontStyle & tmpl::kFontItalic);
            font.setUnderline(memo->FontStyle & tmpl::kFontUnderline);
            font.setStrikeOut(memo->FontStyle & tmpl::kFontStrikeOut);
            QFontDialog dialog(font, this);
            dialog.setObjectName(QStringLiteral("FontDialog"));
            dialog.setWindowTitle(QStringLiteral("字体"));
            dialog.setOption(QFontDialog::DontUseNativeDialog);
            if (mirel::ui::dialogs().exec(dialog) != QDialog::Accepted)
                return;
            const QFont chosen = dialog.currentFont();
            RunEdit([&] {
                for (tmpl::TfrView* v : views) {
                    auto* m = dynamic_cast<tmpl::TfrMemoView*>(v);
                    if (!m || (m->Restrictions & restriction::kDontModify))
                        continue;
                    m->FontName = cp(chosen.family());
                    // pointSize() is -1 for a font sized in pixels; such a choice keeps each
                    // memo's old size.
                    if (chosen.pointSize() > 0)
                        m->FontSize = chosen.pointSize();
                    // The style is rebuilt from the four flags alone, so any other bits are
                    // cleared.
                    m->FontStyle = static_cast<std::uint16_t>((chosen.italic() ? tmpl::kFontItalic : 0) |
                                                              (chosen.bold() ? tmpl::kFontBold : 0) |
                                                              (chosen.underline() ? tmpl::kFontUnderline : 0) |
                                                              (chosen.strikeOut() ? tmpl::kFontStrikeOut : 0));
                }
                return true;
            });
        } else {
            // Other editor entries open the first selected object's own editor through EditObject.
            EditObject(&view);
        }
    }
}

} // namespace mirel::designer
