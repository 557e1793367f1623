// The template dump's JSON and the XML export, byte for byte: integrators'
// scripts read both, so a change to either shows here as a changed file; and
// the designer inspector's entries of each object, which operators know by
// their place. The
// templates are one holding an object of every class with no field at its
// default, its objects as a prepared page holds them, the shipped templates
// and the reader's seed templates of every format version.
//
// After a deliberate change to either output, run the test with
// MIREL_WRITE_OUTPUTS=1 to write the expected files anew, and look at the diff.

#include "designer/DesignerProperties.h"
#include "support/ReportBuilder.h"
#include "template/TemplateHost.h"
#include "template/TemplateJson.h"
#include "template/TemplateXml.h"

#include <QDir>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace mirel {
namespace {

using mirel::test::ansi;

const QString kExpected = QStringLiteral(MIREL_SOURCE_DIR "/tests/designer/data/outputs/");

// Sets the common record's fields to values none of the classes starts with.
void setCommon(tmpl::TfrView& v, int n) {
    v.Name = "Obj" + std::to_string(n);
    v.Left = 10 + n;
    v.Top = 20 + 2 * n;
    v.Width = 101 + n;
    v.Height = 55 + n;
    v.Flags = static_cast<std::uint16_t>(0x100 + n);
    v.FrameTyp = static_cast<std::uint16_t>(n % 16);
    v.FrameWidth = n % 2 ? 1.5 : 3;
    v.FrameColor = 0x123456u + static_cast<std::uint32_t>(n);
    v.FrameStyle = static_cast<std::uint16_t>(n % 6);
    v.FillColor = n % 3 ? tmpl::kNoColor : tmpl::kButtonFaceColor;
    v.Format = 0x01020300 + n;
    v.FormatStr = ansi("格式 " + std::to_string(n));
    v.Memo = {ansi("第一行 & <" + std::to_string(n) + ">"), "\"[Date]\""};
    v.Script = {"if x then", "  y := 1"};
    v.Visible = n % 2 == 0;
    v.Restrictions = static_cast<std::uint16_t>(n);
    v.Tag = n % 2 ? ansi("批次\r\nA&B") : AnsiString();
    v.GapX = 3 + n;
    v.GapY = -n;
    v.BandAlign = static_cast<std::uint8_t>(n % 8);
}

// One object of every class, each field away from its default.
void addEveryClass(tmpl::TfrPage& page) {
    int n = 0;
    const auto add = [&](auto object) -> auto& {
        setCommon(*object, ++n);
        auto& ref = *object;
        page.Objects.push_back(std::move(object));
        return ref;
    };
    const auto setMemo = [](tmpl::TfrMemoView& m) {
        m.FontName = ansi("宋体");
        m.FontSize = 12;
        m.FontStyle = tmpl::kFontBold | tmpl::kFontUnderline;
        m.FontColor = 0xFF0000;
        m.Alignment = 9;
        m.Charset = 134;
        m.HighlightStyle = tmpl::kFontItalic;
        m.HighlightFontColor = 0xFF;
        m.HighlightFillColor = 0xFF00;
        m.Highlight = "[Value] > 0";
        m.LineSpacing = -3;
        m.CharSpacing = 4;
    };
    setMemo(add(std::make_unique<tmpl::TfrMemoView>()));

    auto& picture = add(std::make_unique<tmpl::TfrPictureView>());
    picture.GraphicKind = 4;
    picture.BlobType = 1;
    picture.Graphic = std::string(37, 'j');

    for (int type : {tmpl::btMasterData, tmpl::btGroupHeader, tmpl::btPageFooter}) {
        auto& band = add(std::make_unique<tmpl::TfrBandView>());
        band.SetBandType(type);
        band.ChildBand = "Child1";
        band.Columns = 3;
        band.ColumnWidth = 180;
        band.ColumnGap = 7;
        band.NewColumnAfter = 4;
        band.Master = ansi("主项");
    }

    add(std::make_unique<tmpl::TfrSubReportView>()).SubPage = 2;
    add(std::make_unique<tmpl::TfrLineView>());
    add(std::make_unique<tmpl::TfrShapeView>()).Shape = tmpl::TfrShapeView::skEllipse;

    auto& round = add(std::make_unique<tmpl::TfrRoundRectView>());
    setMemo(round);
    round.ShadowColor = 0x404040;
    round.SetGradient(true);
    round.FullFrame = 0;
    round.RoundRect = 0;
    auto& shadowed = add(std::make_unique<tmpl::TfrRoundRectView>());
    shadowed.ShadowWidth = 8;
    shadowed.RoundSize = 14;

    auto& check = add(std::make_unique<tmpl::TfrCheckBoxView>());
    check.CheckStyle = tmpl::TfrCheckBoxView::csCheck;
    check.CheckColor = 0x00FF00;

    add(std::make_unique<tmpl::TfrRichView>()).RichText = "{\\rtf1 text}";

    auto& ole = add(std::make_unique<tmpl::TfrOLEView>());
    ole.HasObject = true;
    ole.DrawAspect = 4;
    ole.Storage = std::string(11, 's');

    auto& chart = add(std::make_unique<tmpl::TfrChartView>());
    chart.ChartType = 3;
    chart.Options = {0, 1, 0, 1, 0, 1};
    chart.CaptionStyle = 2;
    chart.Top10Count = 5;
    chart.CaptionsObject = "Memo1";
    chart.DataObject = "Memo2";
    chart.Top10Caption = ansi("其他");

    auto& cross = add(std::make_unique<tmpl::TfrCrossView>());
    cross.InternalFrame = 1;
    cross.RepeatCaptions = 0;
    cross.ShowHeader = 0;
    cross.ShowGrandTotal = 0;
    cross.DataWidth = 50;
    cross.HeaderWidth = 60;
    cross.Dictionary = "a\r\nb";
    cross.MaxNameLen = 20;
    cross.DataCaption = ansi("数据");

    // A barcode bound to a data field (the XML names the data set and field),
    // one with a literal, one with no text at all.
    auto& bound = add(std::make_unique<barcode::TfrBarCodeView>());
    bound.Memo = {"[frDBDataSet1.\"NO\"]"};
    bound.CalcCheckSum = false;
    bound.ShowText = false;
    bound.ReservedFlag = 7;
    bound.BarType = barcode::bcCode128B;
    bound.ReservedValue = 9;
    bound.Zoom = 1.25;
    bound.Rotation = 90;
    add(std::make_unique<barcode::TfrBarCodeView>()).Memo = {"6901234567892"};
    add(std::make_unique<barcode::TfrBarCodeView>()).Memo.clear();

    auto& pdf = add(std::make_unique<pdf417::Tfr2BarCodePDFView>());
    pdf.Memo = {ansi("[Owner.Table.\"字段\"]"), "second"};
    pdf.CalcCheckSum = false;
    pdf.ReservedByte = 3;
    pdf.BarTypeField = 11;
    pdf.ReservedValue = 0;
    pdf.Zoom = 2.5;
    pdf.Rotation = 270;
    add(std::make_unique<pdf417::Tfr2BarCodePDFView>()).Memo.clear();
}

std::string indented(const QJsonObject& json) {
    return QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
}

// The dump without its information part, whose dates a template without them
// takes from the clock.
std::string dumped(const tmpl::TfrReport& report, int version) {
    QJsonObject json = tmpl::reportJson(report, version);
    json.remove(QStringLiteral("information"));
    return indented(json);
}

void expectFile(const QString& name, const std::string& actual) {
    const QString path = kExpected + name;
    if (qEnvironmentVariableIsSet("MIREL_WRITE_OUTPUTS")) {
        QDir().mkpath(kExpected);
        mirel::test::writeFile(path, actual);
        return;
    }
    const std::string expected = mirel::test::readFile(path);
    EXPECT_TRUE(expected == actual) << name.toStdString() << " differs from what is produced now";
}

TEST(TemplateOutputs, EveryClassInTheDumpAndTheXmlExport) {
    engine::test::registerBarcodeObjects();
    tmpl::TfrReport report;
    report.ReportName = ansi("全部对象");
    report.Author = "QA";
    report.Comment = "<every class>";
    addEveryClass(report.Pages.Add());
    tmpl::RecordingHost host;
    tmpl::TfrReport loaded;
    const tmpl::LoadResult result = loaded.LoadFromBytes(report.SaveToBytes(0), host);
    ASSERT_TRUE(host.Messages().empty());
    ASSERT_EQ(loaded.Pages[0].Objects.size(), report.Pages[0].Objects.size());

    expectFile(QStringLiteral("every-class.json"), dumped(loaded, result.version));
    expectFile(QStringLiteral("every-class.xml"), tmpl::templateXml(loaded));
    // The inspector: each entry's name, kind, whether it is typed into, and text.
    QString inspector;
    for (const auto& view : loaded.Pages[0].Objects) {
        inspector += QString::fromLatin1(view->ClassName()) + QLatin1Char('\n');
        for (const tmpl::PropertyEntry& e : designer::inspectorEntries(*view))
            inspector += QStringLiteral("  %1 %2%3 %4\n")
                             .arg(QString::fromLatin1(e.name))
                             .arg(e.kind)
                             .arg(designer::isReadOnlyEntry(e) ? QStringLiteral(" shown") : QString())
                             .arg(e.read(*view).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    }
    expectFile(QStringLiteral("every-class-inspector.txt"), inspector.toStdString());
    // As a prepared page holds them: no design fields, the same keys.
    const std::string stream = tmpl::writePreparedStream(loaded.Pages[0].Objects);
    expectFile(QStringLiteral("every-class-prepared.json"),
               indented(QJsonObject{{QStringLiteral("objects"), tmpl::viewsJson(tmpl::readPreparedStream(stream))}}));
}

TEST(TemplateOutputs, ShippedAndSeedTemplates) {
    engine::test::registerBarcodeObjects();
    const QStringList files = {
        QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf"),
        QStringLiteral(MIREL_SOURCE_DIR "/data/模板/卷标60x40.frf"),
        QStringLiteral(MIREL_SOURCE_DIR "/fuzz/seeds/frf/current.frf"),
        QStringLiteral(MIREL_SOURCE_DIR "/fuzz/seeds/frf/unknown-addins.frf"),
        QStringLiteral(MIREL_SOURCE_DIR "/fuzz/seeds/frf/version21.frf"),
        QStringLiteral(MIREL_SOURCE_DIR "/fuzz/seeds/frf/version23.frf"),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        tmpl::RecordingHost host;
        tmpl::TfrReport report;
        const tmpl::LoadResult result = report.LoadFromBytes(mirel::test::readFile(file), host, true);
        const QString base = QFileInfo(file).completeBaseName();
        expectFile(base + QStringLiteral(".json"), dumped(report, result.version));
        expectFile(base + QStringLiteral(".xml"), tmpl::templateXml(report));
    }
}

} // namespace
} // namespace mirel
