/*
 * Drives one QProgressDialog through two phases: a page counter while pages are output, then a
 * countdown to the printer's deadline once the queue holds the job. The watcher's first call
 * switches the dialog into waiting mode and turns off auto-reset and auto-close, so reaching the
 * end of the range no longer hides it. Both callbacks return false once Cancel was pressed.
 */
#include "preview/OutputProgressWindow.h"

#include "core/Format.h"
#include "preview/PrinterStateText.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>

namespace mirel::preview {

OutputProgressWindow::OutputProgressWindow(QWidget* parent, const QString& caption, const QString& text, int total)
    : m_dialog(text, QStringLiteral("取消"), 0, total, parent) {
    m_dialog.setObjectName(QStringLiteral("OutputProgress"));
    m_dialog.setWindowTitle(caption);
    m_dialog.setWindowModality(Qt::WindowModal);
    // The window appears only if the job still runs after 400 ms, so short jobs never show it.
    m_dialog.setMinimumDuration(400);
    m_dialog.setAutoClose(true);
    m_dialog.setValue(0);
}

output::OutputProgress OutputProgressWindow::callback() {
    return [this](int done, int total) {
        m_dialog.setLabelText(core::format(QStringLiteral("%1 / %2"), done, total));
        m_dialog.setValue(done);
        return !m_dialog.wasCanceled();
    };
}

output::JobFollow OutputProgressWindow::follow(const QString& queue) {
    output::JobFollow follow;
    follow.deadline = output::kDefaultPrinterTimeout;
    follow.watch = [this, queue](const output::JobProgress& progress) {
        if (!m_waiting) {
            m_waiting = true;
            m_dialog.setAutoReset(false);
            m_dialog.setAutoClose(false);
            m_dialog.setWindowTitle(QStringLiteral("等待打印机"));
            // The range is the deadline rounded up to whole seconds and never below 0; for
            // example, 29.2 s gives 0..30.
            const auto deadline = std::chrono::ceil<std::chrono::seconds>(progress.deadline).count();
            m_dialog.setRange(0, static_cast<int>(std::max<long long>(0, deadline)));
        }
        if (!m_dialog.isVisible())
            m_dialog.show();
        if (progress.left.count() >= 0)
            m_dialog.setValue(static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(progress.deadline - progress.left).count()));
        m_dialog.setLabelText(printerWaitText(queue, progress));
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    };
    return follow;
}

} // namespace mirel::preview
