// mirel-cli print, run as a program: label counts over the code store, the label
// variables from --var, --settings and the initial texts, an external table, the
// prepared report read back with `template dump`, the PDF, PNG and printer
// outputs, labels that cannot be painted, and bad input.

#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "support/PrintFixture.h"
#include "support/ReportBuilder.h"
#include "support/SymbolReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace mirel::engine {
namespace {

using mirel::test::ansi;
using mirel::test::pdfPageCount;
using mirel::test::runProgram;
using mirel::test::toolOutput;
using mirel::test::writeFile;

QString q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

class PrintCli : public mirel::test::CodeStoreFolder {
protected:
    PrintCli() : CodeStoreFolder(5) {}

    // A label per record: the serial with prefix and suffix, "no", the second data
    // field, a Code 128 of the code and a PDF417 of the 2D-code text.
    // `bandHeight` page units a label (at most 10 labels fit a page at 100);
    // `barType` the symbology of Bar1.
    QString labelTemplate(const char* name, std::string_view dataSource, int bandHeight = 100,
                          std::uint8_t barType = barcode::bcCode128B) const {
        tmpl::TfrReport report;
        auto page = test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
        page.band(tmpl::btMasterData, 40, bandHeight).FormatStr = AnsiString(dataSource);
        page.memo("Serial", 20, 40, 200, 20, {"[编头][条形码编号][编尾]"});
        page.memo("No", 20, 60, 200, 20, {"[no]"});
        page.memo("Data2", 20, 80, 200, 20, {"[数据扩充2]"});
        page.barcode("Bar1", 240, 40, 200, 50, "[frDBDataSet1.\"key1\"]").BarType = barType;
        page.pdf417("Pdf1", 460, 40, 200, 80, "[二维码]");
        const QString file = path(name);
        report.SaveToFile(file);
        return file;
    }
};

QJsonObject parse(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// The first memo lines of the objects named `name` in a prepared report, read
// back through `mirel-cli template dump`.
std::vector<std::string> dumpedTexts(const QString& frp, const char* name) {
    const auto r = runProgram({QStringLiteral("template"), QStringLiteral("dump"), frp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts;
    for (const QJsonValue& page : parse(r.out)[QStringLiteral("pages")].toArray())
        for (const QJsonValue& object : page[QStringLiteral("objects")].toArray())
            if (object[QStringLiteral("name")].toString() == QLatin1String(name))
                texts.push_back(object[QStringLiteral("memo")].toArray()[0].toString().toStdString());
    return texts;
}

// The same codes are printed again and again here: --allow-reprint says so.
QStringList printArgs(const QString& tmpl, const QString& db, const QString& frp, const QStringList& extra = {}) {
    return QStringList{QStringLiteral("print"), tmpl, QStringLiteral("--db"), db, QStringLiteral("--allow-reprint")} +
           extra + QStringList{QStringLiteral("--frp"), frp};
}

TEST_F(PrintCli, LabelsOverTheCodeStoreAreTheQuantityAtMost) {
    struct Case {
        const char* quantity; // nullptr: the default of 100
        int labels;
    };
    // Five codes in the store; halves round to the even neighbour. (A
    // quantity of 0 has no label to print: see below.)
    const Case cases[] = {{"3", 3}, {"10", 5}, {nullptr, 5}, {"2.5", 2}, {"3.5", 4}};
    for (const char* source : {"", "frDBDataSet1"}) {
        const QString tmpl = labelTemplate("label.frf", source);
        for (const Case& c : cases) {
            const QString frp = path("out.frp");
            QFile::remove(frp);
            const QStringList extra =
                c.quantity ? QStringList{QStringLiteral("--quantity"), QString::fromLatin1(c.quantity)} : QStringList{};
            const auto r = runProgram(printArgs(tmpl, m_db, frp, extra));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, "{\"pages\":1,\"labels\":" + std::to_string(c.labels) + "}\n") << source;
            EXPECT_EQ(dumpedTexts(frp, "Bar1").size(), static_cast<size_t>(c.labels));
        }
    }
}

// Data bands that find no record (an empty code store, a quantity of 0, a
// table without rows) leave no label to print: the job fails with one reason
// and writes nothing, in place of an empty page and exit 0. A template
// without data bands still prints its page.
TEST_F(PrintCli, NoLabelToPrintIsAFailureNotAnEmptyPage) {
    const QString empty = path("empty.csh");
    { const codes::LocalCodeStore created(empty); }
    const QString csv = path("rows.csv");
    writeFile(csv, "code;name\r\n");
    tmpl::TfrReport overTable;
    test::addPage(overTable).paper(720, 1080, 18, 18, 18, 18).band(tmpl::btMasterData, 40, 100).FormatStr =
        "frDBDataSet2";
    test::PageBuilder{overTable.Pages[0]}.memo("Name", 20, 40, 300, 20, {"[frDBDataSet2.\"name\"]"});
    const QString tableTemplate = path("table.frf");
    overTable.SaveToFile(tableTemplate);
    tmpl::TfrReport still;
    test::addPage(still).paper(720, 1080, 18, 18, 18, 18).memo("Title", 20, 40, 300, 20, {"ACME"});
    const QString stillTemplate = path("still.frf");
    still.SaveToFile(stillTemplate);

    struct Case {
        const char* what;
        QString templatePath;
        QString db;
        QStringList extra;
        const char* reason; // nullptr: the page prints
        const char* hint;   // a second line, or nullptr
    };
    const QString pdf = path("out.pdf");
    const Case cases[] = {
        {"an empty code store",
         labelTemplate("label.frf", ""),
         empty,
         {},
         "frDBDataSet1 holds no record",
         "the code store holds no codes to print"},
        {"an empty code store, named",
         labelTemplate("named.frf", "frDBDataSet1"),
         empty,
         {},
         "frDBDataSet1 holds no record",
         "the code store holds no codes to print"},
        {"a quantity of 0",
         labelTemplate("label.frf", ""),
         m_db,
         {QStringLiteral("--quantity"), QStringLiteral("0")},
         "frDBDataSet1 holds no record",
         "the quantity is 0"},
        {"a table without rows",
         tableTemplate,
         m_db,
         {QStringLiteral("--external"), QStringLiteral("CSV"), QStringLiteral("--connection"), csv},
         "frDBDataSet2 holds no record",
         nullptr},
        {"no data band", stillTemplate, empty, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pdf);
        const auto r = runProgram(QStringList{QStringLiteral("print"), c.templatePath, QStringLiteral("--db"), c.db,
                                              QStringLiteral("-o"), pdf} +
                                  c.extra);
        const auto logged = runProgram({QStringLiteral("log"), QStringLiteral("list"), QStringLiteral("--db"), c.db});
        ASSERT_EQ(logged.exitCode, 0) << logged.err;
        // This job's entry: the last naming its template (the log may hold
        // other tests' jobs).
        std::string lastJob;
        for (const QString& line : QString::fromStdString(logged.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (parse(line.toStdString())[QStringLiteral("template")].toString() == c.templatePath)
                lastJob = line.toStdString();
        ASSERT_FALSE(lastJob.empty()) << logged.out;
        if (!c.reason) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, "{\"pages\":1,\"labels\":0}\n");
            EXPECT_TRUE(QFile::exists(pdf));
            EXPECT_EQ(parse(lastJob)[QStringLiteral("result")].toString(), QStringLiteral("printed"));
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.hint ? 2 : 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        if (c.hint) {
            EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
        }
        EXPECT_FALSE(QFile::exists(pdf));
        const QJsonObject job = parse(lastJob);
        EXPECT_EQ(job[QStringLiteral("result")].toString(), QStringLiteral("failed"));
        EXPECT_NE(job[QStringLiteral("message")].toString().toStdString().find(c.reason), std::string::npos);
    }
}

TEST_F(PrintCli, PreparedLabelsHoldTheEvaluatedTexts) {
    const QString tmpl = labelTemplate("label.frf", "");
    const QString frp = path("out.frp");
    const auto r = runProgram(printArgs(tmpl, m_db, frp,
                                        {QStringLiteral("--quantity"), QStringLiteral("3"), QStringLiteral("--var"),
                                         q("编头=前缀"), QStringLiteral("--var"), q("二维码=第一行\n第二行")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"pages\":1,\"labels\":3}\n");
    // The serial and suffix are the main window's initial texts.
    EXPECT_EQ(dumpedTexts(frp, "Serial"),
              (std::vector<std::string>{"前缀0000000000**", "前缀0000000000**", "前缀0000000000**"}));
    EXPECT_EQ(dumpedTexts(frp, "No"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(dumpedTexts(frp, "Data2"), (std::vector<std::string>{"价格：3.5元", "价格：3.5元", "价格：3.5元"}));
    EXPECT_EQ(dumpedTexts(frp, "Bar1"), (std::vector<std::string>{m_codes[0], m_codes[1], m_codes[2]}));
    EXPECT_EQ(dumpedTexts(frp, "Pdf1"),
              (std::vector<std::string>{"第一行\r\n第二行", "第一行\r\n第二行", "第一行\r\n第二行"}));
}

TEST_F(PrintCli, LabelVariablesFromVarThenSettingsThenInitialTexts) {
    const QString tmpl = labelTemplate("label.frf", "");
    const QString ini = path("system.ini");
    // Written by the main window in the code page; kz02 is missing.
    writeFile(ini, ansi("[other]\r\ncxTextEdit2=no\r\n[kz]\r\nkz01=含量：90g\r\ncxTextEdit2=设置头\r\n"
                        "CXTEXTEDIT5 = 123\r\ncxTextEdit3=\r\n"));
    const QString frp = path("out.frp");
    auto r = runProgram(printArgs(
        tmpl, m_db, frp, {QStringLiteral("--settings"), ini, QStringLiteral("--quantity"), QStringLiteral("1")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dumpedTexts(frp, "Serial"), std::vector<std::string>{"设置头123"});
    EXPECT_EQ(dumpedTexts(frp, "Data2"), std::vector<std::string>{"价格：3.50元"});
    // A variable typed after the last settings save is what prints.
    r = runProgram(
        printArgs(tmpl, m_db, frp,
                  {QStringLiteral("--settings"), ini, QStringLiteral("--var"), q("编尾=尾"), QStringLiteral("--var"),
                   q("条形码编号=777"), QStringLiteral("--quantity"), QStringLiteral("1")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dumpedTexts(frp, "Serial"), std::vector<std::string>{"设置头777尾"});
}

class ExternalTable {
public:
    explicit ExternalTable(const QString& file) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-external"));
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral("CREATE TABLE \"货品\" (name TEXT, price REAL)")));
            EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO \"货品\" VALUES ('苹果', 3.5), ('梨', 2)")));
            EXPECT_TRUE(query.exec(QStringLiteral("CREATE TABLE keep (x)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make-external"));
    }
};

TEST_F(PrintCli, ExternalTableRowsAndItsCounter) {
    const QString file = path("shop.db");
    ExternalTable make(file);
    const QStringList external{QStringLiteral("--external"),   QStringLiteral("QSQLITE"),
                               QStringLiteral("--connection"), file,
                               QStringLiteral("--table"),      q("货品")};
    const QString frp = path("out.frp");

    // A band over the external adapter: one label per row, "no" counts them.
    auto r = runProgram(printArgs(labelTemplate("shop.frf", "frDBDataSet2"), m_db, frp, external));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"pages\":1,\"labels\":2}\n");
    EXPECT_EQ(dumpedTexts(frp, "No"), (std::vector<std::string>{"0", "1"}));

    // Over the code store while the table is open: the codes print, and "no"
    // answers the external counter, which does not move.
    r = runProgram(printArgs(labelTemplate("label.frf", ""), m_db, frp,
                             external + QStringList{QStringLiteral("--quantity"), QStringLiteral("3")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dumpedTexts(frp, "Bar1"), (std::vector<std::string>{m_codes[0], m_codes[1], m_codes[2]}));
    EXPECT_EQ(dumpedTexts(frp, "No"), (std::vector<std::string>{"0", "0", "0"}));
}

// A CSV file as the external source: GB18030 with semicolons and a quoted
// field, found out from its bytes, without --table. Each row is a label whose
// Code 128 zxing-cpp reads back from the PDF. A bad file prints nothing and
// names its line.
TEST_F(PrintCli, CsvRowsPrintAndABadFilePrintsNothing) {
    tmpl::TfrReport report;
    auto page = test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
    page.band(tmpl::btMasterData, 40, 150).FormatStr = "frDBDataSet2";
    page.memo("Name", 20, 40, 300, 20, {"[frDBDataSet2.\"品名\"] [no]"});
    page.barcode("Bar1", 20, 70, 400, 70, "[frDBDataSet2.\"code\"]").BarType = barcode::bcCode128B;
    const QString tmpl = path("csv.frf");
    report.SaveToFile(tmpl);
    const QString csv = path("货品 清单.csv");
    writeFile(csv, ansi("Code;品名\r\nA-0001;苹果\r\nA-0002;\"梨; 大\"\r\n\r\nA-0003;桃\r\n"));
    const QString pdf = path("labels.pdf");
    const QString frp = path("labels.frp");
    const auto r = runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db,
                               QStringLiteral("--external"), QStringLiteral("CSV"), QStringLiteral("--connection"), csv,
                               QStringLiteral("-o"), pdf, QStringLiteral("--frp"), frp});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"pages\":1,\"labels\":3}\n");
    EXPECT_EQ(dumpedTexts(frp, "Name"), (std::vector<std::string>{"苹果 0", "梨; 大 1", "桃 2"}));
    // Read a label's height at a time: zxing-cpp's reader of several symbols
    // in one image stops on an assertion when it meets one symbol twice.
    std::set<std::string> codes;
    for (const QImage& image : mirel::test::pdfPages(pdf, path("pages"))) {
        const int label = image.height() * 150 / 1080;
        for (int top = 0; top + label <= image.height(); top += label / 6)
            if (const auto code =
                    mirel::test::readSymbol(image.copy(0, top, image.width(), label), ZXing::BarcodeFormat::Code128))
                codes.insert(*code);
    }
    EXPECT_EQ(codes, (std::set<std::string>{"A-0001", "A-0002", "A-0003"}));

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a ragged row", "Code;品名\nA-1;苹果\nA-2\n", ", line 3: 1 field where the header row has 2"},
        {"a quote never closed", "Code,品名\nA-1,\"苹果\nA-2,梨\n", ", line 2: the quote"},
        {"undecodable bytes", "Code,品名\nA-1,\xFF\xFF\n", ", line 2: bytes that are neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pdf);
        writeFile(csv, c.bytes);
        const auto bad =
            runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db, QStringLiteral("--external"),
                        QStringLiteral("csv"), QStringLiteral("--connection"), csv, QStringLiteral("-o"), pdf});
        EXPECT_EQ(bad.exitCode, 1);
        EXPECT_TRUE(bad.out.empty()) << bad.out;
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_NE(bad.err.find(csv.toStdString() + c.message), std::string::npos) << bad.err;
        EXPECT_FALSE(QFile::exists(pdf));
    }

    // Without the file: a wrong command line.
    const auto noFile = runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db,
                                    QStringLiteral("--external"), QStringLiteral("CSV"), QStringLiteral("-o"), pdf});
    EXPECT_EQ(noFile.exitCode, 2) << noFile.err;
}

TEST_F(PrintCli, BadInputIsOneLineOnStderrAndNoOutput) {
    const QString tmpl = labelTemplate("label.frf", "");
    const QString refused = path("future.frf");
    writeFile(refused, std::string("\x1A", 1) + std::string(20, '\0'));
    tmpl::TfrReport broken;
    test::addPage(broken).band(tmpl::btMasterData, 0, 20);
    test::PageBuilder{broken.Pages[0]}.memo("Memo1", 0, 0, 100, 20, {"[没有这个]"});
    const QString brokenPath = path("broken.frf");
    broken.SaveToFile(brokenPath);
    const QString shop = path("shop.db");
    ExternalTable make(shop);
    const QString notDb = path("not.db");
    writeFile(notDb, "this is no database, it is a text file of more than a few bytes\n");

    struct Case {
        const char* what;
        QStringList args;
        const char* inMessage;
    };
    const QString frp = path("out.frp");
    const auto ext = [&](const QString& driver, const QString& table) {
        return printArgs(tmpl, m_db, frp,
                         {QStringLiteral("--external"), driver, QStringLiteral("--connection"), shop,
                          QStringLiteral("--table"), table});
    };
    const Case cases[] = {
        {"missing template", printArgs(path("none.frf"), m_db, frp), "none.frf"},
        {"refused template", printArgs(refused, m_db, frp), "不支持的FRF格式"},
        {"expression error", printArgs(brokenPath, m_db, frp), "没有这个"},
        {"missing code store", printArgs(tmpl, path("none.csh"), frp), "none.csh"},
        {"not a code store", printArgs(tmpl, notDb, frp), "not.db"},
        {"external table missing", ext(QStringLiteral("QSQLITE"), QStringLiteral("keep; drop table keep")),
         "keep; drop table keep"},
        {"external driver unknown", ext(QStringLiteral("QNOSUCH"), q("货品")), "QNOSUCH"},
        {"external SQLite file not named",
         printArgs(tmpl, m_db, frp,
                   {QStringLiteral("--external"), QStringLiteral("QSQLITE"), QStringLiteral("--connection"),
                    QStringLiteral("  "), QStringLiteral("--table"), q("货品")}),
         "no database file named"},
    };
    for (const Case& c : cases) {
        const auto r = runProgram(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(QFile::exists(frp)) << c.what;
    }
    // The table name was never run as SQL.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check-external"));
    db.setDatabaseName(shop);
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(db.tables().contains(QStringLiteral("keep")));
    db.close();
}

TEST_F(PrintCli, CommandLineMistakes) {
    const QString tmpl = labelTemplate("label.frf", "");
    const QString frp = path("out.frp");
    const QStringList cases[] = {
        {QStringLiteral("print"), tmpl},                                               // no --frp
        printArgs(tmpl, m_db, frp, {QStringLiteral("--var"), QStringLiteral("no=5")}), // the counter
        printArgs(tmpl, m_db, frp, {QStringLiteral("--var"), QStringLiteral("NO=5")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--var"), q("数量=many")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--quantity"), QStringLiteral("x")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--external"), QStringLiteral("QSQLITE")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--dpi"), QStringLiteral("300")}), // no --png
        printArgs(tmpl, m_db, frp,
                  {QStringLiteral("--png"), path("png"), QStringLiteral("--dpi"), QStringLiteral("0")}),
        printArgs(tmpl, m_db, frp,
                  {QStringLiteral("--png"), path("png"), QStringLiteral("--dpi"), QStringLiteral("x")}),
        // The printer's time to take the job: seconds above 0.
        printArgs(tmpl, m_db, frp, {QStringLiteral("--printer-timeout"), QStringLiteral("0")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--printer-timeout"), QStringLiteral("-5")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--printer-timeout"), QStringLiteral("soon")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--printer-timeout"), QString()}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--printer-timeout"), QStringLiteral("nan")}),
        printArgs(tmpl, m_db, frp, {QStringLiteral("--printer-timeout"), QStringLiteral("1e12")}),
    };
    for (const QStringList& args : cases) {
        const auto r = runProgram(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(QFile::exists(frp));
        EXPECT_FALSE(QFile::exists(path("png")));
    }
}

TEST_F(PrintCli, PdfPngAndPreparedReportTogether) {
    // Two labels a page: five codes are three pages.
    const QString tmpl = labelTemplate("label.frf", "", 500);
    const QString pdf = path("labels.pdf");
    const QString png = path("pages");
    const QString frp = path("labels.frp");
    const auto r = runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db, QStringLiteral("-o"), pdf,
                               QStringLiteral("--png"), png, QStringLiteral("--dpi"), QStringLiteral("150"),
                               QStringLiteral("--frp"), frp});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"pages\":3,\"labels\":5}\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(pdfPageCount(pdf), 3);
    EXPECT_EQ(QDir(png).entryList(QDir::Files),
              QStringList(
                  {QStringLiteral("page-0001.png"), QStringLiteral("page-0002.png"), QStringLiteral("page-0003.png")}));
    const QImage page(QDir(png).filePath(QStringLiteral("page-0003.png")));
    EXPECT_NEAR(page.dotsPerMeterX() * 0.0254, 150, 0.5);
    EXPECT_EQ(page.width(), 1181); // 200 mm at 150 dpi
    EXPECT_EQ(dumpedTexts(frp, "Bar1").size(), 5u);

    // Each output alone; the PNG pages at 300 dpi unless told.
    QDir(png).removeRecursively();
    QFile::remove(pdf);
    const auto onlyPdf =
        runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db, QStringLiteral("--quantity"),
                    QStringLiteral("2"), QStringLiteral("--allow-reprint"), QStringLiteral("--output"), pdf});
    ASSERT_EQ(onlyPdf.exitCode, 0) << onlyPdf.err;
    EXPECT_EQ(onlyPdf.out, "{\"pages\":1,\"labels\":2}\n");
    EXPECT_EQ(pdfPageCount(pdf), 1);
    EXPECT_FALSE(QFile::exists(png));
    const auto onlyPng =
        runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db, QStringLiteral("--quantity"),
                    QStringLiteral("2"), QStringLiteral("--allow-reprint"), QStringLiteral("--png"), png});
    ASSERT_EQ(onlyPng.exitCode, 0) << onlyPng.err;
    EXPECT_EQ(QImage(QDir(png).filePath(QStringLiteral("page-0001.png"))).width(), 2362);
}

TEST_F(PrintCli, SymbolsThatCannotBePrintedAreListedBeforeAnythingIsWritten) {
    // An EAN-13 of the store's codes, which are letters and digits: no label
    // can get its barcode (never the sample number). Each is named on stderr
    // with its label before anything is written; with --keep-going the labels
    // print without it, and the job still fails.
    const QString tmpl = labelTemplate("ean.frf", "", 100, barcode::bcCodeEAN13);
    for (const bool keepGoing : {false, true}) {
        const QString pdf = path(keepGoing ? "kept.pdf" : "labels.pdf");
        const QString frp = path(keepGoing ? "kept.frp" : "labels.frp");
        QStringList args{QStringLiteral("print"),      tmpl,
                         QStringLiteral("--db"),       m_db,
                         QStringLiteral("--quantity"), QStringLiteral("3"),
                         QStringLiteral("-o"),         pdf,
                         QStringLiteral("--frp"),      frp};
        if (keepGoing)
            args << QStringLiteral("--keep-going");
        const auto r = runProgram(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, keepGoing ? "{\"pages\":1,\"labels\":3}\n" : "");
        // One line a symbol; without --keep-going one more that says nothing was printed.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), keepGoing ? 3 : 4) << r.err;
        EXPECT_EQ(r.err.find("nothing was printed") != std::string::npos, !keepGoing) << r.err;
        size_t from = 0;
        for (int i = 0; i < 3; ++i) {
            const std::string line = "page 1, label " + std::to_string(i + 1) + ", object Bar1: \"" +
                                     m_codes[static_cast<size_t>(i)] + "\" is not a number";
            from = r.err.find(line, from);
            ASSERT_NE(from, std::string::npos) << line << "\n" << r.err;
        }
        EXPECT_EQ(QFile::exists(pdf), keepGoing);
        EXPECT_EQ(QFile::exists(frp), keepGoing);
        if (keepGoing) {
            EXPECT_EQ(pdfPageCount(pdf), 1);
            const QString text = toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            EXPECT_FALSE(text.contains(QStringLiteral("12345678"))) << text.toStdString();
        }
        // The register says which prints went out with their symbols blank.
        codes::LocalCodeStore store(m_db);
        for (size_t i = 0; i < 4; ++i) {
            const codes::CodeHistory history = store.verify(m_codes[i], false);
            EXPECT_EQ(history.printed, keepGoing && i < 3 ? 1 : 0) << i;
            if (!history.prints.empty()) {
                EXPECT_TRUE(history.prints.front().blank) << i;
            }
        }
    }
}

TEST_F(PrintCli, AnOutputThatCannotBeWrittenFailsTheJob) {
    const QString tmpl = labelTemplate("label.frf", "");
    mirel::test::writeFile(path("file"), "x");
    struct Case {
        QStringList output;
        const char* inMessage;
    };
    const Case cases[] = {
        {{QStringLiteral("-o"), path("missing/folder/labels.pdf")}, "labels.pdf"},
        {{QStringLiteral("--png"), path("file")}, "file"}, // a file where the folder should be
    };
    for (const Case& c : cases) {
        const auto r = runProgram(QStringList{QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db} + c.output);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << r.err;
    }
}

// A database that cannot be reached is named without its password: the
// connection text is shown masked, and the driver's own message, which may
// quote what it was given, is cleared of it.
TEST_F(PrintCli, PasswordsNeverAppearInMessages) {
    const QString tmpl = labelTemplate("label.frf", "frDBDataSet2");
    const struct {
        const char* driver;
        const char* connection;
    } cases[] = {
        {"QPSQL", "Host=127.0.0.1;Port=1;User=shop;Password=Pa55%1word;Database=labels"},
        {"QMYSQL", "Host=127.0.0.1;Port=1;User=shop;PWD=Pa55%1word;Database=labels"},
        {"QODBC", "DSN=no-such-dsn;UID=shop;PWD=Pa55%1word"},
    };
    for (const auto& c : cases) {
        if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(c.driver)))
            continue;
        const auto r = runProgram(
            printArgs(tmpl, m_db, path("out.frp"),
                      {QStringLiteral("--external"), QString::fromLatin1(c.driver), QStringLiteral("--connection"),
                       QString::fromLatin1(c.connection), QStringLiteral("--table"), QStringLiteral("labels")}));
        EXPECT_EQ(r.exitCode, 1) << c.driver;
        EXPECT_EQ(r.err.find("Pa55"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("=***"), std::string::npos) << r.err;
        // One line, though a driver's message may run over several.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(PrintCli, AnUnknownPrinterIsNamedWithTheInstalledOnes) {
    const QString tmpl = labelTemplate("label.frf", "");
    const QString pdf = path("labels.pdf");
    const auto r = runProgram({QStringLiteral("print"), tmpl, QStringLiteral("--db"), m_db, QStringLiteral("-o"), pdf,
                               QStringLiteral("--printer"), q("没有的打印机")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("没有的打印机: no such printer"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("installed"), std::string::npos) << r.err;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        EXPECT_NE(r.err.find(name.toStdString()), std::string::npos) << r.err;
    // Nothing was prepared or written.
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
} // namespace mirel::engine
