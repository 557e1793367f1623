// Painting prepared label pages: A4 sheets of 3 x 9 labels of 50 x 30 mm, each
// with a static text, "No. " and the serial, and a Code 128 of the serial with
// its text (the labels of the glabels template in ../shared/peers/), written
// to PDF and to 300 dpi PNG pages, and painted alone. Pages and labels per
// second are the counters.

#include "BenchSmoke.h"
#include "barcode/TfrBarCodeView.h"
#include "core/Encoding.h"
#include "output/PageOutput.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "template/BuiltinViews.h"
#include "template/PagePainter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace mirel;

constexpr int kColumns = 3;
constexpr int kRows = 9;
// Each page holds 27 labels, so page p carries the serials p × 27 to p × 27 + 26.
constexpr int kLabelsPerPage = kColumns * kRows;

// Converts millimetres to page units at 18/5 units per millimetre, rounded half up: 13.5 mm gives
// 48.6 + 0.5, truncated to 49, and 50 mm gives 180.
int units(double mm) { return static_cast<int>(mm * 18.0 / 5.0 + 0.5); }

std::unique_ptr<tmpl::TfrMemoView> text(int left, int top, int width, int height, const std::string& line, int points,
                                        std::uint16_t style) {
    // Builds a one-line memo whose position and size the caller gives in page units, not
    // millimetres.
    auto m = std::make_unique<tmpl::TfrMemoView>();
    m->Left = left;
    m->Top = top;
    m->Width = width;
    m->Height = height;
    m->FontSize = points;
    m->FontStyle = style;
    m->Memo = {line};
    return m;
}

// One A4 page of labels for the serials first .. first + 26, with or without
// a PDF417 of the label's 2D-code text in place of the static text.
tmpl::TfrPreparedPage labelPage(int first, bool pdf417) {
    tmpl::TfrPreparedPage page;
    page.Size = 9;
    page.PaperWidth = 2100;
    page.PaperHeight = 2970;
    tmpl::ViewList views;
    // Each label adds three views: the static text or the PDF417, the serial text, and the Code
    // 128.
    views.reserve(kLabelsPerPage * 3);
    for (int i = 0; i < kLabelsPerPage; ++i) {
        // Labels go across, then down: i = 4 is column 1 and row 1, so x = units(80) = 288 and y =
        // units(43.5) = 157.
        const int x = units(30 + 50 * (i % kColumns));
        const int y = units(13.5 + 30 * (i / kColumns));
        char serial[16];
        // The serial is "A" and nine zero-padded digits, ten characters plus the terminator, which
        // fit the 16-byte buffer.
        std::snprintf(serial, sizeof serial, "A%09d", first + i);
        if (pdf417) {
            auto code = std::make_unique<pdf417::Tfr2BarCodePDFView>();
            code->Left = x + units(2);
            code->Top = y + units(1.5);
            code->Width = units(46);
            code->Height = units(10);
            code->Memo = {core::fromUtf8(std::string("ACME 防伪 ") + serial)};
            views.push_back(std::move(code));
        } else {
            views.push_back(text(x + units(2), y + units(1.5), units(46), units(4), "ACME anti-counterfeit label", 7,
                                 tmpl::kFontBold));
        }
        views.push_back(text(x + units(2), y + units(6), units(46), units(5), std::string("No. ") + serial, 8, 0));
        auto bar = std::make_unique<barcode::TfrBarCodeView>();
        bar->Left = x + units(2);
        bar->Top = y + units(12);
        bar->Width = units(46);
        bar->Height = units(16);
        bar->BarType = barcode::bcCode128B;
        bar->Memo = {serial};
        views.push_back(std::move(bar));
    }
    // The views serve only to build the page's stream; the page keeps the written stream, not the
    // view list.
    page.Stream = tmpl::writePreparedStream(views);
    return page;
}

std::vector<tmpl::TfrPreparedPage> labelPages(int count, bool pdf417 = false) {
    std::vector<tmpl::TfrPreparedPage> pages;
    pages.reserve(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p)
        pages.push_back(labelPage(p * kLabelsPerPage, pdf417));
    return pages;
}

// kIsIterationInvariantRate multiplies the value by the iteration count and divides by the elapsed
// time, giving the pages and labels written per second.
void rates(benchmark::State& state, int pages) {
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["labels/s"] =
        benchmark::Counter(static_cast<double>(pages) * kLabelsPerPage, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PagesToPdf(benchmark::State& state) {
    // The pages are built before the timed loop, so only writing is measured; a nonzero second
    // argument puts PDF417 codes on the labels.
    const auto pages = labelPages(static_cast<int>(state.range(0)), state.range(1) != 0);
    QTemporaryDir dir;
    for (auto _ : state) {
        // A new sink is made each iteration and writes to the same path in the temporary folder,
        // so each run overwrites the last one's file.
        auto sink = output::pdfOutput(dir.filePath(QStringLiteral("labels.pdf")));
        const output::OutputResult report = output::writePages(pages, *sink);
        if (!report.ok())
            state.SkipWithError(report.error.toStdString().c_str());
    }
    rates(state, static_cast<int>(pages.size()));
}
// ArgsProduct gives four cases: 10 and 40 pages, each with and without PDF417.
BENCHMARK(BM_PagesToPdf)->ArgsProduct({{10, 40}, {0, 1}})->ArgNames({"pages", "pdf417"})->Unit(benchmark::kMillisecond);

void BM_PagesToPng300(benchmark::State& state) {
    const auto pages = labelPages(static_cast<int>(state.range(0)), state.range(1) != 0);
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each iteration writes its 300 dpi PNG pages into the same folder.
        auto sink = output::pngOutput(dir.path(), 300);
        const output::OutputResult report = output::writePages(pages, *sink);
        if (!report.ok())
            state.SkipWithError(report.error.toStdString().c_str());
    }
    rates(state, static_cast<int>(pages.size()));
}
BENCHMARK(BM_PagesToPng300)->ArgsProduct({{4}, {0, 1}})->ArgNames({"pages", "pdf417"})->Unit(benchmark::kMillisecond);

// Painting alone, onto one 300 dpi page image reused for every page.
void BM_PaintPage300(benchmark::State& state) {
    const auto pages = labelPages(4, state.range(0) != 0);
    const tmpl::PageDevice device{300, 300, {}};
    // The image is sized from the first page only; every page built here has the same paper size,
    // so one image fits all.
    QImage image(tmpl::pagePixelSize(pages.front(), 300, 300).toSize(), QImage::Format_RGB32);
    size_t next = 0;
    for (auto _ : state) {
        // The image is cleared before the painter is made; the previous iteration's painter has
        // already ended with its scope.
        image.fill(Qt::white);
        QPainter painter(&image);
        // next cycles through the four pages: iteration 5 paints pages[4 % 4], the first one
        // again.
        tmpl::paintPreparedPage(painter, pages[next++ % pages.size()], device);
    }
    // Each iteration paints one page, so the rate counts one page per iteration.
    rates(state, 1);
}
BENCHMARK(BM_PaintPage300)->Arg(0)->Arg(1)->ArgName("pdf417")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmarks run without a display unless the environment
    // already chooses a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The barcode and PDF417 objects are registered before any benchmark runs, since the label
    // pages hold views of both kinds.
    barcode::registerBarcodeObjects();
    pdf417::registerPdf417Objects();
    mirel::bench::initialize(argc, argv);
    return mirel::bench::runBenchmarks();
}
