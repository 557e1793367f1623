// The print job's check of every symbol before anything goes out: prepared
// pages built object by object, checked at a resolution; a symbol that runs
// past its label or the page with its quiet zones, one in another's quiet
// zone, a module too small and a text the symbology refuses each fail, with
// what it needs and what it has; the failing ones are left blank when the
// pages are painted anyway. Then mirel-cli: the default roll label with a code
// of 34 characters fails the job and writes nothing; `check` gives the
// failures as JSON lines.

#include "output/Preflight.h"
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
#include <array>
#include <cmath>
#include <optional>

namespace mirel::output {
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
    engine::test::registerBarcodeObjects();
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
    engine::test::registerBarcodeObjects();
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
        // A plain PDF (0) has its symbols on the dots of 300 dpi: a module of
        // 3 dots (0.9144 units). 20 characters are 255 modules: from the dot
        // nearest 10 (10.058) with 10 modules after, 252.4 units of the
        // label's 180 (70.1 mm of 50 mm).
        {"grows past its label", [&] { return one(code("A", 10, 20, kTen + kTen)); }, 0, Reason::OutsideLabel, 1,
         (10.058 + 265 * 0.9144) * 5.0 / 18, 50},
        // Its quiet zone of 10 modules begins 3.2 units before the label.
        {"quiet zone before its label", [&] { return one(code("A", 186, 20, kTen)); }, 0, Reason::OutsideLabel, 2,
         (360 - 185.928 + 9.144) * 5.0 / 18, 50},
        // Turned, the quiet zones lie above and below it: from 90.8 to 241.7
        // down the label's 216 units.
        {"turned, past the label's foot", [&] { return one(code("A", 20, 100, kTen, barcode::bcCode128B, 1.0, 90)); },
         0, Reason::OutsideLabel, 1, (99.976 + 155 * 0.9144) * 5.0 / 18, 60},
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
              "page 4, object A: needs 122.7 mm, the page's printable area has 100.0 mm (the symbol with its quiet "
              "zones runs past it); its right quiet zone runs 22.7 mm past the printable area: move it 22.7 mm left "
              "or make it smaller");
}

TEST(Preflight, EachSymbolOnceAtTheFirstResolutionItFailsAndLabelsCounted) {
    // At 203 dpi a module is at least 2 dots (0.9 units): ten characters of
    // Code 128 at Zoom 0.5 grow from 77 to 149 units with their quiet zones,
    // past the 180-unit label from 70 on; at 600 dpi (3 dots, 0.46 units)
    // and in a plain PDF (2 dots at 300 dpi, 0.61 units) they fit.
    tmpl::ViewList views;
    views.push_back(code("A", 70, 20, kTen, barcode::bcCode128B, 0.5));
    views.push_back(code("B", 250, 20, kTen, barcode::bcCode128B, 0.5));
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

// A line of bars as a plain PDF writes it: modules of `module` dots of 300 dpi
// from dot 1234 of the paper, element widths in modules (bar, space, bar, ...).
tmpl::ElementLine plainLine(double module, std::initializer_list<int> widths, double inset = tmpl::kPlainPdfInsetDots) {
    tmpl::ElementLine line;
    line.module = module;
    line.gridDpi = tmpl::kPlainPdfDpi;
    line.inset = inset;
    double at = 1234;
    bool bar = true;
    for (const int w : widths) {
        if (bar)
            line.bars.emplace_back(at, at + w * module);
        at += w * module;
        bar = !bar;
    }
    return line;
}

TEST(PrintedDots, EachFillRuleOnAPrintersDots) {
    // Bars from 1 to 3 and 5 to 9 of a 600 dpi grid on a 300 dpi printer lie
    // from 0.5 to 1.5 and 2.5 to 4.5 of its dots: painted where touched, the
    // second bar runs into the first; painted where the centre is covered,
    // each keeps its width.
    tmpl::ElementLine line;
    line.gridDpi = 600;
    line.module = 2;
    line.bars = {{1, 3}, {5, 9}};
    EXPECT_EQ(tmpl::printedWidths(line, 300, tmpl::FillRule::AnyTouched), (std::vector<int>{2, 0, 3}));
    EXPECT_EQ(tmpl::printedWidths(line, 300, tmpl::FillRule::DotCentre), (std::vector<int>{1, 1, 2}));
    EXPECT_TRUE(tmpl::judgeOnDots(line, 300, tmpl::FillRule::AnyTouched));
    EXPECT_FALSE(tmpl::judgeOnDots(line, 300, tmpl::FillRule::DotCentre));
}

TEST(PrintedDots, APlainPdfKeepsItsWidthsWhereItsModuleIsWideEnough) {
    // Code 128's start B and "A": bars and spaces of 1 to 4 modules.
    const std::initializer_list<int> widths = {2, 1, 1, 2, 1, 4, 1, 1, 1, 3, 2, 3};
    struct Case {
        const char* what;
        tmpl::ElementLine line;
        double dpi;
        bool keeps; // under both rules
    };
    const Case cases[] = {
        {"2 dots at 300 dpi", plainLine(2, widths), 300, true},
        {"2 dots at 600 dpi", plainLine(2, widths), 600, true},
        {"3 dots at 600 dpi", plainLine(3, widths), 600, true},
        // 1.4 and 2 dots of a label printer: an edge moved by up to a dot is
        // most of a module (zxing-cpp reads none of the default templates'
        // Code 93 from a plain PDF rasterised there by Ghostscript).
        {"2 dots at 203 dpi", plainLine(2, widths), 203, false},
        {"3 dots at 203 dpi", plainLine(3, widths), 203, false},
        {"8 dots at 203 dpi", plainLine(8, widths), 203, true},
        // Bars narrowed by a third of a dot lose a dot of 600 dpi at each edge
        // where the dots' centres decide.
        {"narrowed by a third of a dot, at 600 dpi", plainLine(2, widths, 1.0 / 3), 600, false},
    };
    for (const Case& c : cases) {
        for (const tmpl::FillRule rule : {tmpl::FillRule::AnyTouched, tmpl::FillRule::DotCentre}) {
            const std::optional<tmpl::PrintedFault> fault = tmpl::judgeOnDots(c.line, c.dpi, rule);
            if (c.keeps && fault)
                ADD_FAILURE() << c.what << ", rule " << static_cast<int>(rule) << ": element " << fault->element
                              << " prints " << fault->printed << " modules, not " << fault->nominal;
        }
        const double at[] = {c.dpi};
        EXPECT_EQ(!tmpl::judgeOnDots(c.line, at).has_value(), c.keeps) << c.what;
    }
}

TEST(Preflight, APlainPdfNamesTheSymbolsALabelPrinterWouldNotPrintReadable) {
    // Zoom 1: 3 dots of 300 dpi, 2 of a 203 dpi printer; zoom 2.5: 8 dots, 5.4.
    tmpl::ViewList views;
    views.push_back(code("Small", 10, 20, "AB"));
    views.push_back(code("Large", 205, 20, "A", barcode::bcCode128B, 2.5));
    const tmpl::TfrPreparedPage page = labelPage(std::move(views));
    EXPECT_TRUE(preflightPage(page, 0, 0).empty());
    const std::vector<PreflightFailure> at203 = plainPdfOnPrinter(page, 0, 203);
    ASSERT_EQ(at203.size(), 1u);
    const PreflightFailure& f = at203.front();
    EXPECT_EQ(f.name, QStringLiteral("Small"));
    EXPECT_EQ(f.reason, Reason::PrinterDots);
    EXPECT_EQ(f.printed.dpi, 203);
    EXPECT_NEAR(f.printed.moduleDots, 3 * 203.0 / 300, 1e-9);
    const std::string line = describePreflightFailure(f).toStdString();
    EXPECT_NE(line.find("printed at 203 dpi"), std::string::npos) << line;
    EXPECT_NE(line.find("--dpi 203"), std::string::npos) << line;
    const QJsonObject json = QJsonDocument::fromJson(preflightFailureJson(f).toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("reason")).toString(), QStringLiteral("printer-dots"));
    EXPECT_TRUE(json.value(QStringLiteral("text")).toString().contains(QStringLiteral("--dpi 203")));
    EXPECT_TRUE(plainPdfOnPrinter(page, 0, 600).empty());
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

TEST(Preflight, WhichEdgesASymbolRunsPastAndWhatToDo) {
    struct Case {
        Reason reason;
        std::array<double, 4> past; // left, right, top, bottom, mm
        std::array<bool, 4> quiet;
        double tooWide, tooTall;
        const char* text;    // the operator's words
        const char* english; // after "(the symbol ... runs past ...); "
    };
    const Case cases[] = {
        {Reason::OutsideLabel,
         {0.6, 0, 0, 0},
         {true, true, false, false},
         0,
         0,
         "左侧静区超出标签 0.6 mm：右移 0.6 mm 或缩小条码",
         "its left quiet zone runs 0.6 mm past the label: move it 0.6 mm right or make it smaller"},
        // Rounded up: moving by what it says is enough.
        {Reason::OutsideLabel,
         {0, 0.21, 0, 0},
         {true, true, false, false},
         0,
         0,
         "右侧静区超出标签 0.3 mm：左移 0.3 mm 或缩小条码",
         "its right quiet zone runs 0.3 mm past the label: move it 0.3 mm left or make it smaller"},
        // The bars of a symbol that reads across have no quiet zone above or below.
        {Reason::OutsideLabel,
         {0, 0, 0, 1.0},
         {true, true, false, false},
         0,
         0,
         "条码下方超出标签 1.0 mm：上移 1.0 mm 或缩小条码",
         "its bottom edge runs 1.0 mm past the label: move it 1.0 mm up or make it smaller"},
        {Reason::OutsideLabel,
         {0, 0, 0.4, 0},
         {false, false, true, true},
         0,
         0,
         "上方静区超出标签 0.4 mm：下移 0.4 mm 或缩小条码",
         "its top quiet zone runs 0.4 mm past the label: move it 0.4 mm down or make it smaller"},
        // Wider than the label with its quiet zones: moving does not help.
        {Reason::OutsideLabel,
         {2.0, 1.0, 0, 0},
         {true, true, false, false},
         3.0,
         0,
         "左侧静区超出标签 2.0 mm，右侧静区超出标签 1.0 mm：条码连同静区比标签宽 3.0 mm，须缩小条码",
         "its left quiet zone runs 2.0 mm past the label, its right quiet zone runs 1.0 mm past the label: with its "
         "quiet zones it is 3.0 mm wider than the label: make it smaller"},
        {Reason::OutsidePage,
         {0.4, 0, 0.5, 0},
         {true, true, true, true},
         0,
         0,
         "左侧静区超出页面可打印区域 0.4 mm：右移 0.4 mm 或缩小条码；上方静区超出页面可打印区域 0.5 mm：下移 0.5 mm "
         "或缩小条码",
         "its left quiet zone runs 0.4 mm past the printable area: move it 0.4 mm right or make it smaller; its top "
         "quiet zone runs 0.5 mm past the printable area: move it 0.5 mm down or make it smaller"},
    };
    for (const Case& c : cases) {
        PreflightFailure f;
        f.label = 2;
        f.name = QStringLiteral("A");
        f.reason = c.reason;
        f.neededMm = 64.1;
        f.availableMm = 63.9;
        f.pastMm = c.past;
        f.quietSide = c.quiet;
        f.tooWideMm = c.tooWide;
        f.tooTallMm = c.tooTall;
        EXPECT_EQ(preflightFailureText(f).toStdString(), c.text);
        const std::string line = describePreflightFailure(f).toStdString();
        EXPECT_EQ(line.substr(line.find("; ") + 2), c.english) << line;
    }

    // Where it is measured: Code 128 starting 6 units into label 2 (from 180),
    // its quiet zone of 10 modules begins before the label.
    tmpl::ViewList views;
    views.push_back(code("A", 186, 20, kTen));
    const std::vector<PreflightFailure> failures = preflightPage(labelPage(std::move(views)), 0, 600);
    ASSERT_EQ(failures.size(), 1u);
    const PreflightFailure& f = failures.front();
    // At 600 dpi the module is 6 dots (0.9144 units): 9.144 units of quiet zone
    // before the bars, which start on the dot nearest 186.
    EXPECT_NEAR(f.pastMm[0], (180 - (std::round(186 * 600 / 91.44) * 91.44 / 600 - 9.144)) * 5 / 18, 0.01);
    EXPECT_EQ(f.pastMm[1], 0);
    EXPECT_EQ(f.pastMm[2], 0);
    EXPECT_EQ(f.pastMm[3], 0);
    EXPECT_TRUE(f.quietSide[0]);
    EXPECT_FALSE(f.quietSide[2]);
    EXPECT_EQ(f.tooWideMm, 0);
    EXPECT_TRUE(preflightFailureText(f).startsWith(QStringLiteral("左侧静区超出标签 0.9 mm：右移 0.9 mm 或缩小条码")))
        << preflightFailureText(f).toStdString();
}

TEST(Preflight, AJobOfManyFailuresListsTheFirstTwentyAndCountsTheOtherLabels) {
    FailureDigest digest;
    int listed = 0;
    // Labels 1..30 on pages of 10, each with two failing symbols, and one
    // symbol outside any label on the last page.
    for (int label = 1; label <= 30; ++label)
        for (int object = 0; object < 2; ++object) {
            PreflightFailure f;
            f.page = (label - 1) / 10;
            f.label = label;
            f.object = object;
            listed += digest.Add(f) ? 1 : 0;
        }
    PreflightFailure outside;
    outside.page = 2;
    outside.object = 9;
    listed += digest.Add(outside) ? 1 : 0;
    EXPECT_EQ(listed, 20);
    // The first 20 are labels 1..10 whole; 20 labels and the stray symbol remain.
    EXPECT_EQ(digest.MoreLabels(), 21);
    EXPECT_EQ(digest.MoreLine(), QStringLiteral("… and 21 more labels with the same problem"));
    EXPECT_EQ(digest.MoreText(), QStringLiteral("…以及另外 21 个标签的同样问题"));
    EXPECT_TRUE(FailureDigest().MoreLine().isEmpty());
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

TEST(Preflight, RetailSymbolsWithAWrongOrMissingCheckDigitAreRefused) {
    struct Case {
        const char* text;
        std::uint8_t type;
        bool checksum;
        std::optional<Reason> reason;
        const char* message; // the operator's words
    };
    const Case cases[] = {
        {"4006381333932", barcode::bcCodeEAN13, false, Reason::CheckDigit, "校验位错误：应为 1"},
        {"400638133393", barcode::bcCodeEAN13, false, Reason::CheckDigit,
         "校验位错误：应为 1（缺少校验位：EAN13 共 13 位数字，这里只有 12 位）"},
        {"12345", barcode::bcCodeEAN8, false, Reason::CheckDigit,
         "校验位错误：应为 8（EAN8 共 8 位数字，这里只有 5 位，前面补 0）"},
        {"036000291453", barcode::bcCodeUPC_A, false, Reason::CheckDigit, "校验位错误：应为 2"},
        {"4252615", barcode::bcCodeUPC_E0, false, Reason::CheckDigit, "校验位错误：应为 4"},
        {"123456789", barcode::bcCodeEAN8, true, Reason::Refused,
         "条码内容无法编码：EAN8 holds 8 digits, the text has 9"},
        // Right, or computed by the symbol.
        {"4006381333931", barcode::bcCodeEAN13, false, std::nullopt, ""},
        {"400638133393", barcode::bcCodeEAN13, true, std::nullopt, ""},
        {"4006381333932", barcode::bcCodeEAN13, true, std::nullopt, ""},
        {"1234", barcode::bcCodeEAN8, true, std::nullopt, ""},
        {" 4006381333931", barcode::bcCodeEAN13, false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        tmpl::ViewList views;
        auto view = code("A", 20, 20, c.text, c.type);
        view->CalcCheckSum = c.checksum;
        views.push_back(std::move(view));
        const tmpl::TfrPreparedPage page = labelPage(std::move(views));
        for (const double dpi : {0.0, 203.0}) {
            const std::vector<PreflightFailure> failures = preflightPage(page, 0, dpi);
            if (!c.reason) {
                EXPECT_TRUE(failures.empty())
                    << c.text << ": " << describePreflightFailure(failures.front()).toStdString();
                continue;
            }
            ASSERT_EQ(failures.size(), 1u) << c.text;
            const PreflightFailure& f = failures.front();
            EXPECT_EQ(f.reason, *c.reason) << c.text << ": " << describePreflightFailure(f).toStdString();
            EXPECT_EQ(preflightFailureText(f).toStdString(), c.message) << c.text;
            const QJsonObject json = QJsonDocument::fromJson(preflightFailureJson(f).toUtf8()).object();
            EXPECT_EQ(json.value(QStringLiteral("reason")).toString(),
                      *c.reason == Reason::CheckDigit ? QStringLiteral("check-digit") : QStringLiteral("refused"));
            EXPECT_EQ(json.value(QStringLiteral("text")).toString().toStdString(), c.message);
        }
    }
    // The English line of print and check.
    tmpl::ViewList views;
    views.push_back(code("A", 20, 20, "4006381333932", barcode::bcCodeEAN13));
    const std::vector<PreflightFailure> failures = preflightPage(labelPage(std::move(views)), 0, 300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(describePreflightFailure(failures.front()).toStdString(),
              "page 1, label 1, object A: wrong check digit: should be 1");
}

TEST(Preflight, CheckAndPrintRefuseAWrongCheckDigitOnEveryLabel) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("dbno.csh"));
    {
        codes::LocalCodeStore store(db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("abcd", 25, list));
    }
    engine::test::registerBarcodeObjects();
    tmpl::TfrReport report;
    auto page = engine::test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
    page.band(tmpl::btMasterData, 40, 100);
    barcode::TfrBarCodeView& wrong = page.barcode("Wrong", 40, 40, 200, 30, "12345");
    wrong.BarType = barcode::bcCodeEAN8;
    wrong.CalcCheckSum = false;
    barcode::TfrBarCodeView& computed = page.barcode("Computed", 300, 40, 200, 30, "1234");
    computed.BarType = barcode::bcCodeEAN8;
    computed.CalcCheckSum = true;
    const QString file = dir.filePath(QStringLiteral("ean.frf"));
    report.SaveToFile(file);

    const auto check = runProgram({QStringLiteral("check"), file, QStringLiteral("--db"), db});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(check.out).trimmed().split('\n');
    // Every failure, however many.
    ASSERT_EQ(lines.size(), 25) << check.out;
    for (int i = 0; i < 25; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(o.value(QStringLiteral("label")).toInt(), i + 1) << lines[i].toStdString();
        EXPECT_EQ(o.value(QStringLiteral("object")).toString(), QStringLiteral("Wrong"));
        EXPECT_EQ(o.value(QStringLiteral("reason")).toString(), QStringLiteral("check-digit"));
        EXPECT_TRUE(
            o.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("wrong check digit: should be 8")));
        EXPECT_TRUE(o.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("校验位错误：应为 8")));
    }
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    const auto print =
        runProgram({QStringLiteral("print"), file, QStringLiteral("--db"), db, QStringLiteral("-o"), pdf});
    EXPECT_EQ(print.exitCode, 1);
    // The first 20 failures, one line for the labels of the others, the job's line.
    const QList<QByteArray> err = QByteArray::fromStdString(print.err).trimmed().split('\n');
    ASSERT_EQ(err.size(), 22) << print.err;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(err[i].contains(
            QStringLiteral("label %1, object Wrong: wrong check digit: should be 8").arg(i + 1).toUtf8()))
            << err[i].toStdString();
    EXPECT_EQ(err[20].toStdString(), "mirel-cli: … and 5 more labels with the same problem");
    EXPECT_TRUE(err[21].contains("25 barcodes would not scan; nothing was printed")) << err[21].toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(Preflight, APreparedReportIsCheckedBeforeItIsRendered) {
    // A .frp keeps its labels: its symbols are checked against them.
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
    EXPECT_EQ(r.err, "mirel-cli: page 1, label 2, object A: needs 72.7 mm, the label has 50.0 mm (the symbol with "
                     "its quiet zones runs past the label); its right quiet zone runs 22.7 mm past the label: move it "
                     "22.7 mm left or make it smaller\n");
    EXPECT_FALSE(QFile::exists(png));
    r = runProgram({QStringLiteral("render"), frp, QStringLiteral("--png"), png, QStringLiteral("--keep-going")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "{\"pages\":1}\n");
    EXPECT_TRUE(QFile::exists(QDir(png).filePath(QStringLiteral("page-0001.png"))));
}

} // namespace
} // namespace mirel::output
