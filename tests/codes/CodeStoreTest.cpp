/*
 * Tests the SQLite-backed local code store: opening, creating and refusing files, generating and
 * importing records, keeping everything as it was when a command fails, export and import round
 * trips, backup, streaming readers, grid windows, per-store connections and a full disk. Each test
 * works in the fixture's temporary folder. otherTool reaches the same database file through a
 * separate Qt SQL connection, to build foreign schemas, add triggers or delete rows, and to read
 * back what the store wrote. Tests close the store before otherTool touches its file and reopen it
 * afterwards. Failure tests compare records, code-list text and the raw file bytes before and
 * after.
 */
#include "codes/LocalCodeStore.h"

#include "codes/Cipher.h"
#include "core/Text.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

using mirel::codes::CodeList;
using mirel::codes::CodeRecord;
using mirel::codes::CodeStore;
using mirel::codes::CodeStoreError;
using mirel::codes::LocalCodeStore;
using mirel::test::ansi;
using mirel::test::readFile;
using mirel::test::writeFile;

namespace {

// SQL run on a file through a connection of the test's own, as another tool
// (or another program) would reach the file.
QVariant otherTool(const QString& path, const QStringList& statements) {
    // Each statement that yields a row overwrites this value with its first column, so the caller
    // gets that column from the last statement that returned anything, or an invalid QVariant if
    // none did.
    QVariant last;
    {
        // The inner block destroys db and query before removeDatabase runs, which Qt needs to drop
        // a connection without a "still in use" warning. The fixed connection name also means
        // calls cannot overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-tool"));
        db.setDatabaseName(path);
        // For a path that does not exist yet, opening and then running CREATE TABLE is what puts
        // files such as other.db on disk.
        if (!db.open())
            throw std::runtime_error("cannot open test database");
        QSqlQuery query(db);
        for (const QString& sql : statements) {
            if (!query.exec(sql))
                throw std::runtime_error(("test SQL failed: " + sql + ": " + query.lastError().text()).toStdString());
            // Statements without a result set return false here, so last keeps the value of an
            // earlier statement.
            if (query.next())
                last = query.value(0);
        }
        // Releasing the statement and closing the connection leaves no lock on the file when the
        // store opens it next.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-tool"));
    return last;
}

// Collects every record in reader order, so two snapshots of a store compare with == as whole
// vectors.
std::vector<CodeRecord> allRecords(const CodeStore& store) {
    std::vector<CodeRecord> rows;
    for (auto reader = store.reader(); !reader.atEnd(); reader.next())
        rows.push_back(reader.current());
    return rows;
}

class CodeStoreTest : public ::testing::Test {
protected:
    // Every name resolves inside the fixture's QTemporaryDir, which is removed with the fixture,
    // so tests never share files.
    QString file(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QString dbPath() const { return file("dbno.csh"); }

    // A store holding three imported records, the state the failure tests must keep.
    void importThree(CodeStore& store) {
        CodeList list;
        // The TAB form keeps key0, and the third line goes through ansi so it holds code-page
        // bytes for Chinese text.
        ASSERT_TRUE(store.importBytes(ansi("1\tA\tX\r\n2\tB\tY\r\n3\t中\t码\r\n"), list));
        ASSERT_EQ(store.count(), 3);
    }

    QTemporaryDir m_dir;
};

TEST_F(CodeStoreTest, MissingFileIsCreatedWithTableReg) {
    {
        const LocalCodeStore store(dbPath());
        EXPECT_EQ(store.count(), 0);
        EXPECT_TRUE(store.isOpen());
    }
    ASSERT_TRUE(QFile::exists(dbPath()));
    // An SQLite database file begins with this 16-byte header, trailing NUL included, which is why
    // the string is built with an explicit length.
    EXPECT_EQ(readFile(dbPath()).substr(0, 16), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(
        otherTool(dbPath(), {QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('reg')")}).toString(),
        QStringLiteral("ID,NO,key0,key1"));
    // An empty file holds nothing to protect: SQLite takes it as a new database.
    writeFile(file("empty.csh"), "");
    const LocalCodeStore empty(file("empty.csh"));
    EXPECT_EQ(empty.count(), 0);
}

TEST_F(CodeStoreTest, ForeignFilesAreRefusedAndLeftUnchanged) {
    writeFile(file("text.csh"), "1 001F729IBF\r\n2 SF1E\r\n");
    writeFile(file("short.csh"), "SQLite");
    // A valid header over garbage: SQLite only notices at the first read.
    writeFile(file("garbage.csh"), std::string("SQLite format 3\0", 16) + std::string(4080, '\x5A'));
    otherTool(file("other.db"), {QStringLiteral("CREATE TABLE customers (name TEXT)")});
    otherTool(file("columns.db"), {QStringLiteral("CREATE TABLE reg (ID INTEGER PRIMARY KEY, NO TEXT, code TEXT)")});
    otherTool(file("noid.db"), {QStringLiteral("CREATE TABLE reg (ID TEXT, NO TEXT, key0 TEXT, key1 TEXT)")});
    otherTool(file("view.db"), {QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, NO, key0, key1)"),
                                QStringLiteral("CREATE VIEW reg AS SELECT * FROM t")});
    QDir().mkdir(file("folder.csh"));
    for (const char* name :
         {"text.csh", "short.csh", "garbage.csh", "other.db", "columns.db", "noid.db", "view.db", "folder.csh"}) {
        const QString path = file(name);
        // Comparing the bytes from before and after each attempt shows that a refused open writes
        // nothing, not even a rollback journal.
        const std::string before = readFile(path);
        try {
            LocalCodeStore store(path);
            ADD_FAILURE() << name << " was opened";
        } catch (const CodeStoreError& e) {
            // The error has to name the refused path.
            EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(path), before) << name;
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal"))) << name;
    }
    // A missing folder cannot hold a new store.
    EXPECT_THROW(LocalCodeStore(file("no/such/folder/dbno.csh")), CodeStoreError);
}

TEST_F(CodeStoreTest, StoreMadeByAnotherToolIsUsable) {
    // Upper-case table name, mixed-case columns, AUTOINCREMENT and an extra column: SQLite names
    // are case-insensitive, so the store must accept this table as reg. The inserted row leaves
    // key0 NULL.
    otherTool(dbPath(), {QStringLiteral("CREATE TABLE REG (id integer primary key autoincrement, no TEXT, Key0 TEXT, "
                                        "KEY1 TEXT, note TEXT)"),
                         QStringLiteral("INSERT INTO REG (no, key1) VALUES ('1', 'AB')")});
    LocalCodeStore store(dbPath());
    EXPECT_EQ(store.count(), 1);
    CodeList list;
    ASSERT_TRUE(store.generate("abcd", 2, list));
    // The count goes from 1 to 2, not 3, because a generation replaces the records rather than
    // appending to them.
    EXPECT_EQ(store.count(), 2);
}

TEST_F(CodeStoreTest, GenerationNumbersAndFormsTheCodes) {
    LocalCodeStore store(dbPath());
    CodeList list;
    ASSERT_TRUE(store.generate("abcd", 100, list));
    const auto rows = allRecords(store);
    ASSERT_EQ(store.count(), 100);
    ASSERT_EQ(rows.size(), 100u);
    ASSERT_EQ(list.size(), 100);
    const std::string listText = list.text();
    const std::vector<std::string_view> lines = mirel::core::splitLines(listText);
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const CodeRecord& r = rows[k];
        EXPECT_EQ(r.no, std::to_string(k + 1));
        EXPECT_EQ(r.key0, "");
        // A 4-byte seed gives 2 + 2 * 4 = 10 characters.
        ASSERT_EQ(r.key1.size(), 10u) << r.key1;
        for (size_t i = 0; i < r.key1.size(); ++i) {
            const char c = r.key1[i];
            // A pair holds a base-36 value below 1024: 1023 = 28 * 36 + 15 is "SF", so a high
            // digit never passes 28, 'S'.
            const char highest = i % 2 == 0 ? 'S' : 'Z'; // a pair's high digit is at most 28
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= highest)) << r.key1;
        }
        // The first pair is the random start; the rest follows from seed and key.
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 55; };
        // For example, a first pair "1F" decodes to 1 * 36 + 15 = 51.
        const int start = digit(r.key1[0]) * 36 + digit(r.key1[1]);
        // Enciphering the seed again with the decoded start rebuilds the whole code, so the pairs
        // after the first carry no further randomness.
        EXPECT_EQ(r.key1, mirel::codes::Encipher("abcd", mirel::codes::kCodeKey, start));
        if (k > 0) {
            EXPECT_LT(rows[k - 1].id, r.id);
        }
        // A record without key0 appears in the code list as NO, one space, key1.
        EXPECT_EQ(lines[k], r.no + " " + r.key1);
    }
    // The starts are drawn afresh per code: a hundred codes share few first pairs.
    std::set<std::string> starts;
    for (const CodeRecord& r : rows)
        starts.insert(r.key1.substr(0, 2));
    // 100 uniform draws from 1024 starts give about 95 distinct first pairs on average; 50 leaves
    // room for chance.
    EXPECT_GT(starts.size(), 50u);

    // A second run replaces the first; a quantity of 0 empties the store.
    ASSERT_TRUE(store.generate("x", 3, list));
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(allRecords(store).front().no, "1");
    // The one-byte seed "x" gives codes of 2 + 2 = 4 characters.
    EXPECT_EQ(allRecords(store).front().key1.size(), 4u);
    ASSERT_TRUE(store.generate("abcd", 0, list));
    EXPECT_EQ(store.count(), 0);
    // The code list is replaced along with the records, so a run of 0 also empties it.
    EXPECT_TRUE(list.empty());
}

TEST_F(CodeStoreTest, NegativeQuantityChangesNothing) {
    LocalCodeStore store(dbPath());
    importThree(store);
    CodeList list;
    // A line already in the list shows whether a refused call touched the list.
    list.append("kept");
    const auto before = allRecords(store);
    // The negative quantity is refused before anything changes, and the list keeps its line.
    EXPECT_THROW(store.generate("abcd", -1, list), CodeStoreError);
    EXPECT_EQ(allRecords(store), before);
    EXPECT_EQ(list.text(), "kept\r\n");
}

// Every way a replacing command can stop half-way: a callback that throws, a
// cancel, and a database error (a trigger that refuses one record). Each must
// leave the records, the code list and the file's bytes as they were.
TEST_F(CodeStoreTest, FailureHalfWayLeavesTheStoreAsItWas) {
    LocalCodeStore store(dbPath());
    importThree(store);
    const auto before = allRecords(store);
    const std::string bytes = readFile(dbPath());
    CodeList list;
    list.append("previous");

    std::string lines;
    // 20000 LF-terminated lines, each "i TAB K TAB Vi", so NO runs from 1 to 20000 and a stop at
    // 8192 lands part-way through.
    for (int i = 1; i <= 20000; ++i)
        lines += std::to_string(i) + "\tK\tV" + std::to_string(i) + "\n";

    struct Attempt {
        const char* what;
        std::function<bool(CodeStore&, CodeList&)> run;
    };
    // Throws the first time progress reports 8192 or more records done.
    const auto throwAt = [](std::int64_t done, std::int64_t) -> bool {
        if (done >= 8192)
            throw std::runtime_error("injected failure");
        return true;
    };
    const auto cancelAt = [](std::int64_t done, std::int64_t) { return done < 8192; };
    // Refuses only at the final report, when done equals total, so a cancel that comes after every
    // record has been written must still undo them all.
    const auto cancelAtEnd = [](std::int64_t done, std::int64_t total) { return done < total; };
    const Attempt attempts[] = {
        {"generation, callback throws",
         [&](CodeStore& s, CodeList& l) { return s.generate("abcd", 20000, l, throwAt); }},
        {"generation, cancelled", [&](CodeStore& s, CodeList& l) { return s.generate("abcd", 20000, l, cancelAt); }},
        {"generation, cancelled at the end",
         [&](CodeStore& s, CodeList& l) { return s.generate("abcd", 20000, l, cancelAtEnd); }},
        {"import, callback throws", [&](CodeStore& s, CodeList& l) { return s.importBytes(lines, l, throwAt); }},
        {"import, cancelled", [&](CodeStore& s, CodeList& l) { return s.importBytes(lines, l, cancelAt); }},
    };
    for (const Attempt& attempt : attempts) {
        bool completed = true;
        try {
            completed = attempt.run(store, list);
        } catch (const std::runtime_error& e) {
            completed = false;
            EXPECT_STREQ(e.what(), "injected failure") << attempt.what;
        }
        EXPECT_FALSE(completed) << attempt.what;
        EXPECT_EQ(allRecords(store), before) << attempt.what;
        EXPECT_EQ(store.count(), 3) << attempt.what;
        EXPECT_EQ(list.text(), "previous\r\n") << attempt.what;
        // The raw file bytes must match too, so a stopped command may leave no change in the
        // database file itself.
        EXPECT_EQ(readFile(dbPath()), bytes) << attempt.what;
    }

    // A database error at record 5000 of a generation, and at line 7000 of an import.
    store.close();
    // Generation numbers records 1 to 20000, and import takes NO from each line's number, so 5000
    // stops the generation and 7000 stops the import, each far into its run.
    otherTool(dbPath(), {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON reg WHEN NEW.NO IN ('5000', '7000') "
                                        "BEGIN SELECT RAISE(ABORT, 'record refused'); END")});
    store.open();
    // Taken after the trigger was added, so the byte comparison covers only what the failed
    // commands could have written.
    const std::string withTrigger = readFile(dbPath());
    try {
        store.generate("abcd", 20000, list);
        ADD_FAILURE() << "generation went through";
    } catch (const CodeStoreError& e) {
        // The store's error carries SQLite's message and the file path.
        EXPECT_NE(std::string(e.what()).find("record refused"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dbPath().toStdString()), std::string::npos) << e.what();
    }
    EXPECT_THROW(store.importBytes(lines, list), CodeStoreError);
    EXPECT_EQ(allRecords(store), before);
    EXPECT_EQ(list.text(), "previous\r\n");
    EXPECT_EQ(readFile(dbPath()), withTrigger);
}

TEST_F(CodeStoreTest, ProgressCountsUpToTheTotal) {
    LocalCodeStore store(dbPath());
    std::vector<std::int64_t> seen;
    CodeList list;
    ASSERT_TRUE(store.generate("abcd", 10000, list, [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 10000);
        seen.push_back(done);
        return true;
    }));
    ASSERT_GE(seen.size(), 3u);
    // Progress reports start at 0, end at total, and never go backwards.
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 10000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Delete-all: cancelled at its first call it deletes nothing.
    EXPECT_FALSE(store.deleteAll([](std::int64_t, std::int64_t) { return false; }));
    EXPECT_EQ(store.count(), 10000);
    seen.clear();
    ASSERT_TRUE(store.deleteAll([&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 10000);
        seen.push_back(done);
        return true;
    }));
    // Deleting all reports only its start and its end.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 10000}));
    EXPECT_EQ(store.count(), 0);
    EXPECT_TRUE(allRecords(store).empty());
    EXPECT_TRUE(store.deleteAll()); // on an empty store it does nothing
}

TEST_F(CodeStoreTest, ImportStoresOneRecordPerLineAndKeepsTheLines) {
    LocalCodeStore store(dbPath());
    // LF, CR LF and CR line ends; an empty line; UTF-8 text (converted to the code page).
    const std::string text = "7\tA12\tXYZ\n7 A12 XYZ Q\r\n1 2\t3\r\rABCDEF\n中 文\t码 号";
    CodeList list;
    ASSERT_TRUE(store.importBytes(text, list));
    const auto rows = allRecords(store);
    const std::vector<std::vector<std::string>> expected = {
        {"7", "A12", "XYZ"}, {"7", "A12", "XYZ Q"}, {"1 2", "", "3"},
        {"", "", ""},        {"", "", "ABCDEF"},    {ansi("中 文"), ansi("码"), ansi("号")}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].no, expected[i][0]) << i;
        EXPECT_EQ(rows[i].key0, expected[i][1]) << i;
        EXPECT_EQ(rows[i].key1, expected[i][2]) << i;
    }
    // The code list keeps each line's text but ends every line, the last included, with CR LF.
    EXPECT_EQ(list.text(), ansi("7\tA12\tXYZ\r\n7 A12 XYZ Q\r\n1 2\t3\r\n\r\nABCDEF\r\n中 文\t码 号\r\n"));

    // A missing file changes nothing.
    EXPECT_THROW(store.importFile(file("missing.txt"), list), CodeStoreError);
    EXPECT_EQ(allRecords(store), rows);
}

TEST_F(CodeStoreTest, TextIsStoredAsUtf8AndOddBytesAsTheyAre) {
    LocalCodeStore store(dbPath());
    CodeList list;
    // "\xFF\xFE" is neither UTF-8 nor code page text: the file's bytes are kept.
    ASSERT_TRUE(store.importBytes(ansi("1\t中文\t码") + "\r\n2\t\xFF\xFE\tX\r\n", list));
    const auto rows = allRecords(store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key0, ansi("中文"));
    // The undecodable bytes come back exactly as they went in.
    EXPECT_EQ(rows[1].key0, "\xFF\xFE");
    store.close();
    // Another tool reads the Chinese text as text.
    EXPECT_EQ(otherTool(dbPath(), {QStringLiteral("SELECT key0 FROM reg WHERE NO = '1'")}).toString(),
              QStringLiteral("中文"));
    // SQLite's typeof shows those bytes were kept as a BLOB rather than as text.
    EXPECT_EQ(otherTool(dbPath(), {QStringLiteral("SELECT typeof(key0) FROM reg WHERE NO = '2'")}).toString(),
              QStringLiteral("blob"));
}

TEST_F(CodeStoreTest, ExportThenImportRestoresTheRecords) {
    LocalCodeStore store(dbPath());
    CodeList list;
    ASSERT_TRUE(store.generate("abcd", 3, list));
    const auto generated = allRecords(store);
    store.exportTo(file("records.txt"));
    mirel::codes::exportCodeList(file("list.txt"), list);
    const std::string exported = readFile(file("records.txt"));
    // Records without key0 export in the space form with CR LF, the same text as the code list of
    // the generation.
    EXPECT_EQ(exported,
              "1 " + generated[0].key1 + "\r\n2 " + generated[1].key1 + "\r\n3 " + generated[2].key1 + "\r\n");
    // The code list of a generation is the same text.
    EXPECT_EQ(readFile(file("list.txt")), exported);

    ASSERT_TRUE(store.deleteAll());
    CodeList imported;
    // Importing the export gives back NO and key1; key0 stays empty.
    ASSERT_TRUE(store.importFile(file("records.txt"), imported));
    const auto back = allRecords(store);
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].no, generated[i].no);
        EXPECT_EQ(back[i].key0, "");
        EXPECT_EQ(back[i].key1, generated[i].key1);
    }
    EXPECT_EQ(imported.text(), exported);

    // Records with key0 come back in the TAB form, code page text included.
    ASSERT_TRUE(store.importBytes(ansi("5\t批号\t码一\r\n6\tB\tXY Z\r\n"), list));
    const auto withKey0 = allRecords(store);
    store.exportTo(file("key0.txt"));
    // Records with key0 export in the TAB form, with code-page text written back as it came in.
    EXPECT_EQ(readFile(file("key0.txt")), ansi("5\t批号\t码一\r\n6\tB\tXY Z\r\n"));
    ASSERT_TRUE(store.importFile(file("key0.txt"), list));
    // An import replaces the records, so two are left rather than five.
    EXPECT_EQ(allRecords(store).size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(allRecords(store)[i].no, withKey0[i].no);
        EXPECT_EQ(allRecords(store)[i].key0, withKey0[i].key0);
        EXPECT_EQ(allRecords(store)[i].key1, withKey0[i].key1);
    }

    // An empty store exports an empty file.
    ASSERT_TRUE(store.deleteAll());
    // Even an empty store writes its export file, an empty one.
    store.exportTo(file("empty.txt"));
    EXPECT_TRUE(QFile::exists(file("empty.txt")));
    EXPECT_EQ(readFile(file("empty.txt")), "");
}

TEST_F(CodeStoreTest, BackupCopiesTheStoreAndNeverOverwrites) {
    LocalCodeStore store(dbPath());
    importThree(store);
    store.backupTo(file("copy.mdb"));
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(store.count(), 3);
    // The copy opens as a store in its own right and holds the same records.
    EXPECT_EQ(allRecords(LocalCodeStore(file("copy.mdb"))), allRecords(store));

    writeFile(file("existing.mdb"), "someone's file");
    try {
        // Backup refuses a target that exists, naming it in the error, and leaves its bytes alone.
        store.backupTo(file("existing.mdb"));
        ADD_FAILURE() << "backup overwrote a file";
    } catch (const CodeStoreError& e) {
        EXPECT_NE(std::string(e.what()).find(file("existing.mdb").toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(file("existing.mdb")), "someone's file");
    // A missing folder fails the backup without leaving a partial copy behind.
    EXPECT_THROW(store.backupTo(file("no/such/folder/copy.mdb")), CodeStoreError);
    EXPECT_FALSE(QFile::exists(file("no/such/folder/copy.mdb")));
    // Open again after a failed backup too.
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(allRecords(store).size(), 3u);
}

TEST_F(CodeStoreTest, ReaderStreamsInIdOrderWithCounterAndLimit) {
    LocalCodeStore store(dbPath());
    CodeList list;
    ASSERT_TRUE(store.generate("abcd", 500, list));
    // A limit of 100 stops the reader after 100 records; counter() is the zero-based position of
    // the current record.
    auto reader = store.reader(100);
    std::int64_t n = 0;
    for (; !reader.atEnd(); reader.next(), ++n) {
        EXPECT_EQ(reader.counter(), n);
        EXPECT_EQ(reader.current().no, std::to_string(n + 1));
    }
    EXPECT_EQ(n, 100);
    // first() rewinds to the first record and resets the counter.
    reader.first();
    ASSERT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.counter(), 0);
    EXPECT_EQ(reader.current().no, "1");

    std::int64_t all = 0;
    for (auto r = store.reader(); !r.atEnd(); r.next())
        ++all;
    EXPECT_EQ(all, 500);
    std::int64_t more = 0;
    // A limit above the record count just ends at the last record.
    for (auto r = store.reader(1000); !r.atEnd(); r.next())
        ++more;
    EXPECT_EQ(more, 500);

    // A command ends open readers instead of being blocked by them.
    auto open = store.reader();
    // A generation run while a reader is open ends that reader: it reports atEnd, even after
    // first().
    ASSERT_TRUE(store.generate("abcd", 10, list));
    EXPECT_TRUE(open.atEnd());
    open.first();
    EXPECT_TRUE(open.atEnd());
    // Closing also ends readers that are still alive, and a closed store refuses new ones.
    store.close(); // and so does closing, with the reader still alive
    EXPECT_FALSE(store.isOpen());
    EXPECT_THROW(store.reader(), CodeStoreError);
}

TEST_F(CodeStoreTest, GridWindowsByPositionAndByKey) {
    LocalCodeStore store(dbPath());
    CodeList list;
    ASSERT_TRUE(store.generate("abcd", 1000, list));
    // records(offset, count) counts positions from 0, so offset 990 starts at NO 991; only 10 of
    // the 20 asked for exist.
    const auto window = store.records(990, 20);
    ASSERT_EQ(window.size(), 10u);
    EXPECT_EQ(window.front().no, "991");
    EXPECT_EQ(window.back().no, "1000");
    EXPECT_TRUE(store.records(1000, 5).empty());
    // recordsAfter(id, n) returns records with IDs above id; 0 lies below every ID.
    EXPECT_EQ(store.recordsAfter(0, 2).front().no, "1");
    EXPECT_EQ(store.recordsAfter(window.front().id, 1).front().no, "992");

    // Gaps in the IDs (rows deleted by another tool): positions still count rows.
    store.close();
    // Deleting the even IDs leaves the records numbered 1, 3, 5 and so on.
    otherTool(dbPath(), {QStringLiteral("DELETE FROM reg WHERE ID % 2 = 0")});
    store.open();
    EXPECT_EQ(store.count(), 500);
    const auto odd = store.records(10, 3);
    ASSERT_EQ(odd.size(), 3u);
    // Position 10 among the rows left is NO 2 * 10 + 1 = 21, and position 12 is 25: positions
    // count rows, not IDs.
    EXPECT_EQ(odd[0].no, "21");
    EXPECT_EQ(odd[2].no, "25");
    EXPECT_EQ(store.recordsAfter(odd[0].id, 1).front().no, "23");
}

TEST_F(CodeStoreTest, EachStoreHasItsOwnConnection) {
    // Counting relative to the start ignores connections other code in the process holds.
    const int before = QSqlDatabase::connectionNames().size();
    {
        LocalCodeStore first(dbPath());
        LocalCodeStore second(dbPath());
        CodeList list;
        ASSERT_TRUE(first.generate("abcd", 5, list));
        // second was opened before first's generation, so it reopens to read the committed
        // records.
        second.open(); // a reopen sees the other store's commit
        EXPECT_EQ(second.count(), 5);
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before + 2);
    }
    // Destroying the stores removes both of their connections and leaves no rollback journal.
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-journal")));
}

} // namespace

// A full disk, met before and during a command, on a real tmpfs: a quantity the
// disk cannot hold is refused before anything changes; a disk that fills up
// half-way fails the command with the system's reason and leaves the store,
// the code list and the list's target as they were.
TEST_F(CodeStoreTest, AFullDiskChangesNothing) {
    mirel::test::SmallDisk disk(1024);
    // Without a small disk of its own to fill, the test is skipped with the reason.
    if (!disk.available())
        GTEST_SKIP() << disk.reason().toStdString();
    // Mutable, so filled persists between calls; the disk is filled at the first report after work
    // began, and only once.
    const auto fillDiskOnce = [&disk, filled = false](std::int64_t done, std::int64_t) mutable {
        if (done > 0 && !filled) {
            disk.fill();
            filled = true;
        }
        return true;
    };
    struct Case {
        const char* what;
        QString store;
        QString listTarget; // empty: the code list in the temporary folder
        std::int64_t count;
        bool fillHalfWay;
        const char* message;
    };
    // The first two cases ask for 1000000 codes and must be refused by the free-space check, whose
    // message mentions "MB free"; the last two fill the disk part-way.
    const Case cases[] = {
        {"a store the disk cannot hold", disk.path(QStringLiteral("dbno.csh")), {}, 1000000, false, "MB free"},
        {"a list the disk cannot hold", file("dbno.csh"), disk.path(QStringLiteral("list.txt")), 1000000, false,
         "MB free"},
        {"the store's disk fills up", disk.path(QStringLiteral("dbno.csh")), {}, 20000, true, "disk is full"},
        {"the list's disk fills up", file("dbno.csh"), disk.path(QStringLiteral("list.txt")), 20000, true,
         "No space left on device"},
    };
    for (const Case& c : cases) {
        // Each case starts clean: nothing on the small disk and no store in the temporary folder.
        QDir(disk.path(QString())).removeRecursively();
        QFile::remove(file("dbno.csh"));
        {
            LocalCodeStore store(c.store);
            importThree(store);
        }
        const std::string before = readFile(c.store);
        LocalCodeStore store(c.store);
        // An empty target keeps the default code list; otherwise the list is written to that path
        // on the small disk.
        CodeList list = c.listTarget.isEmpty() ? CodeList() : CodeList(c.listTarget);
        try {
            // The lambda is wrapped in Progress so both branches of the conditional have one type;
            // nullptr runs without a callback.
            store.generate("abcd", c.count, list, c.fillHalfWay ? mirel::codes::Progress(fillDiskOnce) : nullptr);
            ADD_FAILURE() << c.what << ": the generation went through";
        } catch (const CodeStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            // Whatever the store adds, every message must also carry the system's own reason.
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
        EXPECT_EQ(store.count(), 3) << c.what;
        EXPECT_TRUE(list.empty()) << c.what;
        store.close();
        // Room again: the store opens with its three records, byte for byte.
        for (const QString& name : QDir(disk.path(QString())).entryList({QStringLiteral("filler-*")}))
            QFile::remove(disk.path(name));
        store.open();
        EXPECT_EQ(allRecords(store).size(), 3u) << c.what;
        store.close();
        // After a reopen and close, the store's file matches its bytes from before the failed
        // command.
        EXPECT_EQ(readFile(c.store), before) << c.what;
        if (!c.listTarget.isEmpty()) {
            // A failed list leaves neither its target nor any .part file on the disk.
            EXPECT_FALSE(QFile::exists(c.listTarget)) << c.what;
            EXPECT_EQ(QDir(disk.path(QString())).entryList({QStringLiteral("*.part")}), QStringList()) << c.what;
        }
    }
}
