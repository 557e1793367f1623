// QR Code symbols a second: the template object (libzint's matrix, then our
// own layout in whole dots and painting at 300 dpi) against libzint encoding
// and rasterising the same texts itself (ZBarcode_Encode + ZBarcode_Buffer).
// Each symbol holds another label's Digital Link URI, so nothing is cached.
// The ratio is printed at the end (target: the object adds under 20 %).

#include "matrix/TfrMatrixCodeView.h"
#include "template/TfrView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Builds a 20-character serial from a fixed 3-letter prefix and n zero-padded to 17 digits, so n =
// 42 gives the prefix, fifteen zeros and "42". The 24-byte buffer holds those 20 characters and
// the terminator.
std::string serial(std::int64_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "K7Q%017lld", static_cast<long long>(n));
    return text;
}

// This is the text libzint encodes: the serial appended to the same resolver and GTIN that the
// object below is given.
std::string uri(std::int64_t n) { return "https://brand.example/01/09521234543213/21/" + serial(n); }

// A 16 x 16 mm frame (58 page units): 4 dots a module at 300 dpi for the
// version-4 symbol these URIs take.
void BM_Object_PaintQr(benchmark::State& state) {
    mirel::matrix::TfrMatrixCodeView view;
    view.Left = 0;
    view.Top = 0;
    // 58 page units at 91.44 units an inch come to about 16 mm. Scaled by 300 / 91.44 they span
    // about 190 pixels, which fits the 200 x 200 image.
    view.Width = 58;
    view.Height = 58;
    view.Zoom = 4;
    view.DigitalLink = true;
    view.Resolver = "https://brand.example";
    view.Gtin = "09521234543213";
    view.Flags = 0;
    QImage image(200, 200, QImage::Format_Grayscale8);
    mirel::tmpl::PaintContext context;
    context.designMode = false;
    context.dotsPerInch = 300;
    // These factors turn page units into device pixels: 300 dots an inch over 91.44 units an inch,
    // about 3.28 pixels a unit.
    context.scaleX = context.scaleY = 300 / 91.44;
    std::int64_t n = 0;
    for (auto _ : state) {
        // A new serial each iteration makes every paint encode a different symbol.
        view.Memo = {serial(n++)};
        // The painter is opened and ended inside the loop, so the drawing is finished before the
        // image bits go to DoNotOptimize.
        QPainter painter(&image);
        view.Paint(painter, context);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // kIsRate divides the symbol count by the elapsed time, which gives symbols a second.
    state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Object_PaintQr);

void BM_Zint_EncodeAndBuffer(benchmark::State& state) {
    zint_symbol* symbol = ZBarcode_Create();
    std::int64_t n = 0;
    for (auto _ : state) {
        // Clear resets the symbol's output between encodes. The settings below are assigned again
        // on each pass.
        ZBarcode_Clear(symbol);
        symbol->symbology = BARCODE_QRCODE;
        symbol->input_mode = UNICODE_MODE;
        symbol->option_1 = 2; // M
        symbol->scale = 2;    // 4 pixels a module
        const std::string text = uri(n++);
        // A result at or above ZINT_ERROR from either call stops the loop and reports libzint's
        // error text as the reason. Warnings below that level are let through.
        if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size())) >= ZINT_ERROR ||
            ZBarcode_Buffer(symbol, 0) >= ZINT_ERROR) {
            state.SkipWithError(symbol->errtxt);
            break;
        }
        benchmark::DoNotOptimize(symbol->bitmap);
    }
    // This runs after the loop, whether the loop ended normally or through the break.
    ZBarcode_Delete(symbol);
    state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Zint_EncodeAndBuffer);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps one time for each function name: the median when repetitions produce aggregates,
    // otherwise the time of the single run. Runs that ended in an error leave no entry.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = run.GetAdjustedRealTime();
                cpuMedians[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                nanoseconds[name] = run.GetAdjustedRealTime();
                cpu[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Wall-clock or, on a machine busy with other work, processor time.
    double time(const std::string& name, bool processor = false) const {
        // A median, when there is one, takes precedence over the single-run time. A name that was
        // never reported gives 0.
        const auto& m = processor ? cpuMedians : medians;
        if (const auto it = m.find(name); it != m.end())
            return it->second;
        const auto& t = processor ? cpu : nanoseconds;
        const auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> cpuMedians;
    std::map<std::string, double> cpu;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const bool processor : {false, true}) {
        const double object = reporter.time("BM_Object_PaintQr", processor);
        const double zint = reporter.time("BM_Zint_EncodeAndBuffer", processor);
        // A zero from either side means that benchmark produced no time, and no line is printed.
        // Times are nanoseconds a symbol, so 1e9 / t is symbols a second; 1200 ns against 1000 ns
        // prints +20.0 %.
        if (object > 0 && zint > 0)
            std::printf("QR Code symbols a second (%s time): libzint encode + buffer %.0f, the template object %.0f; "
                        "the object takes %+.1f %% of libzint's time (target under +20 %%)\n",
                        processor ? "processor" : "wall-clock", 1e9 / zint, 1e9 / object, (object / zint - 1) * 100);
    }
    benchmark::Shutdown();
    // The exit code is 0 whatever the ratio is; the target is only printed.
    return 0;
}
