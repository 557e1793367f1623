/*
 * Answers the template reader's host calls with modal dialogs over the stored parent: an error box
 * with one OK button, or the password form.
 */
#include "template/ui/DialogTemplateHost.h"

#include "core/ui/Dialogs.h"
#include "template/ui/TfrPasswForm.h"

namespace mirel::tmpl {

void DialogTemplateHost::ShowError(const QString& text, const QString& caption) {
    ui::dialogs().message(m_parent, text, caption, ui::MessageIcon::Error, ui::MessageButtons::Ok);
}

std::optional<AnsiString> DialogTemplateHost::AskPassword() {
    TfrPasswForm form(m_parent);
    if (ui::dialogs().exec(form) != QDialog::Accepted)
        return std::nullopt;
    return form.Password();
}

} // namespace mirel::tmpl
