// The external data source: opening a table of an SQLite file by name, with the
// name only ever used as an identifier, and its grid reading only the rows it
// shows, in the order the labels print them.

#include "app/ExternalSource.h"

#include "app/ExternalGridModel.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirel::app;

namespace {

// One expected quoting of a table name for a given driver.
struct QuoteCase {
    const char* driver;
    const char* table;
    const char* quoted;
};

// Quote characters inside a name are doubled. For QPSQL and QODBC a dot splits the name into
// separately quoted parts, while the SQLite names with dots stay one identifier. MySQL and MariaDB
// use backticks. The injection-like name ends up wholly inside one quoted identifier.
const QuoteCase kQuoteCases[] = {
    {"QSQLITE", "labels", "\"labels\""},
    {"QSQLITE", "标签 表", "\"标签 表\""},
    {"QPSQL", "public.labels", "\"public\".\"labels\""},
    {"QSQLITE", "a\"b", "\"a\"\"b\""},
    {"QSQLITE", "\"x\"; drop table reg; --", "\"\"\"x\"\"; drop table reg; --\""},
    {"QSQLITE", "a..b", "\"a..b\""},
    {"QSQLITE", ".b", "\".b\""},
    {"QMYSQL", "lab`els", "`lab``els`"},
    {"QODBC", "dbo.Items", "\"dbo\".\"Items\""},
    // Names the operator quoted already are the same table to the grid and
    // to the labels printed over it.
    {"QSQLITE", "\"my table\"", "\"my table\""},
    {"QODBC", "[dbo].[Items]", "\"dbo\".\"Items\""},
    {"QMARIADB", "`lab els`", "`lab els`"},
};

// Each failing case streams its table name so the broken row is identifiable.
TEST(ExternalSourceTest, TableNamesAreQuotedAsIdentifiers) {
    for (const QuoteCase& c : kQuoteCases)
        EXPECT_EQ(quotedTableName(QString::fromLatin1(c.driver), QString::fromUtf8(c.table)).toStdString(), c.quoted)
            << c.table;
}

class ExternalSqliteTest : public ::testing::Test {
protected:
    // Each test gets a fresh file holding two tables: one with a name that needs quoting, and
    // "keep" as the target of the injection cases.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("shop.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(m_file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE \"产品 表\" (name TEXT, price REAL)")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"产品 表\" VALUES ('苹果', 3.5), ('梨', 2), ('桃', 4)")));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE keep (x)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    // Counts the file's tables through a separate connection; if the file cannot be read no row
    // comes back and -1 is returned.
    int tableCount() {
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(m_file);
            db.open();
            QSqlQuery q(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), db);
            if (q.next())
                n = q.value(0).toInt();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return n;
    }

    QTemporaryDir m_dir;
    QString m_file;
};

// After close, the model is empty, but commandText still holds the table name.
TEST_F(ExternalSqliteTest, OpensATableByItsName) {
    ExternalSource source;
    ConnectionSettings settings;
    settings.driver = QStringLiteral("QSQLITE");
    settings.database = m_file;
    source.setSettings(settings);
    QString error;
    ASSERT_TRUE(source.open(QStringLiteral("产品 表"), &error)) << error.toStdString();
    EXPECT_TRUE(source.isOpen());
    EXPECT_EQ(source.model()->rowCount(), 3);
    EXPECT_EQ(source.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(source.model()->index(0, 0).data().toString(), QStringLiteral("苹果"));
    EXPECT_EQ(source.table().table, QStringLiteral("产品 表"));
    EXPECT_TRUE(source.database().isOpen());
    source.close();
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.model()->rowCount(), 0);
    EXPECT_EQ(source.commandText(), QStringLiteral("产品 表"));
}

// Each case uses a fresh source, so no state carries over between failures.
TEST_F(ExternalSqliteTest, FailuresLeaveTheSourceClosed) {
    struct Case {
        const char* note;
        QString database;
        QString table;
    };
    const Case cases[] = {
        {"missing table", m_file, QStringLiteral("nothing")},
        {"SQL in the name", m_file, QStringLiteral("keep; DROP TABLE keep")},
        {"quote in the name", m_file, QStringLiteral("keep\"; DROP TABLE keep; --")},
        {"missing file", m_dir.filePath(QStringLiteral("none.db")), QStringLiteral("keep")},
        {"no database named", QString(), QStringLiteral("keep")},
    };
    for (const Case& c : cases) {
        ExternalSource source;
        ConnectionSettings settings;
        settings.database = c.database;
        source.setSettings(settings);
        QString error;
        EXPECT_FALSE(source.open(c.table, &error)) << c.note;
        EXPECT_FALSE(error.isEmpty()) << c.note;
        EXPECT_FALSE(source.isOpen()) << c.note;
        EXPECT_EQ(source.model()->rowCount(), 0) << c.note;
    }
    // Still two tables, so neither the ";" nor the quoted name ran as SQL.
    EXPECT_EQ(tableCount(), 2);
    // Opening a missing SQLite file must not create it as a side effect.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("none.db"))));
}

} // namespace

TEST_F(ExternalSqliteTest, TheGridReadsTheRowsItShowsInKeyOrder) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("big"));
        db.setDatabaseName(m_file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // 20,000 codes stored in the reverse of their key's order.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE codes (code TEXT PRIMARY KEY, data BLOB)")));
        // The recursive count runs from 20000 down to 1, so "K20000" is stored first; printf pads
        // to five digits so text order matches number order.
        ASSERT_TRUE(
            q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 20000 UNION ALL SELECT i - 1 FROM n WHERE i > 1) "
                                  "INSERT INTO codes SELECT printf('K%05d', i), X'C6BBB9FB' FROM n")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("big"));

    ExternalSource source;
    ConnectionSettings settings;
    settings.database = m_file;
    source.setSettings(settings);
    QString error;
    ASSERT_TRUE(source.open(QStringLiteral("codes"), &error)) << error.toStdString();
    const ExternalGridModel& grid = *source.model();
    // The row count is known before any row is read, so counting does not fetch the 20,000 rows.
    EXPECT_EQ(grid.rowCount(), 20000);
    EXPECT_EQ(grid.rowsRead(), 0);
    // Row r in key order should show K(r+1), e.g. row 12345 shows "K12346", even though storage
    // order is the reverse. Rows 19999 and 19998 fall in the same window, so four looks need at
    // most three windows of 256 rows, or 768 of 20,000.
    struct Look {
        int row;
        const char* code;
    };
    // Here and there in the table, as a scroll bar goes, then back.
    for (const Look& look : {Look{19999, "K20000"}, Look{0, "K00001"}, Look{12345, "K12346"}, Look{19998, "K19999"}})
        EXPECT_EQ(grid.index(look.row, 0).data().toString(), QString::fromLatin1(look.code)) << look.row;
    // Three windows of rows, the last one read once.
    EXPECT_LE(grid.rowsRead(), 3 * 256);
    // Bytes of the code page era show as their text.
    EXPECT_EQ(grid.index(7, 1).data().toString(), QStringLiteral("苹果"));
}
