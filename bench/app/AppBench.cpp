// The main window over a million codes: showing it (store opened, grid drawn),
// scrolling the code grid, and a million-code generation from the page's button
// with the progress bar repainted while it runs. A print job of 10,000 labels
// from the window's button beside the same job through the engine alone: the
// ratio is what the window adds (its label variables read from the fields at
// every question, the progress window, the preview window made).

#include "BenchSmoke.h"
#include "app/EngineLabelJobRunner.h"
#include "app/StartUp.h"
#include "app/TForm1.h"
#include "barcode/TfrBarCodeView.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "core/Encoding.h"
#include "core/HomeFolder.h"
#include "core/Runtime.h"
#include "core/ui/Dialogs.h"
#include "jobs/LabelJob.h"
#include "template/BuiltinViews.h"
#include "template/PreparedReport.h"
#include "template/PrinterLayer.h"
#include "template/TemplateHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace mirel;

namespace {

// One million codes in a measuring run and 500 in a smoke run. The same value sizes the generation
// and the count that each benchmark checks against.
const std::int64_t kCodes = bench::sized<std::int64_t>(1000000, 500);

// A home folder whose dbno.csh holds a million codes, for the whole run.
const QTemporaryDir& millionHome() {
    // The function-local statics make the first call generate the store and every later benchmark
    // reuse it. The folder lives until the program exits, and the store object closes when the
    // lambda ends, leaving only the file.
    static QTemporaryDir dir;
    static const bool made = [] {
        codes::LocalCodeStore store(dir.filePath(QStringLiteral("dbno.csh")));
        codes::CodeList list;
        store.generate("abcd", kCodes, list);
        return true;
    }();
    (void)made;
    return dir;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the paint still reach the widget, so counting never suppresses a
    // repaint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_ShowMainWindowOverMillionCodes(benchmark::State& state) {
    core::setHomeFolderOverride(millionHome().path());
    ui::ScriptedDialogs dialogs;
    // A new window is built in every iteration, so each one times opening the store and drawing
    // the grid again.
    for (auto _ : state) {
        app::TForm1 form;
        form.show();
        form.showPage(QStringLiteral("ys"));
        // grab() forces the window to render, and DoNotOptimize keeps the picture from being
        // discarded.
        benchmark::DoNotOptimize(form.grab());
        if (form.codeStore()->count() != kCodes)
            state.SkipWithError("the store did not open");
    }
}
BENCHMARK(BM_ShowMainWindowOverMillionCodes)->Unit(benchmark::kMillisecond);

void BM_ScrollCodeGrid(benchmark::State& state) {
    core::setHomeFolderOverride(millionHome().path());
    ui::ScriptedDialogs dialogs;
    // The window is built once, outside the loop, so only the scrolling and the grid's repaint are
    // timed.
    app::TForm1 form;
    form.show();
    form.showPage(QStringLiteral("ys"));
    auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QScrollBar* bar = grid->verticalScrollBar();
    // A fixed seed gives the same positions on every run. The range is read from the scroll bar
    // after the page is shown.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> position(0, bar->maximum());
    for (auto _ : state) {
        bar->setValue(position(random));
        benchmark::DoNotOptimize(grid->grab());
    }
}
BENCHMARK(BM_ScrollCodeGrid)->Unit(benchmark::kMillisecond);

void BM_GenerateMillionFromTheWindow(benchmark::State& state) {
    // A fresh temporary home folder, so the store starts empty and its count after the click is
    // exactly what the button generated.
    QTemporaryDir home;
    core::setHomeFolderOverride(home.path());
    ui::ScriptedDialogs dialogs;
    app::TForm1 form;
    form.show();
    form.showPage(QStringLiteral("ys"));
    form.findChild<QLineEdit*>(QStringLiteral("cxCalcEdit1"))->setText(QString::number(kCodes));
    PaintCounter counter;
    // The filter is installed before the click, so every repaint of the bar during generation is
    // counted into progress_repaints.
    form.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->installEventFilter(&counter);
    for (auto _ : state)
        form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    if (form.codeStore()->count() != kCodes)
        state.SkipWithError("generation failed");
    state.counters["progress_repaints"] = counter.paints;
}
// One iteration only, so the count check after the loop compares against a single generation.
BENCHMARK(BM_GenerateMillionFromTheWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 labels in a measuring run and 300 in a smoke run. The print job's quantity and the
// store's size both use it, so the job can print every code.
const std::int64_t kLabels = bench::sized<std::int64_t>(10000, 300);

// A home folder with 10,000 codes and a label of four objects over them: the
// counter, prefix and serial, the code, and a barcode of prefix and code.
const QTemporaryDir& labelHome() {
    static QTemporaryDir dir;
    static const bool made = [] {
        app::startEngine();
        codes::LocalCodeStore store(dir.filePath(QStringLiteral("dbno.csh")));
        codes::CodeList list;
        store.generate("abcd", kLabels, list);
        tmpl::TfrReport report;
        tmpl::TfrPage& page = report.Pages.Add();
        page.Size = tmpl::kCustomPaper;
        page.PaperWidth = 1000;
        page.PaperHeight = 150;
        page.UseMargins = true;
        auto band = std::make_unique<tmpl::TfrBandView>();
        band->SetBandType(tmpl::btMasterData);
        band->Name = "Band1";
        band->Width = 360;
        band->Height = 36;
        band->FormatStr = "frDBDataSet1";
        page.Objects.push_back(std::move(band));
        // Each object is 18 high with one memo line. The three memos sit at left 0, 60 and 180
        // with widths 60, 120 and 180, which fill the band's 360. The barcode at top 18 fills the
        // band's second half of its 36.
        const auto place = [&page](std::unique_ptr<tmpl::TfrView> view, const char* name, int left, int top, int width,
                                   const std::string& line) {
            view->Name = name;
            view->Left = left;
            view->Top = top;
            view->Width = width;
            view->Height = 18;
            view->Memo = {core::fromUtf8(line)};
            page.Objects.push_back(std::move(view));
        };
        place(std::make_unique<tmpl::TfrMemoView>(), "No", 0, 0, 60, "[no]");
        place(std::make_unique<tmpl::TfrMemoView>(), "Head", 60, 0, 120, "[编头]-[条形码编号]");
        place(std::make_unique<tmpl::TfrMemoView>(), "Code", 180, 0, 180, "[frDBDataSet1.\"NO\"]");
        place(std::make_unique<barcode::TfrBarCodeView>(), "Bar1", 0, 18, 360, "[编头][frDBDataSet1.\"NO\"]");
        // Both print benchmarks load this saved template, so they measure the same label.
        report.SaveToFile(dir.filePath(QStringLiteral("label.frf")));
        return true;
    }();
    (void)made;
    return dir;
}

void BM_PrintFromTheWindow(benchmark::State& state) {
    const QTemporaryDir& home = labelHome();
    core::setHomeFolderOverride(home.path());
    ui::ScriptedDialogs dialogs; // the preview is made, and closed at once
    auto runner = std::make_unique<app::EngineLabelJobRunner>();
    // The reference is taken before the runner moves into the window, so lastLabels() can still be
    // read after the window owns it.
    app::EngineLabelJobRunner& engine = *runner;
    app::TForm1 form(std::move(runner));
    form.show();
    form.findChild<QLineEdit*>(QStringLiteral("cxButtonEdit1"))->setText(home.filePath(QStringLiteral("label.frf")));
    form.findChild<QLineEdit*>(QStringLiteral("cxCalcEdit1"))->setText(QString::number(kLabels));
    for (auto _ : state)
        form.findChild<QAbstractButton*>(QStringLiteral("SpeedButton5"))->click();
    // The run fails if the label count is wrong or if any dialog message was recorded during the
    // job.
    if (engine.lastLabels() != kLabels || !dialogs.messages().empty())
        state.SkipWithError("the print job did not build every label");
    // Each iteration prints kLabels labels, so items per second reads as labels per second,
    // comparable with the engine-only benchmark.
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_PrintFromTheWindow)->Unit(benchmark::kMillisecond);

void BM_PrintThroughTheEngineAlone(benchmark::State& state) {
    const QTemporaryDir& home = labelHome();
    // The same store file and template, read without the window, so the ratio of the two
    // benchmarks isolates the window's share.
    codes::LocalCodeStore store(home.filePath(QStringLiteral("dbno.csh")));
    jobs::LabelJob job;
    job.CodeStoreAdapter.SetStore(&store);
    job.Fields.quantity = kLabels;
    tmpl::RecordingHost host;
    std::int64_t labels = 0;
    for (auto _ : state) {
        // A fresh set of prepared pages in each iteration keeps pages from piling up across
        // iterations.
        tmpl::TfrPreparedPages pages;
        labels = job.Print(home.filePath(QStringLiteral("label.frf")), host, pages).labels;
    }
    // Only the last iteration's label count is checked.
    if (labels != kLabels)
        state.SkipWithError("the print job did not build every label");
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_PrintThroughTheEngineAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Widgets are drawn offscreen unless the environment already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    core::ensureRuntimeFolder();
    // The QApplication exists before any benchmark builds a widget. bench::initialize then
    // rewrites argv for the benchmark library.
    QApplication app(argc, argv);
    bench::initialize(argc, argv);
    const int status = bench::runBenchmarks();
    core::setHomeFolderOverride(QString());
    return status;
}
