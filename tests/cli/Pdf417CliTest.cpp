// mirel-cli pdf417: the codeword JSON, the image file and the error exits.

#include "support/SymbolReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mirel::pdf417 {
namespace {

using mirel::test::runProgram;

// Prepends the command name and decodes each argument as UTF-8, so the Chinese literal below
// reaches the program intact.
QStringList pdf417(std::initializer_list<const char*> args) {
    QStringList list{QStringLiteral("pdf417")};
    for (const char* a : args)
        list << QString::fromUtf8(a);
    return list;
}

TEST(Pdf417Cli, CodewordsAsJson) {
    // stdout must be exactly this JSON line plus a newline. The codewords number columns × rows: 2
    // × 5 = 10, and 1 × 4 = 4. In each case the first codeword equals "length".
    const struct {
        QStringList args;
        const char* json;
    } cases[] = {
        {pdf417({"--text", "", "--codewords"}),
         R"({"level":2,"columns":2,"rows":5,"length":2,"codewords":[2,900,792,768,189,329,324,285,547,210]})"},
        {pdf417({"--text", "AB", "--ecc", "0", "--columns", "1", "--rows", "4", "--codewords"}),
         R"({"level":0,"columns":1,"rows":4,"length":2,"codewords":[2,1,683,675]})"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.json) + "\n");
    }
    // GB2312 bytes given as hexadecimal or as Unicode text: one byte segment.
    for (const auto& args :
         {pdf417({"--hex", "--text", "D6D0 CEC4", "--codewords"}), pdf417({"--text", "中文", "--codewords"})}) {
        // Both spellings must give the same codewords at the start, the byte-segment marker 901
        // right after the length 7.
        const auto r = runProgram(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // rfind with position 0 can match only at the start, which makes it a starts-with test.
        EXPECT_EQ(
            r.out.rfind(R"({"level":2,"columns":3,"rows":5,"length":7,"codewords":[7,901,214,208,206,196,900,)", 0), 0u)
            << r.out;
    }
}

TEST(Pdf417Cli, ImageHoldsTheWholeSymbol) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each size adds 16 pixels to the modules: 120 × 3 + 16 = 376 wide, and 5 × 5 + 16 = 41 high.
    // The truncated symbol gives 188 = 86 × 2 + 16, and 40 letters give 308 + 16 = 324 wide and 7
    // rows of 8 plus 16 = 72 high.
    const struct {
        QStringList args;
        QSize size;
    } cases[] = {
        // 3 data columns, 120 modules of 2 pixels and the quiet zone; 5 rows of 8.
        {{QStringLiteral("--text"), QStringLiteral("ABCDEFGH")}, {256, 56}},
        {{QStringLiteral("--text"), QStringLiteral("ABCDEFGH"), QStringLiteral("--bar-width"), QStringLiteral("3"),
          QStringLiteral("--row-height"), QStringLiteral("5")},
         {376, 41}},
        {{QStringLiteral("--text"), QStringLiteral("ABCDEFGH"), QStringLiteral("--truncated")}, {188, 56}},
        // 40 letters need 5 columns (308 pixels), wider than the template object's image.
        {{QStringLiteral("--text"), QString(40, QLatin1Char('A'))}, {324, 72}},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file.
        const QString file = QDir(dir.path()).filePath(QStringLiteral("symbol.png"));
        const auto r = runProgram(QStringList{QStringLiteral("pdf417"), QStringLiteral("-o"), file} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage image(file);
        EXPECT_EQ(image.size(), c.size) << c.args.join(' ').toStdString();
        // args[1] is the --text value in every case, so the symbol read back must equal that text.
        EXPECT_EQ(mirel::test::readSymbol(image, ZXing::BarcodeFormat::PDF417), c.args[1].toStdString());
    }
}

TEST(Pdf417Cli, Failures) {
    // Failures inside the generator exit 1, and command-line errors exit 2. Each message only has
    // to appear somewhere in stderr.
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        // The generator's own messages.
        {pdf417({"--codewords", "--text", "AB\\C999"}), 1, "Invalid Codeword"},
        {pdf417({"--codewords", "--text", "\\G811800"}), 1, "GLI value out of range"},
        {pdf417({"--codewords", "--text", "ABCDEFGH", "--columns", "1", "--rows", "3"}), 1,
         "Code too large for barcode"},
        // Sizes outside what the options take, and a command that makes nothing,
        // are wrong command lines.
        {pdf417({"--codewords", "--text", "AB", "--columns", "31"}), 2, "--columns: 31 is not in 1..30"},
        {pdf417({"--codewords", "--text", "AB", "--columns", "0"}), 2, "--columns: 0 is not in 1..30"},
        {pdf417({"--codewords", "--text", "AB", "--rows", "91"}), 2, "--rows: 91 is not in 1..90"},
        {pdf417({"--codewords", "--text", "AB", "--rows", "-1"}), 2, "--rows: -1 is not in 1..90"},
        {pdf417({"--codewords", "--text", "AB", "--bar-width", "0"}), 2, "--bar-width: 0 is not in 1..1000"},
        {pdf417({"--codewords", "--text", "AB", "--row-height", "0"}), 2, "--row-height: 0 is not in 1..1000"},
        {pdf417({"--text", "abc"}), 2, "say what to make"},
        {pdf417({"--codewords", "--text", "AB", "extra"}), 2, "unexpected argument 'extra'"},
        {pdf417({"--codewords", "--text", "AB", "-o", ""}), 2, "-o is empty"},
        {pdf417({"--text", "AB", "--ecc", "9"}), 2, "--ecc"},
        {pdf417({"--text", "AB", "--ecc", "high"}), 2, "--ecc"},
        {pdf417({"--hex", "--text", "D6D"}), 2, "hexadecimal"},
        {pdf417({"--codewords"}), 2, "--text is required"},
        // An image that cannot be written says where and why.
        {pdf417({"--text", "AB", "-o", "/nonexistent-mirel-folder/symbol.png"}), 1,
         "/nonexistent-mirel-folder/symbol.png"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Nothing may reach stdout on failure, not even partial JSON from --codewords.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

} // namespace
} // namespace mirel::pdf417
