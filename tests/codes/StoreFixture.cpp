/*
 * Builds a code store of its own for each test: for Local, a SQLite file path inside the fixture's
 * temporary folder; for Server, a PostgreSQL database created fresh on the test server under a
 * numbered name. The constructor leaves either m_argument (a driver prefix followed by the
 * connection text) or m_problem set. requireStore reads the problem to skip or fail the test. open
 * and openConnection parse the argument again on each call, to open a CodeStore or a plain Qt SQL
 * connection.
 */
#include "StoreFixture.h"

#include "support/PostgresServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

#include <gtest/gtest.h>

namespace mirel::test {

std::string storeKindName(StoreKind kind) { return kind == StoreKind::Local ? "Local" : "Server"; }

StoreFixture::StoreFixture(StoreKind kind) {
    if (kind == StoreKind::Local) {
        // The "QSQLITE:" prefix names the driver, and the rest is the file path inside m_dir.
        m_argument = QStringLiteral("QSQLITE:") + m_dir.filePath(QStringLiteral("dbno.csh"));
        return;
    }
    // An empty connection text means no server is available here, so the reason goes to m_problem
    // and m_argument stays empty.
    if (postgresConnection().isEmpty()) {
        m_problem = postgresProblem();
        return;
    }
    // The counter is shared by every fixture in the process, so each one creates a distinct
    // database: codes_1, codes_2 and so on.
    static std::atomic<int> counter{0};
    const QString database = QStringLiteral("codes_%1").arg(++counter);
    const QString admin = QStringLiteral("fixture-admin");
    {
        // CREATE DATABASE runs on a separate admin connection, whose error text becomes the
        // problem.
        if (!openPostgres(admin)) {
            m_problem = QStringLiteral("cannot connect to the test server");
        } else {
            QSqlQuery query(QSqlDatabase::database(admin));
            if (!query.exec(QStringLiteral("CREATE DATABASE ") + database))
                m_problem = query.lastError().text();
        }
    }
    // The braces end the query before the admin connection is removed, so the connection is no
    // longer in use when it goes.
    QSqlDatabase::removeDatabase(admin);
    if (m_problem.isEmpty()) {
        QString connection = postgresConnection();
        // The test's database replaces the "Database=postgres" part of the server's connection
        // text; a text without that part stays as it is.
        connection.replace(QStringLiteral("Database=postgres"), QStringLiteral("Database=") + database);
        m_argument = QStringLiteral("QPSQL:") + connection;
    }
}

std::unique_ptr<codes::CodeStore> StoreFixture::open(const QString& station) const {
    return codes::openCodeStore(*codes::parseStoreLocation(m_argument), station);
}

void requireStore(const StoreFixture& fixture) {
    if (fixture.problem().isEmpty())
        return;
    // FAIL returns from this function, so under CI the skip below is never reached.
    if (qEnvironmentVariableIsSet("CI"))
        FAIL() << "no PostgreSQL server for the tests: " << fixture.problem().toStdString();
    GTEST_SKIP() << "no PostgreSQL server (install the postgresql package): " << fixture.problem().toStdString();
}

bool StoreFixture::openConnection(const QString& name) const {
    const auto location = codes::parseStoreLocation(m_argument);
    if (!location)
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(location->driver, name);
    // SQLite takes the file path as its database name, while PostgreSQL's key=value text goes
    // through applyPostgresConnection.
    if (location->isLocal())
        db.setDatabaseName(location->connection);
    else
        applyPostgresConnection(db, location->connection);
    return db.open();
}

} // namespace mirel::test
