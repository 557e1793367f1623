// CSV files as label data: encodings, separators and quoting told from the
// bytes, rows read from any place on, files that fail the check named with
// their line, and the external adapter over a CSV file.

#include "engine/CsvFile.h"
#include "engine/SqlTableDataset.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirel::engine {
namespace {

using mirel::test::ansi;
using mirel::test::writeFile;

using Rows = std::vector<std::vector<std::string>>;

// Every row from `first` on, as UTF-8.
Rows readAll(const CsvFile& file, std::int64_t first = 0) {
    // Fields are turned into UTF-8 so the expectations can be written as literals whatever
    // encoding the file had; next() returns false once no row is left.
    Rows rows;
    CsvFile::Reader reader = file.read(first);
    std::vector<AnsiString> fields;
    while (reader.next(fields)) {
        std::vector<std::string>& row = rows.emplace_back();
        for (const AnsiString& field : fields)
            row.push_back(core::toUtf8(field));
    }
    return rows;
}

// Each test writes its files into a temporary directory that goes away with the fixture.
class CsvFileTest : public ::testing::Test {
protected:
    // Writes the bytes unchanged and gives the path; calls with the same name overwrite the same
    // file.
    QString file(std::string_view bytes, const char* name = "data.csv") {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        writeFile(path, bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

// Each case gives raw bytes and what must be detected from them: encoding, separator, header
// names, row count and the rows themselves.
TEST_F(CsvFileTest, ReadsWhatSpreadsheetsSave) {
    struct Case {
        const char* what;
        std::string bytes;
        CsvFile::Encoding encoding;
        char separator;
        QStringList names;
        Rows rows;
    };
    const auto utf8 = CsvFile::Encoding::Utf8;
    const auto gb = CsvFile::Encoding::Gb18030;
    const Case cases[] = {
        {"commas, LF", "品名,价格\n苹果,3.5\n梨,2\n", utf8, ',', {"品名", "价格"}, {{"苹果", "3.5"}, {"梨", "2"}}},
        {"tabs, CR LF, byte-order mark",
         "\xEF\xBB\xBFname\tprice\r\napple\t3.5\r\n",
         utf8,
         '\t',
         {"name", "price"},
         {{"apple", "3.5"}}},
        {"semicolons, quoted separators, line breaks and quotes",
         "a;b\r\n\"x;y\";\"line 1\nline 2\"\r\n\"say \"\"hi\"\"\";\r\n",
         utf8,
         ';',
         {"a", "b"},
         {{"x;y", "line 1\nline 2"}, {"say \"hi\"", ""}}},
        {"GB18030 (GBK) bytes",
         ansi("品名,价格\n苹果,3.5\n𠀀,4\n"),
         gb,
         ',',
         {"品名", "价格"},
         {{"苹果", "3.5"}, {"𠀀", "4"}}},
        {"a separator inside quotes of the header is not counted",
         "\"a,b\";c\n1;2\n",
         utf8,
         ';',
         {"a,b", "c"},
         {{"1", "2"}}},
        {"empty lines passed over, CR line ends, no last line end",
         "a,b\r\r1,2\r\r\r3,4",
         utf8,
         ',',
         {"a", "b"},
         {{"1", "2"}, {"3", "4"}}},
        {"a quote inside a field that does not begin with one",
         "size,n\n12\" pipe,3\n",
         utf8,
         ',',
         {"size", "n"},
         {{"12\" pipe", "3"}}},
        {"one field, no separator", "code\nA1\nA2\n", utf8, ',', {"code"}, {{"A1"}, {"A2"}}},
        {"header only", "a,b\n", utf8, ',', {"a", "b"}, {}},
        {"empty fields and names trimmed", " a , b ,\n,,\n", utf8, ',', {"a", "b", ""}, {{"", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvFile csv(file(c.bytes));
        EXPECT_EQ(csv.encoding(), c.encoding);
        EXPECT_EQ(csv.separator(), c.separator);
        EXPECT_EQ(csv.fieldNames(), c.names);
        // rows() counts data rows without the header: "header only" gives 0, and the semicolon
        // case gives 2 although its data spans three physical lines, because a quoted line break
        // joins two of them.
        EXPECT_EQ(csv.rows(), static_cast<std::int64_t>(c.rows.size()));
        EXPECT_EQ(readAll(csv), c.rows);
    }
}

// line is the physical line, counted from 1, where the fault is found; a file with no header row
// gets only the path. The file name has non-ASCII characters and a space, and the message must
// begin with it as given.
TEST_F(CsvFileTest, BadFilesAreNamedWithTheirLine) {
    struct Case {
        const char* what;
        std::string bytes;
        int line; // 0: the file has no line to name
        const char* reason;
    };
    const Case cases[] = {
        {"a row short of a field", "a,b\n1,2\n3\n", 3, "1 field where the header row has 2"},
        {"a row with a field too many", "a,b\n1,2,3\n", 2, "3 fields where the header row has 2"},
        {"a quote never closed", "a,b\n1,2\n3,\"open\n4,5\n", 3, "never closed"},
        {"text after a closing quote", "a,b\n\"x\"y,2\n", 2, "text after the closing quote"},
        {"bytes of no encoding", "a,b\n1,2\n\xFF\xFE,3\n", 3, "neither UTF-8 nor GB18030"},
        {"UTF-8 with one bad byte far down", "名,价\n苹果,1\n梨,1\n枣\x80,2\n", 4, "neither UTF-8 nor GB18030"},
        {"GB18030 cut off at the end", ansi("名,价\n苹果,1") + "\xB9", 2, "neither UTF-8 nor GB18030"},
        {"a UTF-8 mark before GBK bytes",
         "\xEF\xBB\xBF"
         "a,b\n\xC4\xE3,1\n",
         2, "UTF-8 mark"},
        {"an empty file", "", 0, "no header row"},
        {"empty lines only", "\n\r\n\n", 0, "no header row"},
        {"two fields of one name", "code,Code\n1,2\n", 1, "the same name \"Code\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file(c.bytes, "坏的 文件.csv");
        try {
            CsvFile csv(path);
            ADD_FAILURE() << "read without a word";
        } catch (const CsvError& e) {
            const std::string message = e.what();
            // With a line: "<path>, line <n>: "; without one: "<path>: ".
            const std::string where =
                c.line > 0 ? path.toStdString() + ", line " + std::to_string(c.line) + ": " : path.toStdString() + ": ";
            // rfind at position 0 finds a match only at the start, so this checks that the message
            // begins with the path.
            EXPECT_EQ(message.rfind(where, 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
    // A file that does not exist is also a CsvError, its message holding the file name and "cannot
    // open".
    try {
        CsvFile csv(m_dir.filePath(QStringLiteral("none.csv")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const CsvError& e) {
        EXPECT_NE(std::string(e.what()).find("none.csv: cannot open"), std::string::npos) << e.what();
    }
}

// Rows are read from any place on without reading the rows before: a grid
// shows row 700 of a large file, a run starts at the first.
TEST_F(CsvFileTest, ReadsFromAnyRowOn) {
    // The header plus 1000 rows, the rows with a quoted line break taking two lines each.
    std::string bytes = "n,text\n";
    for (int i = 0; i < 1000; ++i) {
        bytes += std::to_string(i);
        // Every seventh row's text runs over two lines.
        bytes += i % 7 == 0 ? ",\"first\nsecond\"\n" : ",plain\n";
    }
    const CsvFile csv(file(bytes));
    // i % 7 == 0 holds for 143 values from 0 to 994, so the file has 1 + 1000 + 143 = 1144 lines,
    // yet rows() must count 1000 rows.
    ASSERT_EQ(csv.rows(), 1000);
    for (const std::int64_t first : {0, 1, 255, 256, 257, 700, 999}) {
        const Rows rows = readAll(csv, first);
        ASSERT_EQ(rows.size(), static_cast<size_t>(1000 - first)) << first;
        EXPECT_EQ(rows.front()[0], std::to_string(first));
        // Starts 0 and 700 are multiples of 7, so their first row has the two-line text; 999 % 7
        // is 5, so the last row is plain.
        EXPECT_EQ(rows.front()[1], first % 7 == 0 ? "first\nsecond" : "plain");
        EXPECT_EQ(rows.back()[0], "999");
    }
    // A start at or past the last row gives no rows and no error.
    EXPECT_TRUE(readAll(csv, 1000).empty());
    EXPECT_TRUE(readAll(csv, 5000).empty());
}

// The external adapter over a CSV file: one record per row, fields by name
// with letter case ignored, each a text as it stands (leading zeros kept).
TEST_F(CsvFileTest, TheExternalAdapterReadsACsvFile) {
    // The header keeps its case ("Code"); the lookups below use "CODE" and "code".
    const QString path = file("Code,品名\n007,苹果\n010,梨\n");
    SqlTableDataset dataset;
    // The ExternalTable's driver is "csv" here and "CSV" below, and both are accepted.
    dataset.Open({QStringLiteral("csv"), path, QString()});
    ASSERT_TRUE(dataset.IsOpen());
    EXPECT_EQ(dataset.FieldNames(), (QStringList{"Code", "品名"}));
    EXPECT_EQ(dataset.CountRows(), 2);
    EXPECT_EQ(dataset.RecordCountHint(), 2);
    std::vector<std::pair<std::int64_t, std::string>> seen;
    // RecNo counts from 0 on the first row.
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
        const std::optional<Value> code = dataset.FieldValue("CODE");
        const std::optional<Value> name = dataset.FieldValue(ansi("品名"));
        ASSERT_TRUE(code && name && code->isString());
        seen.emplace_back(dataset.RecNo(), code->toString() + " " + core::toUtf8(name->toString()));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{{0, "007 苹果"}, {1, "010 梨"}}));
    // A name that is not a field gives no value at all, not an empty one.
    EXPECT_FALSE(dataset.FieldValue("price"));
    // A second run reads the file again from its first row.
    dataset.First();
    EXPECT_EQ(dataset.FieldValue("code")->toString(), "007");
    dataset.Close();
    EXPECT_FALSE(dataset.IsOpen());

    // A bad file leaves the adapter closed, with the file and line said.
    const QString bad = file("a,b\n1\n", "bad.csv");
    try {
        dataset.Open({QStringLiteral("CSV"), bad, QString()});
        ADD_FAILURE() << "a bad file opened";
    } catch (const DatasetError& e) {
        EXPECT_NE(std::string(e.what()).find(bad.toStdString() + ", line 2: "), std::string::npos) << e.what();
    }
    EXPECT_FALSE(dataset.IsOpen());
    // A blank path fails to open as well.
    EXPECT_THROW(dataset.Open({QStringLiteral("CSV"), QStringLiteral(" "), QString()}), DatasetError);
}

} // namespace
} // namespace mirel::engine
