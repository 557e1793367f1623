// The .frf container: version rules, header, page records and paper, the
// dictionary, the information section and password, companion files, failures
// and truncation.

#include "template/AddinViews.h"
#include "template/TfrReport.h"

#include "Fixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace mirel::tmpl;
using namespace mirel::tmpl::test;
using mirel::AnsiString;
using mirel::test::ansi;

namespace {

// Two installed printers beside the virtual one; records what was selected.
class TwoPrinters final : public PrinterLayer {
public:
    // Installs itself as the printer layer for its lifetime and clears it on destruction, so a
    // test scopes the fake printers by declaring one as a local.
    TwoPrinters() { setPrinters(this); }
    ~TwoPrinters() override { setPrinters(nullptr); }

    QStringList PrinterNames() const override { return {QStringLiteral("Label Printer"), QStringLiteral("Office")}; }
    QString CurrentPrinter() const override { return m_current; }
    bool CurrentIsVirtual() const override { return false; }
    bool SelectPrinter(const QString& name) override {
        m_current = name;
        return true;
    }
    // Every request comes back on bin 7, which lets PagePaperGoesThroughThePrinterLayer tell the
    // printer's answer from the requested bin.
    PaperSettings ApplyPaper(const PaperSettings& requested) override {
        PaperSettings p = requested;
        p.bin = 7; // this printer's only tray
        return p;
    }
    // A 40-unit margin on each side: for 2100 by 2970 the printable area is 2020 by 2890 at 40,
    // 40.
    PrintableArea Printable(const PaperSettings& paper) const override {
        return {40, 40, paper.width - 80, paper.height - 80};
    }

    QString m_current = QStringLiteral("Office");
};

// Its first byte is the version byte, which NewerVersionsAreRefused replaces to build otherwise
// valid files of newer versions.
std::string minimal25() {
    Fx f;
    header25(f);
    page25(f);
    emptyDictionary(f);
    information(f);
    return f.b;
}

struct Read {
    TfrReport report;
    RecordingHost host;
    LoadResult result;
};

std::unique_ptr<Read> read(const std::string& bytes, std::optional<AnsiString> password = std::nullopt,
                           bool fromFile = false) {
    auto r = std::make_unique<Read>();
    // The host answers a password question with this value; nullopt stands for a cancelled
    // question, as PasswordQuestion's cases show.
    r->host = RecordingHost(std::move(password));
    // With fromFile false the bytes count as an in-memory stream, which PasswordQuestion shows is
    // never asked for a password.
    r->result = r->report.LoadFromBytes(bytes, r->host, fromFile);
    return r;
}

// A report holding one of every object, a dictionary and information.
TfrReport richReport() {
    TfrReport report;
    TfrPage& page = report.Pages.Add();
    page.Script = {"begin", "end"};
    report.Pages.Add().Type = ptDialog;
    for (auto& p : report.Pages)
        p->ApplyPaper(); // as the printer provides it
    // Every object gets the same memo and tag; the twelve calls below give the twelve objects the
    // round-trip tests count.
    auto add = [&](std::unique_ptr<TfrView> view, const char* name) {
        view->Name = name;
        view->Memo = {"[条形码编号]", "line 2"};
        view->Tag = "tag";
        page.Objects.push_back(std::move(view));
    };
    add(std::make_unique<TfrMemoView>(), "Memo1");
    auto picture = std::make_unique<TfrPictureView>();
    picture->GraphicKind = 1;
    picture->Graphic = "BM fake bitmap";
    add(std::move(picture), "Picture1");
    add(std::make_unique<TfrBandView>(), "Band1");
    add(std::make_unique<TfrSubReportView>(), "SubReport1");
    add(std::make_unique<TfrLineView>(), "Line1");
    add(std::make_unique<TfrShapeView>(), "Shape1");
    add(std::make_unique<TfrRoundRectView>(), "RoundRect1");
    add(std::make_unique<TfrCheckBoxView>(), "Check1");
    auto rich = std::make_unique<TfrRichView>();
    rich->RichText = "{\\rtf1 x}";
    add(std::move(rich), "Rich1");
    auto ole = std::make_unique<TfrOLEView>();
    ole->HasObject = true;
    ole->Storage = "storage";
    add(std::move(ole), "Ole1");
    add(std::make_unique<TfrChartView>(), "Chart1");
    add(std::make_unique<TfrCrossView>(), "Cross1");
    // The leading space marks a category, as the Dictionary test shows; the second entry is a
    // variable bound to an expression.
    report.Dictionary.Variables = {{" 标签", ""}, {"编号", "[条形码编号]"}};
    report.Dictionary.FieldAliases = {{"frDBDataSet1", "codes"}};
    report.Dictionary.BandDataSources = {{"Band1", "frDBDataSet1"}};
    report.Comment = "comment";
    report.Author = ansi("作者");
    report.Password = "pw";
    // The whole part counts days and the fraction the time of day, so .25 is a quarter day in; the
    // round trip expects the value back exactly.
    report.CreateDate = 45000.25;
    return report;
}

} // namespace

// Written as a u16, the first byte equals first, both below 21, so the file is taken as version 21
// and that u16 is the print-to-default flag: 0 gives false, 20 gives true.
TEST(Container, FirstByteBelow21MeansNoVersionByte) {
    // A version-21 file without version byte: print-to-default false starts it.
    for (unsigned first : {0u, 20u}) {
        Fx f;
        f.u16(first).u16(0).zstr("Office");
        // A version-21 page record has no leading -1, no bin and no script: size 9, 2100 by 2970,
        // four margins, orientation, six skipped bytes, two u16 flags, then one column with gap 0.
        f.u8(0xFF).i32(9).i32(2100).i32(2970).i32(0).i32(0).i32(0).i32(0).u8(0).zeros(6).u16(0).u16(1).i32(1).i32(0);
        // 0xFE opens the dictionary with marker 0xFFFE and three zero counts; 0xFC then ends the
        // tagged part with no information section after it.
        f.u8(0xFE).u16(0xFFFE).i32(0).i32(0).i32(0).u8(0xFC);
        auto r = read(f.b);
        EXPECT_EQ(r->result.version, 21);
        EXPECT_EQ(r->report.PrintToDefault, first != 0);
        EXPECT_EQ(r->report.PrinterName, "Office");
        EXPECT_EQ(r->report.Pages.Count(), 1u);
        EXPECT_TRUE(r->host.Messages().empty());
    }
}

// Versions 26 and 255 are refused with one message; the page and comment already in the report
// survive, yet the dictionary is emptied.
TEST(Container, NewerVersionsAreRefused) {
    for (unsigned version : {26u, 255u}) {
        auto r = std::make_unique<Read>();
        r->report.Pages.Add().Name = "Kept";
        r->report.Comment = "kept";
        r->report.Dictionary.Variables = {{" c", ""}};
        Fx f;
        // Only the version byte differs from a valid file, so the refusal comes from that byte
        // alone.
        f.u8(version).raw(minimal25().substr(1));
        r->result = r->report.LoadFromBytes(f.b, r->host);
        ASSERT_EQ(r->host.Messages().size(), 1u);
        EXPECT_EQ(r->host.Messages()[0].text, QStringLiteral("不支持的FRF格式"));
        EXPECT_EQ(r->host.Messages()[0].caption, QStringLiteral("错误"));
        ASSERT_EQ(r->report.Pages.Count(), 1u);
        EXPECT_EQ(r->report.Pages[0].Name, "Kept");
        EXPECT_EQ(r->report.Comment, "kept");
        EXPECT_TRUE(r->report.Dictionary.Empty());
        EXPECT_TRUE(r->result.messageShown);
    }
}

// An empty byte string is not an error: no message, pages untouched, yet the dictionary is cleared
// as on a refused version.
TEST(Container, EmptyFileKeepsPagesAndEmptiesTheDictionary) {
    Read r;
    r.report.Pages.Add();
    r.report.Dictionary.Variables = {{" c", ""}};
    r.result = r.report.LoadFromBytes("", r.host);
    EXPECT_EQ(r.report.Pages.Count(), 1u);
    EXPECT_TRUE(r.report.Dictionary.Empty());
    EXPECT_TRUE(r.host.Messages().empty());
    EXPECT_FALSE(r.result.messageShown);
}

// 11, 100 and 251 are not accepted as tags: the load fails with one message and the report becomes
// a single empty Page1, though two pages came before the bad byte.
TEST(Container, DamagedTagPartLeavesOneEmptyPage) {
    for (unsigned tag : {11u, 100u, 251u}) {
        Fx f;
        header25(f);
        page25(f);
        page25(f, "Page2");
        f.u8(tag);
        emptyDictionary(f);
        information(f);
        auto r = read(f.b);
        ASSERT_EQ(r->host.Messages().size(), 1u) << tag;
        EXPECT_EQ(r->host.Messages()[0].text, QStringLiteral("不支持的FRF格式"));
        ASSERT_EQ(r->report.Pages.Count(), 1u);
        EXPECT_TRUE(r->report.Pages[0].Objects.empty());
        EXPECT_EQ(r->report.Pages[0].Name, "Page1");
    }
}

// 0xFD stops the tagged part and what follows is skipped, so Comment stays empty and
// GeneratorVersion is 88, the value InformationSection's absent case also gets.
TEST(Container, DataManagerTagEndsTheTaggedPart) {
    Fx f;
    header25(f);
    page25(f);
    f.u8(0xFD).raw("data manager bytes");
    auto r = read(f.b);
    EXPECT_EQ(r->report.Pages.Count(), 1u);
    EXPECT_TRUE(r->host.Messages().empty());
    // Its bytes are not read as the information section.
    EXPECT_EQ(r->report.Comment, "");
    EXPECT_EQ(r->report.GeneratorVersion, 88);
}

TEST(Container, PrinterName) {
    {
        // 0x01 stands for the virtual printer.
        auto r = read(minimal25());
        EXPECT_EQ(r->report.PrinterName, ansi("虚拟打印机"));
    }
    for (bool printToDefault : {false, true}) {
        TwoPrinters printers;
        Fx f;
        header25(f, printToDefault, "Label Printer");
        page25(f);
        emptyDictionary(f);
        auto r = read(f.b);
        EXPECT_EQ(r->report.PrinterName, "Label Printer");
        // The stored name is always kept, but the printer is selected only when print-to-default
        // is false; otherwise Office stays current.
        EXPECT_EQ(printers.m_current, printToDefault ? QStringLiteral("Office") : QStringLiteral("Label Printer"));
        // The writer stores the current printer's name.
        const std::string saved = r->report.SaveToBytes();
        // The name starts at offset 5, after the version byte and two u16 values, and takes 2 +
        // its length bytes; with print-to-default set it is Office, not the stored name.
        EXPECT_EQ(saved.substr(5, 2 + printers.m_current.size()), Fx().bare(printers.m_current.toStdString()).b);
    }
    {
        // A printer that is not installed stays named but is not selected.
        TwoPrinters printers;
        Fx f;
        header25(f, false, "Gone");
        // The file ends after the header, which is enough for the name to be read.
        auto r = read(f.b);
        EXPECT_EQ(r->report.PrinterName, "Gone");
        EXPECT_EQ(printers.m_current, QStringLiteral("Office"));
    }
}

TEST(Container, PageRecordFields) {
    Fx f;
    header25(f);
    // The leading -1 tells this newer record from the older one below, whose first int is the size
    // itself.
    f.u8(0xFF).i32(-1).i32(256).i32(1000).i32(500).i32(10).i32(11).i32(12).i32(13).u8(1);
    // Bin -1, then the print-to-previous-page and use-margins flags as u16 values, then three
    // columns with gap 18.
    f.i32(-1).u16(1).u16(0).i32(3).i32(18);
    // Type byte 1 makes a dialog page; then name, border byte, caption, colour, left, top, width
    // and height, and the position byte.
    f.u8(1).counted("Dialog").u8(0).counted("标题").i32(0x00FF00).i32(1).i32(2).i32(3).i32(4).u8(1);
    f.lines({"script"});
    // An older page record: the first int is already the size, no script.
    f.u8(0xFF).i32(11).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).u8(0);
    f.i32(2).u16(0).u16(1).i32(1).i32(0);
    f.u8(0).counted("Second").u8(1).counted("Form").i32(0).i32(0).i32(0).i32(0).i32(0).u8(0);
    f.u8(0xFC);
    auto r = read(f.b);
    ASSERT_EQ(r->report.Pages.Count(), 2u);
    const TfrPage& p = r->report.Pages[0];
    EXPECT_EQ(p.Size, 256);
    EXPECT_EQ(p.PaperWidth, 1000); // a custom size keeps its dimensions
    EXPECT_EQ(p.PaperHeight, 500);
    EXPECT_EQ(p.LeftMargin, 10);
    EXPECT_EQ(p.BottomMargin, 13);
    EXPECT_EQ(p.Orientation, 1);
    EXPECT_EQ(p.PaperBin, 65535); // the default source as a 16-bit value
    EXPECT_TRUE(p.PrintToPrevPage);
    EXPECT_FALSE(p.UseMargins);
    EXPECT_TRUE(p.StretchToPrintable());
    EXPECT_EQ(p.Columns, 3);
    EXPECT_EQ(p.ColumnGap, 18);
    EXPECT_EQ(p.Type, ptDialog);
    EXPECT_EQ(p.Name, "Dialog");
    EXPECT_EQ(p.BorderStyle, 3);  // stored 0
    EXPECT_EQ(p.Caption, "标题"); // code page bytes, kept as stored
    EXPECT_EQ(p.Color, 0x00FF00u);
    EXPECT_EQ(p.Height, 4);
    EXPECT_EQ(p.Position, 4); // stored 1
    EXPECT_EQ(p.Script, Lines{"script"});
    const TfrPage& q = r->report.Pages[1];
    EXPECT_EQ(q.Size, 11);
    EXPECT_EQ(q.PaperWidth, 1480); // A5 from the paper table
    EXPECT_EQ(q.PaperHeight, 2100);
    EXPECT_EQ(q.PaperBin, 2);
    EXPECT_EQ(q.BorderStyle, 2); // stored 1
    EXPECT_EQ(q.Position, 0);
    EXPECT_TRUE(q.Script.empty());
    // The script after "Second" was never there: the end tag followed.
    EXPECT_TRUE(r->host.Messages().empty());
}

// Version 22 pages carry no name or dialog fields, so each takes the defaults of a newly added
// page, the same ones WrittenLayout writes; the second is named Page2.
TEST(Container, PagesBeforeVersion24KeepNewPageDefaults) {
    Fx f;
    f.u8(22).u16(0).u16(0).zstr("\x01");
    for (int i = 0; i < 2; ++i) {
        f.u8(0xFF).i32(-1).i32(9).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).u8(1);
        f.raw("sixby").u8(0).u16(0).u16(1).i32(2).i32(5); // 6 skipped bytes, no bin
    }
    f.u8(0xFC);
    auto r = read(f.b);
    ASSERT_EQ(r->report.Pages.Count(), 2u);
    const TfrPage& p = r->report.Pages[1];
    EXPECT_EQ(p.Name, "Page2");
    // Size 9 with orientation 1 gives the A4 dimensions swapped, though the stored width and
    // height are 0.
    EXPECT_EQ(p.PaperWidth, 2970); // A4 landscape
    EXPECT_EQ(p.PaperHeight, 2100);
    EXPECT_EQ(p.PaperBin, 65535);
    EXPECT_EQ(p.Columns, 2);
    EXPECT_EQ(p.ColumnGap, 5);
    EXPECT_EQ(p.Type, ptReport);
    EXPECT_EQ(p.BorderStyle, 3);
    EXPECT_EQ(p.Caption, "Form");
    EXPECT_EQ(p.Color, 0xFF00000Fu);
    EXPECT_EQ(p.Left, 220);
    EXPECT_EQ(p.Top, 120);
    EXPECT_EQ(p.Width, 380);
    EXPECT_EQ(p.Height, 300);
    EXPECT_EQ(p.Position, 4);
}

// 67 distinct codes: 1 to 68 without 48 and 49 makes 66, plus the custom code 256.
TEST(Container, PaperTable) {
    ASSERT_EQ(kPaperSizes.size(), 67u);
    std::set<int> codes;
    for (const PaperSize& p : kPaperSizes)
        codes.insert(p.code);
    EXPECT_EQ(codes.size(), 67u);
    for (int code = 1; code <= 68; ++code)
        EXPECT_EQ(codes.count(code), code == 48 || code == 49 ? 0u : 1u) << code;
    EXPECT_EQ(codes.count(256), 1u);
    // Standard sizes, tenths of a millimetre.
    struct Case {
        int code, width, height;
    };
    for (const Case& c : {Case{9, 2100, 2970}, Case{1, 2159, 2794}, Case{8, 2970, 4200}, Case{11, 1480, 2100},
                          Case{5, 2159, 3556}, Case{20, 1048, 2413}, Case{27, 1100, 2200}, Case{66, 4200, 5940}}) {
        const PaperSize* p = findPaperSize(c.code);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, c.width) << c.code;
        EXPECT_EQ(p->height, c.height) << c.code;
    }
    VirtualPrinter v;
    // Code 48 is not in the table, so the virtual printer turns the request into custom size 256,
    // keeping width 700 and bin 3.
    const PaperSettings unknown = v.ApplyPaper({48, 700, 800, 0, 3});
    EXPECT_EQ(unknown.size, 256);
    EXPECT_EQ(unknown.width, 700);
    EXPECT_EQ(unknown.bin, 3);
}

// TwoPrinters answers every request with bin 7, yet the page asking for the default source (-1)
// keeps 65535; only the explicit bin 2 is replaced.
TEST(Container, PagePaperGoesThroughThePrinterLayer) {
    TwoPrinters printers;
    Fx f;
    header25(f);
    page25(f, "Page1", -1);
    page25(f, "Page2", 2);
    auto r = read(f.b);
    EXPECT_EQ(r->report.Pages[0].PaperBin, 65535); // requested default source
    EXPECT_EQ(r->report.Pages[1].PaperBin, 7);     // what the printer provides
}

TEST(Container, Dictionary) {
    // Current layout, categories marked by a leading space.
    {
        Fx f;
        header25(f);
        f.u8(0xFE).u16(0xFFFE);
        // Three name and value pairs after the marker, then one alias pair and one band source
        // pair, each list preceded by its count.
        f.i32(3).counted(" 标签").counted("").counted("编号").counted("[条形码编号]").counted("空").counted("");
        f.i32(1).counted("frDBDataSet1").counted("");
        f.i32(1).counted("Band1").counted("");
        f.u8(0xFC);
        auto r = read(f.b);
        const auto& d = r->report.Dictionary;
        EXPECT_EQ(d.Variables, (DictionaryList{{" 标签", ""}, {"编号", "[条形码编号]"}, {"空", ""}}));
        EXPECT_EQ(d.FieldAliases.size(), 1u);
        EXPECT_EQ(d.BandDataSources.size(), 1u);
    }
    // Marker 0xFFFF: empty aliases of unknown datasets and empty band sources
    // are pruned; a first name without space flips every name's mark.
    {
        Fx f;
        header25(f);
        f.u8(0xFE).u16(0xFFFF);
        // The first name, Cat, has no space, so every mark flips: Cat becomes the category " Cat"
        // and v1 and v2 lose their spaces and become variables.
        f.i32(3).counted("Cat").counted("").counted(" v1").counted("1").counted(" v2").counted("");
        // Other has an empty alias and no dataset, so it goes; frDBDataSet1 stays though empty
        // because DatasetExists accepts it; A stays because its alias is set.
        f.i32(3).counted("frDBDataSet1").counted("").counted("Other").counted("").counted("A").counted("x");
        f.i32(2).counted("Band1").counted("").counted("Band2").counted("5");
        f.u8(0xFC);
        auto r = std::make_unique<Read>();
        // Only frDBDataSet1 counts as a known dataset for the pruning.
        r->report.DatasetExists = [](const AnsiString& name) { return name == "frDBDataSet1"; };
        r->report.LoadFromBytes(f.b, r->host);
        const auto& d = r->report.Dictionary;
        EXPECT_EQ(d.Variables, (DictionaryList{{" Cat", ""}, {"v1", "1"}, {"v2", ""}}));
        EXPECT_EQ(d.FieldAliases, (DictionaryList{{"frDBDataSet1", ""}, {"A", "x"}}));
        EXPECT_EQ(d.BandDataSources, (DictionaryList{{"Band2", "5"}}));
    }
}

// Without the marker the dictionary is an entry count, fixed entries of kind byte, index and three
// strings, then the names as lines.
TEST(Container, OldDictionaryLayout) {
    Fx f;
    header25(f);
    f.u8(0xFE);
    f.i32(5);
    // Each length is a single byte, so these strings must stay under 256 bytes.
    auto entry = [&](unsigned kind, int index, std::string_view s1, std::string_view s2, std::string_view s3) {
        f.u8(kind).i32(index);
        for (std::string_view s : {s1, s2, s3})
            f.u8(static_cast<unsigned>(s.size())).raw(s);
    };
    entry(1, 0, "frDBDataSet1", "NO", "编号"); // a dataset field
    entry(2, 1, "", "[a]+1", "计算");          // an expression
    entry(2, 2, "", "", "日期");               // system variable 2
    entry(0, 0, "x", "y", "无");               // other kinds: empty
    entry(2, 99, "", "", "坏");                // an index no system variable has
    // A name with no entry gets an empty value, like the seventh; the empty last line becomes a
    // lone space after the flip.
    f.lines({"标签", " 编号", " 计算", " 日期", " 无", " 坏", " 没有", ""});
    f.u8(0xFC);
    // A dataset field becomes dataset."field", system variable 2 becomes DATE, and other kinds or
    // unknown indexes give an empty value.
    auto r = read(f.b);
    // Old files mark variables with the space; the flip turns that round.
    EXPECT_EQ(r->report.Dictionary.Variables, (DictionaryList{{" 标签", ""},
                                                              {"编号", "frDBDataSet1.\"NO\""},
                                                              {"计算", "[a]+1"},
                                                              {"日期", "DATE"},
                                                              {"无", ""},
                                                              {"坏", ""},
                                                              {"没有", ""},
                                                              {" ", ""}}));
    EXPECT_TRUE(r->report.Dictionary.FieldAliases.empty());
}

TEST(Container, InformationSection) {
    // Present.
    Fx f;
    header25(f);
    f.u8(0xFC);
    // Seven strings, of which the first three are comment, name and author and the last is VBuild;
    // then the hex password, the generator byte, the protection byte and the creation and
    // last-change dates.
    for (const char* s : {"c", "n", "a", "1", "2", "3", "4"})
        f.bare(s);
    // The hex digits decode to AbC followed by byte 1, as the Password check expects.
    f.bare("41624301").u8(77).u8(0).f64(36526.5).f64(36527.75);
    auto r = read(f.b);
    EXPECT_EQ(r->report.Comment, "c");
    EXPECT_EQ(r->report.ReportName, "n");
    EXPECT_EQ(r->report.Author, "a");
    EXPECT_EQ(r->report.VBuild, "4");
    EXPECT_EQ(r->report.Password, std::string("AbC\x01"));
    EXPECT_EQ(r->report.GeneratorVersion, 77); // kept, not tested
    EXPECT_EQ(r->report.CreateDate, 36526.5);
    EXPECT_EQ(fromStoredDate(36526.5)->toString(Qt::ISODate), QStringLiteral("2000-01-01T12:00:00"));
    // Absent: the file ends right after tag 0xFC.
    Fx g;
    header25(g);
    g.u8(0xFC);
    // Without the section the load clears comment, password and protection, stamps both dates with
    // the same current time and sets GeneratorVersion to 88.
    const double before = storedNow();
    auto s = std::make_unique<Read>();
    s->report.Comment = "old";
    s->report.PasswordProtected = 1;
    s->report.LoadFromBytes(g.b, s->host);
    EXPECT_EQ(s->report.Comment, "");
    EXPECT_EQ(s->report.Password, "");
    EXPECT_EQ(s->report.PasswordProtected, 0);
    EXPECT_EQ(s->report.GeneratorVersion, 88);
    EXPECT_GE(s->report.CreateDate, before);
    EXPECT_EQ(s->report.CreateDate, s->report.LastChange);
}

// Passwords are stored as upper-case hex, two digits a byte: "abc" gives 61 62 63.
TEST(Container, PasswordDigits) {
    EXPECT_EQ(encodePassword("abc"), "616263");
    EXPECT_EQ(encodePassword("\xD6\xD0"), "D6D0");
    EXPECT_EQ(decodePassword("616263"), "abc");
    EXPECT_EQ(decodePassword("d6d0"), "\xD6\xD0"); // lower-case digits decode alike
    EXPECT_EQ(decodePassword("6162F"), "ab");      // an odd trailing digit is ignored
    EXPECT_EQ(decodePassword(""), "");
}

// One protected report saved once, then read with the right password, the same letters in another
// case, a cancelled question, and from memory where nothing is asked.
TEST(Container, PasswordQuestion) {
    TfrReport protectedReport = richReport();
    protectedReport.Password = "abc";
    protectedReport.PasswordProtected = 1;
    const std::string bytes = protectedReport.SaveToBytes();
    struct Case {
        std::optional<AnsiString> answer;
        bool fromFile;
        bool kept;
    };
    const Case cases[] = {
        {AnsiString("abc"), true, true},
        {AnsiString("ABC"), true, false}, // case-sensitive
        {std::nullopt, true, false},      // cancelled
        {std::nullopt, false, true},      // in-memory streams do not ask
    };
    for (const Case& c : cases) {
        auto r = read(bytes, c.answer, c.fromFile);
        // Only file loads ask, exactly once; a refused answer adds no host message, yet
        // result.messageShown is true.
        EXPECT_EQ(r->host.PasswordQuestions(), c.fromFile ? 1 : 0);
        EXPECT_TRUE(r->host.Messages().empty());
        if (c.kept) {
            EXPECT_EQ(r->report.Pages.Count(), 2u);
            EXPECT_EQ(r->report.Comment, "comment");
            EXPECT_FALSE(r->result.messageShown);
        } else {
            // A refused load does not keep what was read: the report becomes one empty page named
            // Untitled with information and dictionary cleared.
            ASSERT_EQ(r->report.Pages.Count(), 1u);
            EXPECT_TRUE(r->report.Pages[0].Objects.empty());
            EXPECT_EQ(r->report.FileName, QStringLiteral("Untitled"));
            EXPECT_EQ(r->report.Comment, "");
            EXPECT_EQ(r->report.PasswordProtected, 0);
            EXPECT_TRUE(r->report.Dictionary.Empty());
            EXPECT_TRUE(r->result.messageShown);
        }
    }
}

TEST(Container, UnknownAddinsDoNotOpenAProtectedTemplate) {
    // The read stops before the information fields, yet the template's own
    // protection still asks for its password.
    Fx f;
    header25(f);
    page25(f);
    // An object of the unknown class TfrFooView, then a line; the host gets one message and only
    // one object survives a successful load.
    record(f, 10, "TfrFooView", 0, [](Fx& f) { f.raw("x"); });
    record(f, 4, "", 0, [](Fx& f) {
        Common c;
        c.name = "Line1";
        common25(f, c);
    });
    emptyDictionary(f);
    f.u8(0xFC);
    for (int i = 0; i < 7; ++i)
        f.bare("");
    // The hex password abc with protection byte 1, so a file load asks for it though the
    // information fields are never read.
    f.bare("616263").u8(88).u8(1).f64(1).f64(2);
    for (const char* answer : {"abc", "wrong"}) {
        auto r = std::make_unique<Read>();
        r->host = RecordingHost(AnsiString(answer));
        r->report.Comment = "previous";
        r->report.LoadFromBytes(f.b, r->host, true);
        EXPECT_EQ(r->host.Messages().size(), 1u);
        EXPECT_EQ(r->host.PasswordQuestions(), 1);
        if (answer == std::string("abc")) {
            ASSERT_EQ(r->report.Pages[0].Objects.size(), 1u);
            EXPECT_EQ(r->report.Comment, "previous"); // the information is not read
        } else {
            EXPECT_TRUE(r->report.Pages[0].Objects.empty());
            EXPECT_EQ(r->report.FileName, QStringLiteral("Untitled"));
        }
    }
}

TEST(Container, WrittenLayout) {
    // A report with one empty page, written field by field.
    TfrReport report;
    report.Pages.Add();
    report.Comment = "c";
    report.Password = "ab";
    report.PasswordProtected = 1;
    report.CreateDate = 40000.5;
    report.GeneratorVersion = 5;
    Fx f;
    header25(f);
    f.u8(0xFF).i32(-1).i32(9).i32(2100).i32(2970).i32(0).i32(0).i32(0).i32(0).u8(0);
    // Bin -1, print-to-previous-page 0, use-margins true written as 0xFFFF, one column, no gap.
    f.i32(-1).u16(0).u16(0xFFFF).i32(1).i32(0);
    // The dialog fields are written even for a report page: the defaults of a new page, as
    // PagesBeforeVersion24 expects.
    f.u8(0).counted("Page1").u8(3).counted("Form").i32(0xFF00000F).i32(220).i32(120).i32(380).i32(300).u8(4);
    f.lines({});
    emptyDictionary(f);
    f.u8(0xFC).bare("c");
    for (int i = 0; i < 6; ++i)
        f.bare("");
    // The writer stores 88 whatever GeneratorVersion held, and the date passed to SaveToBytes as
    // the last change, as the checks below show.
    f.bare("6162").u8(88).u8(1).f64(40000.5).f64(41000.0);
    EXPECT_EQ(report.SaveToBytes(41000.0), f.b);
    EXPECT_EQ(report.GeneratorVersion, 88);
    EXPECT_EQ(report.LastChange, 41000.0);
}

TEST(Container, RoundTripKeepsEverything) {
    TfrReport report = richReport();
    const std::string first = report.SaveToBytes(45001.0);
    TfrReport back;
    RecordingHost host;
    back.LoadFromBytes(first, host);
    ASSERT_TRUE(host.Messages().empty());
    EXPECT_EQ(back.Pages.Count(), 2u);
    EXPECT_EQ(back.Pages[0].Objects.size(), 12u);
    EXPECT_EQ(back.Dictionary.Variables, report.Dictionary.Variables);
    EXPECT_EQ(back.Author, ansi("作者"));
    EXPECT_EQ(back.CreateDate, 45000.25);
    // Written again, only the last-saved date differs.
    const std::string second = back.SaveToBytes(45002.0);
    ASSERT_EQ(first.size(), second.size());
    // Dropping the trailing f64 leaves identical bytes, so the last-change date is the final field
    // written.
    EXPECT_EQ(first.substr(0, first.size() - 8), second.substr(0, second.size() - 8));
}

// Objects on the page with index 255 save, but one on index 256 throws TemplateWriteError, so
// pages holding objects must have indexes up to 255.
TEST(Container, TooManyPagesForObjectsIsAnError) {
    TfrReport report;
    for (int i = 0; i < 257; ++i)
        report.Pages.Add();
    report.Pages[255].Objects.push_back(std::make_unique<TfrLineView>());
    EXPECT_NO_THROW(report.SaveToBytes());
    report.Pages[256].Objects.push_back(std::make_unique<TfrLineView>());
    EXPECT_THROW(report.SaveToBytes(), TemplateWriteError);
}

TEST(Container, EveryTruncationReads) {
    TfrReport report = richReport();
    const std::string bytes = report.SaveToBytes();
    // n runs up to bytes.size() inclusive, so the whole file is loaded as well.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        TfrReport r;
        RecordingHost host;
        r.LoadFromBytes(std::string_view(bytes).substr(0, n), host);
        // Unknown classes or a damaged tag could come only from cut bytes read
        // as a tag; any outcome but a crash or hang is fine, and the report
        // stays writable.
        EXPECT_NO_THROW(r.SaveToBytes()) << n;
    }
    // A version-21 template cut everywhere, too.
    Fx f;
    // A hand-built version-21 file with a page, further record bytes and an old-layout dictionary,
    // cut at every byte so the old readers are covered; only the absence of a crash or hang is
    // checked.
    f.u8(21).u16(0).u16(0).zstr("\x01");
    f.u8(0xFF).i32(9).i32(2100).i32(2970).i32(0).i32(0).i32(0).i32(0).u8(0).zeros(6).u16(0).u16(1).i32(1).i32(0);
    f.u8(0).u8(0).i32(1).i32(2).i32(3).i32(4).u16(0).u16(0).i32(1).i32(0).u16(0).i32(0x1FFFFFFF);
    f.i32(0).zstr("").zstr("a\rb").zstr("Arial").i32(10).u16(0).i32(0).i32(0).u16(134).u16(2).i32(0).i32(0).zstr("");
    // An old-layout dictionary: one kind-1 entry with strings a, b and c, then the single name
    // line " c".
    f.u8(0xFE).i32(1).u8(1).i32(0).u8(1).raw("a").u8(1).raw("b").u8(1).raw("c").zstr(" c");
    for (size_t n = 0; n <= f.b.size(); ++n) {
        TfrReport r;
        RecordingHost host;
        r.LoadFromBytes(std::string_view(f.b).substr(0, n), host);
    }
}

TEST(Container, NewReportTemplateFile) {
    TfrReport report = richReport();
    const std::string bytes = report.SaveToTemplateBytes({"标签模板", "两行"}, "BMpicture");
    // Description, data offset, picture flag and picture, then the report data.
    Fx head;
    head.lines({"标签模板", "两行"});
    // The offset counts the description, its own 4 bytes, the flag byte and the 9 picture bytes,
    // so it points where the report data begins.
    const size_t offset = head.pos() + 4 + 1 + 9;
    // The report data begins with two zero u16 values and the virtual printer name as a counted
    // string, with no version byte before them.
    head.i32(static_cast<std::int64_t>(offset)).u8(1).raw("BMpicture").u16(0).u16(0).counted("\x01");
    EXPECT_EQ(bytes.substr(0, head.pos()), head.b);
    // No tag 0xFC and no information section: it ends with the dictionary.
    RecordWriter dict;
    report.Dictionary.WriteSection(dict);
    EXPECT_EQ(bytes.substr(bytes.size() - dict.Bytes().size()), dict.Bytes());

    TfrReport back;
    RecordingHost host;
    LoadResult result;
    const NewReportTemplate parts = back.LoadFromTemplateBytes(bytes, host, &result);
    EXPECT_EQ(parts.description, (Lines{"标签模板", "两行"}));
    EXPECT_EQ(parts.picture, "BMpicture");
    EXPECT_EQ(back.Pages.Count(), 2u);
    EXPECT_EQ(back.Pages[0].Objects.size(), 12u);
    EXPECT_EQ(back.Dictionary.BandDataSources, report.Dictionary.BandDataSources);
    EXPECT_EQ(back.Comment, ""); // the information is not part of it
    EXPECT_TRUE(host.Messages().empty());
    // Without a picture.
    const std::string plain = report.SaveToTemplateBytes({}, "");
    EXPECT_EQ(plain.substr(0, 8), Fx().lines({}).i32(8).u8(0).b);
}

TEST(Container, DictionaryFile) {
    TfrDataDictionary d;
    d.Variables = {{" 类", ""}, {"变量", "[no]"}};
    d.BandDataSources = {{"Band1", "10"}};
    const std::string bytes = d.SaveToBytes();
    // A dictionary file is version byte 25 followed by the same section used inside reports:
    // marker 0xFFFE and three counted lists, the empty alias list written as a zero count.
    EXPECT_EQ(bytes, Fx().u8(25)
                         .u16(0xFFFE)
                         .i32(2)
                         .counted(" 类")
                         .counted("")
                         .counted("变量")
                         .counted("[no]")
                         .i32(0)
                         .i32(1)
                         .counted("Band1")
                         .counted("10")
                         .b);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.frd"));
    d.SaveToFile(path);
    TfrDataDictionary back;
    EXPECT_FALSE(back.LoadFromFile(dir.filePath(QStringLiteral("none.frd"))));
    EXPECT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Variables, d.Variables);
    EXPECT_EQ(back.BandDataSources, d.BandDataSources);
}

TEST(Container, ReportStoredInAForm) {
    TfrReport report = richReport();
    EXPECT_EQ(report.WriteReportForm(false), Fx().i32(25).b);
    // With false only the version int 25 is written; with true a length and the whole report
    // follow, and the test reads bytes 4 to 6 as a little-endian length equal to the size minus 8.
    const std::string stored = report.WriteReportForm(true);
    ASSERT_GT(stored.size(), 8u);
    EXPECT_EQ(stored.substr(0, 4), Fx().i32(25).b);
    EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(stored[4]) | (static_cast<unsigned char>(stored[5]) << 8) |
                                  (static_cast<unsigned char>(stored[6]) << 16)),
              stored.size() - 8);
    TfrReport untouched;
    untouched.Comment = "mine";
    RecordingHost host;
    // Reading with false leaves the report as it was, comment included; with true both pages load
    // and no password is asked.
    untouched.ReadReportForm(stored, false, host);
    EXPECT_EQ(untouched.Comment, "mine");
    EXPECT_TRUE(untouched.Pages.Empty());
    TfrReport back;
    back.ReadReportForm(stored, true, host);
    EXPECT_EQ(back.Pages.Count(), 2u);
    EXPECT_EQ(back.Comment, "comment");
    EXPECT_EQ(host.PasswordQuestions(), 0);
}

// The non-ASCII file name must survive saving and loading; a missing file returns false and leaves
// FileName empty, while a good load sets it to the path.
TEST(Container, LoadAndSaveFiles) {
    QTemporaryDir dir;
    TfrReport report = richReport();
    const QString path = dir.filePath(QStringLiteral("标签.frf"));
    report.SaveToFile(path);
    EXPECT_TRUE(report.FileName.isEmpty()); // saving does not name the report
    TfrReport back;
    RecordingHost host;
    EXPECT_FALSE(back.LoadFromFile(dir.filePath(QStringLiteral("missing.frf")), host));
    EXPECT_TRUE(back.FileName.isEmpty());
    EXPECT_TRUE(back.LoadFromFile(path, host));
    EXPECT_EQ(back.FileName, path);
    EXPECT_EQ(back.Pages[0].Objects.size(), 12u);
}
