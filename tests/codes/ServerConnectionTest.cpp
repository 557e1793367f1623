// The connection text of a PostgreSQL code store: what it holds, and every
// text that cannot be right refused with the key at fault named (exit 2 on
// the command line) and never a part of the password shown.

#include "codes/ServerConnection.h"

#include "support/PostgresServer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using mirel::codes::ConnectionError;
using mirel::codes::parseServerConnection;
using mirel::codes::publicConnection;
using mirel::test::runProgram;

namespace {

TEST(ServerConnection, ReadsKeysAndBracedValues) {
    const auto parts = parseServerConnection(
        QStringLiteral(" host = /tmp/pg ; PORT=5433;User Id=mirel;Password={Part1;Part2=secret};dbname=codes;"));
    EXPECT_EQ(parts.host, QStringLiteral("/tmp/pg"));
    EXPECT_EQ(parts.port, 5433);
    EXPECT_EQ(parts.user, QStringLiteral("mirel"));
    EXPECT_EQ(parts.password, QStringLiteral("Part1;Part2=secret"));
    EXPECT_EQ(parts.database, QStringLiteral("codes"));
    EXPECT_EQ(publicConnection(parts), QStringLiteral("QPSQL:Host=/tmp/pg;Port=5433;User=mirel;Database=codes"));
    // Every key may be left out; an empty password is a password.
    EXPECT_EQ(parseServerConnection(QStringLiteral("Database=x;Password=")).port, -1);
}

// Each bad text, the word its message must hold, and the secret it must not.
struct BadConnection {
    const char* text;
    const char* named;
};
constexpr BadConnection kBadConnections[] = {
    {"Host=/tmp;Colour=blue", "Colour"},
    {"Host=/tmp;Port=abc", "Port 'abc'"},
    {"Host=/tmp;Port=70000", "Port '70000'"},
    {"Host=;Database=codes", "Host is empty"},
    {"Server= ;Database=codes", "Server is empty"},
    {"garbage", "'garbage'"},
    {"Host=/tmp;User=mirel;stray", "'stray'"},
    {"Host=/tmp;Host=/var", "Host is given twice"},
    {"Host=/tmp;=x", "no key"},
    {"Password={Part1;Part2secret;Host=/tmp", "brace"},
    {"Password={Part1;Part2secret}x;Host=/tmp", "Password goes on after its closing brace"},
    // After an unbraced password, what cannot be read may be its rest: not shown.
    {"User=mirel;Password=Part1;Part2secret;Database=codes", "after the password"},
    {"User=mirel;Password=Part1;Part2=secret;Database=codes", "after the password"},
};

TEST(ServerConnection, BadTextsNameTheKeyAndNoSecret) {
    for (const auto& c : kBadConnections) {
        try {
            parseServerConnection(QString::fromUtf8(c.text));
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const ConnectionError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.named), std::string::npos) << c.text << ": " << message;
            if (std::string_view(c.text).find("Password") != std::string_view::npos) {
                EXPECT_EQ(message.find("Part1"), std::string::npos) << c.text << ": " << message;
                EXPECT_EQ(message.find("secret"), std::string::npos) << c.text << ": " << message;
            }
        }
    }
}

// On the command line: a usage error (exit 2, one line) naming the key,
// before any store is opened, for every code command and print.
TEST(ServerConnection, TheCommandLineRefusesBadConnections) {
    QTemporaryDir dir;
    for (const auto& c : kBadConnections) {
        const QString store = QStringLiteral("QPSQL:") + QString::fromUtf8(c.text);
        for (const QStringList& args :
             {QStringList{"codes", "count", "--store", store}, QStringList{"codes", "verify", "X", "--store", store},
              QStringList{"codes", "generate", "--seed", "abcd", "--count", "1", "--store", store}}) {
            const auto r = runProgram(args);
            EXPECT_EQ(r.exitCode, 2) << c.text << ": " << r.err;
            EXPECT_NE(r.err.find(c.named), std::string::npos) << c.text << ": " << r.err;
            EXPECT_EQ(r.err.find("secret"), std::string::npos) << c.text << ": " << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // A text without a driver is shown with its password masked.
    const auto r = runProgram({"codes", "count", "--store", "Host=x;Password={a;secret}"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
}

// A password in braces reaches the server whole; a server that cannot be
// reached is said without any part of it.
TEST(ServerConnection, BracedPasswordsConnectAndStayHidden) {
    if (mirel::test::postgresConnection().isEmpty())
        GTEST_SKIP() << "no PostgreSQL server: " << mirel::test::postgresProblem().toStdString();
    const QString good =
        QStringLiteral("QPSQL:") + mirel::test::postgresConnection() + QStringLiteral(";Password={Part1;Part2secret}");
    const auto counted = runProgram({"codes", "count", "--store", good});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    QTemporaryDir nowhere;
    const QString bad = QStringLiteral("QPSQL:Host=") + nowhere.path() +
                        QStringLiteral(";User=mirel;Password={Part1;Part2secret};Database=codes");
    const auto refused = runProgram({"codes", "count", "--store", bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot connect"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("Part1"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("secret"), std::string::npos) << refused.err;
}

} // namespace
