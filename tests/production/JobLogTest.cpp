// The job log file: jobs numbered as they start, results written once, a job
// cut off before its end shown as unfinished, and rows that no writer can
// change or delete afterwards.

#include "production/JobLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace mirel::production {
namespace {

QJsonObject parse(const QString& json) {
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8(), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return object;
}

TEST(JobLogTest, JobsAreNumberedAndKeepTheirResults) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joblog.db"));
    JobStart start;
    start.station = QStringLiteral("线1");
    start.templatePath = QStringLiteral("/labels/盒标.frf");
    start.quantity = 3;
    std::int64_t first = 0, second = 0;
    {
        JobLog log(file);
        first = log.begin(start);
        JobResult printed;
        printed.result = QStringLiteral("printed");
        printed.cupsJob = QStringLiteral("Q-7");
        printed.labels = 3;
        printed.codes = 3;
        printed.firstCode = QStringLiteral("A1");
        printed.lastCode = QStringLiteral("A3");
        log.end(first, printed);
        // A second result for the same job is refused: what was written stays.
        printed.result = QStringLiteral("failed");
        EXPECT_THROW(log.end(first, printed), JobLogError);
        second = log.begin(start); // the program stops before the job ends
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    const JobLog log(file);
    const std::vector<JobEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    const QJsonObject done = parse(entries[0].toJson());
    EXPECT_EQ(done[QStringLiteral("job")].toInt(), 1);
    EXPECT_EQ(done[QStringLiteral("station")].toString(), QStringLiteral("线1"));
    EXPECT_EQ(done[QStringLiteral("result")].toString(), QStringLiteral("printed"));
    EXPECT_EQ(done[QStringLiteral("cups_job")].toString(), QStringLiteral("Q-7"));
    EXPECT_EQ(done[QStringLiteral("last_code")].toString(), QStringLiteral("A3"));
    EXPECT_EQ(parse(entries[1].toJson())[QStringLiteral("result")].toString(), QStringLiteral("unfinished"));
    EXPECT_FALSE(log.entry(3));
}

// Whatever writes to the file (another program, an operator with the sqlite3
// shell), a written row cannot be changed or deleted.
TEST(JobLogTest, WrittenRowsCannotBeChanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joblog.db"));
    {
        JobLog log(file);
        const std::int64_t n = log.begin({});
        JobResult result;
        result.result = QStringLiteral("printed");
        log.end(n, result);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    for (const char* sql : {"UPDATE jobs SET template = 'x'", "DELETE FROM jobs", "UPDATE results SET result = 'x'",
                            "DELETE FROM results"}) {
        char* message = nullptr;
        EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << sql;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    EXPECT_EQ(JobLog(file).entry(1)->result->result, QStringLiteral("printed"));
}

TEST(JobLogTest, AFileThatIsNoLogIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joblog.db"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(4096, 'x'));
    out.close();
    EXPECT_THROW(JobLog log(file), JobLogError);
    EXPECT_THROW(JobLog log(dir.filePath(QStringLiteral("no/such/folder/joblog.db"))), JobLogError);
}

} // namespace
} // namespace mirel::production
