// The calibration file: values kept per printer, out-of-range values refused,
// a damaged file refused rather than printed without correction; the
// calibration page's paper and label cells.

#include "production/PrinterCalibration.h"
#include "template/BuiltinViews.h"
#include "template/TfrPages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirel::production {
namespace {

TEST(PrinterCalibration, KeepsEachPrintersValues) {
    QTemporaryDir dir;
    CalibrationStore store(dir.filePath(QStringLiteral("calibration.json")));
    EXPECT_EQ(store.of(QStringLiteral("Zebra")), tmpl::PageCalibration{});
    const tmpl::PageCalibration zebra{1.5, -2, 1, 1.01}, office{0, 0.3, 0.995, 1};
    store.store(QStringLiteral("Zebra"), zebra);
    store.store(QStringLiteral("办公室 打印机"), office);
    EXPECT_EQ(store.of(QStringLiteral("Zebra")), zebra);
    EXPECT_EQ(CalibrationStore(store.path()).of(QStringLiteral("办公室 打印机")), office);
    // No correction: the entry goes.
    store.store(QStringLiteral("Zebra"), {});
    EXPECT_EQ(store.all().size(), 1u);
    EXPECT_EQ(
        calibrationJson(QStringLiteral("Zebra"), zebra),
        QStringLiteral("{\"printer\":\"Zebra\",\"offset_x\":1.5,\"offset_y\":-2,\"scale_x\":1,\"scale_y\":1.01}"));
}

TEST(PrinterCalibration, RefusesValuesNoPrinterNeeds) {
    const struct {
        tmpl::PageCalibration calibration;
        const char* problem; // part of the reason; empty: accepted
    } cases[] = {
        {{50, -50, 0.8, 1.2}, ""},    {{50.1, 0, 1, 1}, "offset x"}, {{0, -51, 1, 1}, "offset y"},
        {{0, 0, 0.79, 1}, "scale x"}, {{0, 0, 1, 0}, "scale y"},     {{0, 0, 1, std::nan("")}, "scale y"},
    };
    QTemporaryDir dir;
    CalibrationStore store(dir.filePath(QStringLiteral("calibration.json")));
    for (const auto& c : cases) {
        const QString problem = calibrationProblem(c.calibration);
        EXPECT_EQ(problem.isEmpty(), *c.problem == '\0') << problem.toStdString();
        EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
        if (!problem.isEmpty()) {
            EXPECT_THROW(store.store(QStringLiteral("P"), c.calibration), CalibrationError);
        }
    }
}

TEST(PrinterCalibration, ADamagedFileIsRefused) {
    const char* damaged[] = {
        "{\"Zebra\": {\"offset_x\": 1.5",       // cut off
        "[1, 2]",                               // no object
        "{\"Zebra\": 3}",                       // no calibration object
        "{\"Zebra\": {\"offset_x\": \"1.5\"}}", // a number as text
        "{\"Zebra\": {\"scale_y\": 7}}",        // out of range: not written by mirel
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calibration.json"));
    for (const char* text : damaged) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_THROW(CalibrationStore(path).of(QStringLiteral("Zebra")), CalibrationError) << text;
        // Storing does not replace what it cannot read.
        EXPECT_THROW(CalibrationStore(path).store(QStringLiteral("Other"), {1, 1, 1, 1}), CalibrationError) << text;
    }
}

TEST(PrinterCalibration, ThePageShowsTheTemplatesPaperAndCells) {
    tmpl::TfrPage page;
    page.Size = 256;
    page.PaperWidth = 1000;
    page.PaperHeight = 500;
    page.UseMargins = true;
    page.TopMargin = 10;
    page.BottomMargin = 10;
    auto band = std::make_unique<tmpl::TfrBandView>();
    band->SetBandType(tmpl::btMasterData);
    band->Left = 5;
    band->Height = 80;
    band->Columns = 2;
    band->ColumnWidth = 150;
    band->ColumnGap = 20;
    page.Objects.push_back(std::move(band));
    const tmpl::TfrPreparedPage prepared = calibrationPage(page);
    EXPECT_TRUE(prepared.CalibrationMarks);
    EXPECT_EQ(prepared.PaperWidth, 1000);
    EXPECT_EQ(prepared.PaperHeight, 500);
    // 50 mm are 180 units: rows at 10 and 90 fit above 170, a third does not.
    ASSERT_EQ(prepared.Labels.size(), 4u);
    EXPECT_EQ(prepared.Labels[1].rect, QRect(175, 10, 150, 80));
    EXPECT_EQ(prepared.Labels[3].rect, QRect(175, 90, 150, 80));
}

} // namespace
} // namespace mirel::production
