#include "app/LoggedPrintJob.h"

#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Format.h"
#include "core/ui/Dialogs.h"

#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>

namespace mirel::app {

std::optional<std::pair<std::int64_t, std::int64_t>> codesSent(const tmpl::PreparedPageSource& pages,
                                                               const std::vector<int>& order, int sent, int copies,
                                                               std::int64_t* labels) {
    // Labels are numbered through the job from 1, every copy counted; copy c
    // of code n is label n * copies + c + 1.
    std::int64_t low = -1, high = -1, count = 0;
    const int upTo = std::min<int>(sent, static_cast<int>(order.size()));
    for (int i = 0; i < upTo; ++i) {
        const tmpl::TfrPreparedPage page = pages.Page(order[static_cast<size_t>(i)]);
        for (const tmpl::LabelCell& cell : page.Labels) {
            if (cell.number < 1)
                continue;
            ++count;
            low = low < 0 ? cell.number : std::min(low, cell.number);
            high = std::max(high, cell.number);
        }
    }
    if (labels)
        *labels = count;
    if (low < 0)
        return std::nullopt;
    const std::int64_t each = std::max(1, copies);
    return std::pair{(low - 1) / each, (high - 1) / each};
}

bool LoggedPrintJob::PrepareAgain(const engine::LabelCells& cells, tmpl::PreparedPageStore& pages, QWidget* parent) {
    return m_setup.prepare && m_setup.prepare(cells, pages, parent);
}

QString LoggedPrintJob::BeginSend(const engine::PreviewSend& send) {
    production::JobStart start;
    const codes::CodeStore* store = m_setup.store;
    start.station = store && !store->station().isEmpty() ? store->station() : QSysInfo::machineHostName();
    start.templatePath = m_setup.templatePath;
    start.templateSha256 = m_setup.templateSha256;
    start.outputs = send.file.isEmpty() ? QString() : QFileInfo(send.file).absoluteFilePath();
    start.printer = send.printer;
    start.quantity = m_setup.quantity;
    start.startAt = send.cells.skipCells + 1;
    start.copiesPerLabel = send.cells.copiesPerLabel;
    if (m_setup.reprintOf) {
        start.reprintOf = m_setup.reprintOf->number;
        start.reprintFirst = m_setup.reprintFirst;
        start.reprintLast = m_setup.reprintLast;
    }
    try {
        if (!m_log)
            m_log.emplace(production::JobLog::defaultPath());
        m_number = m_log->begin(start, store ? store->highestJob() : 0);
    } catch (const production::JobLogError& e) {
        m_log.reset();
        return ui::failureText(QStringLiteral("无法写入作业记录，没有打印任何标签。"), QString::fromUtf8(e.what()));
    } catch (const codes::CodeStoreError& e) {
        return ui::failureText(QStringLiteral("无法写入作业记录，没有打印任何标签。"), QString::fromUtf8(e.what()));
    }
    return {};
}

engine::PreviewSendEnd LoggedPrintJob::EndSend(const engine::PreviewSend& send, const engine::OutputResult& result,
                                               const tmpl::PreparedPageSource& pages) {
    engine::PreviewSendEnd end;
    if (!m_log || m_number == 0)
        return end;
    production::JobResult logged;
    logged.result = result.ok()        ? QStringLiteral("printed")
                    : result.cancelled ? QStringLiteral("cancelled")
                                       : QStringLiteral("failed");
    if (!result.error.isEmpty())
        logged.message = result.error;
    else if (result.cancelled)
        logged.message = QStringLiteral("the job was cancelled");
    else if (!result.failures.empty())
        logged.message = core::format(QStringLiteral("%1 objects failed to paint"), result.failures.size());
    logged.cupsJob = result.job;
    logged.pages = result.pages;

    // The codes on the labels that went out: from the store's records after
    // the ones the job skipped, no further than the job's runs reached.
    const int copies = std::max(1, send.cells.copiesPerLabel);
    const auto sent = codesSent(pages, send.order, result.pages, copies, &logged.labels);
    codes::CodeStore* store = m_setup.store && m_setup.store->isOpen() ? m_setup.store : nullptr;
    const std::int64_t reached = (m_setup.recordsRead ? m_setup.recordsRead() : 0) - m_setup.skippedRecords;
    std::optional<std::pair<std::int64_t, std::int64_t>> codes;
    if (result.ok() && sent && store && reached > 0 && sent->first < reached)
        codes = std::pair{sent->first, std::min(sent->second, reached - 1)};
    if (codes) {
        const std::int64_t from = m_setup.skippedRecords + codes->first;
        logged.codes = codes->second - codes->first + 1;
        try {
            const auto first = store->records(from, 1);
            const auto last = store->records(from + logged.codes - 1, 1);
            if (!first.empty() && !last.empty()) {
                logged.firstId = first.front().id;
                logged.firstCode = core::toUnicode(first.front().key1);
                logged.lastId = last.front().id;
                logged.lastCode = core::toUnicode(last.front().key1);
            }
        } catch (const codes::CodeStoreError& e) {
            end.problem =
                ui::failureText(QStringLiteral("作业记录中没有记下本作业的编码。"), QString::fromUtf8(e.what()));
        }
    }
    try {
        m_log->end(m_number, logged);
    } catch (const production::JobLogError& e) {
        end.problem =
            ui::failureText(QStringLiteral("标签已送出，但作业记录未能记下结果。"), QString::fromUtf8(e.what()));
    }
    if (codes) {
        // The register notes each code sent, with the job and where it went.
        const QString job = m_setup.reprintOf
                                ? production::reprintJobText(QString::number(m_number), m_setup.reprintOf->number)
                                : QString::number(m_number);
        QStringList where;
        if (!result.job.isEmpty())
            where << result.job;
        else if (!send.printer.isEmpty())
            where << send.printer;
        if (!send.file.isEmpty())
            where << QFileInfo(send.file).absoluteFilePath();
        try {
            store->recordPrinted(logged.codes, codes::PrintRecord{job, where.join(QStringLiteral(", "))},
                                 m_setup.skippedRecords + codes->first);
        } catch (const codes::CodeStoreError& e) {
            end.problem = ui::failureText(QStringLiteral("标签已送出，但编码登记簿未能记下打印的编码。"),
                                          QString::fromUtf8(e.what()));
        }
    }
    end.summary = core::format(QStringLiteral("，作业记录 %1"), m_number);
    if (copies > 1)
        end.summary +=
            core::format(QStringLiteral("：%1 个标签，%2 个编码，每个标签 %3 份"), logged.labels, logged.codes, copies);
    else if (logged.codes > 0)
        end.summary += core::format(QStringLiteral("：%1 个标签，%2 个编码"), logged.labels, logged.codes);
    return end;
}

} // namespace mirel::app
