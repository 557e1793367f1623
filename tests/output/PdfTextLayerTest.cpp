// The text layer of printed PDF files: characters that the Chinese faces draw
// with the glyph of a radical or symbol of lower code point read back as what
// was printed, through pdftotext, for a PDF file and for a printer writing one.

#include "output/PdfTextLayer.h"
#include "output/PageOutput.h"
#include "support/TestSupport.h"
#include "template/BuiltinViews.h"
#include "template/PreparedReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace mirel::output {
namespace {

struct MapCase {
    const char* note;
    const char* before;
    const char* after;
};
// ToUnicode maps as Qt writes them, and the forms it could: only four-digit
// character names, and never a glyph code or the start of a run of codes.
constexpr MapCase kMapCases[] = {
    {"array of a range", "1 beginbfrange\n<0001> <0004> [<4E2D> <2F42> <2F63> <2003> ]\nendbfrange",
     "1 beginbfrange\n<0001> <0004> [<4E2D> <6587> <751F> <3000> ]\nendbfrange"},
    {"range of one code", "beginbfrange\n<2F63> <2F63> <2EE9>\nendbfrange",
     "beginbfrange\n<2F63> <2F63> <9EC4>\nendbfrange"},
    {"run of codes: its start stays", "beginbfrange\n<0001> <0003> <2F00>\nendbfrange",
     "beginbfrange\n<0001> <0003> <2F00>\nendbfrange"},
    {"pairs, glyph codes untouched", "beginbfchar\n<2F63> <2F63>\n<0002> <301c>\nendbfchar",
     "beginbfchar\n<2F63> <751F>\n<0002> <ff5e>\nendbfchar"},
    {"two characters for one glyph", "beginbfchar\n<0005> <2F632F00>\nendbfchar",
     "beginbfchar\n<0005> <2F632F00>\nendbfchar"},
    {"a map cut short", "beginbfrange\n<0001> <0001> <2F63>\n", "beginbfrange\n<0001> <0001> <2F63>\n"},
    {"not a map", "stream <2F63> [<2F63>] endstream", "stream <2F63> [<2F63>] endstream"},
};

TEST(PdfTextLayer, NamesOfSharedGlyphsBecomeTheCharactersPrinted) {
    for (const MapCase& c : kMapCases) {
        std::string pdf = c.before;
        mendPdfTextLayer(std::span<char>(pdf.data(), pdf.size()));
        EXPECT_EQ(pdf, c.after) << c.note;
    }
}

QString pdfText(const QString& pdf) {
    return mirel::test::toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
}

// A page of 100 x 40 mm with one line of text in 宋体 (the CJK face here).
tmpl::TfrPreparedPages textPage(const QString& line) {
    tmpl::ViewList views;
    auto memo = std::make_unique<tmpl::TfrMemoView>();
    memo->Name = "Memo1";
    memo->Left = 10;
    memo->Top = 10;
    memo->Width = 340;
    memo->Height = 30;
    memo->FontName = test::ansi("宋体");
    memo->FontSize = 12;
    memo->Memo = {test::ansi(line.toStdString())};
    views.push_back(std::move(memo));
    tmpl::TfrPreparedPages pages;
    pages.Add(tmpl::PaperSettings{tmpl::kCustomPaper, 1000, 400, 0, -1}).Stream = tmpl::writePreparedStream(views);
    return pages;
}

// 生日文一 share glyphs with Kangxi radicals, 黄页 with radicals of the
// supplement; the full-width tilde and the angle brackets with symbols of
// lower code point. (pdftotext gives every space as " ", so the full-width
// space is left to the map cases.)
const QString kPrinted = QStringLiteral("中文测试生日文一 黄页 2～8℃ 〈注〉");

TEST(PdfTextLayer, PrintedChineseReadsBackFromThePdf) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const tmpl::TfrPreparedPages pages = textPage(kPrinted);

    const QString file = dir.filePath(QStringLiteral("labels.pdf"));
    auto sink = pdfOutput(file);
    const OutputResult report = writePages(pages.Pages, *sink);
    ASSERT_TRUE(report.ok()) << report.error.toStdString();
    EXPECT_TRUE(pdfText(file).contains(kPrinted)) << pdfText(file).toStdString();

    // The print dialog's "print to file": Qt writes the file itself.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(printed);
    auto printerSink = printerOutput(printer);
    ASSERT_TRUE(writePages(pages.Pages, *printerSink).ok());
    EXPECT_TRUE(pdfText(printed).contains(kPrinted)) << pdfText(printed).toStdString();
}

} // namespace
} // namespace mirel::output
