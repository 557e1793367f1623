// The designer's file commands: new, open (.frf and new-report templates
// .frt), save, save as a new-report template with a thumbnail, XML export, the
// data dictionary's files, and the report's dialogs (page setup, options,
// dictionary, preview).

#include "designer/TfrDesignerForm.h"

#include "core/Encoding.h"
#include "core/Files.h"
#include "core/HomeFolder.h"
#include "core/ui/Dialogs.h"
#include "designer/DesignerPageView.h"
#include "designer/DesignerThumbnail.h"
#include "engine/DesignSession.h"
#include "preview/ReportPreview.h"
#include "template/TemplateXml.h"
#include "template/TfrReport.h"
#include "template/ui/DialogTemplateHost.h"

#include <QFileInfo>

namespace mirel::designer {

namespace {

const QString kReportFilter = QStringLiteral("报表文件(*.frf)|*.frf");
const QString kOpenFilter = QStringLiteral("报表文件(*.frf)|*.frf|新报表模板(*.frt)|*.frt");
const QString kTemplateFilter = QStringLiteral("新报表模板(*.frt)|*.frt");
const QString kDictionaryFilter = QStringLiteral("数据字典(*.frd)|*.frd");
const QString kXmlFilter = QStringLiteral("XML 模板(*.xml)|*.xml");

QString u(const AnsiString& text) { return core::toUnicode(text); }
AnsiString cp(const QString& text) { return core::fromUnicode(text); }

} // namespace

// ---- files -----------------------------------------------------------------------

std::optional<QString> TfrDesignerForm::AskFile(FileDialog kind, const QString& title, const QString& filter,
                                                const QString& defaultSuffix, const QString& initialName) {
    mirel::ui::FileDialogOptions options;
    options.title = title;
    options.filter = filter;
    options.defaultSuffix = defaultSuffix;
    // Every file dialog opens in DialogFolder(): the current template's folder, otherwise the home
    // "模板" folder.
    options.initialFolder = DialogFolder();
    options.initialName = initialName;
    return kind == FileDialog::Open ? mirel::ui::dialogs().openFile(this, options)
                                    : mirel::ui::dialogs().saveFile(this, options);
}

void TfrDesignerForm::ShowError(const QString& text) {
    mirel::ui::dialogs().message(this, text, QStringLiteral("错误"), mirel::ui::MessageIcon::Error);
}

QString TfrDesignerForm::DialogFolder() const {
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).absolutePath();
    return core::homePath(QStringLiteral("模板"));
}

bool TfrDesignerForm::ConfirmDiscard() {
    // An unmodified report is discarded without asking.
    if (!m_modified)
        return true;
    const auto answer =
        mirel::ui::dialogs().message(this, QStringLiteral("报表已修改，是否保存修改？"), QStringLiteral("确认"),
                                     mirel::ui::MessageIcon::Question, mirel::ui::MessageButtons::YesNoCancel);
    if (answer == mirel::ui::MessageResult::Cancel)
        return false;
    // Yes returns the save's result, so a failed or cancelled save stops the caller as Cancel
    // would; No discards.
    if (answer == mirel::ui::MessageResult::Yes)
        return SaveReport();
    return true;
}

void TfrDesignerForm::LoadedNewReport() {
    tmpl::TfrReport& report = Report();
    // A page is added only when the report has none, so a report that already has pages keeps them
    // as they are.
    if (report.Pages.Empty())
        report.Pages.Add().ApplyPaper();
    m_undo.Clear();
    m_modified = false;
    // The clipboard is emptied so that objects from the previous report are not pasted into the
    // new one.
    m_clipboard.clear();
    // The page index is reset before RebuildTabs, so the tabs and the page view start from page 0.
    m_pageIndex = 0;
    RebuildTabs();
    SetCurrentPage(0);
    Changed();
}

void TfrDesignerForm::NewReport() {
    if (!ConfirmDiscard())
        return;
    tmpl::TfrReport& report = Report();
    // The session's report is cleared in place rather than replaced. With m_fileName cleared
    // below, the first save asks for a path.
    report.Clear();
    report.ResetInformation();
    report.PrintToDefault = false;
    report.DoublePass = false;
    report.FileName.clear();
    report.Pages.Add().ApplyPaper();
    m_fileName.clear();
    LoadedNewReport();
}

void TfrDesignerForm::OpenReport() {
    if (!ConfirmDiscard())
        return;
    const auto path = AskFile(FileDialog::Open, QStringLiteral("打开报表"), kOpenFilter);
    if (!path)
        return;
    tmpl::DialogTemplateHost host(this);
    tmpl::TfrReport& report = Report();
    // The suffix test ignores case, so ".FRT" files also load as new-report templates.
    if (path->endsWith(QStringLiteral(".frt"), Qt::CaseInsensitive)) {
        // A new-report template gives a new, unnamed report.
        if (!mirel::ui::runGuarded(this, QStringLiteral("无法读取报表模板。"), [&] {
                const std::string bytes = core::readFileBytes(*path);
                report.ResetInformation();
                report.LoadFromTemplateBytes(bytes, host);
            }))
            return;
        report.FileName.clear();
        m_fileName.clear();
    } else {
        if (!report.LoadFromFile(*path, host))
            return;
        // When the loaded report's FileName is "Untitled", the designer keeps no file name, so the
        // next save asks for a path.
        m_fileName = report.FileName == QStringLiteral("Untitled") ? QString() : *path;
    }
    LoadedNewReport();
}

bool TfrDesignerForm::WriteTemplate(const QString& path) {
    // The file name, the modified flag and the saved-once flag change only after SaveToFile
    // succeeds.
    if (!mirel::ui::runGuarded(this, QStringLiteral("无法保存标签模板。"), [&] { Report().SaveToFile(path); }))
        return false;
    Report().FileName = path;
    m_fileName = path;
    m_modified = false;
    m_savedOnce = true;
    UpdateCaption();
    return true;
}

bool TfrDesignerForm::SaveReport() {
    if (m_fileName.isEmpty())
        return SaveReportAs();
    return WriteTemplate(m_fileName);
}

bool TfrDesignerForm::SaveReportAs() {
    // The dialog proposes the current file's name, with frf as the default suffix.
    const auto path = AskFile(FileDialog::Save, QStringLiteral("保存报表"), kReportFilter, QStringLiteral("frf"),
                              m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).fileName());
    if (!path)
        return false;
    return WriteTemplate(*path);
}

// Writing a new-report template leaves the designer's file name and modified flag unchanged; the
// report stays tied to its .frf.
void TfrDesignerForm::SaveAsNewReportTemplate() {
    const auto path =
        AskFile(FileDialog::Save, QStringLiteral("保存为新报表模板"), kTemplateFilter, QStringLiteral("frt"));
    if (!path)
        return;
    tmpl::TfrReport& report = Report();
    // The description is the report's name (or the file's); the picture a small
    // view of the first page.
    QString description = u(report.ReportName);
    if (description.isEmpty())
        description = QFileInfo(*path).completeBaseName();
    // A report with no pages is written with an empty picture.
    const std::string bitmap = report.Pages.Empty() ? std::string() : pageThumbnailBmp(report.Pages[0]);
    mirel::ui::runGuarded(this, QStringLiteral("无法保存报表模板。"), [&] {
        core::writeFileAtomically(*path, report.SaveToTemplateBytes({cp(description)}, bitmap));
    });
}

void TfrDesignerForm::ExportXml() {
    // As with the new-report template, the export changes neither the file name nor the modified
    // flag.
    const auto path = AskFile(FileDialog::Save, QStringLiteral("导出 XML 模板"), kXmlFilter, QStringLiteral("xml"));
    if (!path)
        return;
    mirel::ui::runGuarded(this, QStringLiteral("无法导出 XML 文件。"),
                          [&] { core::writeFileAtomically(*path, tmpl::templateXml(Report())); });
}

void TfrDesignerForm::LoadDictionary() {
    const auto path = AskFile(FileDialog::Open, QStringLiteral("载入数据字典"), kDictionaryFilter);
    if (!path)
        return;
    // The file loads into a separate dictionary, so a file that fails to load leaves the report's
    // dictionary untouched. The replacement runs through RunEdit, so it can be undone.
    tmpl::TfrDataDictionary loaded;
    if (!loaded.LoadFromFile(*path, Report().DatasetExists)) {
        ShowError(QStringLiteral("无法读取数据字典文件 %1。").arg(*path));
        return;
    }
    RunEdit([&] {
        Report().Dictionary = std::move(loaded);
        return true;
    });
}

void TfrDesignerForm::SaveDictionary() {
    const auto path =
        AskFile(FileDialog::Save, QStringLiteral("保存数据字典"), kDictionaryFilter, QStringLiteral("frd"));
    if (!path)
        return;
    mirel::ui::runGuarded(this, QStringLiteral("无法保存数据字典。"), [&] { Report().Dictionary.SaveToFile(*path); });
}

void TfrDesignerForm::PageSetup() {
    tmpl::TfrPage* page = CurrentPage();
    if (!page)
        return;
    // ApplyPaper runs only after the dialog is accepted. The page view redraws only when RunEdit
    // reports a change.
    if (RunEdit([&] {
            if (!editPageSetup(this, *page))
                return false;
            page->ApplyPaper();
            return true;
        }))
        PageView()->PageChanged();
}

void TfrDesignerForm::ReportOptions() {
    RunEdit([&] { return editReportOptions(this, Report()); });
}

void TfrDesignerForm::EditDictionary() {
    RunEdit([&] { return editDictionary(this, Report().Dictionary, Sources()); });
}

void TfrDesignerForm::Preview() {
    // The preview takes its datasets and variables from the session; it does not change the
    // template, so it makes no undo step.
    preview::previewReport(Report(), m_session.PreviewSetup(), preview::designerPreviewOptions(Report()), this);
}

} // namespace mirel::designer
