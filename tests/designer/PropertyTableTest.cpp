// Each object class's property table, the one description of an object's
// entries the designer's inspector shows and edits: every entry's text set back
// unchanged, then edits from a table of cases read back through the inspector's
// text, through a saved and reloaded template, through the template dump's JSON
// and through the XML export.

#include "designer/DesignerProperties.h"
#include "support/ReportBuilder.h"
#include "template/AddinRegistry.h"
#include "template/TemplateHost.h"
#include "template/TemplateJson.h"
#include "template/TemplateXml.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <set>

namespace mirel {
namespace {

using designer::inspectorEntries;
using designer::isReadOnlyEntry;
using designer::propertyText;
using designer::setPropertyText;
using mirel::test::ansi;

// A new object of a class as the designer makes it, named "Obj", with a
// position and size that are no whole millimetres. A band gets `bandType`.
std::unique_ptr<tmpl::TfrView> makeObject(const std::string& className, int bandType) {
    // Runs on every call, before any lookup; the barcode classes in kClasses are reached only
    // through the add-in path further down.
    engine::test::registerBarcodeObjects();
    std::unique_ptr<tmpl::TfrView> view;
    // Each built-in graphic type is created and kept only if its ClassName matches, so a built-in
    // class never goes through the add-in lookup.
    for (int type : {tmpl::gtMemo, tmpl::gtPicture, tmpl::gtBand, tmpl::gtSubReport, tmpl::gtLine})
        if (auto builtin = tmpl::createView(type); builtin && builtin->ClassName() == className)
            view = std::move(builtin);
    // Only a name that matched no built-in type falls back to creating an add-in by class name.
    if (!view)
        view = tmpl::createView(tmpl::gtAddIn, className);
    // An unknown class gives nullptr, which each test stops on with ASSERT_TRUE(view).
    if (!view)
        return nullptr;
    // Only band views take a band type, so the other cases pass 0 and it is ignored.
    if (auto* band = dynamic_cast<tmpl::TfrBandView*>(view.get()))
        band->SetBandType(bandType);
    view->Name = "Obj";
    // At 18 units per 5 mm, one millimetre is 3.6 units. None of 37, 41, 101 or 55 is a whole
    // number of millimetres, so an entry that rounded its shown text would not set back the same
    // value.
    view->Left = 37;
    view->Top = 41;
    view->Width = 101;
    view->Height = 55;
    return view;
}

// The dump stands for the object's whole state in the before-and-after comparisons below.
QJsonObject json(const tmpl::TfrView& view) {
    QJsonObject o;
    view.DescribeJson(o);
    return o;
}

// A one-page report holding the object, saved and read again.
struct Saved {
    // object points into report, so it is valid only while this Saved lives.
    tmpl::TfrReport report;
    tmpl::TfrView* object = nullptr;
};
std::unique_ptr<Saved> saveAndReload(std::unique_ptr<tmpl::TfrView> view) {
    // The name is copied before the view is moved into the page, because the reloaded object is
    // found again by that name.
    const AnsiString name = view->Name;
    tmpl::TfrReport written;
    // The page gets its paper before the object is added. Bytes saved from this report are loaded
    // into a fresh one, so nothing from the written report reaches the reloaded object.
    written.Pages.Add().ApplyPaper();
    written.Pages[0].Objects.push_back(std::move(view));
    auto saved = std::make_unique<Saved>();
    // The host collects what the loader reports; any message fails the case, but the reloaded
    // object is still returned.
    tmpl::RecordingHost host;
    saved->report.LoadFromBytes(written.SaveToBytes(), host);
    EXPECT_TRUE(host.Messages().empty());
    // FindObject gives null if the name did not survive the round trip; callers assert on it.
    saved->object = saved->report.FindObject(name);
    return saved;
}

struct ClassCase {
    const char* className;
    int bandType;
};
// Every class the palette inserts, bands of the types that list different entries.
constexpr ClassCase kClasses[] = {
    {"TfrMemoView", 0},
    {"TfrPictureView", 0},
    {"TfrLineView", 0},
    {"TfrSubReportView", 0},
    {"TfrBandView", tmpl::btMasterData},
    {"TfrBandView", tmpl::btGroupHeader},
    {"TfrBandView", tmpl::btPageFooter},
    {"TfrBandView", tmpl::btCrossData},
    {"TfrBarCodeView", 0},
    {"Tfr2BarCodePDFView", 0},
    {"TfrShapeView", 0},
    {"TfrCheckBoxView", 0},
    {"TfrRichView", 0},
    {"TfrCrossView", 0},
};

TEST(PropertyTable, EveryEntryTakesBackTheTextItShows) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(std::string(c.className) + " band type " + std::to_string(c.bandType));
        auto view = makeObject(c.className, c.bandType);
        ASSERT_TRUE(view);
        // The inspector's list. The next test reads the full table through ListProperties, which
        // also holds entries the inspector does not show.
        const std::vector<tmpl::PropertyEntry> entries = inspectorEntries(*view);
        ASSERT_FALSE(entries.empty());
        std::set<std::string> names;
        for (const tmpl::PropertyEntry& e : entries) {
            SCOPED_TRACE(e.name);
            // insert reports false in second when the name was already listed.
            EXPECT_TRUE(names.insert(e.name).second) << "listed twice";
            // An entry with no reader stops this class's checks, since propertyText would have
            // nothing to show.
            ASSERT_TRUE(e.read) << "every entry shows a value";
            const QJsonObject before = json(*view);
            const QString shown = propertyText(*view, e.name);
            // The return value is true exactly for writable entries. A read-only entry must refuse
            // even the text it shows itself.
            EXPECT_EQ(setPropertyText(*view, e.name, shown), !isReadOnlyEntry(e));
            // Setting the shown text must be a no-op. For example, Left stored as 37 units must
            // parse back from its millimetre text to 37, not to a rounded value.
            EXPECT_EQ(json(*view), before);
            EXPECT_EQ(propertyText(*view, e.name), shown);
        }
        // A name outside the table is neither shown nor set.
        EXPECT_EQ(propertyText(*view, "NoSuchEntry"), QString());
        EXPECT_FALSE(setPropertyText(*view, "NoSuchEntry", QStringLiteral("1")));
    }
}

// The whole table, with the entries the inspector does not list: a JSON key
// twice would let the later entry overwrite the dump's value, an XML name twice
// would write the attribute twice (no longer well-formed XML), an entry with a
// key but no value would crash the dump.
TEST(PropertyTable, NoKeyTwiceInADumpOrAnExport) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(std::string(c.className) + " band type " + std::to_string(c.bandType));
        auto view = makeObject(c.className, c.bandType);
        ASSERT_TRUE(view);
        std::vector<tmpl::PropertyEntry> table;
        // The full table, which is wider than inspectorEntries.
        view->ListProperties(table);
        std::set<std::string> names, keys, attributes;
        for (const tmpl::PropertyEntry& e : table) {
            // name, json.key and xml.name are pointers, and null means the entry is absent from
            // that output. An entry with all three null would be dead weight.
            EXPECT_TRUE(e.name || e.json.key || e.xml.name) << "an entry in no output";
            if (e.name) {
                EXPECT_TRUE(names.insert(e.name).second) << e.name;
            }
            if (e.json.key) {
                EXPECT_TRUE(keys.insert(e.json.key).second) << e.json.key;
                EXPECT_TRUE(e.json.value) << e.json.key;
            }
            if (e.xml.name) {
                EXPECT_TRUE(attributes.insert(e.xml.name).second) << e.xml.name;
                EXPECT_TRUE(e.xml.value) << e.xml.name;
            }
        }
        // Every key the dump writes comes from the table, and the export's
        // attributes are the table's after the class name.
        EXPECT_EQ(json(*view).size(), static_cast<qsizetype>(keys.size()));
        // The export writes its own Class attribute, so the table must not supply one.
        EXPECT_FALSE(attributes.count("Class"));
    }
}

struct EditCase {
    const char* className;
    int bandType;
    const char* entry;
    // Text as typed in the inspector, which may differ from what reads back. "-2,5" shows as
    // "-2.5", " PDF1 " is trimmed, and "\r\n" in a memo becomes "\n".
    const char* typed;
    const char* shown;   // nullptr: refused, the object unchanged
    const char* jsonKey; // the template dump's field, with its value as compact JSON
    // Worked values: Top "-2,5" mm is -2.5 × 3.6 = -9 units, and ColumnWidth 50 is 180. "#FF0000"
    // puts FF in the RR byte, giving 255. "$FF00000F" is stored as given, 4278190095. A
    // master-data band's DataSet and a group header's Condition both land under formatStr.
    const char* jsonValue;
    // A substring searched for in the export. Most start with a space so that an attribute cannot
    // match the tail of a longer name. Memo lines appear as Line elements, and & is written as
    // &#38;.
    const char* xml; // what the XML export then holds (UTF-8 here), nullptr: not exported
};
// Page units are 18 per 5 mm: 10 mm = 36 units. Colours are stored 0x00BBGGRR.
constexpr EditCase kEdits[] = {
    {"TfrMemoView", 0, "Left", "10", "10", "left", "36", " Left=\"36\""},
    {"TfrMemoView", 0, "Top", "-2,5", "-2.5", "top", "-9", " Top=\"-9\""},
    {"TfrMemoView", 0, "Width", "-1", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "Height", "4 mm", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "FrameColor", "#FF0000", "#FF0000", "frameColor", "255", " FrameColor=\"255\""},
    {"TfrMemoView", 0, "FillColor", "无", "无", "fillColor", "536870911", " FillColor=\"536870911\""},
    {"TfrMemoView", 0, "FillColor", "red", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "FrameWidth", "0,5", "0.5", "frameWidth", "0.5", " FrameWidth=\"0.5\""},
    {"TfrMemoView", 0, "FrameWidth", "1001", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "FrameStyle", "6", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "Visible", "否", "否", "visible", "false", " Visible=\"0\""},
    {"TfrMemoView", 0, "Tag", "批次 A&B", "批次 A&B", "tag", "\"批次 A&B\"", " Tag=\"批次 A&#38;B\""},
    {"TfrMemoView", 0, "Memo", "第一行\r\n[条形码编号]", "第一行\n[条形码编号]", "memo",
     "[\"第一行\",\"[条形码编号]\"]", "<Line>[条形码编号]</Line>"},
    {"TfrMemoView", 0, "Memo.Count", "3", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "Font", "Arial, 10", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "Alignment", "9", "9", "alignment", "9", nullptr},
    {"TfrMemoView", 0, "Alignment", "32", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "LineSpacing", "-3", "-3", "lineSpacing", "-3", nullptr},
    {"TfrMemoView", 0, "GapX", "x", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "WordWrap", "是", "是", nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "Restrictions", "65536", nullptr, nullptr, nullptr, nullptr},
    {"TfrMemoView", 0, "BandAlign", "7", "7", "bandAlign", "7", nullptr},
    {"TfrMemoView", 0, "BandAlign", "8", nullptr, nullptr, nullptr, nullptr},
    {"TfrPictureView", 0, "Height", "20", "20", "height", "72", " Height=\"72\""},
    {"TfrLineView", 0, "FrameTyp", "4", "4", "frameTyp", "4", " FrameTyp=\"4\""},
    {"TfrBandView", tmpl::btMasterData, "DataSet", " frDBDataSet1 ", "frDBDataSet1", "formatStr", "\"frDBDataSet1\"",
     nullptr},
    {"TfrBandView", tmpl::btMasterData, "Columns", "3", "3", "columns", "3", nullptr},
    {"TfrBandView", tmpl::btMasterData, "Columns", "0", nullptr, nullptr, nullptr, nullptr},
    {"TfrBandView", tmpl::btMasterData, "ColumnWidth", "50", "50", "columnWidth", "180", nullptr},
    {"TfrBandView", tmpl::btMasterData, "NewColumnAfter", "0", nullptr, nullptr, nullptr, nullptr},
    {"TfrBandView", tmpl::btMasterData, "BandType", "页脚", nullptr, nullptr, nullptr, nullptr},
    {"TfrBandView", tmpl::btMasterData, "Condition", "[x]", nullptr, nullptr, nullptr, nullptr},
    {"TfrBandView", tmpl::btGroupHeader, "Condition", "[批号]", "[批号]", "formatStr", "\"[批号]\"", nullptr},
    {"TfrBandView", tmpl::btGroupHeader, "Master", "MasterData1", "MasterData1", "master", "\"MasterData1\"", nullptr},
    {"TfrBandView", tmpl::btGroupHeader, "Columns", "2", nullptr, nullptr, nullptr, nullptr},
    {"TfrBandView", tmpl::btPageFooter, "ChildBand", "Child1", nullptr, nullptr, nullptr, nullptr},
    {"TfrBandView", tmpl::btCrossData, "ChildBand", "Child1", "Child1", "childBand", "\"Child1\"", nullptr},
    {"TfrBarCodeView", 0, "Left", "5", "5", "left", "18", " Left=\"18\""},
    {"TfrBarCodeView", 0, "Barcode", "123", nullptr, nullptr, nullptr, nullptr},
    {"TfrBarCodeView", 0, "DataField", "frDBDataSet1.\"NO\"", nullptr, nullptr, nullptr, nullptr},
    {"TfrBarCodeView", 0, "Memo", "[frDBDataSet1.\"NO\"]", "[frDBDataSet1.\"NO\"]", "memo",
     "[\"[frDBDataSet1.\\\"NO\\\"]\"]", " Text=\"[frDBDataSet1.&#34;NO&#34;]\""},
    {"Tfr2BarCodePDFView", 0, "Name", " PDF1 ", "PDF1", "name", "\"PDF1\"", " Name=\"PDF1\""},
    {"Tfr2BarCodePDFView", 0, "Name", " ", nullptr, nullptr, nullptr, nullptr},
    {"TfrShapeView", 0, "FillColor", "$FF00000F", "$FF00000F", "fillColor", "4278190095", " FillColor=\"4278190095\""},
};

TEST(PropertyTable, EditsReadBackThroughTheInspectorTheFileTheDumpAndTheXml) {
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(std::string(c.className) + " " + c.entry + " = " + c.typed);
        auto view = makeObject(c.className, c.bandType);
        ASSERT_TRUE(view);
        const QJsonObject before = json(*view);
        // The case literals are UTF-8, hence fromUtf8.
        const bool taken = setPropertyText(*view, c.entry, QString::fromUtf8(c.typed));
        // A refused text must return false and leave the dump identical; there is then nothing to
        // save.
        if (!c.shown) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(json(*view), before) << "a refused text changes nothing";
            continue;
        }
        ASSERT_TRUE(taken);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(propertyText(*view, c.entry), shown);

        // view is moved away here; from now on only saved->object and saved->report are read.
        const auto saved = saveAndReload(std::move(view));
        ASSERT_TRUE(saved->object);
        EXPECT_EQ(propertyText(*saved->object, c.entry), shown) << "after saving and reading the template again";
        if (c.jsonKey) {
            const QJsonValue value = json(*saved->object).value(QString::fromLatin1(c.jsonKey));
            // A bare value cannot be a QJsonDocument, so it is wrapped in a one-element array.
            // mid(1, size - 2) then strips the brackets, turning [36] into 36.
            const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            EXPECT_EQ(text.mid(1, text.size() - 2).toStdString(), c.jsonValue);
        }
        if (c.xml) {
            // The expectation is UTF-8, so it goes through ansi before it is searched for in the
            // export text.
            const std::string xml = tmpl::templateXml(saved->report);
            EXPECT_NE(xml.find(ansi(c.xml)), std::string::npos) << xml;
        }
    }
}

TEST(PropertyTable, ClassesListTheirOwnEntriesAfterTheCommonOnes) {
    struct Listed {
        ClassCase object;
        // Only the trailing entries are compared; the common entries before them are not checked
        // except for the first.
        std::vector<std::string> last; // the class's own entries, in order
    };
    const Listed kListed[] = {
        {{"TfrMemoView", 0},
         {"Font", "Alignment", "Highlight", "LineSpacing", "CharSpacing", "GapX", "GapY", "WordWrap", "AutoWidth",
          "TextOnly"}},
        {{"TfrBandView", tmpl::btMasterData},
         {"BandType", "DataSet", "Columns", "ColumnWidth", "ColumnGap", "NewColumnAfter", "ChildBand"}},
        {{"TfrBandView", tmpl::btGroupHeader}, {"BandType", "Condition", "Master", "ChildBand"}},
        {{"TfrBandView", tmpl::btPageFooter}, {"BandType"}},
        {{"TfrBarCodeView", 0}, {"Restrictions", "Barcode", "DataField"}},
        {{"Tfr2BarCodePDFView", 0}, {"Restrictions", "Barcode", "DataField"}},
        {{"TfrPictureView", 0}, {"Memo", "Memo.Count", "Restrictions"}},
    };
    for (const Listed& l : kListed) {
        SCOPED_TRACE(l.object.className);
        const auto view = makeObject(l.object.className, l.object.bandType);
        const std::vector<tmpl::PropertyEntry> entries = inspectorEntries(*view);
        // Guards the start index below against going below zero when a class lists fewer entries
        // than expected.
        ASSERT_GE(entries.size(), l.last.size());
        // Every class opens its inspector list with Name.
        EXPECT_EQ(std::string(entries.front().name), "Name");
        std::vector<std::string> tail;
        // Starts at size minus the expected count. For the page footer band, whose own list is
        // only BandType, just the last entry is compared.
        for (size_t i = entries.size() - l.last.size(); i < entries.size(); ++i)
            tail.push_back(entries[i].name);
        EXPECT_EQ(tail, l.last);
    }
}

} // namespace
} // namespace mirel
