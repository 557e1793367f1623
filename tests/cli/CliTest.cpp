/*
 * Runs mirel-cli and its sibling programs as child processes and checks their exit code, stdout
 * and stderr. The tests hold the programs to these conventions: exit 0 for success, 1 when the
 * data or files fail, and 2 for a refused command line, with one message line on stderr and
 * nothing on stdout. Other tests pin fixed outputs such as the version and encipher. They also
 * show that only commands that draw text need a GUI platform, that no output may overwrite an
 * input even through a symlink, and that user text holding placeholders comes back unchanged.
 */
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mirel::test::runProgram;

// Only the Commands heading and the name encipher are checked, not the full help wording.
TEST(Cli, HelpListsTheSubcommands) {
    const auto r = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Commands:"), std::string::npos);
    EXPECT_NE(r.out.find("encipher"), std::string::npos);
}

// The version line is compared exactly, trailing newline included, and an unknown command is exit
// 2 with its name quoted and nothing on stdout.
TEST(Cli, VersionAndUnknownCommand) {
    const auto version = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "mirel-cli 8.0713\n");
    const auto unknown = runProgram({QStringLiteral("frobnicate")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
    EXPECT_TRUE(unknown.out.empty());
}

// Only commands that draw text make a QGuiApplication (its platform plugin,
// the font configuration): on a platform that does not exist those fail, and
// every other command works as ever.
TEST(Cli, OnlyCommandsThatDrawTextSetUpTheFonts) {
    QTemporaryDir dir;
    struct StartCase {
        QStringList args;
        bool drawsText;
    };
    const QString png = dir.filePath(QStringLiteral("symbol.png"));
    // PNG output from pdf417, and from barcode render with --no-text, must run without the
    // platform, whether -o or --output= is used. Leaving out --no-text, or writing SVG even with
    // --no-text, is expected to fail.
    const StartCase cases[] = {
        {{"--version"}, false},
        {{"pdf417", "--text", "Kx7Qm2Rw9T", "-o", png}, false},
        {{"barcode", "render", "--type", "Code128B", "--text", "Kx7", "--no-text", "-o", png}, false},
        {{"barcode", "render", "--type", "Code128B", "--text", "Kx7", "--no-text", "--output=" + png}, false},
        {{"barcode", "render", "--type", "Code128B", "--text", "Kx7", "-o", png}, true},
        {{"barcode", "render", "--type", "Code128B", "--text", "Kx7", "--no-text", "-o",
          dir.filePath(QStringLiteral("symbol.svg"))},
         true},
    };
    for (const StartCase& c : cases) {
        // Removing the PNG first means the image check below can only see a file that this run
        // wrote.
        QFile::remove(png);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No plugin provides this platform name, so a command that creates a QGuiApplication
        // cannot exit 0, while the other commands are unaffected.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("mirel-no-such-platform"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), c.args);
        // A process that has not finished within 60 seconds stops the test.
        ASSERT_TRUE(process.waitForFinished(60000));
        // A crash or any nonzero exit counts as not run.
        const bool ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        EXPECT_EQ(ran, !c.drawsText) << c.args.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
        // The --output= case is skipped here because its arguments hold no separate -o; for the
        // others, a successful run must also have written an image that loads.
        if (ran && c.args.contains(QStringLiteral("-o")) && c.args.last() == png) {
            EXPECT_FALSE(QImage(png).isNull()) << c.args.join(' ').toStdString();
        }
    }
}

TEST(Cli, EncipherWithAFixedStart) {
    const auto r = runProgram({QStringLiteral("encipher"), QStringLiteral("--seed"), QStringLiteral("abcd"),
                               QStringLiteral("--start"), QStringLiteral("0")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With seed abcd and start 0 the output is fixed, so the line is compared exactly.
    EXPECT_EQ(r.out, "001F729IBF\n");
}

TEST(Cli, EncipherRejectsBadNumbers) {
    // A start of 1024, one that is no number and a negative one are each refused with exit 2, a
    // message and empty stdout.
    for (const char* start : {"1024", "x", "-1"}) {
        const auto r = runProgram({QStringLiteral("encipher"), QStringLiteral("--seed"), QStringLiteral("abcd"),
                                   QStringLiteral("--start"), QString::fromLatin1(start)});
        EXPECT_EQ(r.exitCode, 2) << start;
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty());
    }
}

namespace {

using mirel::test::messageLines;
using mirel::test::readFile;
using mirel::test::writeFile;

QStringList args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

// The test that needs a real template copies this file into a temporary directory, so the file in
// the source tree is never an output target.
QString sourceTemplate() { return QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf"); }

} // namespace

// Wrong command lines: exit 2, one line on stderr, nothing on stdout, before
// any file is looked at.
TEST(Cli, WrongCommandLinesAreRefusedInOneLine) {
    // None of the files named here exists, so a missing-file message would not match, and each
    // case shows that the argument checks run first. Empty values, extra positional arguments and
    // numbers outside their ranges all take this path.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {args({"codes", "delete", "extra"}), "codes delete: unexpected argument 'extra'"},
        {args({"codes", "count", "--db", ""}), "codes count: --db is empty"},
        {args({"codes", "export", "-o", "", "--db", "x.csh"}), "codes export: -o is empty"},
        {args({"codes", "import", ""}), "codes import: an argument is empty"},
        {args({"encipher", "--seed", "a", "extra"}), "encipher: unexpected argument 'extra'"},
        {args({"print", "t.frf", "-o", "a.pdf", "--quantity", "-1"}), "--quantity: -1 is not from 0"},
        {args({"print", "t.frf", "-o", ""}), "print: -o is empty"},
        {args({"print", "t.frf", "--frp", "a.frp", "--printer", ""}), "print: --printer is empty"},
        {args({"print", "t.frf", "u.frf", "-o", "a.pdf"}), "print: unexpected argument 'u.frf'"},
        {args({"barcode", "pattern", "--type", "Code39", "--text", "AB", "--ratio", "-3"}),
         "--ratio: -3 is out of range"},
        {args({"barcode", "pattern", "--type", "Code128B", "--text", "AB", "--ratio", "0.5"}), "--ratio: 0.5"},
        {args({"barcode", "pattern", "--type", "Code128B", "--text", "AB", "--modul", "9", "--ratio", "8"}),
         "--ratio: 8 is out of range"},
        {args({"barcode", "render", "--type", "EAN13", "--text", "1", "-o", "x.png", "extra"}),
         "barcode render: unexpected argument 'extra'"},
        {args({"pdf417", "--text", "abc"}), "pdf417: say what to make"},
        {args({"pdf417", "--text", "abc", "--codewords", "--columns", "0"}), "--columns: 0 is not in 1..30"},
        {args({"pdf417", "--text", "abc", "--codewords", "--rows", "0"}), "--rows: 0 is not in 1..90"},
        {args({"split", "f.txt", "--start", "1", "--end", "2", "-o", ""}), "split: -o is empty"},
        {args({"arrange", "f.txt", "--pages", "1", "--labels", "1", "-o", "x", "y"}),
         "arrange: unexpected argument 'y'"},
        {args({"render", "r.frp", "-o", ""}), "render: -o is empty"},
        {args({"template", "dump", "a.frf", "b.frf"}), "template dump: unexpected argument 'b.frf'"},
        {args({"template", "convert", "a.frf", "b.frf", "c.frf"}), "template convert: unexpected argument 'c.frf'"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.args);
        const std::string command = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_EQ(r.out, "") << command;
        // All of stderr must be one line, and the expected text is matched inside it, so a program
        // prefix or a hint may surround it.
        const std::vector<std::string> lines = messageLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << command << ": " << r.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << command << ": " << lines[0];
    }
}

// Every executable answers --help (and the window program opens no window for it).
TEST(Cli, EveryProgramAnswersHelp) {
    const struct {
        const char* program;
        QStringList args;
    } programs[] = {
        {"mirel-cli", args({"--help"})},
        {"mirel-cli", args({"codes", "generate", "--help"})},
        {"mirel-cli", args({"print", "--help"})},
        {"mirel", args({"--help"})},
        {"mirel-make-templates", args({"--help"})},
    };
    for (const auto& p : programs) {
        // The second argument picks the executable by name, and each one must exit 0 and print a
        // usage line.
        const auto r = runProgram(p.args, QString::fromLatin1(p.program));
        EXPECT_EQ(r.exitCode, 0) << p.program;
        // The window program answers in the operator's language.
        const bool usage = r.out.find("Usage:") != std::string::npos || r.out.find("用法：") != std::string::npos;
        EXPECT_TRUE(usage) << p.program << ": " << r.out;
    }
    // A mistyped option is no folder to fill with templates.
    QTemporaryDir dir;
    // The temporary directory goes to runProgram as its third argument, and after exit 2 no entry
    // named --hlep may exist there.
    const auto r = runProgram(args({"--hlep"}), QStringLiteral("mirel-make-templates"), dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("--hlep"))));
}

// No command writes an output over one of its inputs, under any name: one
// line, exit 2, and every file as it was.
TEST(Cli, AnOutputThatIsAnInputIsRefused) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    // A real template, a four-line serial file, a database of three codes and an FRP made from
    // them give every command a real input to refuse.
    ASSERT_TRUE(QFile::copy(sourceTemplate(), path("T.frf")));
    writeFile(path("S.txt"), "1\r\n2\r\n3\r\n4\r\n");
    ASSERT_EQ(runProgram(args({"codes", "generate", "--seed", "a", "--count", "3", "--db"}) << path("db.csh")).exitCode,
              0);
    const auto made = runProgram(QStringList{QStringLiteral("print"), path("T.frf"), QStringLiteral("--db"),
                                             path("db.csh"), QStringLiteral("--frp"), path("R.frp")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The symlinks give the same files under other names, so comparing path strings alone would
    // not catch these cases.
    ASSERT_TRUE(QFile::link(path("S.txt"), path("S-link.txt")));
    ASSERT_TRUE(QFile::link(path("T.frf"), path("T-link.frf")));
    // File contents are saved before the cases and compared after each one.
    const QStringList files = {path("T.frf"), path("S.txt"), path("R.frp"), path("db.csh")};
    std::vector<std::string> before;
    for (const QString& f : files)
        before.push_back(readFile(f));
    const QString db = path("db.csh");
    // Outputs land on an input directly, through a symlink, on the database, or on each other (-o
    // and --frp both same.out). Print, render, split, arrange and template convert are all
    // covered.
    const QStringList cases[] = {
        {"print", path("T.frf"), "--db", db, "-o", path("T.frf")},
        {"print", path("T.frf"), "--db", db, "--frp", path("T-link.frf")},
        {"print", path("T.frf"), "--db", db, "-o", db},
        {"print", path("T.frf"), "--db", db, "-o", path("same.out"), "--frp", path("same.out")},
        {"render", path("R.frp"), "-o", path("R.frp")},
        {"split", path("S.txt"), "--start", "1", "--end", "2", "-o", path("S.txt")},
        {"split", path("S.txt"), "--start", "1", "--end", "2", "-o", path("S-link.txt")},
        {"arrange", path("S.txt"), "--pages", "2", "--labels", "2", "-o", path("S.txt")},
        {"template", "convert", path("T.frf"), path("T-link.frf")},
    };
    for (const QStringList& c : cases) {
        const auto r = runProgram(c);
        EXPECT_EQ(r.exitCode, 2) << c.join(' ').toStdString();
        const std::vector<std::string> lines = messageLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("is the same file as"), std::string::npos) << lines[0];
        // Every input must be byte for byte as it was, whichever case ran.
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_EQ(readFile(files[i]), before[i]) << c.join(' ').toStdString() << ": " << files[i].toStdString();
    }
    // same.out never appears, so the refusal left no output behind.
    EXPECT_FALSE(QFileInfo::exists(path("same.out")));
}

// User text that holds "%1%2%9" goes through every message and JSON line as it
// was typed: formatting fills each placeholder once and never looks into the
// texts it put in.
TEST(Cli, TextsAndNamesAppearAsTyped) {
    QTemporaryDir dir;
    // The file name holds a CJK character and the placeholders %1, %2 and %9, which a second round
    // of formatting would replace.
    const QString odd = dir.filePath(QStringLiteral("名%1%2%9"));
    writeFile(odd + QStringLiteral(".txt"), "s1\r\ns2\r\ns3\r\n");

    const auto pattern =
        runProgram(args({"barcode", "pattern", "--type", "Code128B", "--text", "A%1B%2%9", "--modul", "2"}));
    ASSERT_EQ(pattern.exitCode, 0) << pattern.err;
    QJsonParseError error;
    // The JSON line must parse and its text must come back as typed, with modul 2 as given and
    // ratio at the default 2.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(pattern.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << pattern.out;
    EXPECT_EQ(json[QStringLiteral("text")].toString(), QStringLiteral("A%1B%2%9"));
    EXPECT_EQ(json[QStringLiteral("modul")].toInt(), 2);
    EXPECT_EQ(json[QStringLiteral("ratio")].toInt(), 2);

    const struct {
        QStringList args;
        int exitCode;
        QString line;
    } cases[] = {
        {{"print", odd + ".frf", "-o", odd + ".pdf"}, 1, QStringLiteral("模板文件不存在: ") + odd + ".frf"},
        {{"codes", "import", odd + ".csv", "--db", odd + ".csh"},
         1,
         QStringLiteral("cannot read ") + odd + ".csv: No such file or directory"},
        {{"render", odd + ".frp", "-o", odd + ".pdf"}, 1, odd + ".frp: no such file"},
        {{"split", odd + ".txt", "--start", "7", "--end", "9", "-o", odd + ".out"},
         1,
         QStringLiteral("split: start line 7 is past the last line of ") + odd + ".txt (3 lines)"},
        {{"arrange", odd + ".txt", "--pages", "2", "--labels", "2", "-o", odd + ".out"},
         0,
         QStringLiteral("arrange: ") + odd + ".txt holds 3 serials for 4 labels; the last 1 labels are empty"},
        {{"codes", "count", "--db", odd + ".csh", odd},
         2,
         QStringLiteral("codes count: unexpected argument '") + odd + "' (see mirel-cli codes count --help)"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.err;
        // Stderr is compared whole, as a single line with the mirel-cli: prefix, so any change to
        // the path, such as a filled placeholder, fails the case.
        EXPECT_EQ(messageLines(r.err), std::vector<std::string>{"mirel-cli: " + c.line.toStdString()})
            << c.args.join(' ').toStdString();
    }
}
