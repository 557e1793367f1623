// mirel-cli codes ...: the code store commands as scripts call them.

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

using mirel::test::ansi;
using mirel::test::readFile;
using mirel::test::runProgram;
using mirel::test::writeFile;

namespace {

// The lines our program wrote on stderr (the platform may add its own notes).
std::vector<std::string> ourErrors(const std::string& err) { return mirel::test::messageLines(err, "mirel-cli:"); }

// Whether the process is stopped (by a signal): the state letter of /proc/PID/stat.
bool stopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] == 'T';
}

// What an SQLite file holds, read through SQLite: each table's name and rows
// in rowid order, and the answer of its integrity check (first). Two files
// holding the same give the same text.
std::string databaseText(const QString& path) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot be opened";
    }
    const auto rows = [&](const std::string& sql) {
        std::vector<std::vector<std::string>> all;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            all.push_back({"error: " + std::string(sqlite3_errmsg(db))});
            return all;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.push_back(value ? value : "NULL");
            }
            all.push_back(row);
        }
        sqlite3_finalize(statement);
        return all;
    };
    for (const auto& row : rows("PRAGMA integrity_check"))
        text += row.front() + "\n";
    for (const auto& table : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        text += "[" + table.front() + "]\n";
        for (const auto& row : rows("SELECT * FROM \"" + table.front() + "\" ORDER BY rowid")) {
            for (const std::string& value : row)
                text += value + "\t";
            text += "\n";
        }
    }
    sqlite3_close(db);
    return text;
}

// Files of `folder` whose names end in ".part": temporary files of a writer.
QStringList partFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

class CodesCli : public ::testing::Test {
protected:
    QString file(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    mirel::test::ProcessResult codes(QStringList args) const {
        args.prepend(QStringLiteral("codes"));
        args << QStringLiteral("--db") << file("dbno.csh");
        return runProgram(args);
    }
    // Runs `codes ARGS` until it reaches the named step (MIREL_STOP_AT), where
    // it stops itself, and kills it there with SIGKILL. False when it ended
    // without reaching the step.
    bool killedAt(QStringList args, const char* step) const {
        args.prepend(QStringLiteral("codes"));
        args << QStringLiteral("--db") << file("dbno.csh");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MIREL_STOP_AT"), QString::fromLatin1(step));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), args);
        if (!process.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        bool reached = false;
        while (process.state() == QProcess::Running && clock.elapsed() < 60000) {
            if ((reached = stopped(process.processId())))
                break;
            QThread::msleep(5);
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished();
        return reached;
    }
    QTemporaryDir m_dir;
};

TEST_F(CodesCli, GenerateCountListAndCodeList) {
    const auto generated = codes({"generate", "--seed", "abcd", "--count", "3", "--list", file("list.txt")});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    EXPECT_EQ(codes({"count"}).out, "3\n");

    const auto listed = codes({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // "ID TAB NO TAB key0 TAB key1": IDs 1..3, key0 empty, 10-character codes.
    std::vector<std::string> codesSeen;
    size_t pos = 0;
    for (int k = 1; k <= 3; ++k) {
        const std::string prefix = std::to_string(k) + "\t" + std::to_string(k) + "\t\t";
        ASSERT_EQ(listed.out.compare(pos, prefix.size(), prefix), 0) << listed.out;
        pos += prefix.size();
        codesSeen.push_back(listed.out.substr(pos, 10));
        pos += 10;
        ASSERT_EQ(listed.out[pos], '\n');
        ++pos;
    }
    EXPECT_EQ(pos, listed.out.size());
    EXPECT_EQ(readFile(file("list.txt")),
              "1 " + codesSeen[0] + "\r\n2 " + codesSeen[1] + "\r\n3 " + codesSeen[2] + "\r\n");
    EXPECT_EQ(codes({"list", "--limit", "1"}).out, "1\t1\t\t" + codesSeen[0] + "\n");

    const auto deleted = codes({"delete"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(codes({"count"}).out, "0\n");
}

TEST_F(CodesCli, ImportAndExport) {
    writeFile(file("in.txt"), ansi("7\tA12\tXYZ\r\n7 A12 XYZ Q\r\n中文\r\n"));
    const auto imported = codes({"import", file("in.txt")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(codes({"list"}).out, "1\t7\tA12\tXYZ\n2\t7\tA12\tXYZ Q\n3\t\t\t中文\n");
    const auto exported = codes({"export", "-o", file("out.txt")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(readFile(file("out.txt")), ansi("7\tA12\tXYZ\r\n7\tA12\tXYZ Q\r\n 中文\r\n"));
}

TEST_F(CodesCli, BackupReportsInChinese) {
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "2"}).exitCode, 0);
    const auto ok = codes({"backup", file("copy.mdb")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "备份成功！\n");
    EXPECT_EQ(databaseText(file("copy.mdb")), databaseText(file("dbno.csh")));

    writeFile(file("taken.mdb"), "keep me");
    const auto refused = codes({"backup", file("taken.mdb")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "备份失败！\n");
    EXPECT_EQ(ourErrors(refused.err).size(), 1u) << refused.err;
    EXPECT_EQ(readFile(file("taken.mdb")), "keep me");
}

// Writers killed at their last step, the complete file about to take its name,
// and a backup killed half-way through its copy: nothing appears under the
// target's name (an earlier file there stays as it was), and the next run
// writes it whole and leaves no temporary file of the killed one behind.
TEST_F(CodesCli, AKilledWriterLeavesNoFileUnderItsNameAndNoOrphans) {
    // A store of some megabytes, so that the backup copies it in many steps.
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "100000"}).exitCode, 0);
    writeFile(file("old-list.txt"), "the list before\r\n");
    const struct {
        const char* what;
        QStringList args;
        const char* step;
        const char* target;
        const char* before; // the target's bytes before, or none
    } cases[] = {
        {"generate --list",
         {"generate", "--seed", "efgh", "--count", "5", "--list", file("list.txt")},
         "file-rename",
         "list.txt",
         nullptr},
        {"generate --list over a list",
         {"generate", "--seed", "ijkl", "--count", "5", "--list", file("old-list.txt")},
         "file-rename",
         "old-list.txt",
         "the list before\r\n"},
        {"export", {"export", "-o", file("out.txt")}, "file-rename", "out.txt", nullptr},
        // Last, so that the store does not change after them.
        {"backup mid-copy", {"backup", file("copy.mdb")}, "backup-copying", "copy.mdb", nullptr},
        {"backup complete", {"backup", file("copy2.mdb")}, "file-rename", "copy2.mdb", nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(killedAt(c.args, c.step)) << c.what << ": did not reach " << c.step;
        if (c.before)
            EXPECT_EQ(readFile(file(c.target)), c.before) << c.what;
        else
            EXPECT_FALSE(QFileInfo::exists(file(c.target))) << c.what << ": a file under the target's name";
        EXPECT_FALSE(partFiles(m_dir.path()).isEmpty()) << c.what << ": the killed run left nothing to clean";

        const auto again = codes(c.args);
        ASSERT_EQ(again.exitCode, 0) << c.what << ": " << again.err;
        EXPECT_EQ(partFiles(m_dir.path()), QStringList()) << c.what;
    }
    // The backups are whole copies of the store.
    const std::string store = databaseText(file("dbno.csh"));
    EXPECT_TRUE(databaseText(file("copy.mdb")) == store);
    EXPECT_TRUE(databaseText(file("copy2.mdb")) == store);
    const std::string list = readFile(file("list.txt"));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5) << list;
}

// Backups taken while another program generates codes: each is the store as
// it was at one instant, whole (its integrity check passes), its records the
// codes of one generation and its register the codes issued by that
// generation and the ones before it, never part of one.
TEST_F(CodesCli, ABackupWhileAnotherProgramGeneratesIsTheStoreAtOneInstant) {
    // Generations of different sizes, big enough for the store's write-ahead
    // log to be copied back into the file while a backup runs.
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < 8; ++i)
        sizes.push_back(20000 + 1000 * i);
    ASSERT_EQ(codes({"generate", "--seed", "g0", "--count", QString::number(sizes[0])}).exitCode, 0);
    std::vector<QString> backups;
    const auto backupArgs = [&] {
        return QStringList{QStringLiteral("codes"), QStringLiteral("backup"),
                           file("backup") + QString::number(backups.size()) + QStringLiteral(".mdb"),
                           QStringLiteral("--db"), file("dbno.csh")};
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // A backup held in the middle of its copy while a whole generation
    // commits, then let go.
    {
        QProcess held;
        QProcessEnvironment stopping = env;
        stopping.insert(QStringLiteral("MIREL_STOP_AT"), QStringLiteral("backup-copying"));
        held.setProcessEnvironment(stopping);
        const QStringList args = backupArgs();
        held.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), args);
        ASSERT_TRUE(held.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (!stopped(held.processId()) && held.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::msleep(5);
        ASSERT_TRUE(stopped(held.processId()));
        const auto generated = codes({"generate", "--seed", "g1", "--count", QString::number(sizes[1])});
        // Let go each time it stops there.
        clock.restart();
        while (!held.waitForFinished(20) && clock.elapsed() < 60000)
            if (stopped(held.processId()))
                ::kill(static_cast<pid_t>(held.processId()), SIGCONT);
        ASSERT_EQ(held.state(), QProcess::NotRunning);
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        ASSERT_EQ(held.exitCode(), 0) << held.readAllStandardError().toStdString();
        backups.push_back(args[2]);
    }
    // Backups one after another while another program generates.
    QString script;
    for (std::size_t i = 2; i < sizes.size(); ++i)
        script += QStringLiteral("\"$0\" codes generate --seed g%1 --count %2 --db \"$1\" >/dev/null || exit 1; ")
                      .arg(i)
                      .arg(sizes[i]);
    QProcess generator;
    generator.setProcessEnvironment(env);
    generator.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), script, QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), file("dbno.csh")});
    ASSERT_TRUE(generator.waitForStarted());
    while (generator.state() == QProcess::Running && backups.size() < 40) {
        const QStringList args = backupArgs();
        const auto taken = runProgram(args);
        ASSERT_EQ(taken.exitCode, 0) << taken.err;
        backups.push_back(args[2]);
    }
    ASSERT_TRUE(generator.waitForFinished(300000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    for (const QString& backup : backups) {
        SCOPED_TRACE(backup.toStdString());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(backup).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        const auto number = [db](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            std::int64_t n = -1;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                n = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
            return n;
        };
        const auto text = [db](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            std::string answer;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
            return answer;
        };
        EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
        const std::int64_t records = number("SELECT count(*) FROM reg");
        const std::int64_t issued = number("SELECT count(*) FROM reg_issued");
        sqlite3_close(db);
        const auto generation = std::find(sizes.begin(), sizes.end(), records);
        ASSERT_NE(generation, sizes.end()) << records << " records";
        EXPECT_EQ(issued, std::accumulate(sizes.begin(), generation + 1, std::int64_t{0}));
    }
    EXPECT_EQ(partFiles(m_dir.path()), QStringList());
}

// Bad input: one line on stderr, a non-zero exit, and the store's bytes unchanged.
TEST_F(CodesCli, BadInputChangesNothing) {
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "5"}).exitCode, 0);
    const std::string before = readFile(file("dbno.csh"));
    // The store under other names, and files that are no text.
    ASSERT_TRUE(QFile::link(file("dbno.csh"), file("link.csh")));
    ASSERT_EQ(::link(QFile::encodeName(file("dbno.csh")).constData(), QFile::encodeName(file("hard.txt")).constData()),
              0);
    ASSERT_TRUE(QFile::copy(file("dbno.csh"), file("copy.txt")));
    writeFile(file("nul.txt"), std::string("1 AB\r\n2 C\0D\r\n", 13));
    struct Bad {
        QStringList args;
        int exitCode;
    };
    const Bad cases[] = {
        // Wrong command lines: extra arguments, empty paths.
        {{"delete", "extra"}, 2},
        {{"count", "extra"}, 2},
        {{"list", "--limit", "1", "extra"}, 2},
        {{"import", file("a.txt"), file("b.txt")}, 2},
        {{"count", "--db", ""}, 2},
        {{"export", "-o", ""}, 2},
        {{"import", ""}, 2},
        // An output or an import that is the store itself, under any name.
        {{"export", "-o", file("dbno.csh")}, 2},
        {{"export", "-o", file("link.csh")}, 2},
        {{"generate", "--seed", "abcd", "--count", "3", "--list", file("dbno.csh")}, 2},
        {{"generate", "--seed", "abcd", "--count", "3", "--list", file("hard.txt")}, 2},
        {{"import", file("link.csh")}, 2},
        {{"backup", file("dbno.csh")}, 2},
        // Import files that are no text: a copy of a store, NUL bytes.
        {{"import", file("copy.txt")}, 1},
        {{"import", file("nul.txt")}, 1},
        {{"generate", "--seed", "abcd", "--count", "1x"}, 2},
        {{"generate", "--seed", "abcd", "--count", "-1"}, 2},
        {{"generate", "--seed", "abcd", "--count", ""}, 2},
        {{"generate", "--count", "5"}, 2},
        {{"generate", "--seed", "abcd", "--count", "5", "--list", file("no/such/folder/list.txt")}, 1},
        {{"import", file("missing.txt")}, 1},
        {{"import"}, 2},
        {{"list", "--limit", "x"}, 2},
        {{"count", "--wait", "-1"}, 2},
        {{"count", "--wait", "soon"}, 2},
        {{"generate", "--seed", "abcd", "--count", "5", "--wait", "86401"}, 2},
        {{"export"}, 2},
        {{"export", "-o", file("no/such/folder/out.txt")}, 1},
        // Runs longer than their seed allows: refused before anything is written.
        {{"generate", "--seed", "a", "--count", "262145", "--list", file("big.txt")}, 1},
        {{"generate", "--seed", "", "--count", "1025", "--list", file("big.txt")}, 1},
        {{"frobnicate"}, 2},
    };
    for (const Bad& bad : cases) {
        const auto r = codes(bad.args);
        EXPECT_EQ(r.exitCode, bad.exitCode) << bad.args.join(' ').toStdString();
        EXPECT_EQ(ourErrors(r.err).size(), 1u) << bad.args.join(' ').toStdString() << ": " << r.err;
        EXPECT_EQ(readFile(file("dbno.csh")), before) << bad.args.join(' ').toStdString();
    }
    EXPECT_EQ(codes({"count"}).out, "5\n");
    EXPECT_FALSE(QFileInfo::exists(file("big.txt")));
}

// A run over three blocks of a 9-byte seed: 3,072 codes of 20 characters, the
// length the default templates print; codes verify names the seed, block and
// start of one from the third block, and encipher gives it again from them.
TEST_F(CodesCli, ThreeBlocksGiveCodesOfOneLength) {
    const auto generated = codes({"generate", "--seed", "SN2026LOT", "--count", "3072", "--list", file("list.txt")});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    EXPECT_EQ(generated.out, "3072 codes from 3 blocks of the seed (0..2)\n");
    const std::string list = readFile(file("list.txt"));
    std::vector<std::string> all;
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find("\r\n", at);
        const std::string line = list.substr(at, end - at);
        all.push_back(line.substr(line.find(' ') + 1));
        at = end + 2;
    }
    ASSERT_EQ(all.size(), 3072u);
    for (const std::string& code : all)
        ASSERT_EQ(code.size(), 20u) << code;
    const auto verified = codes({"verify", QString::fromStdString(all.back())});
    ASSERT_EQ(verified.exitCode, 0) << verified.err;
    const QJsonObject history = QJsonDocument::fromJson(QByteArray::fromStdString(verified.out)).object();
    EXPECT_EQ(history.value("seed").toString(), QStringLiteral("SN2026LOT"));
    EXPECT_EQ(history.value("block").toInt(), 2);
    const auto again = runProgram({"encipher", "--seed", "SN2026LOT", "--block", "2", "--start",
                                   QString::number(history.value("start").toInt())});
    EXPECT_EQ(again.out, all.back() + "\n");
    EXPECT_EQ(runProgram({"encipher", "--seed", "a", "--block", "256"}).exitCode, 2);
    // The default templates print every label of the three blocks at the
    // resolutions of label printers: the check finds no symbol that would not
    // scan.
    for (const char* name : {"infoNO.frf", "卷标60x40.frf"}) {
        for (const char* dpi : {"203", "300", "600"}) {
            const auto checked =
                runProgram({"check", QStringLiteral(MIREL_SOURCE_DIR "/data/模板/") + QString::fromUtf8(name), "--db",
                            file("dbno.csh"), "--quantity", "3072", "--dpi", dpi});
            EXPECT_EQ(checked.exitCode, 0) << name << " at " << dpi << " dpi: " << checked.out << checked.err;
            EXPECT_EQ(checked.out, "") << name << " at " << dpi << " dpi";
        }
    }
}

// A seed whose codes are nearly all issued refuses a run that needs more than
// it has left, and the store keeps its codes.
TEST_F(CodesCli, ARunBeyondWhatTheSeedHasLeftIsRefused) {
    ASSERT_EQ(codes({"generate", "--seed", "", "--count", "1000"}).exitCode, 0);
    const std::string before = readFile(file("dbno.csh"));
    const auto refused = codes({"generate", "--seed", "", "--count", "25"});
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(ourErrors(refused.err).size(), 1u) << refused.err;
    EXPECT_NE(ourErrors(refused.err).front().find("1000 of them issued before"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(file("dbno.csh")), before);
    EXPECT_EQ(codes({"count"}).out, "1000\n");
    EXPECT_EQ(codes({"generate", "--seed", "", "--count", "24"}).exitCode, 0);
}

TEST_F(CodesCli, ForeignDatabaseFileIsRefused) {
    writeFile(file("dbno.csh"), "not a database\r\n");
    for (const char* sub : {"count", "delete", "list"}) {
        const auto r = codes({sub});
        EXPECT_EQ(r.exitCode, 1) << sub;
        const auto errors = ourErrors(r.err);
        ASSERT_EQ(errors.size(), 1u) << r.err;
        EXPECT_NE(errors[0].find(file("dbno.csh").toStdString()), std::string::npos) << errors[0];
    }
    EXPECT_EQ(readFile(file("dbno.csh")), "not a database\r\n");
    // An import from a missing file creates no store either.
    QFile::remove(file("dbno.csh"));
    EXPECT_EQ(codes({"import", file("missing.txt")}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(file("dbno.csh")));
}

// Commands killed (kill -9) at random moments while they write: the log
// they leave beside the store is recovered by the next command, which finds
// the whole old state, or the whole new one when the kill came after the
// commit; and every command works on it.
TEST_F(CodesCli, AKilledCommandLeavesTheWholeOldStore) {
    std::string old;
    for (int k = 1; k <= 3000; ++k)
        old += std::to_string(k) + " OLD" + std::to_string(k) + "\r\n";
    writeFile(file("old.txt"), old);
    ASSERT_EQ(codes({"import", file("old.txt")}).exitCode, 0);
    const std::string oldBytes = readFile(file("dbno.csh"));
    const std::string oldList = codes({"list"}).out;
    std::string big;
    for (int k = 1; k <= 50000; ++k)
        big += std::to_string(k) + " NEW" + std::to_string(k) + "\r\n";
    writeFile(file("big.txt"), big);
    writeFile(file("small.txt"), "1 S1\r\n2 S2\r\n");

    struct Killed {
        const char* name;
        QStringList args;
        const char* newCount; // the store after the command completed
    };
    const Killed commands[] = {
        {"generate", {"generate", "--seed", "abcd", "--count", "50000"}, "50000\n"},
        {"import", {"import", file("big.txt")}, "50000\n"},
        {"delete", {"delete"}, "0\n"},
    };
    // What is run on the store left behind, in turn: each must work.
    struct After {
        QStringList args;
        const char* count;
    };
    const After afterwards[] = {
        {{"export", "-o", file("out.txt")}, nullptr}, {{"generate", "--seed", "abcd", "--count", "3"}, "3\n"},
        {{"import", file("small.txt")}, "2\n"},       {{"delete"}, "0\n"},
        {{"backup", file("backup.mdb")}, nullptr},
    };
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 150);
    int hotJournals = 0;
    int run = 0;
    for (const Killed& command : commands) {
        for (int i = 0; i < 10; ++i, ++run) {
            writeFile(file("dbno.csh"), oldBytes);
            QFile::remove(file("dbno.csh-wal"));
            QFile::remove(file("dbno.csh-shm"));
            QProcess process;
            QStringList args = QStringList{QStringLiteral("codes")} + command.args;
            args << QStringLiteral("--db") << file("dbno.csh");
            process.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), args);
            ASSERT_TRUE(process.waitForStarted());
            // Into the write: the write-ahead log grows while the command
            // changes the store.
            QElapsedTimer clock;
            clock.start();
            while (QFileInfo(file("dbno.csh-wal")).size() == 0 && process.state() == QProcess::Running &&
                   clock.elapsed() < 10000)
                QThread::usleep(200);
            QThread::msleep(static_cast<unsigned long>(delay(random)));
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished();
            hotJournals += QFileInfo(file("dbno.csh-wal")).size() > 0 ? 1 : 0;

            const std::string where =
                std::string(command.name) + " run " + std::to_string(i) + " (seed " + std::to_string(seed) + ")";
            const auto listed = codes({"list"});
            ASSERT_EQ(listed.exitCode, 0) << where << ": " << listed.err;
            const bool whole = listed.out == oldList || codes({"count"}).out == command.newCount;
            EXPECT_TRUE(whole) << where << ": the store holds neither the old nor the new records";
            const After& after = afterwards[run % std::size(afterwards)];
            QFile::remove(file("backup.mdb"));
            const auto r = codes(after.args);
            EXPECT_EQ(r.exitCode, 0) << where << ", then " << after.args.join(' ').toStdString() << ": " << r.err;
            if (after.count) {
                EXPECT_EQ(codes({"count"}).out, after.count) << where;
            }
        }
    }
    // The kills did cut writes off: recovery was needed, not only a clean store.
    EXPECT_GT(hotJournals, 0);
}

// A long generation holds up no reader: count, list and verify answer within
// their --wait of 1 s from the store as it was, all through the run, and
// every check verify recorded meanwhile is in the register after it.
TEST_F(CodesCli, ReadersAnswerDuringALongGeneration) {
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "5", "--list", file("list.txt")}).exitCode, 0);
    const QString known = QString::fromStdString(readFile(file("list.txt")).substr(2, 10));
    int checked = 0;
    const auto verified = [&] {
        const auto r = codes({"verify", known, "--wait", "1"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        EXPECT_TRUE(answer.value("issued").toBool()) << r.out;
        EXPECT_EQ(answer.value("checks").toInt(), ++checked) << r.out;
    };
    QProcess writer;
    writer.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
                 {"codes", "generate", "--seed", "SN2026LOT", "--count", "1000000", "--db", file("dbno.csh")});
    ASSERT_TRUE(writer.waitForStarted());
    int asked = 0;
    while (!writer.waitForFinished(700)) {
        const auto counted = codes({"count", "--wait", "1"});
        if (writer.state() != QProcess::Running)
            break;
        EXPECT_EQ(counted.exitCode, 0) << counted.err;
        // The store before the run, or after its commit (the writer may
        // still be closing the file).
        EXPECT_TRUE(counted.out == "5\n" || counted.out == "1000000\n") << counted.out;
        EXPECT_EQ(codes({"list", "--limit", "1", "--wait", "1"}).exitCode, 0);
        verified();
        ++asked;
    }
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_GT(asked, 0) << "the generation ended before a reader could ask";
    EXPECT_EQ(codes({"count"}).out, "1000000\n");
    verified();
}

// Another program holding the store: readers go on, a command that writes
// waits and then says in one line that the store is in use, changing nothing.
TEST_F(CodesCli, AStoreInUseByAnotherProgram) {
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "5"}).exitCode, 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file("dbno.csh")).constData(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO reg (NO, key1) VALUES ('6', 'X')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(codes({"count"}).out, "5\n");
    const auto r = codes({"generate", "--seed", "abcd", "--count", "3", "--wait", "1"});
    EXPECT_EQ(r.exitCode, 1);
    const auto lines = ourErrors(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0], "mirel-cli: " + file("dbno.csh").toStdString() + " is in use by another program");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(codes({"count"}).out, "5\n");
    EXPECT_EQ(codes({"generate", "--seed", "abcd", "--count", "3"}).exitCode, 0);
}

// A verify while another program writes to the store (a generation holds it
// to its end) answers at once: its check waits beside the store and goes into
// the register with the next verify that finds the store free, once, also
// when that verify is killed right after the register took the checks in;
// a backup takes them in too.
TEST_F(CodesCli, AVerifyDuringAWriteAnswersAndItsCheckIsKept) {
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "3", "--list", file("list.txt")}).exitCode, 0);
    const QString code = QString::fromStdString(readFile(file("list.txt")).substr(2, 10));
    const auto rows = [](const QString& path, const char* sql) {
        sqlite3* db = nullptr;
        std::int64_t n = -1;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                n = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return n;
    };
    const auto checks = [&](const mirel::test::ProcessResult& r) {
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        EXPECT_TRUE(answer.value("issued").toBool()) << r.out;
        return answer.value("checks").toInt(-1);
    };
    // `times` verifies while the test holds the store for writing; the code
    // was checked `before` times.
    const auto whileWritten = [&](int before, int times) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file("dbno.csh")).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO reg (NO, key1) VALUES ('4', 'X')", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        for (int i = 0; i < times; ++i) {
            QElapsedTimer clock;
            clock.start();
            const auto r = codes({"verify", code, "--wait", "30"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_LT(clock.elapsed(), 10000) << "it waited for the writer";
            EXPECT_EQ(checks(r), before + i + 1);
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    };

    whileWritten(0, 2);
    EXPECT_EQ(rows(file("dbno.csh"), "SELECT count(*) FROM reg_checked"), 0);
    EXPECT_EQ(rows(file("dbno.csh-checks"), "SELECT count(*) FROM pending_checks"), 2);
    // Killed once the register holds the two and its own, before the file of
    // pending checks lets go of them.
    ASSERT_TRUE(killedAt({"verify", code}, "checks-taken-in"));
    EXPECT_EQ(rows(file("dbno.csh"), "SELECT count(*) FROM reg_checked"), 3);
    EXPECT_EQ(rows(file("dbno.csh-checks"), "SELECT count(*) FROM pending_checks"), 2);
    EXPECT_EQ(checks(codes({"verify", code})), 4);
    EXPECT_EQ(rows(file("dbno.csh"), "SELECT count(*) FROM reg_checked"), 4);
    EXPECT_EQ(rows(file("dbno.csh-checks"), "SELECT count(*) FROM pending_checks"), 0);

    whileWritten(4, 1);
    ASSERT_EQ(codes({"backup", file("copy.csh")}).exitCode, 0);
    EXPECT_EQ(rows(file("copy.csh"), "SELECT count(*) FROM reg_checked"), 5);
    EXPECT_EQ(checks(codes({"verify", code})), 6);
}

// Two stations sharing one file take turns: a command that finds the store
// being written says once that it waits, and goes on when the other is done.
TEST_F(CodesCli, AWriterWaitsItsTurn) {
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "5"}).exitCode, 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file("dbno.csh")).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QProcess waiting;
    waiting.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
                  {"codes", "generate", "--seed", "efgh", "--count", "7", "--db", file("dbno.csh")});
    ASSERT_TRUE(waiting.waitForStarted());
    QThread::msleep(2500);
    EXPECT_EQ(waiting.state(), QProcess::Running);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(waiting.waitForFinished(60000));
    const std::string err = waiting.readAllStandardError().toStdString();
    EXPECT_EQ(waiting.exitCode(), 0) << err;
    const auto lines = ourErrors(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_EQ(lines[0], "mirel-cli: " + file("dbno.csh").toStdString() +
                            " is in use by another program; waiting up to 60 s (--wait) for another program writing "
                            "to it");
    EXPECT_EQ(codes({"count"}).out, "7\n");
}

// A list or an export onto a full disk: one line naming the cause, and the
// store (and any file of that name) as it was; generate --list never replaces
// the store when its list cannot be written.
TEST_F(CodesCli, AFullDiskNamesTheCauseAndChangesNothing) {
    mirel::test::SmallDisk disk(64);
    if (!disk.available())
        GTEST_SKIP() << disk.reason().toStdString();
    ASSERT_EQ(codes({"generate", "--seed", "abcd", "--count", "5"}).exitCode, 0);
    const std::string before = readFile(file("dbno.csh"));
    writeFile(disk.path(QStringLiteral("list.txt")), "the list before\r\n");
    disk.fill();
    const QStringList cases[] = {
        {"generate", "--seed", "abcd", "--count", "20000", "--list", disk.path(QStringLiteral("list.txt"))},
        {"export", "-o", disk.path(QStringLiteral("list.txt"))},
    };
    for (const QStringList& c : cases) {
        const auto r = codes(c);
        EXPECT_EQ(r.exitCode, 1) << c.join(' ').toStdString();
        const auto lines = ourErrors(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
        EXPECT_EQ(readFile(file("dbno.csh")), before);
        EXPECT_EQ(readFile(disk.path(QStringLiteral("list.txt"))), "the list before\r\n");
    }
    EXPECT_EQ(codes({"count"}).out, "5\n");
}

TEST_F(CodesCli, StoreDefaultsToTheHomeFolder) {
    qputenv("MIREL_HOME", m_dir.path().toUtf8());
    const auto r = runProgram({"codes", "generate", "--seed", "abcd", "--count", "4"});
    const auto counted = runProgram({"codes", "count"});
    qunsetenv("MIREL_HOME");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(counted.out, "4\n");
    EXPECT_TRUE(QFile::exists(file("dbno.csh")));
}

} // namespace
