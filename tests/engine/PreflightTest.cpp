// The print job's check of every symbol before anything goes out: prepared
// pages built object by object, checked at a resolution; a symbol that runs
// past its label or the page with its quiet zones, one in another's quiet
// zone, a module too small and a text the symbology refuses each fail, with
// what it needs and what it has; the failing ones are left blank when the
// pages are painted anyway. Then mirel-cli: the default roll label with a code
// of 34 characters fails the job and writes nothing; `check` gives the
// failures as JSON lines.

#include "engine/Preflight.h"
#include "codes/Cipher.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "support/ReportBuilder.h"
#include "template/PagePainter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <optional>

namespace mirel::engine {
namespace {

using Reason = PreflightFailure::Reason;
using mirel::test::ansi;
using mirel::test::runProgram;

// A page of 100 x 60 mm (360 x 216 units) with two labels side by side, each
// 180 x 216 units.
tmpl::TfrPreparedPage labelPage(tmpl::ViewList views) {
    tmpl::TfrPreparedPage page;
    page.Size = tmpl::kCustomPaper;
    page.PaperWidth = 1000;
    page.PaperHeight = 600;
    page.Labels = {{QRect(0, 0, 180, 216), 1}, {QRect(180, 0, 180, 216), 2}};
    page.Stream = tmpl::writePreparedStream(views);
    return page;
}

std::unique_ptr<barcode::TfrBarCodeView> code(const char* name, int left, int top, const std::string& text,
                                              std::uint8_t type = barcode::bcCode128B, double zoom = 1.0,
                                              double rotation = 0) {
    test::registerBarcodeObjects();
    auto view = std::make_unique<barcode::TfrBarCodeView>();
    view->Name = name;
    view->Left = left;
    view->Top = top;
    view->Width = 100;
    view->Height = 40;
    if (rotation == 90 || rotation == 270)
        std::swap(view->Width, view->Height);
    view->BarType = type;
    view->CalcCheckSum = false;
    view->Zoom = zoom;
    view->Rotation = rotation;
    view->Memo = {text};
    return view;
}

std::unique_ptr<pdf417::Tfr2BarCodePDFView> pdf417(const char* name, int left, int top, int width, int height,
                                                   const std::string& text) {
    test::registerBarcodeObjects();
    auto view = std::make_unique<pdf417::Tfr2BarCodePDFView>();
    view->Name = name;
    view->Left = left;
    view->Top = top;
    view->Width = width;
    view->Height = height;
    view->Memo = {text};
    return view;
}

struct CheckCase {
    const char* what;
    std::function<tmpl::ViewList()> objects;
    double dpi;
    // The failure expected for the first object, if any.
    std::optional<Reason> reason;
    std::int64_t label = 0;
    double neededMm = 0;
    double availableMm = 0;
};

// "ABCDEFGHIJ" in Code 128B is 145 modules, with its quiet zones 165.
const std::string kTen = "ABCDEFGHIJ";

TEST(Preflight, EachWayASymbolFailsAndTheRoomItWouldNeed) {
    const auto one = [](auto view) {
        tmpl::ViewList v;
        v.push_back(std::move(view));
        return v;
    };
    const CheckCase cases[] = {
        {"fits with its quiet zones", [&] { return one(code("A", 10, 20, kTen)); }, 0, std::nullopt},
        {"fits in whole dots", [&] { return one(code("A", 10, 20, kTen)); }, 203, std::nullopt},
        // 20 characters are 255 modules: from 10 with 10 after, 275 units of
        // the label's 180 (76.4 mm of 50 mm).
        {"grows past its label", [&] { return one(code("A", 10, 20, kTen + kTen)); }, 0, Reason::OutsideLabel, 1,
         275 * 5.0 / 18, 50},
        // Its quiet zone of 10 modules begins 4 units before the label.
        {"quiet zone before its label", [&] { return one(code("A", 186, 20, kTen)); }, 0, Reason::OutsideLabel, 2,
         184 * 5.0 / 18, 50},
        // Turned, the quiet zones lie above and below it: from 90 to 255 down
        // the label's 216 units.
        {"turned, past the label's foot", [&] { return one(code("A", 20, 100, kTen, barcode::bcCode128B, 1.0, 90)); },
         0, Reason::OutsideLabel, 1, 255 * 5.0 / 18, 60},
        {"a module of 1 dot at 600 dpi", [&] { return one(code("A", 10, 20, kTen, barcode::bcCode128B, 0.2)); }, 600,
         Reason::ModuleTooSmall, 1, 0, 0},
        {"a text its symbology refuses", [&] { return one(code("A", 10, 20, "abc", barcode::bcCodeEAN13)); }, 0,
         Reason::Refused, 1},
        {"a 2D symbol in a frame too small", [&] { return one(pdf417("P", 10, 20, 40, 20, std::string(300, 'x'))); },
         203, Reason::ModuleTooSmall, 1, 0, 0},
        {"the other symbol in its quiet zone",
         [&] {
             tmpl::ViewList v;
             v.push_back(code("A", 10, 20, "ABC"));
             v.push_back(pdf417("P", 60, 20, 110, 60, "x"));
             return v;
         },
         0, Reason::Overlap, 1},
    };
    for (const CheckCase& c : cases) {
        const std::vector<PreflightFailure> failures = preflightPage(labelPage(c.objects()), 0, c.dpi);
        if (!c.reason) {
            EXPECT_TRUE(failures.empty()) << c.what << ": " << describePreflightFailure(failures.front()).toStdString();
            continue;
        }
        ASSERT_FALSE(failures.empty()) << c.what;
        const PreflightFailure& f = failures.front();
        EXPECT_EQ(f.object, 0) << c.what;
        EXPECT_EQ(f.reason, *c.reason) << c.what << ": " << describePreflightFailure(f).toStdString();
        EXPECT_EQ(f.label, c.label) << c.what;
        if (c.neededMm > 0) {
            EXPECT_NEAR(f.neededMm, c.neededMm, 0.05) << c.what;
            EXPECT_NEAR(f.availableMm, c.availableMm, 0.05) << c.what;
        }
        if (f.reason == Reason::ModuleTooSmall) {
            EXPECT_LT(f.moduleMm, f.minimumModuleMm) << c.what;
            EXPECT_GT(f.neededMm, f.availableMm) << c.what;
        }
    }
}

TEST(Preflight, APageOutsideAnyLabelIsItsPrintableArea) {
    tmpl::ViewList views;
    views.push_back(code("A", 300, 100, kTen));
    tmpl::TfrPreparedPage page = labelPage(std::move(views));
    page.Labels.clear();
    const std::vector<PreflightFailure> failures = preflightPage(page, 3, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.front().reason, Reason::OutsidePage);
    EXPECT_EQ(failures.front().label, 0);
    EXPECT_EQ(failures.front().page, 3);
    EXPECT_EQ(describePreflightFailure(failures.front()).toStdString(),
              "page 4, object A: needs 126.4 mm, the page's printable area has 100.0 mm (the symbol with its quiet "
              "zones runs past it)");
}

TEST(Preflight, EachSymbolOnceAtTheFirstResolutionItFailsAndLabelsCounted) {
    // At 203 dpi a module is at least 2 dots (0.9 units): ten characters of
    // Code 128 at Zoom 0.5 grow from 77 to 149 units with their quiet zones,
    // past the 180-unit label from 40 on; at 600 dpi they fit.
    tmpl::ViewList views;
    views.push_back(code("A", 40, 20, kTen, barcode::bcCode128B, 0.5));
    views.push_back(code("B", 220, 20, kTen, barcode::bcCode128B, 0.5));
    views.push_back(code("C", 220, 100, "abc", barcode::bcCodeEAN13));
    std::vector<tmpl::TfrPreparedPage> pages{labelPage(std::move(views))};
    pages.push_back(pages.front());
    const double fine[] = {600};
    EXPECT_EQ(preflightPages(pages, fine).size(), 2u); // C on each page
    const double both[] = {600, 203, 0};
    const std::vector<PreflightFailure> failures = preflightPages(pages, both);
    ASSERT_EQ(failures.size(), 6u);
    EXPECT_EQ(failures[0].name, QStringLiteral("A"));
    EXPECT_EQ(failures[1].name, QStringLiteral("B"));
    EXPECT_EQ(failures[2].name, QStringLiteral("C"));
    EXPECT_EQ(failures[3].page, 1);
    // Labels 1 and 2 on both pages: the same numbers, as the page was copied.
    EXPECT_EQ(failedLabelCount(failures), 2);

    // Printed anyway, the failed symbols are left blank.
    blankFailedSymbols(pages, failures);
    EXPECT_EQ(pages[0].Blanked, (std::vector<int>{0, 1, 2}));
    QImage image(1000, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    tmpl::PageDevice device;
    device.dpiX = device.dpiY = device.outputDpi = 254;
    std::vector<tmpl::PaintFailure> painted;
    tmpl::paintPreparedPage(painter, pages[0], device, &painted);
    painter.end();
    EXPECT_TRUE(painted.empty());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST(Preflight, TheLinesAndJsonOfAFailure) {
    PreflightFailure f;
    f.page = 0;
    f.label = 3;
    f.name = QStringLiteral("条码\"1\"");
    f.className = QStringLiteral("TfrBarCodeView");
    f.reason = Reason::OutsideLabel;
    f.neededMm = 63.26;
    f.availableMm = 60;
    EXPECT_EQ(
        describePreflightFailure(f).toStdString(),
        "page 1, label 3, object 条码\"1\": needs 63.3 mm, the label has 60.0 mm (the symbol with its quiet zones "
        "runs past the label)");
    const QJsonObject json = QJsonDocument::fromJson(preflightFailureJson(f).toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("page")).toInt(), 1);
    EXPECT_EQ(json.value(QStringLiteral("label")).toInt(), 3);
    EXPECT_EQ(json.value(QStringLiteral("object")).toString(), f.name);
    EXPECT_EQ(json.value(QStringLiteral("reason")).toString(), QStringLiteral("outside-label"));
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("needed_mm")).toDouble(), 63.3);
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("available_mm")).toDouble(), 60.0);
    EXPECT_EQ(preflightFailureText(f), QStringLiteral("条码连同静区超出标签：需要 63.3 mm，标签只有 60.0 mm"));
    f.reason = Reason::Refused;
    f.detail = QStringLiteral("Barcode must be numeric");
    EXPECT_EQ(describePreflightFailure(f).toStdString(), "page 1, label 3, object 条码\"1\": Barcode must be numeric");
}

TEST(Preflight, ACodeTooLongForTheRollLabelFailsTheJobAndNothingIsWritten) {
    // 34 characters (a seed of 16 bytes) on the 60 mm roll label, for every
    // output; `check` says the same as JSON lines.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("dbno.csh"));
    {
        codes::LocalCodeStore store(db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("abcdefghijklmnop", 2, list));
        ASSERT_EQ(store.records(0, 1).front().key1.size(), 34u);
    }
    const QString roll = QStringLiteral(MIREL_SOURCE_DIR "/data/模板/卷标60x40.frf");
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    const QString png = dir.filePath(QStringLiteral("pages"));
    const QString frp = dir.filePath(QStringLiteral("labels.frp"));
    const auto r = runProgram({QStringLiteral("print"), roll, QStringLiteral("--db"), db, QStringLiteral("-o"), pdf,
                               QStringLiteral("--png"), png, QStringLiteral("--dpi"), QStringLiteral("203"),
                               QStringLiteral("--frp"), frp});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    for (const char* line :
         {"mirel-cli: page 1, label 1, object Code93: needs ",
          "mirel-cli: page 2, label 2, object Code93: ", "2 barcodes would not scan; nothing was printed"})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the label has 60.0 mm"), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_FALSE(QFile::exists(frp));

    const auto check = runProgram(
        {QStringLiteral("check"), roll, QStringLiteral("--db"), db, QStringLiteral("--dpi"), QStringLiteral("203")});
    EXPECT_EQ(check.exitCode, 1);
    const QList<QByteArray> lines = QByteArray::fromStdString(check.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << check.out;
    for (int i = 0; i < 2; ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines[i], &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        EXPECT_EQ(o.value(QStringLiteral("page")).toInt(), i + 1);
        EXPECT_EQ(o.value(QStringLiteral("label")).toInt(), i + 1);
        EXPECT_EQ(o.value(QStringLiteral("object")).toString(), QStringLiteral("Code93"));
        EXPECT_EQ(o.value(QStringLiteral("reason")).toString(), QStringLiteral("outside-label"));
        EXPECT_GT(o.value(QStringLiteral("needed_mm")).toDouble(), 60.0);
        EXPECT_DOUBLE_EQ(o.value(QStringLiteral("available_mm")).toDouble(), 60.0);
    }
    // Codes of 20 characters pass.
    {
        codes::LocalCodeStore store(db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("abcdefghi", 2, list));
    }
    for (const char* dpi : {"203", "300", "600"}) {
        const auto ok = runProgram({QStringLiteral("check"), roll, QStringLiteral("--db"), db, QStringLiteral("--dpi"),
                                    QString::fromLatin1(dpi)});
        EXPECT_EQ(ok.exitCode, 0) << dpi << ok.out << ok.err;
        EXPECT_TRUE(ok.out.empty()) << ok.out;
    }
}

TEST(Preflight, APreparedReportIsCheckedBeforeItIsRendered) {
    // A .frp keeps no labels: its symbols are checked on their pages.
    QTemporaryDir dir;
    tmpl::ViewList views;
    views.push_back(code("A", 300, 100, kTen)); // past the paper's right edge
    tmpl::TfrPreparedPages pages;
    pages.Pages.push_back(labelPage(std::move(views)));
    tmpl::TfrReport report;
    const QString frp = dir.filePath(QStringLiteral("labels.frp"));
    mirel::test::writeFile(frp, pages.SaveToBytes(report));
    const QString png = dir.filePath(QStringLiteral("pages"));
    auto r = runProgram({QStringLiteral("render"), frp, QStringLiteral("--png"), png});
    EXPECT_EQ(r.exitCode, 1);
    // At 300 dpi a module is 3 dots (0.9144 units): 155 modules from 300 on.
    EXPECT_EQ(r.err, "mirel-cli: page 1, object A: needs 122.7 mm, the page's printable area has 100.0 mm (the "
                     "symbol with its quiet zones runs past it)\n");
    EXPECT_FALSE(QFile::exists(png));
    r = runProgram({QStringLiteral("render"), frp, QStringLiteral("--png"), png, QStringLiteral("--keep-going")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "{\"pages\":1}\n");
    EXPECT_TRUE(QFile::exists(QDir(png).filePath(QStringLiteral("page-0001.png"))));
}

} // namespace
} // namespace mirel::engine
