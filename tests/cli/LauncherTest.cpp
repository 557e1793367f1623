// mirel-cli's lean start against the full program it hands over to: the same
// command line gives the same exit code, the same messages and the same file,
// byte for byte, whichever of the two ran it.

#include "support/SymbolReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using mirel::test::readFile;

struct LaunchCase {
    // "OUT" stands for the output file in a fresh folder, "NOFOLDER" for a file
    // in a folder that does not exist.
    std::initializer_list<const char*> args;
    // The lean start writes the file without the full program.
    bool alone;
    // What a reader finds in the image, and in which symbology; empty when
    // there is nothing to read.
    const char* scanned = "";
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
};

// Linear symbols in their turns, sizes and spellings of options, PDF417 with
// its settings, and the command lines the lean start leaves to the full
// program: another output, a scale below a pixel a unit, a wrong type, text or
// number, a folder that does not exist, --help.
const LaunchCase kCases[] = {
    {{"--version"}, true},
    {{"barcode", "render", "--type", "Code128B", "--text", "Kx7-42", "--no-text", "-o", "OUT"},
     true,
     "Kx7-42",
     ZXing::BarcodeFormat::Code128},
    {{"barcode", "render", "--type=EAN13", "--text=690123456789", "--checksum", "--no-text", "--output=OUT"},
     true,
     "6901234567892",
     ZXing::BarcodeFormat::EAN13},
    {{"barcode", "render", "--type", "Code39", "--text", "AB 12", "--no-text", "--rotation", "90", "--zoom", "2.5",
      "-o", "OUT"},
     true,
     "AB 12",
     ZXing::BarcodeFormat::Code39},
    {{"barcode", "render", "--type", "Code93", "--text", "LOT7", "--no-text", "--rotation", "180", "--scale", "2.75",
      "--margin", "3.5", "--height", "41", "-o", "OUT"},
     true,
     "LOT7",
     ZXing::BarcodeFormat::Code93},
    {{"barcode", "render", "--type", "7", "--text", "12345670", "--no-text", "--rotation", "270", "--scale", "4",
      "--margin", "10", "-o", "OUT"},
     true,
     "12345670",
     ZXing::BarcodeFormat::Code128},
    {{"barcode", "render", "--type", "PostNet", "--text", "55555", "--no-text", "--zoom", "1.3", "-o", "OUT"}, true},
    {{"barcode", "render", "--type", "Code128C", "--text", "0", "--no-text", "-o", "OUT"}, true},
    {{"barcode", "render", "--type", "Code128B", "--text", "Kx7", "--no-text", "--scale", "0.5", "-o", "OUT"}, false},
    {{"barcode", "render", "--type", "Code128B", "--text", "Kx7", "--no-text", "-o", "OUT.svg"}, false},
    {{"barcode", "render", "--type", "QR", "--text", "Kx7", "-o", "OUT"}, false, "Kx7", ZXing::BarcodeFormat::QRCode},
    {{"barcode", "render", "--type", "Code12", "--text", "Kx7", "--no-text", "-o", "OUT"}, false},
    {{"barcode", "render", "--type", "EAN13", "--text", "69012345678X", "--no-text", "-o", "OUT"}, false},
    {{"barcode", "render", "--type", "Code39", "--text", "ab", "--no-text", "-o", "OUT"}, false},
    {{"barcode", "render", "--type", "Code39", "--text", "AB", "--no-text", "--zoom", "x", "-o", "OUT"}, false},
    {{"barcode", "render", "--type", "Code39", "--text", "AB", "--no-text", "--rotation", "45", "-o", "OUT"}, false},
    {{"barcode", "render", "--type", "Code39", "--text", "AB", "--no-text", "-o", "NOFOLDER"}, false},
    {{"barcode", "render", "--type", "Code39", "--text", "AB", "--no-text", "--no-text", "-o", "OUT"}, false},
    {{"barcode", "render", "--help"}, false},
    {{"pdf417", "--text", "Kx7Qm2Rw9T", "-o", "OUT"}, true, "Kx7Qm2Rw9T", ZXing::BarcodeFormat::PDF417},
    {{"pdf417", "--text", "SN:20240611-0042 lot 7", "--ecc", "4", "--columns", "3", "--bar-width", "3", "--row-height",
      "7", "-o", "OUT"},
     true,
     "SN:20240611-0042 lot 7",
     ZXing::BarcodeFormat::PDF417},
    {{"pdf417", "--text", "4D 69 72 65 6c", "--hex", "--truncated", "--rows", "12", "--output=OUT"}, true},
    {{"pdf417", "--text", "Kx7", "--ecc", "auto", "--bar-width", "1", "-o", "OUT"}, true},
    {{"pdf417", "--text", "Kx7", "--codewords", "-o", "OUT"}, false},
    {{"pdf417", "--text", "Kx7", "--columns", "31", "-o", "OUT"}, false},
    {{"pdf417", "--text", "0123456789012345678901234567890123456789", "--columns", "1", "--rows", "3", "-o", "OUT"},
     false},
    {{"pdf417", "--text", "4D6", "--hex", "-o", "OUT"}, false},
    {{"pdf417", "--text", "Kx7", "-o", "NOFOLDER"}, false},
    {{"pdf417", "--text", "Kx7", "extra", "-o", "OUT"}, false},
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string file; // the output's bytes, empty when none was written
};

QStringList argumentsFor(const LaunchCase& c, const QString& folder) {
    QStringList list;
    for (const char* a : c.args) {
        QString arg = QString::fromUtf8(a);
        arg.replace(QStringLiteral("NOFOLDER"), folder + QStringLiteral("/missing/x.png"));
        arg.replace(QStringLiteral("OUT"), folder + QStringLiteral("/x.png"));
        list << arg;
    }
    return list;
}

// Runs the command line in `dir`, which it leaves empty again.
RunResult run(const QString& program, const LaunchCase& c, const QTemporaryDir& dir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MIREL_HOME"), dir.filePath(QStringLiteral("home"))); // a folder: not compared
    process.setProcessEnvironment(env);
    process.start(program, argumentsFor(c, dir.path()));
    RunResult r;
    if (!process.waitForFinished(60000))
        return r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
        r.file += name.toStdString() + ":" + readFile(dir.filePath(name));
        QFile::remove(dir.filePath(name));
    }
    return r;
}

std::string describe(const LaunchCase& c) {
    std::string text;
    for (const char* a : c.args)
        text += std::string(a) + ' ';
    return text;
}

std::string scan(const std::string& file, ZXing::BarcodeFormat format) {
    const std::size_t colon = file.find(':');
    QImage image;
    if (colon == std::string::npos || !image.loadFromData(reinterpret_cast<const uchar*>(file.data() + colon + 1),
                                                          static_cast<int>(file.size() - colon - 1)))
        return "(no image)";
    return mirel::test::readSymbol(image, format).value_or("(not read)");
}

} // namespace

TEST(Launcher, WritesWhatTheFullProgramWrites) {
    const QString launcher = QStringLiteral(MIREL_BIN_DIR "/mirel-cli");
    const QString full = QStringLiteral(MIREL_FULL_CLI_PATH);
    for (const LaunchCase& c : kCases) {
        const QTemporaryDir dir; // the same folder for both, as messages name it
        const RunResult lean = run(launcher, c, dir);
        const RunResult whole = run(full, c, dir);
        EXPECT_EQ(lean.exitCode, whole.exitCode) << describe(c) << lean.err;
        EXPECT_EQ(lean.out, whole.out) << describe(c);
        EXPECT_EQ(lean.err, whole.err) << describe(c);
        EXPECT_TRUE(lean.file == whole.file)
            << describe(c) << ": the files differ (" << lean.file.size() << " and " << whole.file.size() << " bytes)";
        if (*c.scanned != '\0') {
            EXPECT_EQ(scan(lean.file, c.format), c.scanned) << describe(c);
        }
    }
}

// Alone (the full program out of reach), the lean start still does what it
// does itself, and says on stderr, exit 1, that it cannot start the full
// program for the rest.
TEST(Launcher, DoesItsOwnCasesAloneAndSaysWhenTheFullProgramIsMissing) {
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("mirel-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), alone));
    const QTemporaryDir work;
    for (const LaunchCase& c : kCases) {
        const RunResult r = run(alone, c, work);
        if (c.alone) {
            EXPECT_EQ(r.exitCode, 0) << describe(c) << r.err;
            EXPECT_TRUE(r.err.empty()) << describe(c) << r.err;
            if (c.args.size() > 1) {
                EXPECT_NE(r.file.find("\x89PNG"), std::string::npos) << describe(c);
            }
        } else {
            EXPECT_EQ(r.exitCode, 1) << describe(c);
            EXPECT_NE(r.err.find("mirel-cli: cannot start "), std::string::npos) << describe(c) << r.err;
            EXPECT_TRUE(r.file.empty()) << describe(c);
        }
    }
}
