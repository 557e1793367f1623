/*
 * Builds the job log dialog: a read-only table of logged jobs, a details pane for the chosen job,
 * and two spin boxes with a button to reprint part of it. Refresh rereads the whole log into
 * m_jobs newest first, rebuilds every row with the table's signals blocked, and chooses again the
 * job chosen before, or else the top row. ShowCurrent derives the reprint range and the details
 * text from Current(), which maps the selected row to m_jobs by index. ReprintClick asks for
 * confirmation, hands a copy of the job to the Reprint callback and refreshes, so a newly logged
 * reprint appears on top.
 */
#include "app/JobLogForm.h"

#include "core/Format.h"
#include "core/ui/Dialogs.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace mirel::app {

namespace {

// The table's columns, left to right.
constexpr const char* kColumns[] = {"作业", "时间",     "工作站",   "模板", "输出/打印机", "CUPS 作业",
                                    "标签", "首个编码", "末个编码", "结果", "重印自"};
// The enumerators double as column indexes and must follow the order of kColumns; the
// static_assert checks only that the counts match.
enum Column { cJob, cTime, cStation, cTemplate, cOutput, cCups, cLabels, cFirst, cLast, cResult, cReprintOf };
static_assert(std::size(kColumns) == cReprintOf + 1);

// A logged time (UTC, ISO 8601) in the station's local time.
QString localTime(const QString& utc) {
    // A time that does not parse is shown as logged rather than as an empty cell.
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : utc;
}

// Printer first, then outputs, joined by ", "; either may be empty, and both empty give an empty
// cell.
QString outputText(const production::JobStart& start) {
    QStringList parts;
    if (!start.printer.isEmpty())
        parts << start.printer;
    if (!start.outputs.isEmpty())
        parts << start.outputs;
    return parts.join(QStringLiteral(", "));
}

} // namespace

// A job without a result was started but its end was never logged. A printed job with a message
// counts as printed with a problem, and any result other than printed or cancelled counts as
// failed.
QString jobResultText(const production::JobEntry& job) {
    if (!job.result)
        return QStringLiteral("未完成");
    if (job.result->result == QLatin1String("printed"))
        return job.result->message.isEmpty() ? QStringLiteral("已打印") : QStringLiteral("已打印（有问题）");
    if (job.result->result == QLatin1String("cancelled"))
        return QStringLiteral("已取消");
    return QStringLiteral("失败");
}

JobLogForm::JobLogForm(QString logPath, Reprint reprint, QWidget* parent)
    : QDialog(parent), m_logPath(std::move(logPath)), m_reprint(std::move(reprint)) {
    setObjectName(QStringLiteral("JobLogForm"));
    setWindowTitle(QStringLiteral("作业记录"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    // The column count comes from kColumns, so adding a column there and to Column is enough for
    // the table.
    m_table = new QTableWidget(0, static_cast<int>(std::size(kColumns)), this);
    m_table->setObjectName(QStringLiteral("JobTable"));
    QStringList headers;
    for (const char* column : kColumns)
        headers << QString::fromUtf8(column);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAlternatingRowColors(true);

    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("JobDetails"));
    m_details->setReadOnly(true);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(m_details);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* reprintLabel = new QLabel(QStringLiteral("重印标签：从第"), this);
    m_first = new QSpinBox(this);
    m_first->setObjectName(QStringLiteral("ReprintFirstBox"));
    auto* toLabel = new QLabel(QStringLiteral("个到第"), this);
    m_last = new QSpinBox(this);
    m_last->setObjectName(QStringLiteral("ReprintLastBox"));
    auto* endLabel = new QLabel(QStringLiteral("个"), this);
    // Both boxes start at 1..1; ShowCurrent sets the real range once a job is chosen.
    for (QSpinBox* box : {m_first, m_last}) {
        box->setRange(1, 1);
        box->setMinimumWidth(90);
    }
    m_reprintButton = new QPushButton(QStringLiteral("重印…"), this);
    m_reprintButton->setObjectName(QStringLiteral("ReprintButton"));
    m_reprintButton->setToolTip(QStringLiteral("用相同的编码再次打印所选作业的这些标签，记为重印"));
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("RefreshButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reprintLabel);
    buttons->addWidget(m_first);
    buttons->addWidget(toLabel);
    buttons->addWidget(m_last);
    buttons->addWidget(endLabel);
    buttons->addWidget(m_reprintButton);
    buttons->addSpacing(12);
    buttons->addWidget(m_status, 1);
    buttons->addWidget(refresh);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1000, 560);

    connect(m_table, &QTableWidget::itemSelectionChanged, this, &JobLogForm::ShowCurrent);
    // Raising first above last pulls last up with it; lowering last below first is not stopped
    // here, and ReprintClick lifts last to first instead.
    connect(m_first, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_last->value() < value)
            m_last->setValue(value);
    });
    connect(m_reprintButton, &QPushButton::clicked, this, &JobLogForm::ReprintClick);
    connect(refresh, &QPushButton::clicked, this, &JobLogForm::Refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The table is filled before the dialog is shown. A read error is reported through a
    // zero-delay timer, so the message box opens from the event loop once the dialog runs rather
    // than inside the constructor.
    Refresh();
    if (!m_readError.isEmpty())
        QTimer::singleShot(0, this, [this] {
            ui::dialogs().message(this, m_readError, QStringLiteral("错误"), ui::MessageIcon::Error);
        });
}

void JobLogForm::Refresh() {
    // The chosen job is remembered by number, not by row, because rows shift down when new jobs
    // are added on top.
    const std::int64_t chosen = Current() ? Current()->number : 0;
    m_jobs.clear();
    m_readError.clear();
    // On a read failure m_jobs stays empty, since it was cleared above, and the message is kept;
    // the table then shows no rows.
    try {
        // Newest first: the job just printed is on top.
        m_jobs = production::JobLog(m_logPath).entries();
        std::reverse(m_jobs.begin(), m_jobs.end());
    } catch (const production::JobLogError& e) {
        m_readError = ui::failureText(QStringLiteral("无法读取作业记录。"), QString::fromUtf8(e.what()));
    }
    // Blocking signals keeps itemSelectionChanged from running ShowCurrent on half-built rows and
    // during the selectRow below; ShowCurrent is called once at the end instead.
    const QSignalBlocker block(m_table);
    m_table->setRowCount(static_cast<int>(m_jobs.size()));
    for (int row = 0; row < static_cast<int>(m_jobs.size()); ++row) {
        const production::JobEntry& job = m_jobs[static_cast<size_t>(row)];
        const auto set = [this, row](Column column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(text);
            m_table->setItem(row, column, item);
        };
        set(cJob, QString::number(job.number));
        set(cTime, localTime(job.started));
        set(cStation, job.start.station);
        set(cTemplate, QFileInfo(job.start.templatePath).fileName());
        // The cell shows only the file name; its tooltip is replaced by the full path.
        m_table->item(row, cTemplate)->setToolTip(job.start.templatePath);
        set(cOutput, outputText(job.start));
        set(cCups, job.result ? job.result->cupsJob : QString());
        set(cLabels, job.result ? QString::number(job.result->labels) : QString());
        set(cFirst, job.result ? job.result->firstCode : QString());
        set(cLast, job.result ? job.result->lastCode : QString());
        set(cResult, jobResultText(job));
        set(cReprintOf, job.start.reprintOf > 0 ? QString::number(job.start.reprintOf) : QString());
    }
    m_table->resizeColumnsToContents();
    m_status->setText(m_readError.isEmpty() ? core::format(QStringLiteral("共 %1 个作业"), m_jobs.size())
                                            : QStringLiteral("无法读取作业记录"));
    // When the earlier job is gone or none was chosen, the top row, the newest job, is chosen; an
    // empty log leaves nothing chosen.
    if (!(chosen > 0 && SelectJob(chosen)) && !m_jobs.empty())
        m_table->selectRow(0);
    ShowCurrent();
}

const production::JobEntry* JobLogForm::Current() const {
    const QModelIndexList rows =
        m_table->selectionModel() ? m_table->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty() || rows.front().row() >= static_cast<int>(m_jobs.size()))
        return nullptr;
    // The pointer points into m_jobs and is invalid after the next Refresh, which clears and
    // refills the vector.
    return &m_jobs[static_cast<size_t>(rows.front().row())];
}

bool JobLogForm::SelectJob(std::int64_t number) {
    for (int row = 0; row < static_cast<int>(m_jobs.size()); ++row) {
        if (m_jobs[static_cast<size_t>(row)].number == number) {
            m_table->selectRow(row);
            return true;
        }
    }
    return false;
}

void JobLogForm::ShowCurrent() {
    const production::JobEntry* job = Current();
    // Zero when no job is chosen, when the job never ended, or when it logged no codes.
    const std::int64_t codes = job && job->result ? job->result->codes : 0;
    // Only a printed job with codes can be reprinted; the range boxes are enabled for any job with
    // codes so the range can still be read.
    m_reprintButton->setEnabled(codes > 0 && job->result->result == QLatin1String("printed"));
    m_first->setEnabled(codes > 0);
    m_last->setEnabled(codes > 0);
    // The range is clamped to fit the spin box's int: 250 codes give 1..250 with last set to 250,
    // and no codes give 1..1.
    const int most = static_cast<int>(std::clamp<std::int64_t>(codes, 1, 999999999));
    m_first->setRange(1, most);
    m_last->setRange(1, most);
    m_first->setValue(1);
    m_last->setValue(most);
    if (!job) {
        m_details->clear();
        return;
    }
    QStringList lines;
    QString reprinted;
    if (job->start.reprintOf > 0) {
        // The log keeps a reprint's codes as places in the code store; the
        // operator counts them among the labels of the job reprinted.
        std::int64_t base = 0;
        // If the reprinted job is no longer in the log, base stays 0 and the raw store places are
        // shown; for example, reprintFirst 104 with a base of 100 is shown as 4.
        for (const production::JobEntry& of : m_jobs)
            if (of.number == job->start.reprintOf)
                base = production::firstCodeRecord(of);
        reprinted = core::format(QStringLiteral("（重印作业 %1 的第 %2 到第 %3 个标签）"), job->start.reprintOf,
                                 job->start.reprintFirst - base, job->start.reprintLast - base);
    }
    lines << core::format(QStringLiteral("作业：%1%2"), job->number, reprinted);
    lines << QStringLiteral("开始：%1").arg(localTime(job->started));
    if (job->result)
        lines << QStringLiteral("结束：%1").arg(localTime(job->ended));
    lines << QStringLiteral("工作站：%1").arg(job->start.station);
    lines << QStringLiteral("模板：%1").arg(job->start.templatePath);
    lines << QStringLiteral("模板校验值 (SHA-256)：%1").arg(job->start.templateSha256);
    lines << QStringLiteral("输出/打印机：%1").arg(outputText(job->start));
    lines << core::format(QStringLiteral("数量：%1，从第 %2 个标签开始，每个标签 %3 份"), job->start.quantity,
                          job->start.startAt, job->start.copiesPerLabel);
    lines << QStringLiteral("结果：%1").arg(jobResultText(*job));
    if (job->result) {
        const production::JobResult& r = *job->result;
        if (!r.message.isEmpty())
            lines << QStringLiteral("说明：%1").arg(r.message);
        if (!r.cupsJob.isEmpty())
            lines << QStringLiteral("CUPS 作业：%1").arg(r.cupsJob);
        lines << core::format(QStringLiteral("页数：%1，标签：%2，编码：%3"), r.pages, r.labels, r.codes);
        // The code range line appears only when the job logged codes.
        if (r.codes > 0)
            lines << core::format(QStringLiteral("编码：%1（ID %2）到 %3（ID %4）"), r.firstCode, r.firstId, r.lastCode,
                                  r.lastId);
    }
    m_details->setPlainText(lines.join(QLatin1Char('\n')));
}

void JobLogForm::ReprintClick() {
    const production::JobEntry* chosen = Current();
    // Same condition as the range boxes; the button itself is enabled only for printed jobs.
    if (!chosen || !chosen->result || chosen->result->codes <= 0)
        return;
    // A copy, because Current() points into m_jobs, which Refresh replaces; the callback gets a
    // job that does not depend on the vector.
    const production::JobEntry job = *chosen;
    const std::int64_t first = m_first->value();
    // Boxes left inverted reprint a single label, e.g. first 7 and last 3 give 7..7.
    const std::int64_t last = std::max<std::int64_t>(first, m_last->value());
    const QString question =
        core::format(QStringLiteral("作业 %1 的第 %2 到第 %3 个标签将用相同的编码再次打印。\n"
                                    "这些编码已经打印过，重印后每个编码将存在两份。确定要重印吗？"),
                     job.number, first, last);
    if (ui::dialogs().message(this, question, QStringLiteral("提示"), ui::MessageIcon::Question,
                              ui::MessageButtons::YesNoDefaultNo) != ui::MessageResult::Yes)
        return;
    // The job count before the reprint shows below whether the reprint logged a job of its own.
    const size_t before = m_jobs.size();
    try {
        m_reprint(job, first, last);
    } catch (const std::exception& e) {
        ui::dialogs().message(this, ui::failureText(QStringLiteral("重印失败。"), QString::fromUtf8(e.what())),
                              QStringLiteral("错误"), ui::MessageIcon::Error);
    }
    // Refresh runs whether the callback succeeded or threw, so the table always matches the log
    // after the attempt.
    Refresh();
    // The reprint's own job, when one was printed, is the one shown.
    if (m_jobs.size() > before)
        m_table->selectRow(0);
}

} // namespace mirel::app
