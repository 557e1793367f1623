// Datasets: the code-store adapter with its count range and record counter, the
// external adapter over a Qt Sql table, "N" empty records, and how names in
// expressions are answered (host, dictionary, system variables, fields).

#include "engine/ReportNames.h"
#include "engine/SqlTableDataset.h"
#include "jobs/CodeStoreDataset.h"
#include "template/FieldReference.h"

#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "support/TestSupport.h"
#include "template/TfrReport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirel::engine {
namespace {

using namespace mirel::jobs;

using mirel::test::ansi;

// Runs a dataset to its end and gives the counter at each record and the value
// of one field.
std::vector<std::pair<std::int64_t, std::string>> run(TfrDataset& dataset, std::string_view field) {
    // A missing field is written "?", which tells it apart from a field whose text is empty.
    std::vector<std::pair<std::int64_t, std::string>> records;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
        const std::optional<Value> v = dataset.FieldValue(field);
        records.emplace_back(dataset.RecNo(), v ? core::toUtf8(v->toString()) : "?");
    }
    return records;
}

// The store holds five generated codes, and the adapter always carries the name frDBDataSet1.
TEST(CodeStoreDatasetTest, TheCountRangeLimitsTheRun) {
    QTemporaryDir dir;
    codes::LocalCodeStore store(dir.filePath(QStringLiteral("dbno.csh")));
    codes::CodeList list;
    ASSERT_TRUE(store.generate("abcd", 5, list));
    CodeStoreDataset dataset;
    dataset.SetStore(&store);
    EXPECT_EQ(dataset.Name(), "frDBDataSet1");

    struct Case {
        TfrRangeEnd end;
        std::int64_t count;
        size_t records;
    };
    // reLast runs every record and ignores the count; with reCount the run stops after count
    // records, stops at 5 when the count is above what the store holds, and yields nothing for a
    // count of zero or below.
    const Case cases[] = {{TfrRangeEnd::reLast, 0, 5},
                          {TfrRangeEnd::reCount, 3, 3},
                          {TfrRangeEnd::reCount, 9, 5},
                          {TfrRangeEnd::reCount, 0, 0},
                          {TfrRangeEnd::reCount, -4, 0}};
    for (const Case& c : cases) {
        dataset.SetRangeEnd(c.end);
        dataset.SetRangeEndCount(c.count);
        const auto records = run(dataset, "NO");
        ASSERT_EQ(records.size(), c.records) << c.count;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].first, static_cast<std::int64_t>(i)); // 0 on the first record
            EXPECT_EQ(records[i].second, std::to_string(i + 1));       // NO 1, 2, ...
        }
        // After a run the hint equals the number of records that run yielded.
        EXPECT_EQ(dataset.RecordCountHint(), static_cast<std::int64_t>(c.records));
    }

    // The fields by name, letter case ignored: ID a number, the others texts.
    dataset.SetRangeEnd(TfrRangeEnd::reLast);
    dataset.First();
    // The store's own first record, to compare the adapter's fields with.
    const codes::CodeRecord first = store.records(0, 1).front();
    EXPECT_EQ(dataset.FieldValue("id"), Value::integer(first.id));
    EXPECT_EQ(dataset.FieldValue("KEY1"), Value::string(first.key1));
    // key0 is a field whose value is an empty text, while key2 is no field at all and gives
    // nullopt.
    EXPECT_EQ(dataset.FieldValue("key0"), Value::string(""));
    EXPECT_EQ(dataset.FieldValue("key2"), std::nullopt);
    // After the run the counter keeps its last value and the fields are empty.
    while (!dataset.Eof())
        dataset.Next();
    // The counter stops at the record count, 5; a Next at the end leaves it there, and a known
    // field then gives an empty Value, not nullopt.
    EXPECT_EQ(dataset.RecNo(), 5);
    dataset.Next();
    EXPECT_EQ(dataset.RecNo(), 5);
    EXPECT_EQ(dataset.FieldValue("NO"), Value());

    // Without a store there are no records.
    CodeStoreDataset none;
    // A dataset with no store set runs no records.
    EXPECT_TRUE(run(none, "NO").empty());
}

// Only a positive decimal count written without a leading zero and within range is read as a count
// of empty records; "0", "03", "-3", text, an empty string and a 20-digit number all give nullopt.
TEST(EmptyRecordsTest, DataSourcesThatAreNumbers) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"3", 3},
        {"10", 10},
        {"1", 1},
        {"0", std::nullopt},
        {"03", std::nullopt},
        {"3a", std::nullopt},
        {"-3", std::nullopt},
        {"", std::nullopt},
        {"frDBDataSet1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(emptyRecordCount(text), count) << text;
    // Three records, counters 0 to 2, with no fields, so every lookup shows "?".
    EmptyRecordsDataset three("3", 3);
    const auto records = run(three, "x");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].first, 2);
    EXPECT_EQ(records[0].second, "?"); // no fields
}

// The fixture builds a SQLite file with a table whose name holds a space, plus a second table
// named "other".
class SqlTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("shop.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-shop"));
            db.setDatabaseName(m_file);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE \"my goods\" (Name TEXT, Price REAL, Qty INTEGER, "
                                                  "Note TEXT, Raw BLOB)")));
            // Three rows give three cases for Note: NULL, 'x' and the empty text.
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO \"my goods\" VALUES ('苹果', 3.5, 12, NULL, "
                                                  "X'C6BBB9FB'), ('梨', 2, 7, 'x', NULL), ('桃', 1.25, 0, '', NULL)")));
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE other (x)")));
            db.close();
        }
        // The connection is removed only after the block has closed, when its QSqlDatabase handle
        // is gone, because Qt warns when a connection is removed while a handle to it still
        // exists.
        QSqlDatabase::removeDatabase(QStringLiteral("make-shop"));
    }

    // An ExternalTable of driver, database file and table name, pointing at the fixture's file.
    ExternalTable table(const QString& name) const { return {QStringLiteral("QSQLITE"), m_file, name}; }

    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(SqlTableTest, RowsFieldsAndTheCounter) {
    SqlTableDataset dataset;
    // The external adapter carries the name frDBDataSet2, and is closed until Open succeeds.
    EXPECT_EQ(dataset.Name(), "frDBDataSet2");
    EXPECT_FALSE(dataset.IsOpen());
    // Names the operator quoted are taken as they mean.
    for (const char* quoted : {"\"my goods\"", "[my goods]", "main.\"my goods\""}) {
        // Each Open replaces the previous table without a Close in between.
        dataset.Open(table(QString::fromLatin1(quoted)));
        EXPECT_TRUE(dataset.IsOpen()) << quoted;
    }
    dataset.Open(table(QStringLiteral("my goods")));
    ASSERT_TRUE(dataset.IsOpen());
    const auto names = run(dataset, "name");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], (std::pair<std::int64_t, std::string>{0, "苹果"}));
    EXPECT_EQ(names[2], (std::pair<std::int64_t, std::string>{2, "桃"}));
    // After the run the counter stands at the row count, 3.
    EXPECT_EQ(dataset.RecNo(), 3);

    // Values keep their kinds; a blob keeps its bytes (here GB18030 "苹果").
    dataset.First();
    EXPECT_EQ(dataset.FieldValue("Price"), Value::real(3.5));
    EXPECT_EQ(dataset.FieldValue("QTY"), Value::integer(12));
    // A NULL comes back as an empty Value, while a column that does not exist ("Missing") gives
    // nullopt.
    EXPECT_EQ(dataset.FieldValue("Note"), Value());
    EXPECT_EQ(dataset.FieldValue("Raw"), Value::string(ansi("苹果")));
    EXPECT_EQ(dataset.FieldValue("Missing"), std::nullopt);
    dataset.Next();
    EXPECT_EQ(dataset.FieldValue("Price"), Value::real(2.0));

    // A second run starts again on the first row; the count range applies too.
    dataset.SetRangeEnd(TfrRangeEnd::reCount);
    dataset.SetRangeEndCount(2);
    EXPECT_EQ(run(dataset, "Qty").size(), 2u);
    dataset.Close();
    EXPECT_FALSE(dataset.IsOpen());
    dataset.Close(); // closing a closed dataset does nothing
    // A closed dataset runs no records.
    EXPECT_TRUE(run(dataset, "name").empty());
}

// Every case first opens a good table and then tries a bad one, so it also checks that a failed
// Open leaves the dataset closed and does not keep the earlier table. The bad ones: text after a
// table name, a closing bracket written twice, an empty name, a missing database file and an
// unknown driver; each message must contain the given text.
TEST_F(SqlTableTest, OpenFailuresLeaveItClosedAndChangeNothing) {
    const QString missing = m_dir.filePath(QStringLiteral("none.db"));
    struct Case {
        ExternalTable table;
        const char* inMessage;
    };
    const Case cases[] = {
        {table(QStringLiteral("other; DROP TABLE other")), "other; DROP TABLE other"},
        {table(QStringLiteral("\"other\" x")), "other"},
        {table(QStringLiteral("\"other\"; DROP TABLE other; --")), "other"},
        {table(QStringLiteral("[other]] x")), "other"},
        {table(QString()), "no table"},
        {{QStringLiteral("QSQLITE"), missing, QStringLiteral("t")}, "none.db"},
        {{QStringLiteral("QNOSUCH"), m_file, QStringLiteral("other")}, "QNOSUCH"},
    };
    SqlTableDataset dataset;
    for (const Case& c : cases) {
        dataset.Open(table(QStringLiteral("other")));
        try {
            dataset.Open(c.table);
            ADD_FAILURE() << c.inMessage << ": opened";
        } catch (const DatasetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
        }
        EXPECT_FALSE(dataset.IsOpen()) << c.inMessage;
    }
    // The names were never run as SQL, and no database file was created.
    EXPECT_FALSE(QFile::exists(missing));
    // A separate connection confirms that the table "other" still exists after all those names
    // were tried.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check-shop"));
    db.setDatabaseName(m_file);
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(db.tables().contains(QStringLiteral("other")));
    db.close();
}

// The table page's own connection: the dataset reads the same database
// through a copy of it and leaves it open when it closes, so the page keeps
// showing its rows.
TEST_F(SqlTableTest, OpenOnAPagesConnectionLeavesItOpen) {
    // The connection is opened inside a block so that only its registration under this name
    // remains, as a page's connection would.
    const QString name = QStringLiteral("page-connection");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        ASSERT_TRUE(db.open());
    }
    {
        SqlTableDataset dataset;
        // OpenOn uses the connection registered under the name, and Table() reports the driver
        // taken from it.
        dataset.OpenOn(name, QStringLiteral("my goods"));
        ASSERT_TRUE(dataset.IsOpen());
        EXPECT_EQ(dataset.Table().driver, QStringLiteral("QSQLITE"));
        const auto names = run(dataset, "Name");
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[1], (std::pair<std::int64_t, std::string>{1, "梨"}));
        // A table that is not there, and a name that would be SQL if pasted.
        for (const char* bad : {"none", "other; DROP TABLE other", ""}) {
            // A missing table, a name with SQL text in it and an empty name each throw and leave
            // the dataset closed.
            EXPECT_THROW(dataset.OpenOn(name, QString::fromLatin1(bad)), DatasetError) << bad;
            EXPECT_FALSE(dataset.IsOpen()) << bad;
        }
        EXPECT_THROW(dataset.OpenOn(QStringLiteral("no-such-connection"), QStringLiteral("other")), DatasetError);
        // Close after OpenOn closes the dataset but leaves the page's connection open, as the next
        // check shows.
        dataset.OpenOn(name, QStringLiteral("other"));
        dataset.Close();
        EXPECT_TRUE(QSqlDatabase::database(name, false).isOpen());
        dataset.OpenOn(name, QStringLiteral("my goods"));
    } // destroyed while open: the connection still stays
    {
        // Even after the dataset was destroyed while open, the connection stays open and reads the
        // same database.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        EXPECT_TRUE(db.isOpen());
        EXPECT_TRUE(db.tables().contains(QStringLiteral("other")));
        db.close();
    }
    // The connection is closed and removed so it does not outlive this test.
    QSqlDatabase::removeDatabase(name);
}

// Tables with a primary key print in key order, however their rows were
// stored; without one in the order the database keeps them. Read in batches
// (as MySQL and MariaDB are), every row still comes once and in that order.
TEST_F(SqlTableTest, RowsComeInKeyOrderInOneQueryOrInBatches) {
    {
        // Every table is filled in an order different from its key order; "loose" has no key, so
        // its stored order is the one expected.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-keyed"));
        db.setDatabaseName(m_file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Stored in another order than the key's.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE codes (code TEXT PRIMARY KEY, n INTEGER)")));
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO codes VALUES ('c', 1), ('e', 2), ('a', 3), ('d', 4), ('b', 5)")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE lots (lot TEXT, serial INTEGER, code TEXT, "
                                          "PRIMARY KEY (lot, serial))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO lots VALUES ('B', 1, 'b1'), ('A', 2, 'a2'), ('B', 0, 'b0'), "
                                          "('A', 1, 'a1'), ('A', 10, 'a10')")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE loose (code TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO loose VALUES ('z'), ('x'), ('y'), ('w'), ('v')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-keyed"));

    struct Case {
        const char* table;
        const char* field;
        QStringList key;
        std::vector<std::string> order;
    };
    // The two-column key sorts serial as an integer within each lot: "a10" comes after "a2", and
    // lot A before lot B.
    const Case cases[] = {
        {"codes", "code", {QStringLiteral("code")}, {"a", "b", "c", "d", "e"}},
        {"lots", "code", {QStringLiteral("lot"), QStringLiteral("serial")}, {"a1", "a2", "a10", "b0", "b1"}},
        {"loose", "code", {}, {"z", "x", "y", "w", "v"}},
    };
    for (const Case& c : cases) {
        // Batch sizes below, equal to and above the five rows, plus 0; each must give every row
        // once, in the same order.
        for (const int batch : {0, 1, 2, 5, 6}) {
            SCOPED_TRACE(std::string(c.table) + ", batches of " + std::to_string(batch));
            SqlTableDataset dataset;
            dataset.Open(table(QString::fromLatin1(c.table)));
            // Key() lists the primary key columns in the order they were declared, and is empty
            // for a table without a key.
            EXPECT_EQ(dataset.Key(), c.key);
            dataset.SetBatchRows(batch);
            EXPECT_EQ(dataset.CountRows(), 5);
            // The second pass checks that running again from First gives the same order and
            // counters starting at 0 again.
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<std::string> texts;
                std::vector<std::int64_t> counters;
                for (const auto& [counter, text] : run(dataset, c.field)) {
                    counters.push_back(counter);
                    texts.push_back(text);
                }
                EXPECT_EQ(texts, c.order);
                EXPECT_EQ(counters, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
            }
        }
    }
}

// The owner defaults to Form1; the dataset name is matched ignoring case and comes back as
// frDBDataSet1 or frDBDataSet2; the field may be quoted with either quote or left bare, and a dot
// inside quotes stays part of it. Other dataset names, an empty field and a plain name give
// nullopt.
TEST(FieldReferenceTest, FieldsOfTheAdapters) {
    struct Case {
        const char* text;
        std::optional<std::array<const char*, 3>> reference; // owner, dataset, field
    };
    const Case cases[] = {
        {"[frDBDataSet1.\"key1\"]", std::array{"Form1", "frDBDataSet1", "key1"}},
        {"frDBDataSet2.'Unit price'", std::array{"Form1", "frDBDataSet2", "Unit price"}},
        {"[Form2.frdbdataset1.NO]", std::array{"Form2", "frDBDataSet1", "NO"}},
        {"[frDBDataSet1.\"a.b\"]", std::array{"Form1", "frDBDataSet1", "a.b"}},
        {"[条形码编号]", std::nullopt},
        {"[ADOTable1.\"key1\"]", std::nullopt},
        {"[frDBDataSet1.\"\"]", std::nullopt},
        {"12345678", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto reference = tmpl::parseFieldReference(ansi(c.text));
        ASSERT_EQ(reference.has_value(), c.reference.has_value()) << c.text;
        if (reference) {
            EXPECT_EQ(reference->owner, (*c.reference)[0]) << c.text;
            EXPECT_EQ(reference->dataset, (*c.reference)[1]) << c.text;
            EXPECT_EQ(reference->field, (*c.reference)[2]) << c.text;
        }
    }
}

// A dataset of one row: field "f" = "row".
class OneRow final : public TfrDataset {
public:
    explicit OneRow(std::string_view name) : TfrDataset(AnsiString(name)) {}

protected:
    // The start row is ignored: every run begins on the one row and ends at the first Next.
    void SourceFirst(std::int64_t) override { m_done = false; }
    void SourceNext() override { m_done = true; }
    bool SourceEof() const override { return m_done; }
    // The dataset also claims a field named PAGE#, so the test can show that the system variable
    // answers before it.
    bool SourceHasField(std::string_view f) const override { return f == "f" || f == "PAGE#"; }
    // Field f gives "row" and PAGE# gives "field".
    Value SourceField(std::string_view f) const override { return Value::string(f == "f" ? "row" : "field"); }

private:
    bool m_done = false;
};

TEST(ReportNamesTest, TheHostFirstThenDictionarySystemVariablesAndFields) {
    tmpl::TfrReport report;
    report.ReportName = ansi("标签");
    // A name beginning with a space is a category: it is kept out of the variables, and the test
    // below finds it by neither spelling.
    report.Dictionary.Variables = {
        {ansi(" 分类"), ""}, // a category, never a variable
        {"Shared", "'dictionary'"}, {"Total", "Count * 2"}, {"Count", "21"}, {"Empty", ""}, {"Loop", "Loop + 1"},
    };
    report.Dictionary.FieldAliases = {{"Goods", "Form1.frDBDataSet2"}};
    OneRow band("frDBDataSet1"), other("frDBDataSet2");
    band.First();
    // Both datasets stand on their row, because fields are read from the row the dataset is on.
    other.First();
    // The host callback sets a value only for "Shared" and leaves the others unset, so they go on
    // to the dictionary, system variables and fields.
    ReportNames names(
        report,
        [](const AnsiString& name, std::optional<Value>& v) {
            if (name == "Shared")
                v = Value::string("host");
        },
        {&band, &other}, 45322.75); // 2024-01-31 18:00
    names.position.page = 3;
    names.position.totalPages = 7;
    names.position.line = 4;
    names.position.column = 2;
    // The band's dataset answers bare field names such as "f"; "other" is reached only by a
    // dataset name or by the alias Goods.
    names.position.bandDataset = &band;

    struct Case {
        const char* expression;
        Value value;
    };
    // Dictionary lookup ignores case: "total" finds Total, whose value "Count * 2" becomes 42 with
    // Count = 21. CURRENT# gives the same value as LINE#, and DATE and TIME are the whole and
    // fractional parts of the time given to ReportNames.
    const Case cases[] = {
        {"Shared", Value::string("host")}, // the host answers first
        {"total", Value::integer(42)},     // dictionary values are expressions
        {"Empty", Value()},
        {"PAGE#", Value::integer(3)}, // a system variable before a field of that name
        {"page#", Value::integer(3)},
        {"TOTALPAGES", Value::integer(7)},
        {"LINE#", Value::integer(4)},
        {"CURRENT#", Value::integer(4)},
        {"COLUMN#", Value::integer(2)},
        {"DATE", Value::dateTime(45322)},
        {"TIME", Value::dateTime(0.75)},
        {"REPORTNAME", Value::string(ansi("标签"))},
        {"f", Value::string("row")}, // a field of the band's dataset
        {"frDBDataSet2.\"f\"", Value::string("row")},
        {"Form1.frDBDataSet2.f", Value::string("row")},
        {"Goods.\"f\"", Value::string("row")}, // through a field alias
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateExpression(ansi(c.expression), names), c.value) << c.expression;
    // Asking for TOTALPAGES sets this flag.
    EXPECT_TRUE(names.totalPagesAsked);

    // A category under either spelling, a name found nowhere, a dataset not handed to ReportNames,
    // a field the dataset lacks, and a dictionary value that uses its own name all end in
    // ExpressionError.
    for (const char* unknown : {"分类", " 分类", "Nothing", "frDBDataSet3.\"f\"", "frDBDataSet2.\"g\"", "Loop"})
        EXPECT_THROW(evaluateExpression(ansi(unknown), names), ExpressionError) << unknown;
}

} // namespace
} // namespace mirel::engine
