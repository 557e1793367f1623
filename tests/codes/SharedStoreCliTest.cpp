// Several mirel-cli processes on one code store at the same time, on the local
// SQLite file and on a PostgreSQL server: no code is issued twice, none is lost,
// a killed process issues nothing, and codes verify answers as JSON.

#include "StoreFixture.h"

#include "codes/CodeSnapshot.h"

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <set>

using mirel::test::runProgram;
using mirel::test::StoreFixture;
using mirel::test::StoreKind;

namespace {

// Runs every test once per store kind; each test gets a fresh StoreFixture and a temporary
// directory for the lists the processes write.
class SharedStore : public ::testing::TestWithParam<StoreKind> {
protected:
    // When the fixture reports a problem (no reachable server), the test fails if the CI variable
    // is set and is skipped otherwise; FAIL returns from SetUp, so the skip is not reached in that
    // case.
    void SetUp() override {
        m_fixture = std::make_unique<StoreFixture>(GetParam());
        if (!m_fixture->problem().isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no PostgreSQL server for the tests: " << m_fixture->problem().toStdString();
            GTEST_SKIP() << "no PostgreSQL server (install the postgresql package): "
                         << m_fixture->problem().toStdString();
        }
    }
    QString file(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // The subcommand and its own options come first, then "codes" is put in front and the shared
    // --store and --station options go last, so each test passes only what differs.
    QStringList codesArgs(QStringList args, const QString& station) const {
        args.prepend(QStringLiteral("codes"));
        args << QStringLiteral("--store") << m_fixture->storeArgument() << QStringLiteral("--station") << station;
        return args;
    }
    // Rows of a register table, counted by a connection of the test's own.
    std::int64_t registerRows(const char* sql) const {
        // Stays -1 when the connection does not open, the query fails or it yields no row, so a
        // broken check never equals an expected count.
        std::int64_t rows = -1;
        const auto location = mirel::codes::parseStoreLocation(m_fixture->storeArgument());
        {
            const QString name = QStringLiteral("register-count");
            QSqlDatabase db = QSqlDatabase::addDatabase(location->driver, name);
            if (location->isLocal()) {
                db.setDatabaseName(location->connection);
            } else {
                // Only Host, Port, User and Database are copied, so no password reaches this
                // connection. section(1) keeps everything after the first '=', so a value holding
                // '=' stays whole.
                for (const QString& part : location->connection.split(QLatin1Char(';'))) {
                    const QString key = part.section(QLatin1Char('='), 0, 0);
                    const QString value = part.section(QLatin1Char('='), 1);
                    if (key == QLatin1String("Host"))
                        db.setHostName(value);
                    else if (key == QLatin1String("Port"))
                        db.setPort(value.toInt());
                    else if (key == QLatin1String("User"))
                        db.setUserName(value);
                    else if (key == QLatin1String("Database"))
                        db.setDatabaseName(value);
                }
            }
            if (db.open()) {
                QSqlQuery query(db);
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

// Each line gives the text after its first space, cut at a '\r'; for example "7 K3QX\r" yields
// "K3QX", and a line with no space is taken whole. A final newline adds no empty entry, because
// start then equals the text size.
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
    // Both processes are started before either is waited on, so the two generate runs overlap.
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
    // The set holds only distinct codes, so 200,000 proves no code appears twice, neither within
    // one list nor across both.
    EXPECT_EQ(all.size(), 200000u);
    EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 200000);
    EXPECT_EQ(registerRows("SELECT count(DISTINCT station) FROM reg_issued"), 2);
    // A server keeps each station's records; the local file holds the run
    // that came last.
    if (GetParam() == StoreKind::Server) {
        // Only on a server are the checks below made: station B's newest listed code must be its
        // first generated one, and A's count must still be its own 100,000.
        const auto listed = runProgram(codesArgs({"list", "--limit", "1"}, "B"));
        EXPECT_NE(listed.out.find(codesB.front()), std::string::npos);
        EXPECT_EQ(runProgram(codesArgs({"count"}, "A")).out, "100000\n");
    }
}

// kill -9 in the middle of a run: the store and the register are as before it,
// and the next run works.
TEST_P(SharedStore, AKilledRunIssuesNothing) {
    // Ten codes are issued first, so the killed run has earlier state to leave untouched.
    ASSERT_EQ(runProgram(codesArgs({"generate", "--seed", "abcd", "--count", "10"}, "A")).exitCode, 0);
    QProcess process;
    process.start(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"),
                  codesArgs({"generate", "--seed", "abcd", "--count", "2000000"}, "A"));
    ASSERT_TRUE(process.waitForStarted());
    // After 1.2 seconds the two-million-code run must still be going; otherwise the kill would
    // test nothing and the assertion stops the test.
    QThread::msleep(1200);
    ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before it could be killed";
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished();

    // Count and register must both still show only the first ten, and the next run of 20 must
    // bring the register to exactly 30.
    EXPECT_EQ(runProgram(codesArgs({"count"}, "A")).out, "10\n");
    EXPECT_EQ(registerRows("SELECT count(*) FROM reg_issued"), 10);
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
    // Verify runs as station "checker" and must exit 0 even for an unknown code; its standard
    // output is read as one JSON object.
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
    // The check being answered is already counted, so the first verify reports 1 and a second one
    // reports 2.
    EXPECT_EQ(first.value("checks").toInt(), 1);
    EXPECT_EQ(answer(code).value("checks").toInt(), 2);

    const QJsonObject unknown = answer("NOTACODE");
    EXPECT_FALSE(unknown.value("issued").toBool());
    EXPECT_EQ(unknown.value("printed").toInt(), 0);
}

// The name generator turns each StoreKind into the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Stores, SharedStore, ::testing::Values(StoreKind::Local, StoreKind::Server),
                         [](const auto& info) { return mirel::test::storeKindName(info.param); });

} // namespace
