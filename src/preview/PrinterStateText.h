#pragma once
// CUPS' word on printers and jobs in the operator's language: the standard
// printer-state-reasons keywords ("media-empty-error", "paused") as 缺纸,
// 已暂停, ..., followed by CUPS' own text, so that nothing CUPS said is lost
// and a keyword the table does not know still reaches the operator as it is.

#include "output/CupsJob.h"

#include <QString>
#include <QStringList>

namespace mirel::preview {

// One keyword in Chinese: "media-jam-error" -> "卡纸" (the -report, -warning
// and -error endings are the severity); a keyword not in the table comes back
// unchanged.
QString printerReasonText(const QString& keyword);

// A queue's state for the operator: "缺纸、卡纸（CUPS：media-empty-error,
// media-jam-error; Out of paper）", "已暂停（CUPS：paused; paper jam test）",
// "空闲".
QString printerStateText(const output::QueueState& state);

// Why a queue cannot print a job now, in Chinese, with the state as above;
// empty when it can.
QString queueRefusalText(const QString& queue, const output::QueueState& state);

// How a CUPS job that did not complete ended, in Chinese, with CUPS' own
// words; empty for a completed job.
QString cupsJobFailureText(const QString& queue, const output::CupsJobResult& result);

// What the window says while it waits for the printer to take the job.
QString printerWaitText(const QString& queue, const output::JobProgress& progress);

} // namespace mirel::preview
