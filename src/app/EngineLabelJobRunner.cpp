#include "app/EngineLabelJobRunner.h"

#include "app/ExternalSource.h"
#include "app/LoggedPrintJob.h"
#include "codes/CodeStore.h"
#include "core/Encoding.h"
#include "core/Format.h"
#include "core/ui/Dialogs.h"
#include "designer/ReportDesigner.h"
#include "jobs/LabelDesignSession.h"
#include "jobs/PrintRun.h"
#include "output/PageOutput.h"
#include "preview/TfrPreviewForm.h"
#include "template/PreparedPageStore.h"
#include "template/TfrReport.h"
#include "template/ui/DialogTemplateHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <stdexcept>

namespace mirel::app {

namespace {

// The progress of a preparation: a busy bar with the labels and pages made so
// far, shown once the run takes more than a moment. It keeps every window's
// input out (the store and the table being read must not change meanwhile) and
// its button cancels the run.
class PrepareProgressWindow {
public:
    PrepareProgressWindow(QWidget* parent, int delayMs)
        : m_dialog(QStringLiteral("正在生成标签…"), QStringLiteral("取消"), 0, 0, parent), m_delay(delayMs) {
        m_dialog.setObjectName(QStringLiteral("PrepareProgress"));
        m_dialog.setWindowTitle(QStringLiteral("打印"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setMinimumWidth(320);
        m_dialog.reset(); // stops the dialog's own timer: step() shows it
        m_clock.start();
    }

    // Called after each label; false once the operator cancelled.
    bool step(std::int64_t labels, int pages) {
        const qint64 now = m_clock.elapsed();
        // Looking at the window costs more than a label: about 25 times a second.
        if (now - m_lastLook < 40 && m_lastLook >= 0)
            return !m_dialog.wasCanceled();
        m_lastLook = now;
        if (!m_dialog.isVisible()) {
            if (now < m_delay)
                return true;
            m_dialog.show();
        }
        m_dialog.setLabelText(core::format(QStringLiteral("正在生成标签：%1 个标签，%2 页"), labels, pages));
        // Only while the window is up (and blocks input) may events run.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    int m_delay;
    qint64 m_lastLook = -1;
};

} // namespace

// The window's data sources and variables, attached to the engine for one job
// and detached after it (the counters keep their values).
class EngineLabelJobRunner::Attached {
public:
    Attached(EngineLabelJobRunner& runner, const LabelJobSources& sources, const VariableAnswerer& variables)
        : m_runner(runner) {
        if (m_runner.m_running)
            throw std::logic_error("a label job is running already");
        m_runner.m_running = true;
        jobs::LabelJob& job = m_runner.m_job;
        job.CodeStoreAdapter.SetStore(sources.codeStore && sources.codeStore->isOpen() ? sources.codeStore : nullptr);
        job.CodeStoreAdapter.SetSnapshot(nullptr);
        job.ExternalAdapter.Close();
        job.OnGetValue = variables;
        try {
            if (sources.external && sources.external->isOpen()) {
                const ExternalTable table = sources.external->table();
                if (engine::isCsvDriver(table.driver))
                    job.ExternalAdapter.Open({table.driver, table.table, QString()});
                else
                    job.ExternalAdapter.OpenOn(table.connectionName, table.table);
            }
        } catch (...) {
            detach();
            throw;
        }
    }
    ~Attached() { detach(); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    void detach() {
        jobs::LabelJob& job = m_runner.m_job;
        job.ExternalAdapter.Close();
        job.CodeStoreAdapter.SetSnapshot(nullptr);
        job.CodeStoreAdapter.SetStore(nullptr);
        job.OnGetValue = {};
        m_runner.m_running = false;
    }

    EngineLabelJobRunner& m_runner;
};

EngineLabelJobRunner::EngineLabelJobRunner() = default;

// One print job's template and codes: a job from the store's first code, or
// a reprint of some of a logged job's codes.
struct EngineLabelJobRunner::Run {
    QString templatePath;
    std::int64_t quantity = 0;
    // The codes the run takes: `codes` records of the store after the first
    // `skippedRecords` (-1: as many as the quantity); the first label has
    // the code at `firstCode` among them.
    std::int64_t skippedRecords = 0;
    std::int64_t codes = -1;
    std::int64_t firstCode = 0;
    int copiesPerLabel = 1;
    const production::JobEntry* reprintOf = nullptr;
    std::int64_t reprintFirst = 0;
    std::int64_t reprintLast = 0;
};

bool EngineLabelJobRunner::print(QWidget* parent, const QString& templatePath, std::int64_t quantity,
                                 const LabelJobSources& sources, const VariableAnswerer& variables) {
    Run job;
    job.templatePath = templatePath;
    job.quantity = quantity;
    return run(parent, job, sources, variables);
}

bool EngineLabelJobRunner::reprint(QWidget* parent, const production::JobEntry& of, std::int64_t first,
                                   std::int64_t last, const LabelJobSources& sources,
                                   const VariableAnswerer& variables) {
    m_lastLabels = 0;
    m_lastPages = 0;
    m_lastLoggedJob = 0;
    if (!of.result || of.result->codes <= 0)
        throw std::runtime_error(
            core::format(QStringLiteral("作业 %1 没有打印编码库中的编码，无法重印。"), of.number).toStdString());
    if (first < 1 || first > last || last > of.result->codes)
        throw std::runtime_error(
            core::format(QStringLiteral("作业 %1 打印的是第 1 到第 %2 个标签。"), of.number, of.result->codes)
                .toStdString());
    const QString path = of.start.templatePath;
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(
            core::format(QStringLiteral("作业 %1 的模板 %2 已不存在，没有重印任何标签。"), of.number, path)
                .toStdString());
    if (production::fileSha256(path) != of.start.templateSha256)
        throw std::runtime_error(
            core::format(QStringLiteral("模板 %1 在作业 %2 打印之后已被修改，没有重印任何标签。"), path, of.number)
                .toStdString());
    Run job;
    job.templatePath = path;
    job.quantity = last - first + 1;
    job.skippedRecords = production::firstCodeRecord(of);
    job.codes = of.result->codes;
    job.firstCode = first - 1;
    job.copiesPerLabel = of.start.copiesPerLabel;
    job.reprintOf = &of;
    job.reprintFirst = job.skippedRecords + first;
    job.reprintLast = job.skippedRecords + last;
    return run(parent, job, sources, variables);
}

bool EngineLabelJobRunner::prepare(QWidget* parent, tmpl::PreparedPageStore& pages, const engine::LabelCells& cells) {
    // The labels go to a spool store as they are made: the preview of a
    // million labels holds an index, not the labels, and closing it frees
    // them with the store.
    const std::unique_ptr<engine::PageSink> spool = output::storeOutput(pages);
    engine::PrepareResult result;
    {
        PrepareProgressWindow progress(parent, m_progressDelay);
        // A PrepareError goes to the window, which shows its message.
        result = m_job.PrintLoaded(
            *spool, [&progress](std::int64_t labels, int pageCount) { return progress.step(labels, pageCount); },
            cells);
    }
    if (result.cancelled) {
        // A spool that could not be written (a full disk) fails the job.
        if (!spool->Error().isEmpty())
            throw std::runtime_error(spool->Error().toStdString());
        return false;
    }
    if (!result.built) {
        ui::dialogs().message(parent, QStringLiteral("模板没有生成任何页面。"), QStringLiteral("提示"));
        return false;
    }
    // Data bands that found no record (an empty code store or table): there
    // is no label to show or print, only an empty page.
    if (result.dataBands > 0 && result.labels == 0) {
        ui::dialogs().message(parent, QStringLiteral("标签数据中没有记录（编码库或外部数据为空），没有可打印的标签。"),
                              QStringLiteral("提示"));
        return false;
    }
    m_lastLabels = result.labels;
    m_lastPages = result.pages;
    return true;
}

bool EngineLabelJobRunner::run(QWidget* parent, const Run& job, const LabelJobSources& sources,
                               const VariableAnswerer& variables) {
    m_lastLabels = 0;
    m_lastPages = 0;
    m_lastLoggedJob = 0;
    Attached attached(*this, sources, variables);
    tmpl::DialogTemplateHost host(parent);
    m_job.LoadTemplate(job.templatePath, host);
    // The template's bytes as they were loaded name it in the job log.
    const QString loadedPath = QFileInfo(job.templatePath).isFile() ? job.templatePath : m_job.Report.FileName;
    const QString sha256 = production::fileSha256(loadedPath);
    // The window gives the quantity rounded already; the job rounds it again
    // (a whole number stays as it is).
    m_job.Fields.quantity = static_cast<double>(job.quantity);

    // The job's codes, taken by identity now: the labels carry them and the
    // register notes them whatever the store does while the preview is open.
    codes::CodeStore* store = sources.codeStore && sources.codeStore->isOpen() ? sources.codeStore : nullptr;
    jobs::PrintRun printRun(store, job.skippedRecords, job.codes < 0 ? job.quantity : job.codes);
    if (job.reprintOf) {
        // A reprint's codes must still be those the job printed: the same IDs
        // and codes at both ends.
        const codes::CodeSnapshot& taken = printRun.codes();
        const production::JobResult& was = *job.reprintOf->result;
        const bool same = taken.size() == was.codes && taken.size() > 0 && taken.at(0).id == was.firstId &&
                          core::toUnicode(taken.at(0).key1) == was.firstCode &&
                          taken.at(taken.size() - 1).id == was.lastId &&
                          core::toUnicode(taken.at(taken.size() - 1).key1) == was.lastCode;
        if (!same)
            throw std::runtime_error(
                core::format(QStringLiteral("编码库中已没有作业 %1 的编码（%2 到 %3），没有重印任何标签。"),
                             job.reprintOf->number, was.firstCode, was.lastCode)
                    .toStdString());
    }
    m_job.CodeStoreAdapter.SetSnapshot(store ? &printRun.codes() : nullptr, job.firstCode);

    tmpl::PreparedPageStore pages;
    const engine::LabelCells cells{0, job.copiesPerLabel};
    if (!prepare(parent, pages, cells))
        return false;

    LoggedJobSetup setup;
    setup.templatePath = QFileInfo(loadedPath).absoluteFilePath();
    setup.templateSha256 = sha256;
    setup.quantity = job.quantity;
    setup.run = &printRun;
    setup.firstCode = job.firstCode;
    if (job.reprintOf) {
        setup.reprintOf = *job.reprintOf;
        setup.reprintFirst = job.reprintFirst;
        setup.reprintLast = job.reprintLast;
    }
    setup.prepare = [this](const engine::LabelCells& again, tmpl::PreparedPageStore& into, QWidget* window) {
        try {
            return prepare(window, into, again);
        } catch (const std::exception& e) {
            ui::dialogs().message(window,
                                  ui::failureText(QStringLiteral("无法生成标签。"), QString::fromUtf8(e.what())),
                                  QStringLiteral("错误"), ui::MessageIcon::Error);
            return false;
        }
    };
    setup.recordsRead = [this] { return m_job.CodeStoreAdapter.RecordsRead(); };
    LoggedPrintJob logged(std::move(setup));

    preview::PreviewOptions options;
    options.title = m_job.Title;
    options.buttons = preview::kLabelJobButtons;
    options.job = &logged;
    options.cells = cells;
    preview::showPreview(m_job.Report, pages, options, parent);
    m_lastLoggedJob = logged.lastJob();
    return true;
}

QString EngineLabelJobRunner::design(QWidget* parent, const QString& templatePath, const LabelJobSources& sources,
                                     const VariableAnswerer& variables) {
    Attached attached(*this, sources, variables);
    tmpl::DialogTemplateHost host(parent);
    m_job.LoadTemplate(templatePath, host);
    // The designer saves to the file the template came from: a path that named
    // no file leaves the template loaded before, with its own file name.
    jobs::LabelDesignSession session(m_job);
    if (!designer::designReport(parent, session, m_job.Report.FileName))
        return {};
    return m_job.Report.FileName;
}

void EngineLabelJobRunner::showPrepared(QWidget* parent, const QString& path) {
    // A report of its own: the file's pages carry everything they print, and
    // the template the window's jobs use stays as it is.
    tmpl::TfrReport report;
    tmpl::PreparedPageStore pages;
    preview::PreviewOptions options;
    options.title = QStringLiteral("预览 - ") + QFileInfo(path).fileName();
    options.buttons = preview::kLabelJobButtons;
    preview::TfrPreviewForm form(report, pages, options, parent);
    if (form.OpenFile(path))
        ui::dialogs().exec(form);
}

} // namespace mirel::app
