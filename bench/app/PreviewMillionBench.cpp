// The preview of a million labels, made the way a print job from the main
// window makes it: the labels of the default template (infoNO.frf, A4 sheets
// of 24, each with a Code 128 and a PDF417) prepared into the preview's spool
// store, the preview window opened on page 1, taken to the last page, closed.
// Then the external table page with a million-row table attached, its grid
// scrolled from the first row to the last.
//
// Prints the preparation time, the time from the prepared labels to the first
// page on screen, and resident memory: before, with the preview open, after
// it closed, the peak of the whole run, and what attaching and scrolling the
// grid added. Targets (exit code 1 when missed): the first page within 1 s,
// the peak under 300 MB, memory after closing within 30 MB of before, the
// grid adding less than 50 MB.
// Usage: preview_million_bench [labels]   (default 1,000,000; 300 in a smoke run)

#include "BenchSmoke.h"
#include "app/ExternalGridModel.h"
#include "app/ExternalSource.h"
#include "barcode/TfrBarCodeView.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "core/Encoding.h"
#include "core/Runtime.h"
#include "jobs/LabelJob.h"
#include "output/PageOutput.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "preview/PreviewPageView.h"
#include "preview/TfrPreviewForm.h"
#include "template/PreparedPageStore.h"
#include "template/TemplateHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace mirel;

namespace {

// A field of /proc/self/status in megabytes (VmRSS: now, VmHWM: the peak).
double residentMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return -1;
}

// Shows the widget and waits until it has painted what is in sight.
void paintNow(QWidget& widget) {
    QCoreApplication::processEvents();
    widget.repaint();
    QCoreApplication::processEvents();
}

// Saves a picture of the window when MIREL_SCREENSHOTS names a folder.
void screenshot(QWidget& window, const char* name) {
    const QString folder = qEnvironmentVariable("MIREL_SCREENSHOTS");
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

bool missed(bool failed, const char* what) {
    if (failed)
        std::printf("  MISSED: %s\n", what);
    return bench::judged(failed);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    core::ensureRuntimeFolder();
    QApplication app(argc, argv);
    barcode::registerBarcodeObjects();
    pdf417::registerPdf417Objects();
    const std::int64_t labels = argc > 1 ? std::stoll(argv[1]) : bench::sized<std::int64_t>(1000000, 300);

    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("dbno.csh"));
    {
        codes::LocalCodeStore store(storePath);
        codes::CodeList list;
        store.generate("abcd", labels, list);
    }
    malloc_trim(0);
    // The peak counts from here: making the codes is not the preview's.
    std::ofstream("/proc/self/clear_refs") << "5";
    bool failed = false;

    {
        codes::LocalCodeStore store(storePath);
        jobs::LabelJob job;
        job.CodeStoreAdapter.SetStore(&store);
        job.Fields.code2d = core::fromUtf8("产品：苹果\r\n批号：26");
        job.Fields.quantity = static_cast<double>(labels);
        tmpl::RecordingHost host;
        job.LoadTemplate(QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf"), host);
        const double before = residentMb("VmRSS");

        tmpl::PreparedPageStore pages;
        QElapsedTimer clock;
        clock.start();
        {
            const auto spool = output::storeOutput(pages);
            const engine::PrepareResult result = job.PrintLoaded(*spool);
            if (result.labels != labels) {
                std::printf("preview_million_bench: prepared %lld labels, not %lld\n",
                            static_cast<long long>(result.labels), static_cast<long long>(labels));
                return 1;
            }
        }
        const double prepareSeconds = clock.elapsed() / 1000.0;
        const double prepared = residentMb("VmRSS");
        const double spoolMb = pages.StreamBytes() / 1048576.0;

        clock.restart();
        double firstPage = 0, open = 0, lastPage = 0;
        {
            preview::PreviewOptions options;
            options.title = QString::fromUtf8(preview::kLabelPreviewTitle);
            preview::TfrPreviewForm form(job.Report, pages, options);
            form.resize(1000, 750);
            form.show();
            paintNow(form);
            firstPage = clock.elapsed() / 1000.0;
            open = residentMb("VmRSS");
            screenshot(form, "million-first");
            clock.restart();
            form.LastPage();
            paintNow(form);
            lastPage = clock.elapsed() / 1000.0;
            screenshot(form, "million-last");
            if (form.Pages()->PaintedPages() < 2)
                std::printf("  the preview painted %d pages\n", form.Pages()->PaintedPages());
        }
        pages.Clear();
        malloc_trim(0);
        const double after = residentMb("VmRSS");

        std::printf("preview of %lld labels of infoNO.frf (%d pages)\n", static_cast<long long>(labels),
                    static_cast<int>((labels + 23) / 24));
        std::printf("  prepared into the spool store     %8.1f s   (%.0f labels/s, spool file %.0f MB)\n",
                    prepareSeconds, labels / prepareSeconds, spoolMb);
        std::printf("  first page shown                  %8.3f s   (target under 1 s)\n", firstPage);
        std::printf("  last page shown                   %8.3f s\n", lastPage);
        std::printf("  resident before / prepared / open / closed  %.1f / %.1f / %.1f / %.1f MB\n", before, prepared,
                    open, after);
        failed |= missed(firstPage >= 1.0, "first page in 1 s or more");
        failed |= missed(after - before > 30, "memory after closing not back within 30 MB");
    }

    // The same codes as a table of an SQLite file, attached on page "wbsj".
    const QString tablePath = dir.filePath(QStringLiteral("codes.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(tablePath);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("ATTACH DATABASE '%1' AS store").arg(storePath));
        q.exec(QStringLiteral("CREATE TABLE codes AS SELECT * FROM store.reg"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    malloc_trim(0);
    {
        const double before = residentMb("VmRSS");
        app::ExternalSource source;
        app::ConnectionSettings settings;
        settings.database = tablePath;
        source.setSettings(settings);
        QString error;
        QElapsedTimer clock;
        clock.start();
        if (!source.open(QStringLiteral("codes"), &error)) {
            std::printf("preview_million_bench: %s\n", qPrintable(error));
            return 1;
        }
        QTableView grid;
        grid.setModel(source.model());
        grid.resize(387, 225);
        grid.show();
        paintNow(grid);
        const double attach = clock.elapsed() / 1000.0;
        clock.restart();
        for (int step = 0; step <= 20; ++step) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() * step / 20);
            paintNow(grid);
        }
        const double scroll = clock.elapsed() / 1000.0;
        screenshot(grid, "million-grid");
        const double added = residentMb("VmRSS") - before;
        std::printf("external grid of a %d-row table\n", source.model()->rowCount());
        std::printf("  attached and shown                %8.3f s\n", attach);
        std::printf("  scrolled first to last row        %8.3f s   (%lld rows read)\n", scroll,
                    static_cast<long long>(source.model()->rowsRead()));
        std::printf("  resident memory added             %8.1f MB  (target under 50 MB)\n", added);
        failed |= missed(added >= 50, "the grid added 50 MB or more");
    }

    const double peak = residentMb("VmHWM");
    std::printf("peak resident memory of the run     %8.1f MB  (target under 300 MB)\n", peak);
    failed |= missed(peak >= 300, "peak of 300 MB or more");
    return failed ? 1 : 0;
}
