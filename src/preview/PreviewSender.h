#pragma once
// PreviewSender: one print or PDF export from the preview, apart from its
// window. It tells the label job behind the preview (if any) before anything
// goes out, so that the job logs the send and stages a file output under a
// name of its own; sends exactly the pages of the send's order, as they
// print; tells the job when CUPS took them; and tells it how the send ended,
// so that it registers what went out. The window asks the operator before
// and shows the result after.

#include "preview/PreviewOutput.h"
#include "preview/TfrPreviewForm.h"

#include <QString>

class QPrinter;
class QWidget;

namespace mirel::preview {

class PreviewSender {
public:
    // `pages` (as they print: symbols that would not scan left blank) and
    // `job` (may be null) are borrowed. `send` is what the job is told.
    PreviewSender(const tmpl::PreparedPageSource& pages, PreviewJob* job, PreviewSend send)
        : m_pages(pages), m_job(job), m_send(std::move(send)), m_writeTo(m_send.file) {}

    const PreviewSend& Send() const { return m_send; }

    // Tells the job the send begins; the job may ask the operator (on
    // `parent`). Whether it goes on, and where a file is written meanwhile.
    PreviewSendStart Begin(QWidget* parent);
    // Prints on a printer the print dialog set up (a file it writes goes
    // where Begin said); the job is told when CUPS took the labels.
    output::OutputResult Print(QPrinter& printer, const output::OutputProgress& progress = {},
                               output::JobFollow follow = {}, const tmpl::PageCalibration& calibration = {});
    // Writes the PDF file of the send (where Begin said).
    output::OutputResult ExportPdf(const QString& title, const output::OutputProgress& progress = {});
    // Tells the job how the send ended.
    PreviewSendEnd End(const output::OutputResult& result);

private:
    const tmpl::PreparedPageSource& m_pages;
    PreviewJob* m_job;
    PreviewSend m_send;
    QString m_writeTo;
};

} // namespace mirel::preview
