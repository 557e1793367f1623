// The print job's barcode check against the job it guards: 10,000 labels of the
// default A4 sheet (codes of 20 characters, a 2D-code text of 40 bytes),
// prepared and written to a PDF file made for a 203 dpi printer, and the check
// of every symbol of the same pages at 203 dpi. Prints the median of three runs
// of each and what the check adds to the job (under 5 %).

#include "BenchSmoke.h"
#include "barcode/TfrBarCodeView.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "jobs/LabelJob.h"
#include "output/PageOutput.h"
#include "output/Preflight.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "template/PreparedReport.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace mirel;

const std::int64_t kLabels = bench::sized<std::int64_t>(10000, 300);
constexpr double kDpi = 203;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    barcode::registerBarcodeObjects();
    pdf417::registerPdf417Objects();

    QTemporaryDir dir;
    codes::LocalCodeStore store(dir.filePath(QStringLiteral("dbno.csh")));
    codes::CodeList list;
    store.generate("abcdefghi", kLabels, list);
    const QString sheet = QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf");

    std::vector<double> job, check;
    std::size_t failures = 0;
    for (int run = 0; run < 3; ++run) {
        jobs::LabelJob label;
        label.CodeStoreAdapter.SetStore(&store);
        label.Fields.quantity = static_cast<double>(kLabels);
        label.Fields.code2d = core::fromUtf8("产品苹果批号二零二六年一月产地山东烟台市");
        tmpl::RecordingHost host;
        tmpl::TfrPreparedPages pages;
        // The job: preparation and the PDF file for the printer.
        job.push_back(seconds([&] {
            label.Print(sheet, host, pages);
            const auto pdf = output::pdfOutput(dir.filePath(QStringLiteral("labels.pdf")), {}, static_cast<int>(kDpi));
            output::writePages(pages.Pages, *pdf);
        }));
        check.push_back(seconds([&] {
            const double dpi = kDpi;
            failures = output::preflightPages(pages.Pages, std::span<const double>(&dpi, 1)).size();
        }));
    }
    const double jobSeconds = median(job);
    const double checkSeconds = median(check);
    const double share = 100 * checkSeconds / jobSeconds;
    std::printf("%lld labels of the A4 sheet: the job (prepare, PDF at 203 dpi) %.2f s, the barcode check %.3f s "
                "(%zu symbols that would not scan)\n",
                static_cast<long long>(kLabels), jobSeconds, checkSeconds, failures);
    std::printf("ratio check / job: %.3f; the check adds %.1f %% to the job (under 5 %%) %s\n",
                checkSeconds / jobSeconds, share, share < 5 ? "ok" : "TOO SLOW");
    return !bench::judged(share >= 5) && failures == 0 ? 0 : 1;
}
