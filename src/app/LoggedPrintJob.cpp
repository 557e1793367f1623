/*
 * Adapts a preview's sends, whether to a printer or to a file, to the job's print run. BeginSend
 * works out which of the run's codes the pages carry and reserves them in the code register. It
 * asks the operator before sending codes that were printed before, and refuses codes that another
 * job is printing. It then begins a logged job before any label goes out. Submitted notes the CUPS
 * job with a provisional result, and EndSend completes the record from the output's outcome. Both
 * build that record through sendResult. m_begun, set when the run's begin returns, makes Submitted
 * and EndSend act only for a send that began.
 */
#include "app/LoggedPrintJob.h"

#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Format.h"
#include "core/ui/Dialogs.h"

#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <iterator>

namespace mirel::app {

// Collects the numbered cells of the first `sent` pages of `order` and maps their lowest and
// highest label numbers to code positions. For example, with copies 2 and labels 1 to 6 sent, low
// 1 and high 6 give (0, 2).
std::optional<std::pair<std::int64_t, std::int64_t>> codesSent(const tmpl::PreparedPageSource& pages,
                                                               const std::vector<int>& order, int sent, int copies,
                                                               std::int64_t* labels) {
    // Labels are numbered through the job from 1, every copy counted; copy c
    // of code n is label n * copies + c + 1.
    std::int64_t low = -1, high = -1, count = 0;
    // A `sent` beyond the order is clamped to it; zero or a negative value visits no page and
    // yields nothing.
    const int upTo = std::min<int>(sent, static_cast<int>(order.size()));
    for (int i = 0; i < upTo; ++i) {
        const tmpl::TfrPreparedPage page = pages.Page(order[static_cast<size_t>(i)]);
        for (const tmpl::LabelCell& cell : page.Labels) {
            // Cells numbered below 1 carry no code: they are neither counted nor ranged.
            if (cell.number < 1)
                continue;
            ++count;
            // low stays -1 until the first numbered cell, which marks "none yet".
            low = low < 0 ? cell.number : std::min(low, cell.number);
            high = std::max(high, cell.number);
        }
    }
    // The count includes every copy, and it is written even when no label was found (then 0).
    if (labels)
        *labels = count;
    if (low < 0)
        return std::nullopt;
    // A copies value below 1 counts as 1, so the division never divides by zero.
    const std::int64_t each = std::max(1, copies);
    return std::pair{(low - 1) / each, (high - 1) / each};
}

// Returns false when the setup has no prepare callback.
bool LoggedPrintJob::PrepareAgain(const engine::LabelCells& cells, tmpl::PreparedPageStore& pages, QWidget* parent) {
    return m_setup.prepare && m_setup.prepare(cells, pages, parent);
}

// Turns code positions into run codes. There is no result without a run, without sent labels, when
// recordsRead reports none, or when the first position lies at or past what the labels reached.
// The last position is clamped to reached - 1. For example, firstCode 100, positions (2, 9) and
// reached 5 give (102, 104).
std::optional<std::pair<std::int64_t, std::int64_t>> LoggedPrintJob::runCodes(const tmpl::PreparedPageSource& pages,
                                                                              const std::vector<int>& order, int sent,
                                                                              int copies, std::int64_t* labels) const {
    const auto sentCodes = codesSent(pages, order, sent, copies, labels);
    const std::int64_t reached = m_setup.recordsRead ? m_setup.recordsRead() : 0;
    if (!m_setup.run || !sentCodes || reached <= 0 || sentCodes->first >= reached)
        return std::nullopt;
    return std::pair{m_setup.firstCode + sentCodes->first,
                     m_setup.firstCode + std::min(sentCodes->second, reached - 1)};
}

preview::PreviewSendStart LoggedPrintJob::BeginSend(const preview::PreviewSend& send,
                                                    const tmpl::PreparedPageSource& pages, QWidget* parent) {
    preview::PreviewSendStart go;
    // Without a run there is nothing to reserve or log, so the default start is returned
    // unchanged.
    if (!m_setup.run)
        return go;
    production::JobStart start;
    start.templatePath = m_setup.templatePath;
    start.templateSha256 = m_setup.templateSha256;
    start.outputs = send.file.isEmpty() ? QString() : QFileInfo(send.file).absoluteFilePath();
    start.printer = send.printer;
    start.quantity = m_setup.quantity;
    // startAt counts from 1, so skipCells 0 gives 1.
    start.startAt = send.cells.skipCells + 1;
    start.copiesPerLabel = send.cells.copiesPerLabel;
    bool reprinted = false;
    // The whole order is counted as sent here, with copies per label at least 1.
    const auto codes =
        runCodes(pages, send.order, static_cast<int>(send.order.size()), std::max(1, send.cells.copiesPerLabel));
    // A code leaves the printer once, unless the operator decides otherwise,
    // and never while another job prints it: the codes are reserved for this
    // send until it ends.
    const auto reserve = [&](bool anyway) {
        codes::PrintedBefore found;
        // With no codes nothing is reserved, and the default PrintedBefore comes back.
        if (codes)
            found = m_setup.run->reserve(codes->first, codes->second - codes->first + 1, anyway);
        return found;
    };
    codes::PrintedBefore before;
    try {
        // A reprint reserves its codes regardless from the start. A first print asks without
        // forcing, so it learns how many codes went out before.
        before = reserve(m_setup.reprintOf.has_value());
        // The operator is asked only when no other job holds the codes, some were printed before,
        // and this is not a reprint. Any answer but Yes refuses the send.
        if (before.running == 0 && before.codes > 0 && !m_setup.reprintOf) {
            if (ui::dialogs().message(
                    parent,
                    core::format(QStringLiteral("%1 个防伪码已经打印过，再次打印会使同一个码出现在两个标签上。"
                                                "仍然打印吗？"),
                                 before.codes),
                    QStringLiteral("确认"), ui::MessageIcon::Question,
                    ui::MessageButtons::YesNoDefaultNo) != ui::MessageResult::Yes) {
                go.go = false;
                return go;
            }
            reprinted = true;
            // The forced reservation replaces `before`, so the running check below judges this
            // second answer.
            before = reserve(true);
        }
    } catch (const codes::CodeStoreError& e) {
        go.go = false;
        go.refusal =
            ui::failureText(QStringLiteral("无法查询编码登记簿，没有打印任何标签。"), QString::fromUtf8(e.what()));
        return go;
    }
    // Codes held by another job refuse the send, even for a reprint or after the operator agreed.
    if (before.running > 0) {
        go.go = false;
        go.refusal =
            core::format(QStringLiteral("%1 个防伪码正由另一个打印作业打印，没有打印任何标签。"), before.running);
        return go;
    }
    if (m_setup.reprintOf) {
        start.reprintOf = m_setup.reprintOf->number;
        start.reprintFirst = m_setup.reprintFirst;
        start.reprintLast = m_setup.reprintLast;
    } else if (reprinted && codes) {
        bool number = false;
        // The text before the first space of lastJob is read as the earlier job's number. A
        // non-number or a value of 0 or below records no reprintOf.
        const std::int64_t of = before.lastJob.section(QLatin1Char(' '), 0, 0).toLongLong(&number);
        if (number && of > 0) {
            start.reprintOf = of;
            // The range is stored one above the run codes; for example, codes (0, 9) give
            // reprintFirst 1 and reprintLast 10.
            start.reprintFirst = codes->first + 1;
            start.reprintLast = codes->second + 1;
        }
    }
    try {
        // m_begun is set only when begin returns without throwing. After that, Submitted and
        // EndSend act on this send.
        m_number = m_setup.run->begin(start, {}, reprinted);
        m_begun = true;
        // The file takes its name once the register holds the send's codes.
        if (!send.file.isEmpty())
            go.writeTo = m_setup.run->stage(send.file);
    } catch (const production::JobLogError& e) {
        go.go = false;
        go.refusal =
            ui::failureText(QStringLiteral("无法写入作业记录，没有打印任何标签。"), QString::fromUtf8(e.what()));
    }
    return go;
}

jobs::SendResult LoggedPrintJob::sendResult(const preview::PreviewSend& send, const tmpl::PreparedPageSource& pages,
                                            int pagesSent, bool wentOut, const QString& cupsJob) const {
    jobs::SendResult sent;
    sent.cupsJob = cupsJob;
    sent.pages = pagesSent;

    // The codes on the labels that went out, every copy counted: pages the
    // order repeats (a printer that makes no copies itself) and the copies
    // CUPS makes.
    const int copies = std::max(1, send.cells.copiesPerLabel);
    // Labels are counted over only the pages actually sent, each repeat of a page included.
    const auto codes = runCodes(pages, send.order, pagesSent, copies, &sent.labels);
    // sentOrder is the prefix of the order that went out, clamped to the order's length.
    const std::vector<int> sentOrder(send.order.begin(),
                                     send.order.begin() + std::min<std::ptrdiff_t>(pagesSent, send.order.size()));
    std::vector<int> distinct = sentOrder;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Gives how often the order repeats its pages. For example, {0, 1, 0, 1} has 2 distinct pages,
    // so repeated is 4 / 2 = 2. An empty order counts as 1.
    const int repeated = distinct.empty() ? 1 : static_cast<int>(sentOrder.size() / distinct.size());
    // With send.copies 3 and repeated 2, copies is 6.
    sent.copies = std::max(1, send.copies) * std::max(1, repeated);
    // Labels are scaled only by the copies CUPS makes, because repeated pages were already counted
    // page by page.
    sent.labels *= std::max(1, send.copies);
    // Codes and blank labels are recorded only when the output went out and runCodes found a
    // range.
    if (codes && wentOut) {
        sent.firstCode = codes->first;
        sent.codes = codes->second - codes->first + 1;
        // Labels whose symbols went out blank, and their codes.
        const std::int64_t firstLabel = (codes->first - m_setup.firstCode) * copies + 1;
        const std::int64_t lastLabel = (codes->second - m_setup.firstCode + 1) * copies;
        for (const std::int64_t label : send.blankLabels) {
            if (label < firstLabel || label > lastLabel)
                continue;
            ++sent.blankLabels;
            // Label 7 with copies 2 and firstCode 100 maps to code 100 + 6 / 2 = 103.
            const std::int64_t code = m_setup.firstCode + (label - 1) / copies;
            // Only an immediately repeated code is skipped, so copies of one code listed together
            // give one entry.
            if (sent.blankCodes.empty() || sent.blankCodes.back() != code)
                sent.blankCodes.push_back(code);
        }
        if (sent.blankLabels > 0)
            sent.message = core::format(QStringLiteral("%1 labels printed with barcodes left blank"), sent.blankLabels);
    }
    // The output names the CUPS job, or failing that the printer, followed by the file's absolute
    // path when there is one.
    QStringList where;
    if (!cupsJob.isEmpty())
        where << cupsJob;
    else if (!send.printer.isEmpty())
        where << send.printer;
    if (!send.file.isEmpty())
        where << QFileInfo(send.file).absoluteFilePath();
    sent.output = where.join(QStringLiteral(", "));
    return sent;
}

// Does nothing unless BeginSend began a job. Otherwise it records every page of the order as gone
// out and keeps the log's complaint for EndSend to report.
void LoggedPrintJob::Submitted(const preview::PreviewSend& send, const QString& cupsJob,
                               const tmpl::PreparedPageSource& pages) {
    if (!m_begun)
        return;
    // Every page is in CUPS' hands: noted so that a program killed now is
    // completed at the next start from how CUPS ended the job.
    m_submitProblem =
        m_setup.run->submitted(cupsJob, sendResult(send, pages, static_cast<int>(send.order.size()), true, cupsJob));
}

preview::PreviewSendEnd LoggedPrintJob::EndSend(const preview::PreviewSend& send, const output::OutputResult& result,
                                                const tmpl::PreparedPageSource& pages) {
    preview::PreviewSendEnd end;
    if (!m_begun)
        return end;
    // Cleared first, so a second EndSend for the same send does nothing.
    m_begun = false;
    jobs::SendResult sent = sendResult(send, pages, result.pages, result.ok(), result.job);
    sent.result = result.ok()        ? QStringLiteral("printed")
                  : result.cancelled ? QStringLiteral("cancelled")
                                     : QStringLiteral("failed");
    // An output error wins over cancellation. Paint failures replace the message only when no
    // blank labels were counted; otherwise sendResult's blank-label message stays.
    if (!result.error.isEmpty())
        sent.message = result.error;
    else if (result.cancelled)
        sent.message = QStringLiteral("the job was cancelled");
    else if (!result.failures.empty() && sent.blankLabels == 0)
        sent.message = core::format(QStringLiteral("%1 objects failed to paint"), result.failures.size());
    // complete writes the final record. Its register and log problems are reported one at a time:
    // the register first, then the log, then the earlier submit problem.
    const jobs::SendRecord recorded = m_setup.run->complete(sent);
    if (!recorded.registerProblem.isEmpty())
        end.problem =
            ui::failureText(QStringLiteral("标签已送出，但编码登记簿未能记下打印的编码。"), recorded.registerProblem);
    else if (!recorded.logProblem.isEmpty())
        end.problem = ui::failureText(QStringLiteral("标签已送出，但作业记录未能记下结果。"), recorded.logProblem);
    else if (!m_submitProblem.isEmpty())
        end.problem = ui::failureText(QStringLiteral("标签已送出，但作业记录未能记下 CUPS 作业。"), m_submitProblem);
    // Cleared so that the next send starts without this one's submit problem.
    m_submitProblem.clear();
    end.summary = core::format(QStringLiteral("，作业记录 %1"), m_number);
    // The label and code counts follow only when labels have several copies or codes were sent.
    if (const int copies = std::max(1, send.cells.copiesPerLabel); copies > 1)
        end.summary +=
            core::format(QStringLiteral("：%1 个标签，%2 个编码，每个标签 %3 份"), sent.labels, sent.codes, copies);
    else if (sent.codes > 0)
        end.summary += core::format(QStringLiteral("：%1 个标签，%2 个编码"), sent.labels, sent.codes);
    return end;
}

} // namespace mirel::app
