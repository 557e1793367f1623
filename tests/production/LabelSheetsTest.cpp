// The stock sheet catalogue: lengths in every unit the product files use,
// paper ids through the paper sizes file, other part numbers of a sheet, files
// and templates that are not understood skipped and counted; the real files
// of the glabels-data package; a sheet laid onto a template page.

#include "production/LabelSheets.h"
#include "engine/ReportPreparer.h"
#include "production/SheetLayout.h"
#include "support/ReportBuilder.h"
#include "template/BuiltinViews.h"
#include "template/PreparedReport.h"
#include "template/TemplateHost.h"
#include "template/TfrPages.h"
#include "template/TfrReport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace mirel::production {
namespace {

void write(const QDir& dir, const char* name, const char* text) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

const LabelSheet* find(const SheetCatalogue& catalogue, const char* brand, const char* part) {
    for (const LabelSheet& sheet : catalogue.sheets)
        if (sheet.brand == QLatin1String(brand) && sheet.part == QLatin1String(part))
            return &sheet;
    return nullptr;
}

// A folder as the package lays it out, small: the paper sizes, a vendor file
// (not counted), a product file with one sheet in each unit, a file that is
// no XML and one that is XML of something else.
class SheetFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QDir dir(m_dir.path());
        write(dir, "paper-sizes.xml", R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" _name="US Letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>)");
        write(dir, "vendors.xml", R"(<?xml version="1.0"?><Glabels-vendors><Vendor name="Avery"/></Glabels-vendors>)");
        write(dir, "acme-templates.xml", R"(<?xml version="1.0"?>
<Glabels-templates>
  <!-- points without a unit: 181.4 x 108 pt, A4 -->
  <Template brand="Acme" part="P1" size="A4" _description="Points">
    <Meta category="label"/>
    <Label-rectangle id="0" width="181.4" height="108.0" round="5">
      <Markup-margin size="5"/>
      <Layout nx="3" ny="7" x0="21.2" y0="43.9" dx="187.2" dy="108.0"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="P1-X" equiv="P1"/>
  <Template brand="Acme" part="IN" size="US-Letter" _description="Inches">
    <Label-round id="0" radius="1in">
      <Layout nx="3" ny="4" x0="0.25in" y0="0.5in" dx="2.75in" dy="2.5in"/>
      <Layout nx="1" ny="1" x0="1in" y0="1in" dx="0" dy="0"/>
    </Label-round>
  </Template>
  <Template brand="Acme" part="MM" size="Other" width="10cm" height="150mm" _description="Roll">
    <Label-ellipse id="0" width="80mm" height="2pc">
      <Layout nx="1" ny="1" x0="10mm" y0="5mm" dx="0mm" dy="0mm"/>
    </Label-ellipse>
  </Template>
  <Template brand="Acme" part="NOLAYOUT" size="A4"><Label-rectangle id="0" width="10mm" height="10mm"/></Template>
  <Template brand="Acme" part="PATH" size="A4"><Label-path id="0"><Layout nx="1" ny="1" x0="0" y0="0"/></Label-path></Template>
  <Template brand="Acme" part="LOST" equiv="NOWHERE"/>
</Glabels-templates>)");
        write(dir, "broken-templates.xml", "<Glabels-templates><Template brand=\"Acme\" part=\"B\"");
        write(dir, "other.xml", R"(<?xml version="1.0"?><Glabels-categories/>)");
    }

    QTemporaryDir m_dir;
};

TEST_F(SheetFolder, ReadsSheetsInEveryUnitAndSkipsWhatItDoesNotUnderstand) {
    const SheetCatalogue catalogue = readSheetCatalogue(m_dir.path());
    EXPECT_TRUE(catalogue.installed);
    EXPECT_EQ(catalogue.skippedFiles,
              (QStringList{QStringLiteral("broken-templates.xml"), QStringLiteral("other.xml")}));
    // No layout, a shape of no known kind, another number of a missing sheet.
    EXPECT_EQ(catalogue.skippedTemplates, 3);

    constexpr double pt = 25.4 / 72;
    struct Expected {
        const char* part;
        const char* paper;
        double paperWidth, paperHeight;
        const char* shape;
        double width, height;
        int columns, rows;
        double x0, y0, dx, dy;
        int layouts;
    };
    const Expected expected[] = {
        {"P1", "A4", 210, 297, "rectangle", 181.4 * pt, 108 * pt, 3, 7, 21.2 * pt, 43.9 * pt, 187.2 * pt, 108 * pt, 1},
        {"P1-X", "A4", 210, 297, "rectangle", 181.4 * pt, 108 * pt, 3, 7, 21.2 * pt, 43.9 * pt, 187.2 * pt, 108 * pt,
         1},
        {"IN", "US-Letter", 215.9, 279.4, "round", 50.8, 50.8, 3, 4, 6.35, 12.7, 69.85, 63.5, 2},
        {"MM", "Other", 100, 150, "ellipse", 80, 25.4 / 6 * 2, 1, 1, 10, 5, 0, 0, 1},
    };
    ASSERT_EQ(catalogue.sheets.size(), std::size(expected));
    for (const Expected& e : expected) {
        const LabelSheet* s = find(catalogue, "Acme", e.part);
        ASSERT_NE(s, nullptr) << e.part;
        EXPECT_EQ(s->paper, QLatin1String(e.paper)) << e.part;
        EXPECT_EQ(s->shape, QLatin1String(e.shape)) << e.part;
        EXPECT_EQ(s->columns, e.columns) << e.part;
        EXPECT_EQ(s->rows, e.rows) << e.part;
        EXPECT_EQ(s->layouts, e.layouts) << e.part;
        const double got[] = {s->paperWidth, s->paperHeight, s->width, s->height, s->x0, s->y0, s->dx, s->dy};
        const double want[] = {e.paperWidth, e.paperHeight, e.width, e.height, e.x0, e.y0, e.dx, e.dy};
        for (size_t i = 0; i < std::size(got); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << e.part << " length " << i;
    }
    EXPECT_EQ(find(catalogue, "Acme", "P1-X")->equivalentOf, QStringLiteral("P1"));
}

TEST_F(SheetFolder, SearchesByBrandPartAndDescription) {
    const SheetCatalogue catalogue = readSheetCatalogue(m_dir.path());
    const struct {
        const char* text;
        std::vector<const char*> parts;
    } cases[] = {
        {"", {"P1", "P1-X", "IN", "MM"}},
        {"acme p1", {"P1", "P1-X"}},
        {"ACMEP1-x", {"P1-X"}}, // brand and part written together
        {"roll", {"MM"}},
        {"acme nothing", {}},
    };
    for (const auto& c : cases) {
        std::vector<QString> got, want;
        for (const LabelSheet* sheet : searchSheets(catalogue, QString::fromUtf8(c.text)))
            got.push_back(sheet->part);
        for (const char* part : c.parts)
            want.push_back(QString::fromUtf8(part));
        EXPECT_EQ(got, want) << c.text;
    }
}

TEST(LabelSheets, AMissingFolderIsNoCatalogue) {
    const SheetCatalogue catalogue = readSheetCatalogue(QStringLiteral("/nonexistent/templates"));
    EXPECT_FALSE(catalogue.installed);
    EXPECT_TRUE(catalogue.sheets.empty());
}

TEST(LabelSheets, JsonLineHoldsTheSheet) {
    LabelSheet s;
    s.brand = QStringLiteral("Avery");
    s.part = QStringLiteral("L7160");
    s.description = QStringLiteral("Mailing \"labels\"");
    s.equivalentOf = QStringLiteral("7160");
    s.paper = QStringLiteral("A4");
    s.paperWidth = 210;
    s.paperHeight = 297;
    s.shape = QStringLiteral("rectangle");
    s.width = 63.99444;
    s.height = 38.1;
    s.columns = 3;
    s.rows = 7;
    s.x0 = 7.479;
    s.dx = 66.04;
    const QJsonObject o = QJsonDocument::fromJson(sheetJson(s).toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("description")].toString(), s.description);
    EXPECT_EQ(o[QStringLiteral("width_mm")].toDouble(), 63.994);
    EXPECT_EQ(o[QStringLiteral("paper_height_mm")].toDouble(), 297);
    EXPECT_EQ(o[QStringLiteral("rows")].toInt(), 7);
    EXPECT_EQ(o[QStringLiteral("y0")].toDouble(), 0);
    EXPECT_EQ(o[QStringLiteral("equiv")].toString(), QStringLiteral("7160"));
    EXPECT_EQ(o[QStringLiteral("labels")].toInt(), 21);
    EXPECT_LE(o[QStringLiteral("placement_error_mm")].toDouble(), 0.1);
    EXPECT_EQ(o.size(), 18);
}

// The package's own files, as installed on this machine.
class PackageSheets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_catalogue = readSheetCatalogue(QStringLiteral("/usr/share/libglabels-3.0/templates"));
    }
    void SetUp() override {
        if (!s_catalogue.installed)
            GTEST_SKIP() << "glabels-data is not installed (apt-get install glabels-data): no stock sheets to read";
    }
    static SheetCatalogue s_catalogue;
};
SheetCatalogue PackageSheets::s_catalogue;

TEST_F(PackageSheets, EveryFileIsUnderstood) {
    EXPECT_TRUE(s_catalogue.skippedFiles.isEmpty()) << s_catalogue.skippedFiles.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(s_catalogue.sheets.size(), 1000u);
    // Avery L7160 is another number of 7160: 21 labels of 63.5 x 38.1 mm on A4.
    const LabelSheet* l7160 = find(s_catalogue, "Avery", "L7160");
    ASSERT_NE(l7160, nullptr);
    EXPECT_EQ(l7160->equivalentOf, QStringLiteral("7160"));
    EXPECT_EQ(l7160->paper, QStringLiteral("A4"));
    EXPECT_EQ(l7160->paperWidth, 210);
    EXPECT_EQ(l7160->columns, 3);
    EXPECT_EQ(l7160->rows, 7);
    EXPECT_NEAR(l7160->dy, 38.1, 0.001);
    EXPECT_NEAR(l7160->width, 64.0, 0.05);
}

// Whether the sheet's labels lie on its paper: a few product files describe
// sheets that run past it (Rayfilm 7001 steps 210 mm down for 21).
bool fitsPaper(const LabelSheet& s) {
    return s.x0 + (s.columns - 1) * s.dx + s.width <= s.paperWidth + 0.5 &&
           s.y0 + (s.rows - 1) * s.dy + s.height <= s.paperHeight + 0.5;
}

// Laid onto a page, every sheet of the package keeps its labels as close to
// their places as whole page units (0.28 mm) allow: the first cell within half
// a unit (a unit more for a sheet whose first row starts at its top edge,
// where a margin of 0 is the printer's own), and the step rounded the nearer way, its error spread evenly over
// the rows (Avery 8658 steps 36.5 units down 27 rows: 1.9 mm at the ends).
TEST_F(PackageSheets, LaidOntoAPageEachLabelStaysNearItsPlace) {
    constexpr double kUnitsPerMm = 18.0 / 5;
    const auto bound = [&](double step, int count) {
        const double units = step * kUnitsPerMm;
        const double rounding = std::min(units - std::floor(units), std::ceil(units) - units);
        return (0.5 + (count - 1) / 2.0 * rounding) / kUnitsPerMm + 1e-9;
    };
    int within = 0, fitting = 0;
    for (const LabelSheet& s : s_catalogue.sheets) {
        if (!fitsPaper(s))
            continue;
        ++fitting;
        tmpl::TfrPage page;
        const SheetFit fit = applySheet(page, s);
        EXPECT_LE(fit.unitsWorstMm, std::max(bound(s.dx, s.columns), bound(s.dy, s.rows) + (s.y0 == 0) / kUnitsPerMm))
            << s.Name().toStdString();
        within += fit.unitsWorstMm <= 0.2;
        // The cells the band fills are the sheet's, every layout's.
        const std::vector<QRect> cells = labelCells(page);
        size_t labels = 0;
        for (const tmpl::StockLayout& l : s.allLayouts)
            labels += static_cast<size_t>(l.columns * l.rows);
        EXPECT_EQ(cells.size(), labels) << s.Name().toStdString();
    }
    // About half the sheets print within 0.2 mm of every label (815 of 1694
    // in glabels-data 3.4.1); the others step by fractions of a unit.
    EXPECT_GT(within, fitting / 3) << within << " of " << fitting;
}

// Where the catalogue has each label of a sheet (mm): every layout's, top to
// bottom and, along a row, left to right.
std::vector<QPointF> catalogueCells(const LabelSheet& s) {
    std::vector<QPointF> cells;
    for (const tmpl::StockLayout& l : s.allLayouts)
        for (int row = 0; row < l.rows; ++row)
            for (int column = 0; column < l.columns; ++column)
                cells.emplace_back(l.x0 + column * l.dx, l.y0 + row * l.dy);
    std::sort(cells.begin(), cells.end(), [](const QPointF& a, const QPointF& b) {
        return std::abs(a.y() - b.y()) > 0.01 ? a.y() < b.y() : a.x() < b.x();
    });
    return cells;
}

// A template whose master data band holds a small mark at the label's
// top-left corner, over as many empty records as the sheet has labels, laid
// onto the sheet.
void labelTemplate(tmpl::TfrReport& report, const LabelSheet& sheet, int records) {
    auto page = engine::test::addPage(report).paper(720, 1080);
    page.band(tmpl::btMasterData, 40, 100).FormatStr = std::to_string(records);
    page.memo("Corner", 0, 40, 10, 10, {}).FrameTyp = 12;
    applySheet(page.page, sheet);
}

// Every sheet of the catalogue, prepared: every label of every layout, each
// label's mark where the catalogue has the label, to a thousandth of a
// millimetre before painting, and within 0.1 mm as painted on the dot grid
// of 203, 300 and 600 dpi printers (Avery 8658's 27 rows drifted 1.9 mm when
// rows stepped in whole units).
TEST_F(PackageSheets, EveryLabelOfEverySheetIsPlacedWhereTheCatalogueHasIt) {
    constexpr double kUnitsPerMm = 18.0 / 5;
    double worst = 0;
    QString worstSheet;
    for (const LabelSheet& s : s_catalogue.sheets) {
        const std::string name = s.Name().toStdString();
        const std::vector<QPointF> expected = catalogueCells(s);
        tmpl::TfrReport report;
        labelTemplate(report, s, static_cast<int>(expected.size()));
        tmpl::TfrPreparedPages pages;
        const engine::PrepareResult result = engine::prepareReport(report, {}, pages);
        ASSERT_EQ(result.labels, static_cast<std::int64_t>(expected.size())) << name;
        ASSERT_EQ(pages.Pages.size(), 1u) << name;
        const tmpl::TfrPreparedPage& page = pages.Pages.front();
        ASSERT_EQ(page.Labels.size(), expected.size()) << name;
        const std::vector<engine::test::PreparedObject> marks = engine::test::objectsOf(page);
        ASSERT_EQ(marks.size(), expected.size()) << name;
        for (size_t i = 0; i < expected.size(); ++i) {
            const tmpl::LabelCell& cell = page.Labels[i];
            ASSERT_EQ(cell.objectCount, 1) << name;
            const QPointF mark = QPointF(marks[i].left, marks[i].top) + cell.shift;
            EXPECT_NEAR(mark.x() / kUnitsPerMm, expected[i].x(), 1e-3) << name << " label " << i + 1;
            EXPECT_NEAR(mark.y() / kUnitsPerMm, expected[i].y(), 1e-3) << name << " label " << i + 1;
            EXPECT_NEAR(cell.Exact().width() / kUnitsPerMm, s.width, 1e-6) << name;
            EXPECT_LE(std::abs(cell.shift.x()), 0.5) << name;
            EXPECT_LE(std::abs(cell.shift.y()), 0.5) << name;
        }
        const double error = placementError(stockSheet(s));
        if (error > worst) {
            worst = error;
            worstSheet = s.Name();
        }
        const QJsonObject json = QJsonDocument::fromJson(sheetJson(s).toUtf8()).object();
        EXPECT_NEAR(json[QStringLiteral("placement_error_mm")].toDouble(), error, 0.0006) << name;
    }
    // Half a dot of a 203 dpi printer each way at most.
    EXPECT_LE(worst, std::hypot(0.5 * 25.4 / 203, 0.5 * 25.4 / 203) + 1e-9) << worstSheet.toStdString();
    EXPECT_LE(worst, 0.1) << worstSheet.toStdString();
}

// A sheet of two layouts (Meritline's mini CDs: 2 x 2 and one in the middle)
// fills all five labels, the middle one third, in the order the sheet has
// them top to bottom.
TEST_F(PackageSheets, EveryLayoutOfASheetIsFilled) {
    const LabelSheet* cd = findSheet(s_catalogue, QStringLiteral("Meritline 176-020-001"));
    ASSERT_NE(cd, nullptr);
    ASSERT_EQ(cd->layouts, 2);
    EXPECT_EQ(cd->shape, QStringLiteral("cd"));
    ASSERT_EQ(cd->holes.size(), 1u);
    EXPECT_NEAR(cd->holes.front().radius, 57.5 * 25.4 / 72, 1e-9);
    tmpl::TfrReport report;
    labelTemplate(report, *cd, 7);
    tmpl::TfrPreparedPages pages;
    const engine::PrepareResult result = engine::prepareReport(report, {}, pages);
    EXPECT_EQ(result.labels, 7);
    ASSERT_EQ(pages.Pages.size(), 2u);
    EXPECT_EQ(pages.Pages[0].Labels.size(), 5u);
    EXPECT_EQ(pages.Pages[1].Labels.size(), 2u);
    const std::vector<QPointF> expected = catalogueCells(*cd);
    EXPECT_NEAR(pages.Pages[0].Labels[2].Exact().left() * 5 / 18, 197.3 * 25.4 / 72, 1e-6);
    EXPECT_NEAR(pages.Pages[0].Labels[2].Exact().top() * 5 / 18, expected[2].y(), 1e-6);
    ASSERT_TRUE(pages.Pages[0].Shape.has_value());
    EXPECT_EQ(pages.Pages[0].Shape->kind, tmpl::LabelShape::Kind::Cd);
}

// The template remembers its sheet across a save and a reopen, in a block
// after the information section: the bytes before it are those of the same
// template without a sheet, which every reader of the file reads to its end.
// A damaged block is left alone.
TEST(SheetLayout, TheTemplateKeepsItsSheetWhereOtherReadersStopReading) {
    LabelSheet sheet;
    sheet.brand = QStringLiteral("Acme");
    sheet.part = QStringLiteral("CD2");
    sheet.paperWidth = 210;
    sheet.paperHeight = 297;
    sheet.shape = QStringLiteral("cd");
    sheet.width = sheet.height = 117;
    sheet.radius = 58.5;
    sheet.holes = {{58.5, 58.5, 8.5}};
    sheet.columns = 1;
    sheet.rows = 2;
    sheet.layouts = 2;
    sheet.allLayouts = {{1, 2, 46.5, 21.9, 0, 121}, {1, 1, 10, 100, 0, 0}};
    sheet.x0 = 46.5;
    sheet.y0 = 21.9;
    sheet.dy = 121;
    tmpl::TfrReport report;
    labelTemplate(report, sheet, 3);
    ASSERT_TRUE(report.Pages[0].Sheet.has_value());
    const tmpl::StockSheet kept = *report.Pages[0].Sheet;
    EXPECT_EQ(kept.name, QStringLiteral("Acme CD2"));
    EXPECT_EQ(kept.layouts.size(), 2u);

    const std::string with = report.SaveToBytes(45000.0);
    report.Pages[0].Sheet.reset();
    const std::string without = report.SaveToBytes(45000.0);
    ASSERT_GT(with.size(), without.size());
    EXPECT_EQ(with.substr(0, without.size()), without);

    tmpl::RecordingHost host;
    tmpl::TfrReport reopened;
    reopened.LoadFromBytes(with, host);
    EXPECT_TRUE(host.Messages().empty());
    ASSERT_EQ(reopened.Pages.Count(), 1u);
    ASSERT_TRUE(reopened.Pages[0].Sheet.has_value());
    EXPECT_EQ(*reopened.Pages[0].Sheet, kept);
    // Saved again, the same block at the end.
    const std::string again = reopened.SaveToBytes(45000.0);
    const size_t block = with.size() - without.size();
    ASSERT_GT(again.size(), block);
    EXPECT_EQ(again.substr(again.size() - block), with.substr(without.size()));

    for (const size_t cut : {without.size() + 3, with.size() - 5}) {
        tmpl::RecordingHost damagedHost;
        tmpl::TfrReport damaged;
        damaged.LoadFromBytes(std::string_view(with).substr(0, cut), damagedHost);
        EXPECT_TRUE(damagedHost.Messages().empty());
        ASSERT_EQ(damaged.Pages.Count(), 1u);
        EXPECT_FALSE(damaged.Pages[0].Sheet.has_value()) << cut;
        EXPECT_EQ(damaged.Pages[0].Objects.size(), 2u);
    }
}

// What lies on a label: inside its outline (rounded corners, a disc), clear
// of its holes (a CD's centre), mm from the label's top-left corner.
TEST(LabelShape, ARectangleLiesOnTheLabelInsideItsOutlineAndClearOfItsHoles) {
    using Kind = tmpl::LabelShape::Kind;
    const tmpl::LabelShape round{Kind::Round, 63.5, 63.5, 0, 31.75, {}};
    const tmpl::LabelShape cd{Kind::Cd, 117, 117, 0, 58.5, {{58.5, 58.5, 8.8}}};
    const tmpl::LabelShape card{Kind::Cd, 86, 60, 0, 40, {{43, 30, 11}}}; // a business-card CD: the disc cut
    const tmpl::LabelShape rounded{Kind::Rectangle, 25.4, 10, 1, 0, {}};
    const tmpl::LabelShape ellipse{Kind::Ellipse, 80, 40, 0, 0, {}};
    const struct {
        const char* what;
        const tmpl::LabelShape& shape;
        QRectF area;
        bool holds;
    } cases[] = {
        {"round, centred", round, {16.75, 24.25, 30, 15}, true},
        {"round, near the top", round, {16.75, 2, 30, 15}, false},
        {"round, its whole box", round, {0, 0, 63.5, 63.5}, false},
        {"cd, across the hole", cd, {40, 54, 37, 10}, false},
        {"cd, above the hole", cd, {40, 30, 37, 15}, true},
        {"cd, below the disc", cd, {40, 110, 37, 6}, false},
        {"cd, touching the hole", cd, {40, 40, 37, 9.6}, true},
        {"business card, inside", card, {15, 10, 20, 10}, true},
        {"business card, past the cut edge", card, {0, 20, 20, 10}, false},
        {"rounded, its whole box", rounded, {0, 0, 25.4, 10}, false},
        {"rounded, inside the corners", rounded, {0.5, 0.5, 24.4, 9}, true},
        {"rounded, into a corner", rounded, {0.1, 0.1, 10, 5}, false},
        {"ellipse, centred", ellipse, {25, 12, 30, 16}, true},
        {"ellipse, its box's corner", ellipse, {2, 2, 20, 8}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shape.Holds(c.area), c.holds) << c.what;
    // What an edge may pass by: half a dot of the output.
    EXPECT_TRUE(rounded.Holds(QRectF(0.1, 0.1, 10, 5), 0.3));
}

TEST(SheetLayout, ABandAndItsObjectsMoveOntoTheSheet) {
    tmpl::TfrPage page;
    page.Size = 9;
    auto band = std::make_unique<tmpl::TfrBandView>();
    band->SetBandType(tmpl::btMasterData);
    band->Left = 0;
    band->Top = 40;
    band->Height = 100;
    auto* data = band.get();
    page.Objects.push_back(std::move(band));
    auto inside = std::make_unique<tmpl::TfrMemoView>();
    inside->Left = 10;
    inside->Top = 50;
    auto* memo = inside.get();
    page.Objects.push_back(std::move(inside));
    auto below = std::make_unique<tmpl::TfrMemoView>();
    below->Left = 10;
    below->Top = 150;
    auto* footer = below.get();
    page.Objects.push_back(std::move(below));

    LabelSheet sheet;
    sheet.paperWidth = 210;
    sheet.paperHeight = 297;
    sheet.width = 70;
    sheet.height = 37;
    sheet.columns = 3;
    sheet.rows = 8;
    sheet.x0 = 0;
    sheet.y0 = 0.5;
    sheet.dx = 70;
    sheet.dy = 37;
    const SheetFit fit = applySheet(page, sheet);
    EXPECT_EQ(page.Size, 256);
    EXPECT_EQ(page.PaperWidth, 2100);
    EXPECT_EQ(page.PaperHeight, 2970);
    EXPECT_TRUE(page.UseMargins);
    EXPECT_EQ(page.TopMargin, 2); // 0.5 mm is 1.8 units
    EXPECT_EQ(page.Columns, 1);
    EXPECT_EQ(data->Columns, 3);
    EXPECT_EQ(data->ColumnWidth, 252);
    EXPECT_EQ(data->ColumnGap, 0);
    EXPECT_EQ(data->Height, 133); // 37 mm is 133.2 units
    EXPECT_EQ(data->Left, 0);
    EXPECT_EQ(memo->Left, 10);
    EXPECT_EQ(footer->Top, 183);
    EXPECT_LT(fit.worstMm, 0.5);
    // Eight rows fit the page, a ninth does not.
    EXPECT_EQ(labelCells(page).size(), 24u);
}

} // namespace
} // namespace mirel::production
