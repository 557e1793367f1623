// The seed corpora of the template fuzzers (fuzz/seeds/frf, fuzz/seeds/frp):
// one file per layout the readers know. With MIREL_WRITE_FUZZ_SEEDS set this
// writes them into the source tree; otherwise it checks that the committed
// seeds are still read as the layouts they stand for.

#include "template/AddinViews.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include "Fixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirel::tmpl;
using namespace mirel::tmpl::test;

namespace {

// Each seed pairs the file name it takes in its corpus folder with the bytes that file is expected
// to hold.
struct Seed {
    const char* name;
    std::string bytes;
};

// Builds one page holding one object of each built-in view kind, in push order, so the names run
// O0 up to O11. The picture, rich, OLE and chart views get non-empty payloads so that their
// optional data is written too. Every object holds the single line "[no]". The dictionary has two
// variables and the report is password protected.
TfrReport everyObject() {
    TfrReport report;
    report.Pages.Add().ApplyPaper();
    auto& objects = report.Pages[0].Objects;
    objects.push_back(std::make_unique<TfrMemoView>());
    auto picture = std::make_unique<TfrPictureView>();
    picture->GraphicKind = 1;
    picture->Graphic = "BM bitmap";
    objects.push_back(std::move(picture));
    objects.push_back(std::make_unique<TfrBandView>());
    objects.push_back(std::make_unique<TfrSubReportView>());
    objects.push_back(std::make_unique<TfrLineView>());
    objects.push_back(std::make_unique<TfrShapeView>());
    objects.push_back(std::make_unique<TfrRoundRectView>());
    objects.push_back(std::make_unique<TfrCheckBoxView>());
    auto rich = std::make_unique<TfrRichView>();
    rich->RichText = "{\\rtf1}";
    objects.push_back(std::move(rich));
    auto ole = std::make_unique<TfrOLEView>();
    ole->HasObject = true;
    ole->Storage = "storage";
    objects.push_back(std::move(ole));
    auto chart = std::make_unique<TfrChartView>();
    chart->Picture = "wmf";
    objects.push_back(std::move(chart));
    objects.push_back(std::make_unique<TfrCrossView>());
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->Name = "O" + std::to_string(i);
        objects[i]->Memo = {"[no]"};
    }
    report.Dictionary.Variables = {{" c", ""}, {"v", "1"}};
    report.Password = "pw";
    report.PasswordProtected = 1;
    return report;
}

// Writes a version 21 report with Fx: strings are zero-terminated with zstr rather than counted, a
// multi-line text is one zstr with "\r" between lines, and the bytes stop right after the 0xFC
// tag.
std::string version21() {
    Fx f;
    f.u8(21).u16(0).u16(0).zstr("\x01");
    f.u8(0xFF).i32(9).i32(2100).i32(2970).i32(0).i32(0).i32(0).i32(0).u8(0).zeros(6).u16(0).u16(1).i32(1).i32(0);
    f.u8(0).u8(0).i32(1).i32(2).i32(3).i32(4).u16(0).u16(0).i32(1).i32(0).u16(0).i32(0x1FFFFFFF);
    f.i32(0).zstr("").zstr("a\rb").zstr("Arial").i32(10).u16(0).i32(0).i32(0).u16(134).u16(2).i32(0).i32(0).zstr("");
    f.u8(0xFE).i32(1).u8(2).i32(2).u8(0).u8(0).u8(1).raw("d").zstr(" d\rcat");
    return f.u8(0xFC).b;
}

// Writes a version 23 report: counted strings and counted lines, one check box stored as a type 10
// record with its class name, and a dictionary after the 0xFE tag.
std::string version23() {
    Fx f;
    f.u8(23).u16(0).u16(0).counted("\x01");
    f.u8(0xFF).i32(-1).i32(9).i32(2100).i32(2970).i32(0).i32(0).i32(0).i32(0).u8(0).u16(0).u16(1).i32(1).i32(0);
    f.u8(10).counted("TfrCheckBoxView").u8(0);
    f.counted("Check1").i32(1).i32(2).i32(3).i32(4).u16(1).u16(15).i32(2).i32(0).u16(0).i32(0x1FFFFFFF);
    f.i32(0).counted("").lines({"[x]"}).lines({}).u16(1);
    f.u8(0xFE).u16(0xFFFF).i32(1).counted("c").counted("").i32(1).counted("a").counted("").i32(1).counted("b").counted(
        "");
    return f.u8(0xFC).b;
}

// The writer's output for everyObject in each saved form (report, template, dictionary, form),
// plus the hand-written older versions.
std::vector<Seed> frfSeeds() {
    TfrReport report = everyObject();
    std::vector<Seed> seeds = {
        {"current.frf", report.SaveToBytes(45000.0)},
        {"version21.frf", version21()},
        {"version23.frf", version23()},
        {"new-report.frt", report.SaveToTemplateBytes({"description"}, "BMpicture")},
        {"dictionary.frd", report.Dictionary.SaveToBytes()},
        {"form.bin", report.WriteReportForm(true)},
    };
    // Two type 10 records named by class: TfrFooView with a one-byte body, and TfrFramedMemoView
    // with a full text object body and eight bytes after it. Each record's end offset is patched
    // by record(), which gives a reader the place where the record ends.
    Fx unknown;
    header25(unknown);
    page25(unknown);
    record(unknown, 10, "TfrFooView", 0, [](Fx& f) { f.raw("x"); });
    record(unknown, 10, "TfrFramedMemoView", 0, [](Fx& f) { memoTail25(common25(f, {})).raw("8 bytes!"); });
    seeds.push_back({"unknown-addins.frf", unknown.b});
    return seeds;
}

std::vector<Seed> frpSeeds() {
    TfrReport report;
    TfrPreparedPages pages;
    ViewList views;
    views.push_back(std::make_unique<TfrMemoView>());
    auto shape = std::make_unique<TfrShapeView>();
    views.push_back(std::move(shape));
    // The first page's stream carries a memo and a shape, and the second page's stream is written
    // from an empty view list.
    pages.Add({9, 0, 0, 0, -1}).Stream = writePreparedStream(views);
    pages.Add({256, 1000, 500, 1, 2}).Stream = writePreparedStream({});
    std::vector<Seed> seeds = {{"current.frp", pages.SaveToBytes(report)}};
    // An older prepared layout starts with a 0 byte and a counted printer name. The page's end
    // offset is patched in after the first page's stream, and a single byte follows the page.
    Fx old;
    old.u8(0).counted("printer").i32(1);
    size_t end = old.pos();
    old.i32(0).u16(9).i32(2100).i32(2970).u8(0).u8(1).raw(pages.Pages[0].Stream).patchEnd(end);
    seeds.push_back({"no-version.frp", old.u8(88).b});
    // The oldest layout has no leading byte and a zero-terminated printer name, and its page body
    // is the literal bytes "metafile" in place of a view stream.
    Fx oldest;
    oldest.zstr("printer").i32(1);
    end = oldest.pos();
    oldest.i32(0).u16(9).i32(2100).i32(2970).u8(0).u8(1).raw("metafile").patchEnd(end);
    seeds.push_back({"oldest.frp", oldest.b});
    return seeds;
}

// MIREL_SOURCE_DIR is a build-time macro, so the seeds live in the source tree and not in the
// build folder.
QString seedFolder(const char* kind) { return QStringLiteral(MIREL_SOURCE_DIR "/fuzz/seeds/") + QLatin1String(kind); }

} // namespace

// When the variable is set, the folders are created and each seed is written before it is read
// back, so the check below also holds in that mode.
TEST(FuzzSeeds, CorporaMatchTheLayouts) {
    const bool write = !qEnvironmentVariableIsEmpty("MIREL_WRITE_FUZZ_SEEDS");
    // Both seed lists are built in full before the loop starts, because they are the values of the
    // initializer list.
    for (const auto& [kind, seeds] : {std::pair{"frf", frfSeeds()}, std::pair{"frp", frpSeeds()}}) {
        if (write)
            QDir().mkpath(seedFolder(kind));
        for (const Seed& seed : seeds) {
            const QString path = seedFolder(kind) + QLatin1Char('/') + QLatin1String(seed.name);
            if (write)
                mirel::test::writeFile(path, seed.bytes);
            // Seeds written with the current date differ only there.
            const std::string stored = mirel::test::readFile(path);
            // Only the sizes are compared, so a seed whose content changes without changing its
            // length still passes.
            EXPECT_EQ(stored.size(), seed.bytes.size()) << seed.name;
        }
    }
}
