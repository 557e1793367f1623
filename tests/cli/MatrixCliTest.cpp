// mirel-cli barcode render with the 2D types: the symbols read back by zxing-cpp
// and zbar, and the command lines it refuses.

#include "support/SymbolReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mirel::matrix {
namespace {

using test::runProgram;

// What zbarimg reads in an image file, without its "QR-Code:" prefix; empty
// when it reads nothing.
std::string zbarRead(const QString& file) {
    // --quiet and --raw make zbarimg print only the data, without its symbology prefix.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    // The wait's result is not checked. A zbarimg that never ran leaves the output empty, and the
    // comparison then fails.
    zbar.waitForFinished(60000);
    QByteArray out = zbar.readAllStandardOutput();
    // Only one trailing newline is dropped, so data that itself ends in a newline keeps it.
    if (out.endsWith('\n'))
        out.chop(1);
    return out.toStdString();
}

TEST(MatrixCli, RenderedSymbolsReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Multibyte UTF-8 text, and 600 letters followed by one multibyte character, make large
    // symbols whose text does not fit in Latin-1.
    const std::string chinese = "防伪码：正品查询 ABC-123 用手机扫一扫";
    const std::string longText = std::string(600, 'x') + "尾";
    // An empty read field means the symbol must hold the text as given. For GS1 the brackets go
    // away, and a GS byte follows LOT7, the variable-length lot, but not the fixed-length (01)
    // field.
    const struct {
        const char* type;
        std::string text;
        std::vector<const char*> more;
        std::string read; // what the symbol holds (GS1: the element string, GS before a variable element's end)
        ZXing::BarcodeFormat format;
    } cases[] = {
        {"QR", "https://brand.example/01/09521234543213/21/ABC123", {}, "", ZXing::BarcodeFormat::QRCode},
        {"QR", chinese, {"--ecc", "H"}, "", ZXing::BarcodeFormat::QRCode},
        {"QR", longText, {"--ecc", "L", "--scale", "2"}, "", ZXing::BarcodeFormat::QRCode},
        {"QR", "0123456789", {"--ecc", "q", "--rotation", "90"}, "", ZXing::BarcodeFormat::QRCode},
        {"DataMatrix", "ABC123", {}, "", ZXing::BarcodeFormat::DataMatrix},
        {"DataMatrix", chinese, {"--rotation", "270"}, "", ZXing::BarcodeFormat::DataMatrix},
        {"DataMatrix", longText, {"--scale", "3"}, "", ZXing::BarcodeFormat::DataMatrix},
        {"GS1DataMatrix",
         "(01)09521234543213(10)LOT7(17)251231",
         {},
         "010952123454321310LOT7\x1d"
         "17251231",
         ZXing::BarcodeFormat::DataMatrix},
        {"GS1QR", "(01)09521234543213(21)ABC123", {}, "010952123454321321ABC123", ZXing::BarcodeFormat::QRCode},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case writes its own file, symbol-0.png, symbol-1.png and so on.
        const QString file = dir.filePath(QStringLiteral("symbol-%1.png").arg(n++));
        QStringList args{QStringLiteral("barcode"), QStringLiteral("render"),
                         QStringLiteral("--type"),  QString::fromLatin1(c.type),
                         QStringLiteral("--text"),  QString::fromStdString(c.text),
                         QStringLiteral("-o"),      file};
        // Extra options such as --ecc or --rotation come after -o.
        for (const char* a : c.more)
            args << QString::fromLatin1(a);
        const auto r = runProgram(args);
        ASSERT_EQ(r.exitCode, 0) << c.type << " " << c.text << ": " << r.err;
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        const std::string expected = c.read.empty() ? c.text : c.read;
        EXPECT_EQ(test::readSymbol(image, c.format), expected) << c.type << " " << c.text;
        // zbar reads QR Code only.
        if (c.format == ZXing::BarcodeFormat::QRCode && std::string_view(c.type) == "QR") {
            // Only plain QR is compared with zbar, since a GS1QR symbol holds the element string
            // rather than the bracketed text.
            EXPECT_EQ(zbarRead(file), c.text) << c.text;
        }
    }
}

TEST(MatrixCli, QuietZoneAndScale) {
    // QR version 1 is 21 modules, with 4 on each side 29; Data Matrix 10 x 10 with 1.
    QTemporaryDir dir;
    const struct {
        const char* type;
        const char* scale;
        int pixels;
    } cases[] = {{"QR", "4", 29 * 4}, {"QR", "1", 29}, {"DataMatrix", "3", 12 * 3}};
    for (const auto& c : cases) {
        // Every case reuses one file name, and runProgram overwrites it.
        const QString file = dir.filePath(QStringLiteral("q.png"));
        const auto r =
            runProgram({QStringLiteral("barcode"), QStringLiteral("render"), QStringLiteral("--type"),
                        QString::fromLatin1(c.type), QStringLiteral("--text"), QStringLiteral("A"),
                        QStringLiteral("--scale"), QString::fromLatin1(c.scale), QStringLiteral("-o"), file});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage image(file);
        EXPECT_EQ(image.size(), QSize(c.pixels, c.pixels)) << c.type;
        // The quiet zone is white, the first module inside it dark (a finder
        // pattern's corner, Data Matrix's L).
        const int scale = QByteArray(c.scale).toInt();
        const int quiet = std::string_view(c.type) == "QR" ? 4 : 1;
        // Scans row y = quiet × scale, left of the symbol; QR at scale 4 checks x from 0 to 15 on
        // row 16.
        for (int i = 0; i < quiet * scale; ++i)
            EXPECT_EQ(qGray(image.pixel(i, quiet * scale)), 255) << c.type;
        // QR's finder corner is at the top left. Data Matrix's L corner is at the bottom left: at
        // scale 3 the height is 36, so y = 36 − 6 = 30, the first pixel row of the last module
        // row.
        const int corner = std::string_view(c.type) == "QR" ? quiet * scale : image.height() - (quiet + 1) * scale;
        EXPECT_EQ(qGray(image.pixel(quiet * scale, corner)), 0) << c.type;
    }
}

TEST(MatrixCli, RefusedCommandLines) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    // Wrong command lines exit 2 with an exact message. The 3000-letter QR at level H exits 1, and
    // its message is matched only by the words "text too long for QR".
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--type", "GS1QR", "--text", "(01)09521234543214"},
         2,
         "mirel-cli: --text: (01) 09521234543214: wrong check digit, should be 3"},
        {{"--type", "GS1DataMatrix", "--text", "(01)09521234543213(17)251301"},
         2,
         "mirel-cli: --text: (17) 251301: not a date (YYMMDD)"},
        {{"--type", "GS1DataMatrix", "--text", "ABC"},
         2,
         "mirel-cli: --text: GS1 text must begin with an application identifier in brackets, e.g. (01)"},
        {{"--type", "QR", "--text", "A", "--ecc", "X"}, 2, "mirel-cli: --ecc: 'X' is not L, M, Q or H"},
        {{"--type", "DataMatrix", "--text", "A", "--ecc", "H"},
         2,
         "mirel-cli: --ecc: Data Matrix has one error correction, no levels to choose"},
        {{"--type", "EAN13", "--text", "123456789012", "--ecc", "H"},
         2,
         "mirel-cli: --ecc: only QR Code has error correction levels (--type QR or GS1QR)"},
        {{"--type", "QR", "--text", "A", "--height", "40"},
         2,
         "mirel-cli: --height: applies to linear symbols only, not to QR"},
        {{"--type", "QR", "--text", "A", "--scale", "0"},
         2,
         "mirel-cli: --scale: pixels a module, a whole number from 1 to 100 for a 2D symbol"},
        {{"--type", "QR", "--text", ""}, 2, "mirel-cli: barcode render: --text is required and must not be empty"},
        {{"--type", "QR", "--text", QString(3000, QLatin1Char('A')), "--ecc", "H"}, 1, nullptr},
    };
    for (const auto& c : cases) {
        // Every case is run as barcode render, with -o at the end.
        const auto r = runProgram(QStringList{QStringLiteral("barcode"), QStringLiteral("render")} + c.args +
                                  QStringList{QStringLiteral("-o"), out});
        // The output is cut to 80 characters so the 3000-letter case stays readable.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).left(80).toStdString() << ": " << r.err;
        const auto lines = test::messageLines(r.err);
        // Each refusal must print exactly one message line.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        if (c.message)
            EXPECT_EQ(lines[0], c.message);
        else
            EXPECT_NE(lines[0].find("text too long for QR"), std::string::npos) << lines[0];
        // A refused command line writes no file; because all cases share one path, a stray file
        // would also fail the cases after it.
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
} // namespace mirel::matrix
