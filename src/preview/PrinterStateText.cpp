/*
 * Turns CUPS and IPP printer and job status into Chinese text for the operator. Reason keywords
 * are translated through a fixed table. printerStateText joins the translated reasons with CUPS's
 * own words, and the refusal, job failure and wait texts build on it. An empty result means there
 * is nothing to report.
 */
#include "preview/PrinterStateText.h"

#include "core/Format.h"

#include <utility>

namespace mirel::preview {
namespace {

// The printer-state-reasons keywords of IPP and those CUPS adds, in Chinese.
constexpr std::pair<const char*, const char*> kReasons[] = {
    {"other", "其他故障"},
    {"media-empty", "缺纸"},
    {"media-needed", "需要装纸"},
    {"media-low", "纸张将尽"},
    {"media-jam", "卡纸"},
    {"media-path-jam", "走纸通道卡纸"},
    {"input-tray-missing", "缺少进纸盒"},
    {"output-tray-missing", "缺少出纸盒"},
    {"output-area-almost-full", "出纸盒将满"},
    {"output-area-full", "出纸盒已满"},
    {"door-open", "机门打开"},
    {"cover-open", "机盖打开"},
    {"interlock-open", "安全锁打开"},
    {"toner-low", "碳粉不足"},
    {"toner-empty", "碳粉用尽"},
    {"marker-supply-low", "耗材不足"},
    {"marker-supply-empty", "耗材用尽"},
    {"marker-waste-almost-full", "废粉盒将满"},
    {"marker-waste-full", "废粉盒已满"},
    {"ink-low", "墨水不足"},
    {"ink-empty", "墨水用尽"},
    {"ribbon-low", "色带将尽"},
    {"ribbon-empty", "色带用尽"},
    {"fuser-over-temp", "定影器过热"},
    {"fuser-under-temp", "定影器温度不足"},
    {"opc-near-eol", "感光鼓将到寿命"},
    {"opc-life-over", "感光鼓寿命已尽"},
    {"developer-low", "显影剂不足"},
    {"developer-empty", "显影剂用尽"},
    {"offline", "离线"},
    {"paused", "已暂停"},
    {"moving-to-paused", "正在暂停"},
    {"stopping", "正在停止"},
    {"stopped-partly", "部分停止"},
    {"shutdown", "已关机"},
    {"timed-out", "连接超时"},
    {"connecting-to-device", "正在连接打印机"},
    {"spool-area-full", "打印缓存已满"},
    {"interpreter-resource-unavailable", "打印机资源不足"},
    {"hold-new-jobs", "暂停接收新作业"},
    {"deactivated", "已停用"},
    {"cups-missing-filter", "缺少打印过滤程序"},
    {"cups-insecure-filter", "打印过滤程序不安全"},
    {"cups-waiting-for-job-completed", "等待作业完成"},
};

QString jobStateText(output::JobState state) {
    switch (state) {
    case output::JobState::Pending: return QStringLiteral("排队等待");
    case output::JobState::Held: return QStringLiteral("已保留");
    case output::JobState::Processing: return QStringLiteral("正在处理");
    case output::JobState::Stopped: return QStringLiteral("已停止");
    case output::JobState::Cancelled: return QStringLiteral("已取消");
    case output::JobState::Aborted: return QStringLiteral("已中止");
    case output::JobState::Completed: return QStringLiteral("已完成");
    }
    // Reached only for a value outside the listed states, which then shows as empty text.
    return {};
}

// CUPS' own words after the Chinese ones: "（CUPS：paper jam）", or nothing.
QString cupsWords(const QString& words) {
    return words.isEmpty() ? QString() : QStringLiteral("（CUPS：") + words + QStringLiteral("）");
}

// "N 秒", a whole or a tenth of a second.
QString secondsText(std::chrono::milliseconds time) {
    // The milliseconds become fractional seconds before formatting, e.g. 1500 ms gives 1.5.
    const double seconds = static_cast<double>(time.count()) / 1000.0;
    return core::format(QStringLiteral("%1 秒"), seconds);
}

} // namespace

QString printerReasonText(const QString& keyword) {
    QString base = keyword;
    // Strips at most one severity suffix, so "media-jam-error" and "media-jam-warning" both find
    // "media-jam".
    for (const QLatin1StringView ending :
         {QLatin1StringView("-report"), QLatin1StringView("-warning"), QLatin1StringView("-error")}) {
        if (base.endsWith(ending)) {
            base.chop(ending.size());
            break;
        }
    }
    for (const auto& [name, text] : kReasons)
        if (base == QLatin1StringView(name))
            return QString::fromUtf8(text);
    // An unknown keyword comes back whole, suffix included, so the operator still sees CUPS's
    // word.
    return keyword;
}

QString printerStateText(const output::QueueState& state) {
    if (!state.error.isEmpty())
        return QStringLiteral("无法询问 CUPS") + cupsWords(state.error);
    if (!state.found)
        return QStringLiteral("CUPS 中没有这台打印机");
    QStringList words;
    // Duplicates are dropped after translation, e.g. "media-jam-error" and "media-jam-report" give
    // a single 卡纸.
    for (const QString& keyword : state.reasons)
        if (const QString text = printerReasonText(keyword); !words.contains(text))
            words << text;
    // With no reasons a plain state word is used: stopped wins over processing, and anything else
    // reads as idle.
    if (words.isEmpty()) {
        words << (state.stopped                                    ? QStringLiteral("已停止")
                  : state.state == QLatin1StringView("processing") ? QStringLiteral("正在打印")
                                                                   : QStringLiteral("空闲"));
    }
    // Not accepting jobs is appended even when reasons were listed.
    if (!state.accepting)
        words << QStringLiteral("不接受新作业");
    QStringList own;
    // The raw keywords and the message follow in brackets, e.g. reasons ["media-jam-error"] with
    // message "jam" give 卡纸（CUPS：media-jam-error; jam）.
    if (!state.reasons.isEmpty())
        own << state.reasons.join(QStringLiteral(", "));
    if (!state.message.isEmpty())
        own << state.message;
    return words.join(QStringLiteral("、")) + cupsWords(own.join(QStringLiteral("; ")));
}

QString queueRefusalText(const QString& queue, const output::QueueState& state) {
    // Checked in order: query error, unknown queue, not accepting, stopped. An empty result means
    // the queue may take the job.
    if (!state.error.isEmpty())
        return core::format(QStringLiteral("无法询问 CUPS 打印机 %1 的状态（%2）"), queue, state.error);
    if (!state.found)
        return core::format(QStringLiteral("CUPS 中没有打印机 %1"), queue);
    if (!state.accepting)
        return core::format(QStringLiteral("打印机 %1 不接受打印作业：%2"), queue, printerStateText(state));
    if (state.stopped)
        return core::format(QStringLiteral("打印机 %1 已停止：%2"), queue, printerStateText(state));
    return {};
}

QString cupsJobFailureText(const QString& queue, const output::CupsJobResult& result) {
    using End = output::CupsJobResult::End;
    // The cancellation note is built up front because both the Stopped and the TimedOut texts end
    // with it.
    const QString cancelled =
        result.cancelFailed ? QStringLiteral("；作业无法取消，请在 CUPS 中取消它") : QStringLiteral("；作业已取消");
    switch (result.end) {
    case End::Completed: return {};
    case End::Refused:
        return core::format(QStringLiteral("CUPS 不接受打印机 %1 的作业%2"), queue, cupsWords(result.reason));
    case End::Aborted:
        return core::format(QStringLiteral("CUPS 中止了打印作业 %1%2"), result.job, cupsWords(result.reason));
    case End::CancelledInCups:
        return core::format(QStringLiteral("打印作业 %1 已在 CUPS 中被取消%2"), result.job, cupsWords(result.reason));
    case End::Stopped:
        // When the printer itself is known and stopped, the text blames the printer; otherwise it
        // reports that the job was stopped or held.
        if (result.printer.found && result.printer.stopped)
            return core::format(QStringLiteral("打印机 %1 已停止：%2，打印作业 %3 没有打印%4"), queue,
                                printerStateText(result.printer), result.job, cancelled);
        return core::format(QStringLiteral("CUPS 停止或保留了打印作业 %1%2%3"), result.job, cupsWords(result.reason),
                            cancelled);
    case End::Lost:
        return core::format(QStringLiteral("CUPS 不再报告打印作业 %1 的状态%2，标签可能已打印，也可能没有打印"),
                            result.job, cupsWords(result.reason));
    case End::TimedOut:
        return core::format(QStringLiteral("打印机 %1 在 %2内没有接收打印作业 %3，打印机状态：%4%5"), queue,
                            secondsText(result.deadline), result.job, printerStateText(result.printer),
                            result.leftQueued ? QStringLiteral("；作业仍在队列中，打印机接收后会打印") : cancelled);
    case End::Cancelled: return core::format(QStringLiteral("打印作业 %1 已取消"), result.job);
    }
    return {};
}

QString printerWaitText(const QString& queue, const output::JobProgress& progress) {
    QString text = core::format(QStringLiteral("正在等待打印机 %1 接收打印作业 %2……\n打印机：%3\n作业：%4%5"), queue,
                                progress.job, printerStateText(progress.printer), jobStateText(progress.jobState),
                                cupsWords(progress.jobReason));
    // A negative time left means there is no deadline; rounding up makes 0.2 s left show as 1
    // second rather than 0.
    if (progress.left.count() >= 0) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(progress.left).count();
        text += core::format(QStringLiteral("\n%1 秒后仍未接收，作业将被取消。"), static_cast<long long>(seconds));
    }
    return text;
}

} // namespace mirel::preview
