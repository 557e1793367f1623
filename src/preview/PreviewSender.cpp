/*
 * Wraps one send. Begin lets the job approve it and decide where a file goes. Print or ExportPdf
 * then writes the pages in the send's order to that place, and End passes the result back to the
 * job. Without a job, only the output itself happens.
 */
#include "preview/PreviewSender.h"

#include <QPrinter>

namespace mirel::preview {

PreviewSendStart PreviewSender::Begin(QWidget* parent) {
    PreviewSendStart start;
    if (m_job) {
        start = m_job->BeginSend(m_send, m_pages, parent);
        // A path chosen by the job replaces the send's own file name; an empty path keeps it.
        if (start.go && !start.writeTo.isEmpty())
            m_writeTo = start.writeTo;
    }
    if (start.go)
        start.writeTo = m_writeTo;
    return start;
}

output::OutputResult PreviewSender::Print(QPrinter& printer, const output::OutputProgress& progress,
                                          output::JobFollow follow, const tmpl::PageCalibration& calibration) {
    // A file name is set on the printer only when the send names a file; otherwise the printer's
    // own destination stays.
    if (!m_send.file.isEmpty())
        printer.setOutputFileName(m_writeTo);
    if (m_job)
        follow.submitted = [this, earlier = std::move(follow.submitted)](const QString& cupsJob) {
            if (earlier)
                earlier(cupsJob);
            m_job->Submitted(m_send, cupsJob, m_pages);
        };
    return printPages(printer, m_pages, m_send.order, progress, follow, calibration);
}

output::OutputResult PreviewSender::ExportPdf(const QString& title, const output::OutputProgress& progress) {
    return exportPdf(m_writeTo, m_pages, m_send.order, title, progress);
}

PreviewSendEnd PreviewSender::End(const output::OutputResult& result) {
    return m_job ? m_job->EndSend(m_send, result, m_pages) : PreviewSendEnd{};
}

} // namespace mirel::preview
