// Several mirel-cli processes on one code store at the same time, on the local
// SQLite file and on a PostgreSQL server: no code is issued twice, none is lost,
// a killed process issues nothing, and codes verify answers as JSON.

#include "codes/StoreFixture.h"

#include "codes/CodeSnapshot.h"

#include "support/PostgresServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <set>

using mirel::test::runProgram;
using mirel::test::StoreFixture;
using mirel::test::StoreKind;

namespace {

class SharedStore : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        m_fixture = std::make_unique<StoreFixture>(GetParam());
        mirel::test::requireStore(*m_fixture);
    }
    QString file(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QStringList codesArgs(QStringList args, const QString& station) const {
        args.prepend(QStringLiteral("codes"));
        args << QStringLiteral("--store") << m_fixture->storeArgument() << QStringLiteral("--station") << station;
        return args;
    }
    // Rows of a register table, counted by a connection of the test's own.
    std::int64_t registerRows(const char* sql) const {
        std::int64_t rows = -1;
        {
            const QString name = QStringLiteral("register-count");
            if (m_fixture->openConnection(name)) {
                QSqlQuery query(QSqlDatabase::database(name));
                if (query.exec(QString::fromUtf8(sql)) && query.next())
                    rows = query.value(0).toLongLong();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("register-count"));
        return rows;
    }
    std::unique_ptr<StoreFixture> m_fixture;
    QTemporaryDir m_dir;
};

std::vector<std::string> listCodes(const std::string& text) {
    std::vector<std::string> codes;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t space = line.find(' ');
        codes.push_back(line.substr(space + 1, line.find('\r') - space - 1));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return codes;
}

// Two stations generate 100,000 codes each at the same moment: 200,000
// different codes, all in the register once, and each station's list is the
// store it got.
TEST_P(SharedStore, TwoStationsGeneratingAtOnceNeverShareACode) {
    QProcess a, b;
    const QString cli = QStringLiteral(MIREL_BIN_DIR "/mirel-cli");
    a.start(cli, codesArgs({"generate", "--seed", "abcd", "--count", "100000", "--list", file("a.txt")}, "A"));
    b.start(cli, codesArgs({"generate", "--seed", "abcd", "--count", "100000", "--list", file("b.txt")}, "B"));
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    const std::vector<std::string> codesA = listCodes(mirel::test::readFile(file("a.txt")));
    const std::vector<std::string> codesB = listCodes(mirel::test::readFile(file("b.txt")));
    ASSERT_EQ(codesA.size(), 100000u);
    ASSERT_EQ(codesB.size(), 100000u);
    std::set<std::string> all(codesA.begin(), codesA.end());
    all.insert(codesB.begin(), codesB.end());
    EXPECT_EQ(all.size(), 200000u);
    EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 200000);
    EXPECT_EQ(registerRows("SELECT count(DISTINCT station) FROM reg_issued"), 2);
    // A server keeps each station's records; the local file holds the run
    // that came last.
    if (GetParam() == StoreKind::Server) {
        const auto listed = runProgram(codesArgs({"list", "--limit", "1"}, "B"));
        EXPECT_NE(listed.out.find(codesB.front()), std::string::npos);
        EXPECT_EQ(runProgram(codesArgs({"count"}, "A")).out, "100000\n");
    }
}

// kill -9 in the middle of a run: the store and the register are as before it,
// and the next run works.
TEST_P(SharedStore, AKilledRunIssuesNothing) {
    ASSERT_EQ(runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "10"}, "A")).exitCode, 0);
    QProcess process;
    process.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
                  codesArgs({"generate", "--seed", "abcd", "--count", "2000000"}, "A"));
    ASSERT_TRUE(process.waitForStarted());
    if (GetParam() == StoreKind::Server) {
        // Killed once some of its codes are in the register, in transactions
        // of their own that it has committed.
        QElapsedTimer clock;
        clock.start();
        while (registerRows("SELECT count(*) FROM reg_issued WHERE run IS NOT NULL") <= 10 && clock.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QThread::msleep(50);
    } else {
        QThread::msleep(1200);
    }
    ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before it could be killed";
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished();

    EXPECT_EQ(runProgram(codesArgs({"count"}, "A")).out, "10\n");
    // On a server the killed run's codes are not issued, and the next
    // generation takes them out of the register.
    EXPECT_EQ(registerRows(GetParam() == StoreKind::Server
                               ? "SELECT count(*) FROM reg_issued i WHERE i.run IS NULL OR EXISTS "
                                 "(SELECT 1 FROM reg_runs r WHERE r.id = i.run AND r.state = 'done')"
                               : "SELECT count(*) FROM reg_issued"),
              10);
    if (GetParam() == StoreKind::Server) {
        // The server ends the killed program's session (and frees its run's
        // lock) when it notices the connection is gone, which on a busy
        // machine may take a moment; until then the run counts as running.
        QElapsedTimer clock;
        clock.start();
        while (registerRows("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'") > 0 && clock.elapsed() < 30000)
            QThread::msleep(50);
    }
    const auto next = runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "20"}, "A"));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 30);
}

// codes verify: issued or not, printed how often, on which job and station;
// each check is counted.
TEST_P(SharedStore, VerifyAnswersAsJson) {
    ASSERT_EQ(
        runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "3", "--list", file("l.txt")}, "A")).exitCode,
        0);
    const std::string code = listCodes(mirel::test::readFile(file("l.txt"))).front();
    {
        auto store = m_fixture->open(QStringLiteral("A"));
        mirel::codes::CodeSnapshot taken;
        store->snapshot(taken, 0, 1);
        store->recordPrinted(taken, 0, 1, {QStringLiteral("42"), QStringLiteral("Q-9")});
    }
    const auto answer = [&](const std::string& asked) {
        const auto r = runProgram(codesArgs({"verify", QString::fromStdString(asked)}, "checker"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    };
    const QJsonObject first = answer(code);
    EXPECT_EQ(first.value("code").toString().toStdString(), code);
    EXPECT_TRUE(first.value("issued").toBool());
    EXPECT_EQ(first.value("seed").toString(), QStringLiteral("abcd"));
    EXPECT_EQ(first.value("block").toInt(), 0);
    EXPECT_EQ(first.value("printed").toInt(), 1);
    const QJsonObject print = first.value("prints").toArray().at(0).toObject();
    EXPECT_EQ(print.value("job").toString(), QStringLiteral("42"));
    EXPECT_EQ(print.value("output").toString(), QStringLiteral("Q-9"));
    EXPECT_EQ(print.value("station").toString(), QStringLiteral("A"));
    EXPECT_EQ(first.value("checks").toInt(), 1);
    EXPECT_EQ(answer(code).value("checks").toInt(), 2);

    const QJsonObject unknown = answer("NOTACODE");
    EXPECT_FALSE(unknown.value("issued").toBool());
    EXPECT_EQ(unknown.value("printed").toInt(), 0);
}

// Four stations generate at once: every code different, all in the register
// once. (bench/codes.sh runs the full size, 4 x 250,000, and times it.)
TEST_P(SharedStore, FourStationsGeneratingAtOnceGiveDistinctCodes) {
    constexpr int kEach = 50000;
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < 4; ++i) {
        stations.push_back(std::make_unique<QProcess>());
        const QString list = file("list") + QString::number(i);
        stations.back()->start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
                               codesArgs({"generate", "--seed", "SN2026LOT", "--count", QString::number(kEach),
                                          "--list", list, "--wait", "120"},
                                         QStringLiteral("S%1").arg(i)));
    }
    std::set<std::string> all;
    for (int i = 0; i < 4; ++i) {
        QProcess& station = *stations[size_t(i)];
        ASSERT_TRUE(station.waitForFinished(180000));
        ASSERT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
        const std::vector<std::string> codes = listCodes(mirel::test::readFile(file("list") + QString::number(i)));
        ASSERT_EQ(codes.size(), size_t(kEach));
        for (const std::string& code : codes)
            ASSERT_EQ(code.size(), 20u) << code;
        all.insert(codes.begin(), codes.end());
    }
    EXPECT_EQ(all.size(), size_t(4 * kEach));
    EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 4 * kEach);
}

// A station stopped in the middle of a generation (SIGSTOP) holds up no other:
// they count, verify, generate and print, each within its --wait (1 s), and
// the stopped one, once it goes on, finishes with codes of its own.
TEST_P(SharedStore, AStationStoppedMidGenerationHoldsUpNoOther) {
    if (GetParam() == StoreKind::Local) {
        // One SQLite file has one writer at a time: readers answer from the
        // store as it was, verify too (its check waits beside the store), a
        // command that writes gives up after its --wait and says why, the
        // store unchanged.
        ASSERT_EQ(runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "5", "--list", file("b.txt")}, "B"))
                      .exitCode,
                  0);
        const std::string known = listCodes(mirel::test::readFile(file("b.txt"))).front();
        QProcess a;
        a.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
                codesArgs({"generate", "--seed", "abcd", "--count", "1000000"}, "A"));
        ASSERT_TRUE(a.waitForStarted());
        QThread::msleep(1500);
        ASSERT_EQ(a.state(), QProcess::Running) << "the run ended before it could be stopped";
        ::kill(static_cast<pid_t>(a.processId()), SIGSTOP);
        const auto counted = runProgram(codesArgs({"count", "--wait", "1"}, "B"));
        EXPECT_EQ(counted.exitCode, 0) << counted.err;
        EXPECT_EQ(counted.out, "5\n");
        EXPECT_EQ(runProgram(codesArgs({"list", "--wait", "1"}, "B")).exitCode, 0);
        const auto verified = runProgram(codesArgs({"verify", QString::fromStdString(known), "--wait", "1"}, "C"));
        EXPECT_EQ(verified.exitCode, 0) << verified.err;
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(verified.out)).object().value("checks").toInt(), 1)
            << verified.out;
        const auto refused = runProgram(codesArgs({"generate", "--seed", "efgh", "--count", "3", "--wait", "1"}, "C"));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("is in use by another program"), std::string::npos) << refused.err;
        ::kill(static_cast<pid_t>(a.processId()), SIGCONT);
        ASSERT_TRUE(a.waitForFinished(300000));
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 1000005);
        const auto again = runProgram(codesArgs({"verify", QString::fromStdString(known)}, "C"));
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(again.out)).object().value("checks").toInt(), 2)
            << again.out;
        EXPECT_EQ(registerRows("SELECT count(*) FROM reg_checked"), 2);
        return;
    }
    ASSERT_EQ(
        runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "5", "--list", file("b.txt")}, "B")).exitCode,
        0);
    const std::string known = listCodes(mirel::test::readFile(file("b.txt"))).front();
    QProcess a;
    a.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
            codesArgs({"generate", "--seed", "abcd", "--count", "400000", "--list", file("a.txt")}, "A"));
    ASSERT_TRUE(a.waitForStarted());
    // Stopped once its codes are going into the register.
    QElapsedTimer clock;
    clock.start();
    while (registerRows("SELECT count(*) FROM reg_issued WHERE run IS NOT NULL AND station = 'A'") <= 0 &&
           clock.elapsed() < 60000 && a.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(a.state(), QProcess::Running) << "the run ended before it could be stopped";
    ::kill(static_cast<pid_t>(a.processId()), SIGSTOP);
    QThread::msleep(300);

    const auto timed = [&](const QStringList& args) {
        QElapsedTimer t;
        t.start();
        auto r = runProgram(args);
        return std::pair{r, t.elapsed()};
    };
    const auto [counted, countMs] = timed(codesArgs({"count", "--wait", "1"}, "B"));
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_EQ(counted.out, "5\n");
    const auto [verified, verifyMs] = timed(codesArgs({"verify", QString::fromStdString(known), "--wait", "1"}, "B"));
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(verified.out)).object().value("issued").toBool());
    const auto [generated, generateMs] = timed(
        codesArgs({"generate", "--seed", "abcd", "--count", "3000", "--list", file("c.txt"), "--wait", "1"}, "C"));
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    qputenv("MIREL_HOME", m_dir.path().toUtf8());
    const auto [printed, printMs] =
        timed({"print", QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf"), "--store", m_fixture->storeArgument(),
               "--station", "C", "--quantity", "3", "-o", file("c.pdf"), "--wait", "1"});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    // Process start included; a command held up would have given up after 1 s
    // with exit 1, so these bounds only catch one that hangs.
    EXPECT_LT(countMs, 10000);
    EXPECT_LT(verifyMs, 10000);

    ::kill(static_cast<pid_t>(a.processId()), SIGCONT);
    ASSERT_TRUE(a.waitForFinished(300000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    const std::vector<std::string> codesA = listCodes(mirel::test::readFile(file("a.txt")));
    const std::vector<std::string> codesC = listCodes(mirel::test::readFile(file("c.txt")));
    ASSERT_EQ(codesA.size(), 400000u);
    ASSERT_EQ(codesC.size(), 3000u);
    std::set<std::string> all(codesA.begin(), codesA.end());
    all.insert(codesC.begin(), codesC.end());
    all.insert(known);
    EXPECT_EQ(all.size(), 403001u);
    EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 403005);
    std::cerr << "with a station stopped: count " << countMs << " ms, verify " << verifyMs << " ms, generate "
              << generateMs << " ms, print " << printMs << " ms\n";
}

// A wait for a lock another program holds on the server says once, after a
// moment, what it waits for and who holds it (an operator's SQL session, or
// another station by its name), gives up after --wait, and goes on when the
// lock is free.
TEST_P(SharedStore, ALockWaitSaysOnceWhatItWaitsFor) {
    if (GetParam() == StoreKind::Local)
        GTEST_SKIP() << "a local store's wait: AStationStoppedMidGenerationHoldsUpNoOther";
    ASSERT_EQ(
        runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "5", "--list", file("b.txt")}, "B")).exitCode,
        0);
    ASSERT_EQ(runProgram(codesArgs({"generate", "--seed", "wxyz", "--count", "5"}, "C")).exitCode, 0);
    const std::string known = listCodes(mirel::test::readFile(file("b.txt"))).front();

    // An operator's session (as psql would be) keeps the prints' table locked.
    const auto location = mirel::codes::parseStoreLocation(m_fixture->storeArgument());
    const QString name = QStringLiteral("lock-holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        mirel::test::applyPostgresConnection(holder, location->connection);
        holder.setConnectOptions(QStringLiteral("application_name=label-audit"));
        ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
        ASSERT_TRUE(holder.transaction());
        ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("LOCK TABLE reg_printed IN ACCESS EXCLUSIVE MODE")));

        const auto saidOnce = [](const std::string& err, const char* what) {
            size_t said = 0;
            for (size_t at = err.find("waiting up to"); at != std::string::npos; at = err.find("waiting up to", at + 1))
                ++said;
            return said == 1 && err.find(what) != std::string::npos;
        };
        QElapsedTimer clock;
        clock.start();
        const auto verified = runProgram(codesArgs({"verify", QString::fromStdString(known), "--wait", "2"}, "B"));
        const std::int64_t verifyMs = clock.elapsed();
        EXPECT_EQ(verified.exitCode, 1) << verified.err;
        EXPECT_TRUE(saidOnce(verified.err, "for a lock on table reg_printed that label-audit (user mirel) holds "
                                           "(server process "))
            << verified.err;
        EXPECT_NE(verified.err.find("is in use by another program: gave up waiting"), std::string::npos)
            << verified.err;
        EXPECT_GE(verifyMs, 2000);
        EXPECT_LT(verifyMs, 10000);

        // Station B's print checks its codes with the table of reservations
        // locked (one job checks and reserves at a time) and waits for the
        // session; station C's print then waits for station B.
        const auto printArgs = [&](const char* station, const char* home, const char* wait) {
            QDir().mkpath(file(home));
            return QStringList{"print",      QStringLiteral(MIREL_SOURCE_DIR "/data/模板/infoNO.frf"),
                               "--store",    m_fixture->storeArgument(),
                               "--station",  station,
                               "--quantity", "3",
                               "-o",         file(home) + QStringLiteral("/labels.pdf"),
                               "--wait",     wait};
        };
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIREL_HOME"), file("home-b"));
        QProcess b;
        b.setProcessEnvironment(environment);
        b.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"), printArgs("B", "home-b", "60"));
        ASSERT_TRUE(b.waitForStarted());
        // B waits once it has said so.
        QByteArray bSaid;
        while (!bSaid.contains("waiting up to") && b.state() == QProcess::Running && clock.elapsed() < 60000) {
            b.waitForReadyRead(200);
            bSaid += b.readAllStandardError();
        }
        EXPECT_TRUE(bSaid.contains("for a lock on table reg_printed that label-audit")) << bSaid.toStdString();
        qputenv("MIREL_HOME", file("home-c").toUtf8());
        const auto printedC = runProgram(printArgs("C", "home-c", "2"));
        EXPECT_EQ(printedC.exitCode, 1) << printedC.err;
        EXPECT_TRUE(saidOnce(printedC.err, "for a lock on table reg_pending that station B holds (server process "))
            << printedC.err;

        // The session ends: B's print goes on and completes.
        ASSERT_TRUE(holder.rollback());
        ASSERT_TRUE(b.waitForFinished(60000));
        bSaid += b.readAllStandardError();
        EXPECT_EQ(b.exitCode(), 0) << bSaid.toStdString();
        EXPECT_EQ(registerRows("SELECT count(*) FROM reg_printed WHERE station = 'B'"), 3);
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedStore, ::testing::Values(StoreKind::Local, StoreKind::Server),
                         [](const auto& info) { return mirel::test::storeKindName(info.param); });

} // namespace
