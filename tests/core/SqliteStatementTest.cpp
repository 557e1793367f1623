#include "core/sqlite/SqliteStatement.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

namespace mirel::core {
namespace {

struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A database file of its own, with one table of a text and a number.
class SqliteStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(sqlite3_open_v2(m_dir.filePath(QStringLiteral("t.db")).toUtf8().constData(), &m_db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_db, "CREATE TABLE t (name TEXT, n INTEGER UNIQUE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(m_db); }

    // The owner's failure: SQLite's message, thrown.
    SqliteStatement::Failure failure() {
        return [this] { throw Failed(sqlite3_errmsg(m_db)); };
    }

    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
};

TEST_F(SqliteStatementTest, BindsStepsAndReadsBack) {
    {
        SqliteStatement insert(m_db, "INSERT INTO t VALUES (?, ?)", failure());
        for (const auto& [name, n] : {std::pair{QStringLiteral("标签"), 1}, std::pair{QString(""), 2}}) {
            insert.bind(1, name);
            insert.bind(2, std::int64_t{n});
            EXPECT_FALSE(insert.step());
            insert.reset();
        }
        insert.bindNull(1);
        insert.bind(2, std::int64_t{3});
        EXPECT_FALSE(insert.step());
    }
    SqliteStatement select(m_db, "SELECT name, n FROM t ORDER BY n", failure());
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), QStringLiteral("标签"));
    EXPECT_EQ(select.integer(1), 1);
    ASSERT_TRUE(select.step());
    // An empty text is not NULL: the job log and the store tell them apart.
    EXPECT_FALSE(select.isNull(0));
    EXPECT_TRUE(select.text(0).isEmpty());
    EXPECT_FALSE(select.text(0).isNull());
    ASSERT_TRUE(select.step());
    EXPECT_TRUE(select.isNull(0));
    EXPECT_TRUE(select.text(0).isNull());
    EXPECT_FALSE(select.step());
}

// Bytes go in and come back as they are: NULs, bytes that are no UTF-8, and
// no bytes at all, which stay an empty BLOB rather than turning into NULL.
TEST_F(SqliteStatementTest, BytesRoundTripAsBlobs) {
    const std::string cases[] = {std::string("a\0b", 3), std::string("\xff\xfe\x80"), std::string()};
    {
        SqliteStatement insert(m_db, "INSERT INTO t VALUES (?, ?)", failure());
        std::int64_t n = 0;
        for (const std::string& bytes : cases) {
            insert.bindBytes(1, bytes);
            insert.bind(2, n++);
            EXPECT_FALSE(insert.step());
            insert.reset();
        }
        insert.bindNull(1);
        insert.bind(2, n);
        EXPECT_FALSE(insert.step());
    }
    SqliteStatement select(m_db, "SELECT name, typeof(name) FROM t ORDER BY n", failure());
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.bytes(0), bytes);
        EXPECT_EQ(select.text(1), QStringLiteral("blob"));
        EXPECT_FALSE(select.isNull(0));
    }
    ASSERT_TRUE(select.step());
    EXPECT_TRUE(select.isNull(0));
    EXPECT_EQ(select.bytes(0), std::string());
    EXPECT_FALSE(select.step());
}

// Failures go to the owner's handler, at the statement that meets them.
TEST_F(SqliteStatementTest, FailuresGoToTheOwner) {
    EXPECT_THROW(SqliteStatement(m_db, "SELECT nothing FROM nowhere", failure()), Failed);
    ASSERT_EQ(sqlite3_exec(m_db, "INSERT INTO t VALUES ('a', 1)", nullptr, nullptr, nullptr), SQLITE_OK);
    SqliteStatement again(m_db, "INSERT INTO t VALUES ('b', 1)", failure());
    EXPECT_THROW(again.step(), Failed);
    // A handler that does not throw leaves a statement with no rows.
    int calls = 0;
    SqliteStatement quiet(m_db, "SELECT nothing FROM nowhere", [&calls] { ++calls; });
    EXPECT_FALSE(quiet.step());
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace mirel::core
