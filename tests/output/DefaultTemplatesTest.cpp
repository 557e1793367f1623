// The default label templates: the committed files are what the generator
// makes, and printed over a real code store with mirel-cli, to PDF (a plain
// PDF read back at 300 and 600 dpi, one made for 203 dpi at 203, through
// pdftoppm and Ghostscript) and to PNG pages at label printer resolutions, every Code
// 93 reads as the store's codes in order (zxing-cpp and zbar) and every PDF417
// as the 2D-code text (zxing-cpp); a prepared report of them painted again
// gives the same pixels.

#include "templates/DefaultTemplates.h"
#include "codes/Cipher.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "jobs/LabelJob.h"
#include "matrix/TfrMatrixCodeView.h"
#include "output/PageOutput.h"
#include "output/PrintJob.h"
#include "support/ReportBuilder.h"

#include <gtest/gtest.h>

#include "support/SymbolReader.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

namespace mirel::output {
namespace {

using namespace mirel::jobs;

using mirel::test::ansi;
using mirel::test::runProgram;

QString templatePath(const char* fileName) {
    return QStringLiteral(MIREL_SOURCE_DIR "/data/模板/") + QString::fromUtf8(fileName);
}

class NoMessages final : public tmpl::TemplateHost {
public:
    void ShowError(const QString& text, const QString& caption) override {
        ADD_FAILURE() << caption.toStdString() << ": " << text.toStdString();
    }
    std::optional<AnsiString> AskPassword() override { return std::nullopt; }
};

TEST(DefaultTemplates, TheCommittedFilesAreWhatTheGeneratorMakes) {
    for (const tools::DefaultTemplate& t : tools::defaultTemplates()) {
        const std::string committed = mirel::test::readFile(templatePath(t.fileName));
        ASSERT_FALSE(committed.empty()) << t.fileName << ": run `make templates` and commit data/模板";
        // The files differ only in the date they were last saved.
        engine::test::registerBarcodeObjects();
        matrix::registerMatrixObjects();
        tmpl::TfrReport read;
        NoMessages host;
        read.LoadFromBytes(committed, host);
        const std::string made = t.make(read.LastChange);
        const auto differ = std::mismatch(committed.begin(), committed.end(), made.begin(), made.end());
        EXPECT_TRUE(committed == made) << t.fileName << ": the generator makes another template from byte "
                                       << differ.first - committed.begin()
                                       << "; run `make templates` and commit data/模板";
    }
}

// A label's place on its page, page units.
struct Cell {
    int page; // 1-based, as pdftoppm counts
    int left, top, width, height;
};

struct Layout {
    const char* fileName;
    int labels; // printed in the test: a page of the sheet, three rolls
    int perPage;
    int columns;
    int width, height, top; // of a label, page units
    int codeFrom, codeTo;   // the band of the code's symbol, page units below a label's top
    int pdfFrom, pdfTo;     // the band of the PDF417
    double edgeMm;          // no mark nearer the paper's edges
};

constexpr Layout kLayouts[] = {
    {"infoNO.frf", 24, 24, 3, 252, 133, 2, 38, 78, 78, 121, 4.0},
    {"卷标60x40.frf", 3, 1, 1, 216, 142, 1, 29, 69, 69, 139, 1.0},
};

// The 2D-code texts of the matrix: none, 10 and 40 bytes (GB18030) with Chinese.
constexpr const char* kTexts2d[] = {"", "产品：苹果", "产品苹果批号二零二六年一月产地山东烟台市"};
constexpr int kResolutions[] = {203, 300, 600};
// Codes of the store's three lengths: seeds of 4, 6 and 9 bytes.
constexpr const char* kSeeds[] = {"abcd", "abcdef", "abcdefghi"};

Cell cellOf(const Layout& layout, int label) {
    const int onPage = label % layout.perPage;
    return {label / layout.perPage + 1, onPage % layout.columns * layout.width,
            layout.top + onPage / layout.columns * layout.height, layout.width, layout.height};
}

// The part of a page image that lies `from` to `to` page units below a
// label's top, across the label.
QImage band(const QImage& page, const Cell& cell, int from, int to, int dpi) {
    const double px = dpi * 5.0 / 18 / 25.4;
    const QRect r(static_cast<int>(std::floor(cell.left * px)), static_cast<int>(std::floor((cell.top + from) * px)),
                  static_cast<int>(std::ceil(cell.width * px)), static_cast<int>(std::ceil((to - from) * px)));
    return page.copy(r.intersected(page.rect()));
}

std::optional<std::string> read(const QImage& image, ZXing::BarcodeFormat format) {
    return mirel::test::readSymbol(image, format);
}

// Whether a rectangle of an image (cut to it) holds a dark pixel.
bool inked(const QImage& gray, const QRect& area) {
    const QRect r = area.intersected(gray.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            if (line[x] < 128)
                return true;
    }
    return false;
}

// What zbar finds in an image file: its Code 93 symbols (zbar has no PDF417 reader).
std::multiset<std::string> zbarCode93(const QString& file) {
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("-Sdisable"), QStringLiteral("-Scode93.enable"), file});
    zbar.waitForFinished(60000);
    std::multiset<std::string> found;
    for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
        if (line.startsWith("CODE-93:"))
            found.insert(line.mid(8).toStdString());
    return found;
}

// The matrix: each default template with codes of 10, 14 and 20 characters
// (in every column and row of the sheet) and a 2D-code text, printed with
// mirel-cli to a PDF file (read through pdftoppm) and to PNG pages, at 203, 300
// and 600 dpi. Every Code 93 reads as its label's code with zxing-cpp and zbar,
// every PDF417 as the text with zxing-cpp; an empty text prints no PDF417.
struct Scan {
    const Layout* layout;
    int text; // index into kTexts2d
    friend void PrintTo(const Scan& s, std::ostream* os) { *os << s.layout->fileName << " text " << s.text; }
};

class DefaultTemplateScan : public ::testing::TestWithParam<Scan> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // An A4 page at 600 dpi is 140 MB of pixels while it is read.
        QImageReader::setAllocationLimit(512);
        m_db = m_dir.filePath(QStringLiteral("dbno.csh"));
        codes::LocalCodeStore store(m_db);
        const Layout& layout = *GetParam().layout;
        std::string lines;
        for (int i = 0; i < layout.labels; ++i) {
            // Row r, column c gets length (r + c) mod 3: each column and row sees
            // each. Distinct start values keep the codes apart.
            const int row = i % layout.perPage / layout.columns, column = i % layout.columns;
            m_codes.push_back(
                codes::Encipher(kSeeds[(row + column + i / layout.perPage) % 3], codes::kCodeKey, 40 * i));
            lines += std::to_string(i + 1) + " " + m_codes.back() + "\r\n";
        }
        codes::CodeList list;
        ASSERT_TRUE(store.importBytes(lines, list));
    }

    void print(const QStringList& outputs) {
        const Layout& layout = *GetParam().layout;
        const auto r =
            // Printed at several resolutions, the same codes each time: --allow-reprint says so.
            runProgram(QStringList{QStringLiteral("print"), templatePath(layout.fileName), QStringLiteral("--db"), m_db,
                                   QStringLiteral("--allow-reprint"), QStringLiteral("--var"),
                                   QStringLiteral("二维码=") + QString::fromUtf8(kTexts2d[GetParam().text])} +
                       outputs);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const int pages = (layout.labels + layout.perPage - 1) / layout.perPage;
        EXPECT_EQ(r.out,
                  "{\"pages\":" + std::to_string(pages) + ",\"labels\":" + std::to_string(layout.labels) + "}\n");
        // A plain PDF is made for printers of 300 and 600 dpi: the default
        // templates' modules of 2 and 3 dots there are too small for a label
        // printer of 203 dpi, which the job says in one line.
        const bool plainPdf = outputs.contains(QStringLiteral("-o")) && !outputs.contains(QStringLiteral("--dpi"));
        if (plainPdf) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find("is made for printers of 300 and 600 dpi: printed at 203 dpi"), std::string::npos)
                << r.err;
        } else {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }

    // Every label of the pages: its code's symbol is its code, its PDF417 the
    // text. `pageFile` gives the image file of a page (1-based).
    void expectLabelsRead(const std::function<QString(int page)>& pageFile, int dpi, const char* output) {
        const Layout& layout = *GetParam().layout;
        const std::string text = ansi(kTexts2d[GetParam().text]);
        const int pages = (layout.labels + layout.perPage - 1) / layout.perPage;
        for (int p = 1; p <= pages; ++p) {
            const QImage page(pageFile(p));
            ASSERT_FALSE(page.isNull()) << output << " page " << p << " at " << dpi;
            std::multiset<std::string> codes;
            for (int i = (p - 1) * layout.perPage; i < std::min(layout.labels, p * layout.perPage); ++i) {
                const Cell cell = cellOf(layout, i);
                const std::string where = std::string(layout.fileName) + " " + output + " at " + std::to_string(dpi) +
                                          " dpi, label " + std::to_string(i + 1);
                codes.insert(m_codes[size_t(i)]);
                EXPECT_EQ(read(band(page, cell, layout.codeFrom, layout.codeTo, dpi), ZXing::BarcodeFormat::Code93),
                          m_codes[size_t(i)])
                    << where;
                const std::optional<std::string> pdf417 =
                    read(band(page, cell, layout.pdfFrom, layout.pdfTo, dpi), ZXing::BarcodeFormat::PDF417);
                if (text.empty())
                    EXPECT_EQ(pdf417, std::nullopt) << where << ": an empty text prints no symbol";
                else
                    EXPECT_EQ(pdf417, text) << where;
            }
            // No mark within edgeMm of the paper's edges, nor within 1 mm of a
            // label's edges.
            const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
            const double mm = dpi / 25.4;
            const int edge = static_cast<int>(std::ceil(layout.edgeMm * mm));
            EXPECT_FALSE(inked(gray, QRect(0, 0, gray.width(), edge)) ||
                         inked(gray, QRect(0, 0, edge, gray.height())) ||
                         inked(gray, QRect(gray.width() - edge, 0, edge, gray.height())) ||
                         inked(gray, QRect(0, gray.height() - edge, gray.width(), edge)))
                << layout.fileName << " " << output << " page " << p << " at " << dpi << ": a mark within "
                << layout.edgeMm << " mm of the paper's edge";
            for (int i = (p - 1) * layout.perPage; i < std::min(layout.labels, p * layout.perPage); ++i) {
                const Cell c = cellOf(layout, i);
                const double px = dpi / 91.44;
                const QRect cell(
                    QPoint(int(std::floor(c.left * px)), int(std::floor(c.top * px))),
                    QPoint(int(std::ceil((c.left + c.width) * px)) - 1, int(std::ceil((c.top + c.height) * px)) - 1));
                const int in = static_cast<int>(std::ceil(mm));
                EXPECT_FALSE(inked(gray, QRect(cell.left(), cell.top(), cell.width(), in)) ||
                             inked(gray, QRect(cell.left(), cell.bottom() - in + 1, cell.width(), in)) ||
                             inked(gray, QRect(cell.left(), cell.top(), in, cell.height())) ||
                             inked(gray, QRect(cell.right() - in + 1, cell.top(), in, cell.height())))
                    << layout.fileName << " " << output << " at " << dpi << ": a mark within 1 mm of label " << i + 1;
            }
            EXPECT_EQ(zbarCode93(pageFile(p)), codes)
                << layout.fileName << " " << output << " page " << p << " at " << dpi << " dpi, zbar";
        }
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_db;
    std::vector<AnsiString> m_codes;
};

TEST_P(DefaultTemplateScan, PdfPagesReadAtLabelPrinterResolutions) {
    // A plain PDF for printers of 300 and 600 dpi, one made with --dpi 203 for
    // a label printer; each rasterised antialiased (poppler) and painting
    // every dot a shape touches (Ghostscript).
    const QString plain = path(QStringLiteral("labels.pdf"));
    print({QStringLiteral("-o"), plain});
    const QString forLabelPrinter = path(QStringLiteral("labels-203.pdf"));
    print({QStringLiteral("-o"), forLabelPrinter, QStringLiteral("--dpi"), QStringLiteral("203")});
    for (const int dpi : kResolutions)
        for (const bool ghostscript : {false, true}) {
            const QString pdf = dpi == 203 ? forLabelPrinter : plain;
            expectLabelsRead(
                [&](int page) {
                    // A PGM file: encoding a PNG page at 600 dpi would take most of the time.
                    const QString base = path(QStringLiteral("raster-%1-%2-%3")
                                                  .arg(dpi)
                                                  .arg(page)
                                                  .arg(QLatin1String(ghostscript ? "gs" : "poppler")));
                    if (!QFileInfo::exists(base + QStringLiteral(".pgm"))) {
                        if (ghostscript)
                            QProcess::execute(
                                QStringLiteral("gs"),
                                {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                 QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
                                 QStringLiteral("-r%1").arg(dpi), QStringLiteral("-dTextAlphaBits=1"),
                                 QStringLiteral("-dGraphicsAlphaBits=1"), QStringLiteral("-dFirstPage=%1").arg(page),
                                 QStringLiteral("-dLastPage=%1").arg(page),
                                 QStringLiteral("-sOutputFile=%1.pgm").arg(base), pdf});
                        else
                            QProcess::execute(QStringLiteral("pdftoppm"),
                                              {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                                               QStringLiteral("-gray"), QStringLiteral("-singlefile"), pdf, base});
                    }
                    return base + QStringLiteral(".pgm");
                },
                dpi, ghostscript ? "PDF (Ghostscript)" : "PDF (poppler)");
        }
}

TEST_P(DefaultTemplateScan, PngPagesReadAtLabelPrinterResolutions) {
    for (const int dpi : kResolutions) {
        const QString folder = path(QStringLiteral("png%1").arg(dpi));
        print({QStringLiteral("--png"), folder, QStringLiteral("--dpi"), QString::number(dpi)});
        expectLabelsRead([&](int page) { return QDir(folder).filePath(pngPageName(page - 1)); }, dpi, "PNG");
    }
}

std::vector<Scan> scans() {
    std::vector<Scan> all;
    for (const Layout& layout : kLayouts)
        for (int text = 0; text < static_cast<int>(std::size(kTexts2d)); ++text)
            all.push_back({&layout, text});
    return all;
}

INSTANTIATE_TEST_SUITE_P(, DefaultTemplateScan, ::testing::ValuesIn(scans()),
                         [](const ::testing::TestParamInfo<Scan>& info) {
                             return std::string(info.param.layout == &kLayouts[0] ? "Sheet" : "Roll") + "Text" +
                                    std::to_string(std::strlen(kTexts2d[info.param.text]) / 3 * 2);
                         });

// The job that streams its pages to the outputs, with and without a check
// that spools them first, writes what the same labels prepared whole in
// memory and then written give: the same .frp bytes, the same PNG files (also
// when two threads paint them) and PDF pages that read back to the same pixels.
class DefaultTemplateStream : public DefaultTemplateScan {};

TEST_P(DefaultTemplateStream, TheStreamedJobWritesWhatThePreparedPagesGive) {
    engine::test::registerBarcodeObjects();
    const Layout& layout = *GetParam().layout;
    codes::LocalCodeStore store(m_db);
    LabelJob job;
    job.CodeStoreAdapter.SetStore(&store);
    job.Fields.code2d = ansi(kTexts2d[GetParam().text]);
    NoMessages host;
    ASSERT_TRUE(job.LoadTemplate(templatePath(layout.fileName), host));

    // Prepared whole, then written: the way every output was made before.
    tmpl::TfrPreparedPages pages;
    ASSERT_TRUE(job.PrintLoaded(pages).built);
    const QString whole = path(QStringLiteral("whole"));
    QDir().mkpath(whole);
    mirel::test::writeFile(whole + QStringLiteral("/labels.frp"), pages.SaveToBytes(job.Report));
    ASSERT_TRUE(writePages(pages.Pages, *pdfOutput(whole + QStringLiteral("/labels.pdf"))).ok());
    ASSERT_TRUE(writePages(pages.Pages, *pngOutput(whole + QStringLiteral("/png"), 150, 1)).ok());

    const auto streamed = [&](const QString& folder, const PageCheck& check) {
        QDir().mkpath(folder);
        auto frp = preparedFileOutput(folder + QStringLiteral("/labels.frp"), job.Report);
        auto pdf = pdfOutput(folder + QStringLiteral("/labels.pdf"));
        auto png = pngOutput(folder + QStringLiteral("/png"), 150, 2);
        PageSink* outputs[] = {frp.get(), pdf.get(), png.get()};
        PrintJobOptions options;
        options.check = check;
        const PrintJobReport report = runPrintJob(job, outputs, options);
        EXPECT_TRUE(report.ok()) << report.error.toStdString();
        EXPECT_EQ(report.prepared.pages, static_cast<int>(pages.Pages.size()));
    };
    const QString direct = path(QStringLiteral("direct"));
    streamed(direct, {});
    std::vector<int> checked;
    const QString spooled = path(QStringLiteral("spooled"));
    streamed(spooled, [&](const tmpl::TfrPreparedPage& page, int index) {
        EXPECT_TRUE(page == pages.Pages[static_cast<size_t>(index)]);
        checked.push_back(index);
        return QString();
    });
    EXPECT_EQ(checked.size(), pages.Pages.size());

    const auto pdfPixels = [](const QString& pdf, int page) {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("page"));
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QString::number(page),
                           QStringLiteral("-l"), QString::number(page), QStringLiteral("-gray"),
                           QStringLiteral("-singlefile"), pdf, base});
        return QImage(base + QStringLiteral(".pgm"));
    };
    const QStringList pngNames = QDir(whole + QStringLiteral("/png")).entryList(QDir::Files);
    ASSERT_EQ(pngNames.size(), static_cast<qsizetype>(pages.Pages.size()));
    // Painted in grey, each page has the dots it had painted in colour.
    for (size_t page = 0; page < pages.Pages.size(); ++page) {
        const engine::test::PixelDifference d =
            engine::test::pixelDifference(QImage(whole + QStringLiteral("/png/") + pngPageName(static_cast<int>(page))),
                                          engine::test::paintedPage(pages.Pages[page], 150, QImage::Format_RGB32));
        EXPECT_TRUE(engine::test::sameAsInColour(d))
            << "PNG page " << page + 1 << ": " << d.pixels << " dots differ, by up to " << d.largest;
    }
    for (const QString& folder : {direct, spooled}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(mirel::test::readFile(folder + QStringLiteral("/labels.frp")) ==
                    mirel::test::readFile(whole + QStringLiteral("/labels.frp")));
        EXPECT_EQ(QDir(folder + QStringLiteral("/png")).entryList(QDir::Files), pngNames);
        for (const QString& name : pngNames)
            EXPECT_TRUE(mirel::test::readFile(folder + QStringLiteral("/png/") + name) ==
                        mirel::test::readFile(whole + QStringLiteral("/png/") + name))
                << name.toStdString();
        for (int page = 1; page <= static_cast<int>(pages.Pages.size()); ++page) {
            const QImage expected = pdfPixels(whole + QStringLiteral("/labels.pdf"), page);
            ASSERT_FALSE(expected.isNull());
            EXPECT_TRUE(pdfPixels(folder + QStringLiteral("/labels.pdf"), page) == expected) << "PDF page " << page;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, DefaultTemplateStream, ::testing::Values(Scan{&kLayouts[0], 1}, Scan{&kLayouts[1], 1}),
                         [](const ::testing::TestParamInfo<Scan>& info) {
                             return std::string(info.param.layout == &kLayouts[0] ? "Sheet" : "Roll");
                         });

TEST(DefaultTemplates, APreparedReportPaintsTheSamePixelsAgain) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("dbno.csh"));
    {
        codes::LocalCodeStore store(db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("abcdefghi", 4, list));
    }
    for (const Layout& layout : kLayouts) {
        const QString frp = dir.filePath(QStringLiteral("labels.frp"));
        const QString printed = dir.filePath(QStringLiteral("printed-") + QString::fromUtf8(layout.fileName));
        const QString rendered = dir.filePath(QStringLiteral("rendered-") + QString::fromUtf8(layout.fileName));
        // Each layout prints the same codes: --allow-reprint says so.
        auto r = runProgram({QStringLiteral("print"), templatePath(layout.fileName), QStringLiteral("--db"), db,
                             QStringLiteral("--allow-reprint"), QStringLiteral("--var"),
                             QStringLiteral("二维码=产品：苹果"), QStringLiteral("--frp"), frp, QStringLiteral("--png"),
                             printed, QStringLiteral("--dpi"), QStringLiteral("203")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = runProgram({QStringLiteral("render"), frp, QStringLiteral("--png"), rendered, QStringLiteral("--dpi"),
                        QStringLiteral("203")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QStringList pages = QDir(printed).entryList(QDir::Files);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(QDir(rendered).entryList(QDir::Files), pages);
        for (const QString& page : pages) {
            const QImage a(QDir(printed).filePath(page));
            EXPECT_FALSE(a.isNull());
            EXPECT_TRUE(a == QImage(QDir(rendered).filePath(page))) << layout.fileName << " " << page.toStdString();
        }
    }
}

} // namespace
} // namespace mirel::output
