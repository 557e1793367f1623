// Every linear symbology on the print path: a template page per symbology with
// the symbol at the four right angles, prepared and written as PNG pages and as
// PDF files made for a label printer of 203 and 300 dpi (rasterised as a
// printer does, every dot a shape touches painted), and as a plain PDF (made
// without a resolution) rasterised at 300 and 600 dpi by Ghostscript and by
// poppler with -mono (every dot a shape touches) and antialiased, thresholded
// at half (the dots whose centre a shape covers). On each page the print job's check finds
// nothing, zxing-cpp reads every symbol it knows and zbar every one it knows,
// one scan line along each symbol shows every element at its whole-dot width
// (narrow ones the module in dots, wide ones round(ratio x module)) with its
// quiet zones clear, and the symbologies neither reader knows (MSI, PostNet,
// 2-of-5 industrial and matrix) have zint's sequence of elements.

#include "engine/ReportPreparer.h"
#include "output/PageOutput.h"
#include "output/Preflight.h"
#include "support/ReportBuilder.h"

#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>
#include <zint.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace mirel::output {
namespace {

using barcode::TfrBarcodeType;

struct TypeCase {
    TfrBarcodeType type;
    const char* text;
    bool checksum;
    std::optional<ZXing::BarcodeFormat> format; // zxing-cpp's, where it reads the type
    const char* decoded;                        // what a reader gives
    const char* zbarName;                       // zbar's name of the type; nullptr: zbar does not read it
    int zintSymbology;                          // for the types no reader knows
    const char* zintData;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << barcode::typeInfo(c.type).name << " \"" << c.text << '"'; }

// The data a reader must find: with the check digits each symbology shows. The
// PostNet text carries its check digit (1 + 2 + 3 + 4 + 5 = 15 -> 5), which
// zint adds itself.
const TypeCase kTypes[] = {
    {barcode::bcCode_2_5_interleaved, "123456", false, ZXing::BarcodeFormat::ITF, "123456", "I2/5", 0, nullptr},
    {barcode::bcCode_2_5_industrial, "1234567890", false, std::nullopt, nullptr, nullptr, BARCODE_C25IND, "1234567890"},
    {barcode::bcCode_2_5_matrix, "1234567890", false, std::nullopt, nullptr, nullptr, BARCODE_C25STANDARD,
     "1234567890"},
    {barcode::bcCode39, "MIREL-39", false, ZXing::BarcodeFormat::Code39, "MIREL-39", "CODE-39", 0, nullptr},
    {barcode::bcCode39Extended, "Mirel 39", false, ZXing::BarcodeFormat::Code39, "Mirel 39", nullptr, 0, nullptr},
    {barcode::bcCode128A, "LABEL-128A", false, ZXing::BarcodeFormat::Code128, "LABEL-128A", "CODE-128", 0, nullptr},
    {barcode::bcCode128B, "Label 128b", false, ZXing::BarcodeFormat::Code128, "Label 128b", "CODE-128", 0, nullptr},
    {barcode::bcCode128C, "12345678", false, ZXing::BarcodeFormat::Code128, "12345678", "CODE-128", 0, nullptr},
    {barcode::bcCode93, "CODE-93", false, ZXing::BarcodeFormat::Code93, "CODE-93", "CODE-93", 0, nullptr},
    {barcode::bcCode93Extended, "Code 93e", false, ZXing::BarcodeFormat::Code93, "Code 93e", "CODE-93", 0, nullptr},
    {barcode::bcCodeMSI, "123456", false, std::nullopt, nullptr, nullptr, BARCODE_MSI_PLESSEY, "123456"},
    {barcode::bcCodePostNet, "123455", false, std::nullopt, nullptr, nullptr, BARCODE_POSTNET, "12345"},
    // zbar gives Codabar's start and stop characters.
    {barcode::bcCodeCodabar, "31117013206375", false, ZXing::BarcodeFormat::Codabar, "31117013206375", "Codabar", 0,
     nullptr},
    {barcode::bcCodeEAN8, "1234567", true, ZXing::BarcodeFormat::EAN8, "12345670", "EAN-8", 0, nullptr},
    {barcode::bcCodeEAN13, "690123456789", true, ZXing::BarcodeFormat::EAN13, "6901234567892", "EAN-13", 0, nullptr},
    {barcode::bcCodeUPC_A, "036000291452", false, ZXing::BarcodeFormat::UPCA, "036000291452", "UPC-A", 0, nullptr},
    {barcode::bcCodeUPC_E0, "4252610", true, ZXing::BarcodeFormat::UPCE, "04252614", "UPC-E", 0, nullptr},
    {barcode::bcCodeUPC_E1, "4252610", true, ZXing::BarcodeFormat::UPCE, "14252611", nullptr, 0, nullptr},
    {barcode::bcCodeUPC_Supp2, "12", true, std::nullopt, nullptr, nullptr, BARCODE_EANX, "12"},
    {barcode::bcCodeUPC_Supp5, "52495", true, std::nullopt, nullptr, nullptr, BARCODE_EANX, "52495"},
    {barcode::bcCodeEAN128A, "10ABC", false, ZXing::BarcodeFormat::Code128, "10ABC", "CODE-128", 0, nullptr},
    {barcode::bcCodeEAN128B, "10ABC123", false, ZXing::BarcodeFormat::Code128, "10ABC123", "CODE-128", 0, nullptr},
    {barcode::bcCodeEAN128C, "0195012345678903", false, ZXing::BarcodeFormat::Code128, "0195012345678903", "CODE-128",
     0, nullptr},
};
static_assert(std::size(kTypes) == barcode::kBarcodeTypeCount);

constexpr double kAngles[] = {0, 90, 180, 270};
constexpr int kCell = 240; // page units of each angle's quarter of the page

// A page of 2 x 2 cells, one symbol a cell: 0 and 180 degrees above, 90 and
// 270 below; frames 60 units across the symbol, the length its own.
std::string symbolPage(tmpl::TfrReport& report, const TypeCase& c) {
    auto page = engine::test::addPage(report).paper(2 * kCell, 2 * kCell);
    page.band(tmpl::btReportTitle, 0, 2 * kCell).Width = 2 * kCell;
    for (int i = 0; i < 4; ++i) {
        const bool vertical = kAngles[i] == 90 || kAngles[i] == 270;
        const int left = (i % 2) * kCell + (vertical ? 90 : 20);
        const int top = (i / 2) * kCell + (vertical ? 20 : 90);
        barcode::TfrBarCodeView& view =
            page.barcode("Bar" + std::to_string(i + 1), left, top, vertical ? 60 : 200, vertical ? 200 : 60, c.text);
        view.BarType = c.type;
        view.CalcCheckSum = c.checksum;
        view.Rotation = kAngles[i];
    }
    return {};
}

// Dark and light runs along a line of pixels: (dark, length).
std::vector<std::pair<bool, int>> runs(const std::vector<bool>& line) {
    std::vector<std::pair<bool, int>> out;
    for (const bool dark : line) {
        if (!out.empty() && out.back().first == dark)
            ++out.back().second;
        else
            out.emplace_back(dark, 1);
    }
    return out;
}

// The elements of a symbol as the generator lays them out at `modul` dots a
// module, bars and spaces merged where they touch: (bar, width in dots).
std::vector<std::pair<bool, int>> elements(const TypeCase& c, int modul) {
    barcode::TfrBarcode symbol;
    symbol.SetTyp(c.type);
    symbol.SetText(c.text);
    symbol.SetChecksum(c.checksum);
    symbol.SetRatio(2.0);
    symbol.SetModul(modul);
    std::vector<std::pair<bool, int>> out;
    for (const char code : symbol.MakePattern()) {
        const auto [w, kind] = symbol.ElementInfo(code);
        const bool bar = kind != barcode::ElementKind::Space;
        if (!out.empty() && out.back().first == bar)
            out.back().second += w;
        else
            out.emplace_back(bar, w);
    }
    return out;
}

// zint's bars and spaces as narrow (N) and wide (W); for PostNet its bars as
// full (F) and short (S).
std::string zintElements(const TypeCase& c) {
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    symbol->symbology = c.zintSymbology;
    if (c.zintSymbology == BARCODE_MSI_PLESSEY)
        symbol->option_2 = 1; // the modulo-10 check digit
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(c.zintData),
                        static_cast<int>(std::strlen(c.zintData))) >= ZINT_ERROR)
        return std::string("zint error: ") + symbol->errtxt;
    const auto module = [&](int row, int x) { return (symbol->encoded_data[row][x >> 3] >> (x & 7)) & 1; };
    std::string out;
    if (c.zintSymbology == BARCODE_POSTNET) {
        // Row 0 holds the tops of the full bars, the last row every bar.
        for (int x = 0; x < symbol->width; ++x)
            if (module(symbol->rows - 1, x))
                out += module(0, x) ? 'F' : 'S';
        return out;
    }
    std::vector<bool> line;
    for (int x = 0; x < symbol->width; ++x)
        line.push_back(module(0, x));
    for (const auto& [dark, width] : runs(line))
        out += width > 1 ? 'W' : 'N';
    return out;
}

std::optional<std::string> zxingRead(const QImage& image, ZXing::BarcodeFormat format, TfrBarcodeType type) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(format).setTryRotate(true).setTryCode39ExtendedMode(type == barcode::bcCode39Extended);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return std::string(result.bytes().begin(), result.bytes().end());
}

// What zbar reads in image files of one symbol each (it reports a symbol seen
// twice in one image once).
std::multiset<std::string> zbarRead(const QStringList& files, const char* name) {
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--quiet"), QStringLiteral("-Supca.enable"),
                                                      QStringLiteral("-Supce.enable")} +
                                              files);
    zbar.waitForFinished(60000);
    std::multiset<std::string> found;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
        if (line.startsWith(prefix))
            found.insert(line.mid(prefix.size()).toStdString());
    return found;
}

class PrintedSymbols : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PrintedSymbols, ReadAndMeasuredOnPngPagesPdfsForAPrinterAndPlainPdfs) {
    const TypeCase& c = GetParam();
    const std::string name(barcode::typeInfo(c.type).name);
    engine::test::registerBarcodeObjects();
    tmpl::TfrReport report;
    symbolPage(report, c);
    tmpl::TfrPreparedPages pages;
    ASSERT_TRUE(engine::prepareReport(report, {}, pages).built);
    ASSERT_EQ(pages.Pages.size(), 1u);
    QTemporaryDir dir;
    // The plain PDF is written once and rasterised at each resolution.
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(writePages(pages.Pages, *pdfOutput(plain)).ok());
    for (const auto& [dpi, output] : {std::pair{203, "PNG"},
                                      {300, "PNG"},
                                      {203, "PDF"},
                                      {300, "PDF"},
                                      {300, "plain PDF, gs"},
                                      {600, "plain PDF, gs"},
                                      {300, "plain PDF, pdftoppm -mono"},
                                      {600, "plain PDF, pdftoppm -mono"},
                                      {300, "plain PDF, pdftoppm"},
                                      {600, "plain PDF, pdftoppm"}}) {
        const std::string where = name + " " + output + " at " + std::to_string(dpi) + " dpi";
        const bool isPlain = std::string_view(output).starts_with("plain");
        // A plain PDF is checked without a resolution, and laid out on the dots of 300 dpi.
        const double resolution = isPlain ? 0 : dpi;
        const int layoutDpi = isPlain ? static_cast<int>(tmpl::kPlainPdfDpi) : dpi;
        EXPECT_TRUE(preflightPages(pages.Pages, std::span<const double>(&resolution, 1)).empty()) << where;
        const QString folder = dir.filePath(QString::number(dpi) + QString::fromLatin1(output).remove(' ').remove(','));
        QString file;
        QDir().mkpath(folder);
        if (isPlain) {
            const QString base = QDir(folder).filePath(QStringLiteral("page"));
            if (std::string_view(output).ends_with("gs")) {
                ASSERT_EQ(QProcess::execute(QStringLiteral("gs"),
                                            {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                             QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
                                             QStringLiteral("-r%1").arg(dpi), QStringLiteral("-dTextAlphaBits=1"),
                                             QStringLiteral("-dGraphicsAlphaBits=1"),
                                             QStringLiteral("-sOutputFile=%1.pgm").arg(base), plain}),
                          0)
                    << where;
                file = base + QStringLiteral(".pgm");
            } else if (std::string_view(output).ends_with("mono")) {
                QProcess::execute(QStringLiteral("pdftoppm"),
                                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-mono"),
                                   QStringLiteral("-singlefile"), plain, base});
                file = base + QStringLiteral(".pbm");
            } else {
                QProcess::execute(QStringLiteral("pdftoppm"),
                                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                   QStringLiteral("-singlefile"), plain, base});
                // Thresholded at half: a dot is dark when a shape covers its centre.
                QImage gray = QImage(base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
                for (int y = 0; y < gray.height(); ++y) {
                    uchar* line = gray.scanLine(y);
                    for (int x = 0; x < gray.width(); ++x)
                        line[x] = line[x] < 128 ? 0 : 255;
                }
                file = base + QStringLiteral("-half.png");
                gray.save(file);
            }
        } else if (std::string_view(output) == "PNG") {
            const auto sink = pngOutput(folder, dpi);
            ASSERT_TRUE(writePages(pages.Pages, *sink).ok()) << where;
            file = QDir(folder).filePath(pngPageName(0));
            // Painted in grey, the page has the dots it had painted in colour.
            const engine::test::PixelDifference d = engine::test::pixelDifference(
                QImage(file), engine::test::paintedPage(pages.Pages.front(), dpi, QImage::Format_RGB32));
            EXPECT_TRUE(engine::test::sameAsInColour(d))
                << where << ": " << d.pixels << " dots differ, by up to " << d.largest;
        } else {
            // A PDF made for the printer, rasterised as a printer does: every
            // dot a shape touches is painted (no antialiasing).
            const QString pdf = QDir(folder).filePath(QStringLiteral("page.pdf"));
            const auto sink = pdfOutput(pdf, {}, dpi);
            ASSERT_TRUE(writePages(pages.Pages, *sink).ok()) << where;
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                               QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                               QStringLiteral("no"), QStringLiteral("-singlefile"), pdf,
                               QDir(folder).filePath(QStringLiteral("page"))});
            file = QDir(folder).filePath(QStringLiteral("page.pgm"));
        }
        const QImage page = QImage(file).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(page.isNull()) << where;

        tmpl::PaintContext context;
        context.designMode = false;
        context.dotsPerInch = layoutDpi;
        context.plainPdf = isPlain;
        const double px = dpi / 91.44;
        // Dots of the raster a module: a plain PDF's 300 dpi dots are two at 600.
        const int scale = dpi / layoutDpi;
        const int modul = tmpl::moduleDots(1.0, layoutDpi) * scale;
        std::vector<std::pair<bool, int>> expected = elements(c, modul / scale);
        for (auto& element : expected)
            element.second *= scale;
        tmpl::ViewList views = tmpl::readPreparedStream(pages.Pages.front().Stream);
        QStringList cells;
        ASSERT_EQ(views.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const std::string at = where + ", " + std::to_string(int(kAngles[i])) + " degrees";
            const std::optional<tmpl::SymbolPlacement> s = views[size_t(i)]->PlaceSymbol(context);
            ASSERT_TRUE(s && s->Printable()) << at;
            const QRect cell((i % 2) * kCell * px, (i / 2) * kCell * px, kCell * px, kCell * px);
            if (c.format) {
                EXPECT_EQ(zxingRead(page.copy(cell), *c.format, c.type), std::string(c.decoded)) << at;
            }
            if (c.zbarName && std::string_view(output) != "PDF") {
                cells << QDir(folder).filePath(QStringLiteral("cell-%1.png").arg(i));
                page.copy(cell).save(cells.back());
            }

            // The scan line: along the symbol through its clear area, across it
            // where the most elements show (short bars too), away from the text.
            const bool vertical = s->along == Qt::Vertical;
            const QRect symbol(QPoint(qRound(s->symbol.left() * px), qRound(s->symbol.top() * px)),
                               QPoint(qRound(s->symbol.right() * px) - 1, qRound(s->symbol.bottom() * px) - 1));
            const int from = qRound((vertical ? s->clearArea.top() : s->clearArea.left()) * px);
            const int to = qRound((vertical ? s->clearArea.bottom() : s->clearArea.right()) * px);
            std::vector<std::pair<bool, int>> best;
            for (int a = vertical ? symbol.left() : symbol.top(); a <= (vertical ? symbol.right() : symbol.bottom());
                 ++a) {
                std::vector<bool> line;
                for (int b = from; b < to; ++b)
                    line.push_back(qGray(vertical ? page.pixel(a, b) : page.pixel(b, a)) < 128);
                std::vector<std::pair<bool, int>> r = runs(line);
                if (r.size() > best.size())
                    best = std::move(r);
            }
            // Read from the first element: turned by 90 the first lies at the
            // bottom, by 180 at the right.
            if (kAngles[i] == 90 || kAngles[i] == 180)
                std::reverse(best.begin(), best.end());
            ASSERT_GE(best.size(), 3u) << at;
            const barcode::QuietZones quiet = barcode::quietZones(c.type, double(modul));
            ASSERT_FALSE(best.front().first) << at;
            ASSERT_FALSE(best.back().first) << at;
            // The quiet zones are clear: the white before the first bar and after
            // the last is at least the zone (and the symbol's own spaces there).
            const int leading = expected.front().first ? 0 : expected.front().second;
            const int trailing = expected.back().first ? 0 : expected.back().second;
            EXPECT_GE(best.front().second, int(std::floor(quiet.before)) + leading - 1) << at << ": quiet zone before";
            EXPECT_GE(best.back().second, int(std::floor(quiet.after)) + trailing - 1) << at << ": quiet zone after";
            // Every element between at its width in dots.
            std::vector<std::pair<bool, int>> inner(best.begin() + 1, best.end() - 1);
            std::vector<std::pair<bool, int>> wanted(expected.begin() + (leading ? 1 : 0),
                                                     expected.end() - (trailing ? 1 : 0));
            if (std::string_view(output).ends_with("gs") && vertical) {
                // Ghostscript counts its rows from the page's foot: where the
                // paper's height is no whole number of dots (this page's 133.3
                // mm are 1574.8 dots at 300 dpi) the bars of a turned symbol lie
                // off its dots by the fraction, and each may take a dot more.
                ASSERT_EQ(inner.size(), wanted.size()) << at;
                for (size_t e = 0; e < inner.size(); ++e)
                    EXPECT_LE(std::abs(inner[e].second - wanted[e].second), 1) << at << ", element " << e;
            } else {
                EXPECT_EQ(inner, wanted) << at;
            }

            if (c.zintData && i == 0) {
                std::string ours;
                if (c.type == barcode::bcCodePostNet) {
                    // Full and short bars: the dark pixels of each bar's middle
                    // column over the bars' height (46 of the frame's 60 units;
                    // the text lies below), full ones at least 70 % of it.
                    int x = from + best.front().second;
                    const int bars = static_cast<int>(46 * px);
                    for (const auto& [dark, width] : inner) {
                        if (dark) {
                            int height = 0;
                            for (int y = symbol.top(); y < symbol.top() + bars; ++y)
                                height += qGray(page.pixel(x + width / 2, y)) < 128;
                            ours += height * 10 > bars * 7 ? 'F' : 'S';
                        }
                        x += width;
                    }
                } else {
                    // Narrow and wide, without the quiet zones.
                    for (const auto& [dark, width] : inner) {
                        (void)dark;
                        ours += width > modul ? 'W' : 'N';
                    }
                }
                const std::string theirs = zintElements(c);
                EXPECT_EQ(ours.substr(0, theirs.size()), theirs) << at << " against zint";
            }
        }
        if (!cells.isEmpty()) {
            const std::vector<std::string> four(4, c.type == barcode::bcCodeCodabar ? "A" + std::string(c.decoded) + "B"
                                                                                    : std::string(c.decoded));
            EXPECT_EQ(zbarRead(cells, c.zbarName), std::multiset<std::string>(four.begin(), four.end()))
                << where << ", zbar";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, PrintedSymbols, ::testing::ValuesIn(kTypes), [](const auto& info) {
    std::string name;
    for (const char ch : barcode::typeInfo(info.param.type).name)
        if (std::isalnum(static_cast<unsigned char>(ch)))
            name += ch;
    return name;
});

// A plain PDF printed by a label printer of 203 dpi, whose dots do not meet
// the 300 dpi grid the file is laid out on: rasterised by Ghostscript and by
// poppler with -mono (every dot a bar touches) and antialiased, thresholded at
// half (the dots whose centre a bar covers). Every symbol the check passes for
// such a printer reads with zxing-cpp and zbar in each raster; each it names
// fails a reader in at least one, so it is not named for nothing.
TEST(PlainPdfAt203Dpi, ReadsWhereTheCheckPassesIt) {
    struct Symbol {
        TypeCase type;
        double zoom;
    };
    const Symbol symbols[] = {
        {kTypes[6], 1.0},  // Code 128B, 3 dots of 300 dpi, 2 of 203 dpi
        {kTypes[8], 1.0},  // Code 93
        {kTypes[6], 2.5},  // Code 128B, 8 dots, 5.4
        {kTypes[8], 2.5},  // Code 93
        {kTypes[3], 2.5},  // Code 39
        {kTypes[14], 2.5}, // EAN-13
    };
    constexpr int kRow = 90;
    engine::test::registerBarcodeObjects();
    tmpl::TfrReport report;
    {
        auto page = engine::test::addPage(report).paper(810, kRow * static_cast<int>(std::size(symbols)) + 18);
        page.band(tmpl::btReportTitle, 0, kRow * static_cast<int>(std::size(symbols)) + 18).Width = 810;
        for (size_t i = 0; i < std::size(symbols); ++i) {
            const TypeCase& c = symbols[i].type;
            barcode::TfrBarCodeView& view =
                page.barcode("Bar" + std::to_string(i + 1), 60, 20 + kRow * static_cast<int>(i), 200, 50, c.text);
            view.BarType = c.type;
            view.CalcCheckSum = c.checksum;
            view.Zoom = symbols[i].zoom;
        }
    }
    tmpl::TfrPreparedPages pages;
    ASSERT_TRUE(engine::prepareReport(report, {}, pages).built);
    ASSERT_EQ(pages.Pages.size(), 1u);
    EXPECT_TRUE(preflightPage(pages.Pages.front(), 0, 0).empty());
    std::set<int> named;
    for (const PreflightFailure& f : plainPdfOnPrinter(pages.Pages.front(), 0, 203))
        named.insert(f.object);
    // The small modules are named, the large ones not.
    EXPECT_EQ(named, (std::set<int>{0, 1}));

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(writePages(pages.Pages, *pdfOutput(plain)).ok());
    const QString base = dir.filePath(QStringLiteral("page"));
    QProcess::execute(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                             QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
                                             QStringLiteral("-r203"), QStringLiteral("-dGraphicsAlphaBits=1"),
                                             QStringLiteral("-sOutputFile=%1-gs.pgm").arg(base), plain});
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-mono"),
                       QStringLiteral("-singlefile"), plain, base + QStringLiteral("-mono")});
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"),
                                                   QStringLiteral("-singlefile"), plain, base + QStringLiteral("-aa")});
    QImage half = QImage(base + QStringLiteral("-aa.pgm")).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < half.height(); ++y) {
        uchar* line = half.scanLine(y);
        for (int x = 0; x < half.width(); ++x)
            line[x] = line[x] < 128 ? 0 : 255;
    }
    std::map<int, int> unread; // symbol -> rasters where a reader failed
    for (const auto& [file, rule] : {std::pair{base + QStringLiteral("-gs.pgm"), "gs"},
                                     {base + QStringLiteral("-mono.pbm"), "pdftoppm -mono"},
                                     {QString(), "pdftoppm, half"}}) {
        const QImage raster = file.isEmpty() ? half : QImage(file).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(raster.isNull()) << rule;
        const double px = 203 / 91.44;
        for (size_t i = 0; i < std::size(symbols); ++i) {
            const TypeCase& c = symbols[i].type;
            const std::string at = std::string(rule) + ", symbol " + std::to_string(i + 1);
            const QRect cell(0, static_cast<int>(std::lround(kRow * static_cast<double>(i) * px)), raster.width(),
                             static_cast<int>(std::lround(kRow * px)));
            const QImage crop = raster.copy(cell);
            const QString cropFile = dir.filePath(QStringLiteral("symbol-%1.png").arg(i));
            crop.save(cropFile);
            const bool zxing = zxingRead(crop, *c.format, c.type) == std::optional<std::string>(c.decoded);
            const std::multiset<std::string> zbar = zbarRead({cropFile}, c.zbarName);
            const bool zbarReads = zbar == std::multiset<std::string>{c.decoded};
            if (!named.contains(static_cast<int>(i))) {
                EXPECT_TRUE(zxing) << at << ": zxing-cpp does not read what the check passes";
                EXPECT_TRUE(zbarReads) << at << ": zbar does not read what the check passes";
            }
            if (!zxing || !zbarReads)
                ++unread[static_cast<int>(i)];
        }
    }
    for (const int i : named)
        EXPECT_GT(unread[i], 0) << "symbol " << i + 1 << " is named although every reader reads it";
}

} // namespace
} // namespace mirel::output
