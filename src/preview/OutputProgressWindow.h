#pragma once
// OutputProgressWindow: the preview's progress window for a print or an
// export. It shows itself only when a job takes longer than a moment; its
// button cancels the job, and, once CUPS holds the job, the wait for the
// printer.

#include "output/CupsJob.h"
#include "output/PageOutput.h"

#include <QProgressDialog>
#include <QString>

class QWidget;

namespace mirel::preview {

class OutputProgressWindow {
public:
    OutputProgressWindow(QWidget* parent, const QString& caption, const QString& text, int total);
    // The pages done of the total, "12 / 40"; false once the operator cancelled.
    output::OutputProgress callback();
    // While CUPS holds the finished job: the window says what the printer and
    // CUPS say in Chinese and how long the printer still has to take the job
    // (the bar runs down to the deadline); its button cancels the job.
    output::JobFollow follow(const QString& queue);

private:
    QProgressDialog m_dialog;
    bool m_waiting = false;
};

} // namespace mirel::preview
