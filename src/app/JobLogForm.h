#pragma once
// The job log window ("作业记录"), opened from the main window's footer: every
// print job of the home folder's job log, newest first, with its time,
// station, template, output or printer, CUPS job, labels, first and last code,
// result and the job it reprinted; the details of the job chosen; and a
// controlled reprint of its labels K..M, which asks first (the codes then
// exist twice, No the default) and goes through the print job's preview.
//
// Controls (objectName): JobTable, JobDetails, ReprintFirstBox, ReprintLastBox,
// ReprintButton, RefreshButton, CloseButton.

#include "production/JobLog.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace mirel::app {

class JobLogForm : public QDialog {
    Q_OBJECT
public:
    // Prints labels first..last (from 1) of a logged job again; throws
    // std::exception with the message to show.
    using Reprint = std::function<void(const production::JobEntry& job, std::int64_t first, std::int64_t last)>;

    // Reads the log at `logPath`; a log that cannot be read is shown as an
    // error when the window opens and the table stays empty.
    JobLogForm(QString logPath, Reprint reprint, QWidget* parent = nullptr);

    const std::vector<production::JobEntry>& Jobs() const { return m_jobs; }
    // The job chosen in the table (nullptr when none).
    const production::JobEntry* Current() const;
    // Chooses job `number` in the table; false when the log has none.
    bool SelectJob(std::int64_t number);

public slots:
    void Refresh();
    void ReprintClick();

private:
    void ShowCurrent();

    QString m_logPath;
    Reprint m_reprint;
    std::vector<production::JobEntry> m_jobs;
    QString m_readError;

    QTableWidget* m_table;
    QPlainTextEdit* m_details;
    QSpinBox* m_first;
    QSpinBox* m_last;
    QPushButton* m_reprintButton;
    QLabel* m_status;
};

// The result of a logged job as the operator reads it: "已打印", "失败",
// "已取消", "未完成" (the program stopped before the job ended).
QString jobResultText(const production::JobEntry& job);

} // namespace mirel::app
