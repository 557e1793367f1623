#include "core/Files.h"
#include "core/HomeFolder.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirel::core;

TEST(Files, AtomicWriteCreatesAndReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("system.ini"));
    writeFileAtomically(path, "first");
    EXPECT_EQ(readFileBytes(path), "first");
    writeFileAtomically(path, std::string("second\0x", 8));
    EXPECT_EQ(readFileBytes(path), std::string("second\0x", 8));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("system.ini")});
}

TEST(Files, AtomicWriteIntoMissingFolderFailsCleanly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/file.txt"));
    EXPECT_THROW(writeFileAtomically(path, "x"), FileError);
    EXPECT_FALSE(QFile::exists(path));
}

// The process ID of a program that has ended.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// What killed writers left: removed when their program no longer runs, kept
// while it runs, and names that hold no program's ID are never touched.
TEST(Files, OrphanedFilesOfEndedProgramsAreRemoved) {
    QTemporaryDir dir;
    const QString gone = QString::number(endedProcess());
    const QString running = QString::number(::getpid());
    const struct {
        QString name;
        bool removed;
    } cases[] = {
        {QStringLiteral("mirel-print-") + gone + QStringLiteral("-a1B2c3.pdf"), true},
        {QStringLiteral("mirel-print-") + running + QStringLiteral("-a1B2c3.pdf"), false},
        {QStringLiteral("mirel-print-a1B2c3.pdf"), false},
        {QStringLiteral("mirel-print-12x-a.pdf"), false},
        {QStringLiteral("mirel-print-") + gone + QStringLiteral("-a.png"), false},
        {QStringLiteral("other-") + gone + QStringLiteral("-a.pdf"), false},
    };
    for (const auto& c : cases)
        writeFileAtomically(dir.filePath(c.name), "x");
    removeOrphanedFiles(dir.path(), QStringLiteral("mirel-print-"), QStringLiteral(".pdf"));
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.removed) << c.name.toStdString();
}

// The temporary file of an AtomicFile whose program was killed goes with the
// next write into that folder; one of a running program stays.
TEST(Files, AtomicWriteRemovesTheTemporaryFilesOfKilledWriters) {
    QTemporaryDir dir;
    const QString killed = dir.filePath(QStringLiteral("list.txt.%1-0.part").arg(endedProcess()));
    const QString running = dir.filePath(QStringLiteral("list.txt.%1-99.part").arg(::getpid()));
    for (const QString& name : {killed, running}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a list");
    }
    writeFileAtomically(dir.filePath(QStringLiteral("list.txt")), "whole\r\n");
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("list.txt"))), "whole\r\n");
}

// A file written only under a free name: one that appeared meanwhile stays.
TEST(Files, CommitNewNeverReplacesAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("backup.mdb"));
    {
        AtomicFile file(path);
        file.write("first");
        file.commitNew();
    }
    EXPECT_EQ(readFileBytes(path), "first");
    AtomicFile second(path);
    second.write("second");
    try {
        second.commitNew();
        FAIL() << "a file was replaced";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFileBytes(path), "first");
}

TEST(Files, ReadingAMissingFileNamesIt) {
    try {
        readFileBytes(QStringLiteral("/nonexistent/dbno.csh"));
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dbno.csh"), std::string::npos);
    }
}

// A disk that is full: the error names the system's reason, never "Unknown
// error", and the file that was there stays whole.
TEST(Files, AFullDiskNamesTheCauseAndKeepsTheFile) {
    mirel::test::SmallDisk disk(64);
    if (!disk.available())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString path = disk.path(QStringLiteral("system.ini"));
    writeFileAtomically(path, "[kz]\r\nkz01=old\r\n");
    disk.fill();
    try {
        writeFileAtomically(path, std::string(200 * 1024, 'x'));
        FAIL() << "written onto a full disk";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + path.toStdString() + ": No space left on device");
    }
    EXPECT_EQ(readFileBytes(path), "[kz]\r\nkz01=old\r\n");
    EXPECT_EQ(QDir(disk.path(QString())).entryList({QStringLiteral("*.part")}), QStringList());
}

// The names by which a command's outputs and inputs are compared.
TEST(Files, SameFileSeesThroughLinks) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    writeFileAtomically(path("a.txt"), "a");
    writeFileAtomically(path("b.txt"), "b");
    ASSERT_TRUE(QFile::link(path("a.txt"), path("link.txt")));
    ASSERT_EQ(::link(QFile::encodeName(path("a.txt")).constData(), QFile::encodeName(path("hard.txt")).constData()), 0);
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const struct {
        QString first, second;
        bool same;
    } cases[] = {
        {path("a.txt"), path("a.txt"), true},    {path("a.txt"), path("link.txt"), true},
        {path("a.txt"), path("hard.txt"), true}, {path("a.txt"), path("sub/../a.txt"), true},
        {path("a.txt"), path("b.txt"), false},   {path("new.txt"), path("sub/../new.txt"), true}, // neither made yet
        {path("new.txt"), path("a.txt"), false}, {path("a.txt"), QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameFile(c.first, c.second), c.same) << c.first.toStdString() << " / " << c.second.toStdString();
}

TEST(HomeFolder, DefaultsToTheExecutableFolderAndCanBeOverridden) {
    setHomeFolderOverride(QString());
    qunsetenv("MIREL_HOME");
    EXPECT_EQ(homeFolder(), executableFolder()); // the test folder is writable
    QTemporaryDir dir;
    setHomeFolderOverride(dir.path());
    EXPECT_EQ(homePath(QStringLiteral("system.ini")), QDir(dir.path()).absolutePath() + QStringLiteral("/system.ini"));
    setHomeFolderOverride(QString());
    qputenv("MIREL_HOME", dir.path().toUtf8());
    EXPECT_EQ(homeFolder(), QDir(dir.path()).absolutePath());
    qunsetenv("MIREL_HOME");
}

// An installed program's binaries sit in a prefix's bin/ beside share/; such a
// folder is never the home folder, even when root can write to it.
TEST(HomeFolder, InstalledBinariesFolderIsRecognised) {
    QTemporaryDir dir;
    for (const char* folder :
         {"usr/bin", "usr/share", "build/default/bin", "portable/share", "opt/mirel/bin", "opt/mirel/share/mirel"})
        QDir(dir.path()).mkpath(QString::fromLatin1(folder));
    struct Case {
        const char* folder;
        bool installed;
    };
    const Case cases[] = {
        {"usr/bin", true},
        {"opt/mirel/bin", true},
        {"build/default/bin", false},
        {"portable", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInstalledBinFolder(dir.filePath(QString::fromLatin1(c.folder))), c.installed) << c.folder;
}
