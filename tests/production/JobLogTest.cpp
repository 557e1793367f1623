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
        log.note(n, JobNote{QStringLiteral("cups"), {}, QStringLiteral("Q-1")}, {NotedCode{1, "1", "", "A1"}});
        JobResult result;
        result.result = QStringLiteral("printed");
        log.end(n, result);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    for (const char* sql : {"UPDATE jobs SET template = 'x'", "DELETE FROM jobs", "UPDATE results SET result = 'x'",
                            "DELETE FROM results", "UPDATE notes SET cups_job = 'x'", "DELETE FROM notes",
                            "UPDATE noted_codes SET key1 = 'x'", "DELETE FROM noted_codes"}) {
        char* message = nullptr;
        EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << sql;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    EXPECT_EQ(JobLog(file).entry(1)->result->result, QStringLiteral("printed"));
}

// The steps a running job notes: kept with the codes on its labels byte for
// byte (code page text), once per step, the CUPS job shown while the job is
// unfinished; a log written before steps were noted gets their tables.
TEST(JobLogTest, NotedStepsKeepTheirCodesAndAnOlderLogGetsThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joblog.db"));
    {
        // A log as earlier versions made it: no notes, no register job.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE jobs (number INTEGER PRIMARY KEY AUTOINCREMENT, started TEXT NOT NULL, "
                               "station TEXT, template TEXT, template_sha256 TEXT, outputs TEXT, printer TEXT, "
                               "quantity INTEGER, start_at INTEGER, copies_per_label INTEGER, reprint_of INTEGER, "
                               "reprint_first INTEGER, reprint_last INTEGER);"
                               "CREATE TABLE results (job INTEGER PRIMARY KEY REFERENCES jobs(number), ended TEXT NOT "
                               "NULL, result TEXT NOT NULL, message TEXT, cups_job TEXT, pages INTEGER, labels "
                               "INTEGER, codes INTEGER, first_id INTEGER, first_code TEXT, last_id INTEGER, last_code "
                               "TEXT);"
                               "INSERT INTO jobs (started, station) VALUES ('2026-01-01T00:00:00.000Z', 'old');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    JobLog log(file);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.entries()[0].start.registerJob.isEmpty());
    JobStart start;
    start.registerJob = QStringLiteral("批次 7");
    start.reprinted = true;
    const std::int64_t n = log.begin(start);
    EXPECT_EQ(registerJobText(n, log.entry(n)->start), QStringLiteral("批次 7 (reprint)"));
    EXPECT_FALSE(parse(log.entry(n)->toJson()).contains(QStringLiteral("cups_job")));

    const std::vector<NotedCode> codes = {{11, "1", "", std::string("\xb7\xc0\xce\xb1", 4), false},
                                          {12, "2", "k", "", true},
                                          {13, "", "", std::string("A\0B", 3), false}};
    JobNote cups;
    cups.step = QStringLiteral("cups");
    cups.cupsJob = QStringLiteral("Q-9");
    cups.output = QStringLiteral("Q-9, /x/labels.pdf");
    cups.codeCopies = 4;
    cups.copies = 2;
    cups.pages = 1;
    cups.labels = 12;
    cups.blankLabels = 2;
    log.note(n, cups, codes);
    EXPECT_THROW(log.note(n, cups), JobLogError);
    log.note(n, JobNote{QStringLiteral("ready")});

    const std::vector<JobNote> notes = log.notes(n);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].step, QStringLiteral("cups"));
    EXPECT_EQ(notes[0].output, cups.output);
    EXPECT_EQ(notes[0].codeCopies, 4);
    EXPECT_EQ(notes[0].copies, 2);
    EXPECT_EQ(notes[0].labels, 12);
    EXPECT_EQ(notes[0].blankLabels, 2);
    EXPECT_FALSE(notes[0].at.isEmpty());
    EXPECT_EQ(notes[1].step, QStringLiteral("ready"));
    const std::vector<NotedCode> read = log.notedCodes(n, QStringLiteral("cups"));
    ASSERT_EQ(read.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(read[i].id, codes[i].id) << i;
        EXPECT_EQ(read[i].no, codes[i].no) << i;
        EXPECT_EQ(read[i].key0, codes[i].key0) << i;
        EXPECT_EQ(read[i].key1, codes[i].key1) << i;
        EXPECT_EQ(read[i].blank, codes[i].blank) << i;
    }
    EXPECT_TRUE(log.notedCodes(n, QStringLiteral("ready")).empty());
    EXPECT_EQ(parse(log.entry(n)->toJson())[QStringLiteral("cups_job")].toString(), QStringLiteral("Q-9"));
}

QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// What is no job log is refused, named, and left byte for byte as it was: an
// empty file, text, another program's SQLite database (a code store among
// them), a log cut short and a damaged one.
TEST(JobLogTest, AFileThatIsNoLogIsRefusedAndLeftUnchanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joblog.db"));
    QByteArray realLog;
    {
        const QString made = dir.filePath(QStringLiteral("real.db"));
        {
            JobLog log(made);
            for (int i = 0; i < 20; ++i)
                log.begin(JobStart{QStringLiteral("station %1").arg(i), QString(4000, QLatin1Char('t'))});
        }
        realLog = bytesOf(made);
        ASSERT_GT(realLog.size(), 16384);
    }
    QByteArray foreign;
    {
        const QString other = dir.filePath(QStringLiteral("other.db"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE reg (ID INTEGER PRIMARY KEY, NO TEXT, key0 TEXT, key1 TEXT)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        foreign = bytesOf(other);
    }
    QByteArray damaged = realLog;
    for (qsizetype i = 4096 + 8; i < 4096 * 3; ++i)
        damaged[i] = static_cast<char>(0xA5);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* said;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "empty"},
        {"text", QByteArray(4096, 'x'), "not an SQLite database"},
        {"another database", foreign, "not a job log"},
        {"cut short", realLog.left(realLog.size() / 2), "job log"},
        {"damaged", damaged, "damaged"},
    };
    for (const Case& c : cases) {
        writeBytes(file, c.bytes);
        try {
            JobLog log(file);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const JobLogError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file.toStdString()), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.said), std::string::npos) << c.what << ": " << message;
        }
        EXPECT_EQ(bytesOf(file), c.bytes) << c.what;
    }
    EXPECT_THROW(JobLog log(dir.filePath(QStringLiteral("no/such/folder/joblog.db"))), JobLogError);
}

// Job numbers never repeat: they pass the register's highest job, and a log
// made anew (the old one lost) goes on after the jobs the register knows.
TEST(JobLogTest, JobNumbersContinueAfterTheRegister) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joblog.db"));
    {
        JobLog log(file);
        EXPECT_EQ(log.begin({}), 1);
        EXPECT_EQ(log.begin({}, 41), 42);
        EXPECT_EQ(log.begin({}, 7), 43);
        EXPECT_EQ(log.begin({}), 44);
    }
    ASSERT_TRUE(QFile::remove(file));
    JobLog fresh(file);
    EXPECT_EQ(fresh.begin({}, 44), 45);
    ASSERT_EQ(fresh.entries().size(), 1u);
    EXPECT_EQ(fresh.entries().front().number, 45);
}

} // namespace
} // namespace mirel::production
