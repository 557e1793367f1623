// External tables on a real PostgreSQL server, which this binary starts once
// for all its cases: rows in key order however the server stores them, the
// same order from run to run for a table without a key, a run that a window
// reading the same database cannot cut short, and mirel-cli printing such a
// table twice with the same labels in the same order.

#include "engine/SqlTableDataset.h"

#include "codes/LocalCodeStore.h"
#include "support/PostgresServer.h"
#include "support/ReportBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirel::engine {
namespace {

constexpr int kRows = 3000;

class PostgresTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(mirel::test::postgresConnection().isEmpty()) << mirel::test::postgresProblem().toStdString();
        ASSERT_TRUE(mirel::test::openPostgres(QStringLiteral("make-tables")));
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("make-tables"));
            QSqlQuery q(db);
            const auto exec = [&q](const char* sql) { ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql; };
            exec("DROP TABLE IF EXISTS codes, loose");
            // Rows stored in key order, then the first third updated: their new
            // versions lie at the end of the table, so the table's own order is
            // no longer the key's.
            exec("CREATE TABLE codes (id integer PRIMARY KEY, code text NOT NULL)");
            exec("INSERT INTO codes SELECT i, 'C' || lpad(i::text, 5, '0') FROM generate_series(1, 3000) AS i");
            exec("UPDATE codes SET code = code WHERE id <= 1000");
            exec("CREATE TABLE loose (code text)");
            exec("INSERT INTO loose SELECT 'L' || i FROM generate_series(1, 3000) AS i");
            exec("UPDATE loose SET code = code WHERE code LIKE 'L1%'");
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make-tables"));
    }

    static std::vector<std::string> codes(SqlTableDataset& dataset) {
        std::vector<std::string> texts;
        for (dataset.First(); !dataset.Eof(); dataset.Next())
            texts.push_back(core::toUtf8(dataset.FieldValue("code")->toString()));
        return texts;
    }

    static ExternalTable table(const char* name) {
        return {QStringLiteral("QPSQL"), mirel::test::postgresConnection(), QString::fromLatin1(name)};
    }
};

std::vector<std::string> keyOrder() {
    std::vector<std::string> texts;
    for (int i = 1; i <= kRows; ++i)
        texts.push_back(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')).toStdString());
    return texts;
}

TEST_F(PostgresTable, RowsComeInKeyOrderOnEveryRun) {
    for (const int batch : {0, 1000, 1024}) {
        SCOPED_TRACE("batches of " + std::to_string(batch));
        SqlTableDataset dataset;
        dataset.Open(table("codes"));
        EXPECT_EQ(dataset.Key(), QStringList{QStringLiteral("id")});
        EXPECT_EQ(dataset.CountRows(), kRows);
        dataset.SetBatchRows(batch);
        EXPECT_EQ(codes(dataset), keyOrder());
        EXPECT_EQ(codes(dataset), keyOrder());
    }
    // Without a key: the table's own order, the same on every run.
    SqlTableDataset loose;
    loose.Open(table("loose"));
    EXPECT_TRUE(loose.Key().isEmpty());
    const std::vector<std::string> first = codes(loose);
    EXPECT_EQ(first.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(codes(loose), first);
}

// The main window's table page reads its grid through its own connection
// while a print job runs; the job reads through a copy, so the page's
// queries do not end the rows the job is reading.
TEST_F(PostgresTable, AWindowReadingMeanwhileDoesNotCutTheRunShort) {
    ASSERT_TRUE(mirel::test::openPostgres(QStringLiteral("page")));
    {
        SqlTableDataset dataset;
        dataset.OpenOn(QStringLiteral("page"), QStringLiteral("codes"));
        std::vector<std::string> texts;
        for (dataset.First(); !dataset.Eof(); dataset.Next()) {
            texts.push_back(core::toUtf8(dataset.FieldValue("code")->toString()));
            if (texts.size() % 500 == 1) {
                QSqlQuery grid(QSqlDatabase::database(QStringLiteral("page")));
                ASSERT_TRUE(grid.exec(QStringLiteral("SELECT * FROM codes ORDER BY id LIMIT 256 OFFSET 2000")));
                while (grid.next()) {
                }
            }
        }
        EXPECT_EQ(texts, keyOrder());
        EXPECT_TRUE(QSqlDatabase::database(QStringLiteral("page"), false).isOpen());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("page"));
}

// Printed twice through mirel-cli, the table gives the same labels in key order.
TEST_F(PostgresTable, TwoPrintsOfATableWithAKeyPrintTheSameLabels) {
    test::registerBarcodeObjects();
    QTemporaryDir dir;
    tmpl::TfrReport report;
    auto page = test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
    page.band(tmpl::btMasterData, 40, 20).FormatStr = "frDBDataSet2";
    page.memo("Code", 20, 40, 200, 20, {"[frDBDataSet2.\"code\"]"});
    const QString frf = dir.filePath(QStringLiteral("codes.frf"));
    report.SaveToFile(frf);
    const QString store = dir.filePath(QStringLiteral("dbno.csh"));
    codes::LocalCodeStore{store}; // an empty store file

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("print " + std::to_string(run + 1));
        const QString frp = dir.filePath(QStringLiteral("codes.frp"));
        const auto printed = mirel::test::runProgram(
            {QStringLiteral("print"), frf, QStringLiteral("--db"), store, QStringLiteral("--external"),
             QStringLiteral("QPSQL"), QStringLiteral("--connection"), mirel::test::postgresConnection(),
             QStringLiteral("--table"), QStringLiteral("codes"), QStringLiteral("--frp"), frp});
        ASSERT_EQ(printed.exitCode, 0) << printed.err;
        EXPECT_NE(printed.out.find("\"labels\":3000}"), std::string::npos) << printed.out;
        const auto dumped = mirel::test::runProgram({QStringLiteral("template"), QStringLiteral("dump"), frp});
        ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
        std::vector<std::string> texts;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(dumped.out)).object();
        for (const QJsonValue& p : json[QStringLiteral("pages")].toArray())
            for (const QJsonValue& object : p[QStringLiteral("objects")].toArray())
                texts.push_back(object[QStringLiteral("memo")].toArray()[0].toString().toStdString());
        EXPECT_EQ(texts, keyOrder());
    }
}

} // namespace
} // namespace mirel::engine
