// What a print job records against races, second prints and kills, with
// mirel-cli print and log reprint run as programs over both kinds of store
// (the local SQLite file and the suite's PostgreSQL server): a generation
// while a print runs, two prints at once, a second print of the same codes,
// and a kill -9 at every step of the run (the test hook MIREL_STOP_AT), after
// which the outputs, the job log and the register agree.

#include "codes/StoreFixture.h"

#include "codes/CodeStore.h"
#include "support/CupsServer.h"
#include "support/ReportBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace mirel::jobs {
namespace {

using mirel::test::CupsServer;
using mirel::test::SocketPrinter;
using mirel::test::StoreFixture;
using mirel::test::StoreKind;

// The state letter of a process in /proc ('T' when stopped), or 0 when it is gone.
char processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line[close + 2] : 0;
}

// A mirel-cli that stops itself (SIGSTOP) at a step of its print run, for the
// test to do something there, then goes on.
class StoppedProgram {
public:
    StoppedProgram(const QStringList& args, const QString& step) {
        m_process.setProgram(QStringLiteral(MIREL_BIN_DIR "/mirel-cli"));
        m_process.setArguments(args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MIREL_STOP_AT"), step + QStringLiteral(":stop"));
        m_process.setProcessEnvironment(env);
        m_process.start();
        m_process.waitForStarted();
    }
    ~StoppedProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
            m_process.waitForFinished();
        }
    }
    // True once the program stopped at its step (false when it ended first).
    bool waitStopped() {
        for (int i = 0; i < 6000; ++i) {
            const char state = processState(m_process.processId());
            if (state == 'T' || state == 't')
                return true;
            if (state == 0 || state == 'Z')
                return false;
            QThread::msleep(10);
        }
        return false;
    }
    mirel::test::ProcessResult goOn() {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        mirel::test::ProcessResult result;
        if (!m_process.waitForFinished(120000))
            return result;
        result.out = m_process.readAllStandardOutput().toStdString();
        result.err = m_process.readAllStandardError().toStdString();
        result.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        return result;
    }

private:
    QProcess m_process;
};

class PrintRecord : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_fixture = std::make_unique<StoreFixture>(GetParam());
        mirel::test::requireStore(*m_fixture);
        if (IsSkipped() || HasFatalFailure())
            return;
        // The job log of the programs this test starts is in a home folder of its own.
        qputenv("MIREL_HOME", path("home").toUtf8());
        QDir().mkpath(path("home"));
        m_store = m_fixture->open();
        tmpl::TfrReport report;
        auto page = engine::test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
        page.band(tmpl::btMasterData, 40, 100);
        page.barcode("Bar1", 40, 40, 300, 50, "[frDBDataSet1.\"key1\"]").BarType = barcode::bcCode128B;
        m_template = path("label.frf");
        report.SaveToFile(m_template);
    }
    void TearDown() override {
        qunsetenv("MIREL_HOME");
        qunsetenv("MIREL_STOP_AT");
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QStringList storeArgs() const {
        return {QStringLiteral("--store"), m_fixture->storeArgument(), QStringLiteral("--station"),
                QStringLiteral("test")};
    }
    QStringList printArgs(int quantity, const QStringList& extra) const {
        return QStringList{QStringLiteral("print"), m_template, QStringLiteral("--quantity"),
                           QString::number(quantity)} +
               storeArgs() + extra;
    }
    // Fresh codes in the store: its records become these.
    std::vector<std::string> generate(const char* seed, int count) {
        codes::CodeList list;
        EXPECT_TRUE(m_store->generate(seed, count, list));
        std::vector<std::string> codes;
        for (auto reader = m_store->reader(); !reader.atEnd(); reader.next())
            codes.push_back(reader.current().key1);
        return codes;
    }
    std::int64_t printed(const std::string& code) const { return m_store->verify(code, false).printed; }
    std::vector<QJsonObject> logged() const {
        const auto r =
            mirel::test::runProgram(QStringList{QStringLiteral("log"), QStringLiteral("list")} + storeArgs());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<QJsonObject> jobs;
        for (const QString& line : QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            jobs.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return jobs;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<codes::CodeStore> m_store;
    QString m_template;
};

// Another window of the station generates new codes while the print runs:
// the labels and the register hold the codes the job took when it started,
// whether the generation comes while the labels are prepared or after they
// went out.
TEST_P(PrintRecord, APrintWhileCodesAreGeneratedRegistersWhatItPrinted) {
    int round = 0;
    for (const char* step : {"codes-taken", "outputs-written"}) {
        SCOPED_TRACE(step);
        const std::string seed = "race" + std::to_string(++round);
        const std::vector<std::string> printedCodes = generate((seed + "a").c_str(), 40);
        const QString pdf = path("race.pdf");
        StoppedProgram print(printArgs(40, {QStringLiteral("-o"), pdf}), QString::fromLatin1(step));
        ASSERT_TRUE(print.waitStopped());
        const std::vector<std::string> fresh = generate((seed + "b").c_str(), 40);
        const auto r = print.goOn();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (size_t i = 0; i < 40; ++i) {
            EXPECT_EQ(printed(printedCodes[i]), 1) << i;
            EXPECT_EQ(printed(fresh[i]), 0) << i;
        }
        const QJsonObject job = logged().back();
        EXPECT_EQ(job["result"].toString(), QStringLiteral("printed"));
        EXPECT_EQ(job["codes"].toInt(), 40);
        EXPECT_EQ(job["first_code"].toString().toStdString(), printedCodes.front());
        EXPECT_EQ(job["last_code"].toString().toStdString(), printedCodes.back());
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
}

// A second print of the same codes is refused, naming them, unless asked
// for; then it is logged as a reprint of the first job and registered so.
// Codes imported again after they were issued count as printed before.
TEST_P(PrintRecord, ASecondPrintOfTheSameCodesOnlyWhenAskedFor) {
    const std::vector<std::string> codes = generate("twice", 5);
    const auto first = mirel::test::runProgram(printArgs(5, {QStringLiteral("-o"), path("first.pdf")}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto refused = mirel::test::runProgram(printArgs(3, {QStringLiteral("-o"), path("second.pdf")}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("3 codes of this job were printed before (" + codes[0] + ", " + codes[1]),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--allow-reprint"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(path("second.pdf")));
    EXPECT_EQ(logged().size(), 1u);
    EXPECT_EQ(printed(codes[0]), 1);

    const auto again = mirel::test::runProgram(
        printArgs(3, {QStringLiteral("-o"), path("second.pdf"), QStringLiteral("--allow-reprint")}));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(QFileInfo::exists(path("second.pdf")));
    EXPECT_EQ(printed(codes[0]), 2);
    EXPECT_EQ(printed(codes[3]), 1);
    const std::vector<QJsonObject> jobs = logged();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1]["reprint_of"].toInt(), 1);
    EXPECT_EQ(jobs[1]["codes"].toInt(), 3);
    EXPECT_EQ(m_store->verify(codes[0], false).prints.front().job, QStringLiteral("2 (reprint of 1)"));

    // Imported again after they were issued: the import said so, print says so too.
    codes::CodeList list;
    ASSERT_TRUE(m_store->importBytes("1 " + codes[4] + "\r\n2 FRESH-ONE\r\n", list));
    const auto reimported = mirel::test::runProgram(printArgs(2, {QStringLiteral("-o"), path("third.pdf")}));
    EXPECT_EQ(reimported.exitCode, 1);
    EXPECT_NE(reimported.err.find("1 codes of this job were printed before (" + codes[4] + ")"), std::string::npos)
        << reimported.err;
}

// Two prints of the same codes at once: the one that takes its codes while
// the other prints finds them printed at its check and prints nothing; each
// code printed once, each log entry finished.
TEST_P(PrintRecord, TwoPrintsAtOnce) {
    const std::vector<std::string> codes = generate("atonce", 6);
    StoppedProgram slow(printArgs(6, {QStringLiteral("-o"), path("slow.pdf")}), QStringLiteral("codes-taken"));
    ASSERT_TRUE(slow.waitStopped());
    const auto quick = mirel::test::runProgram(printArgs(6, {QStringLiteral("-o"), path("quick.pdf")}));
    ASSERT_EQ(quick.exitCode, 0) << quick.err;
    const auto late = slow.goOn();
    EXPECT_EQ(late.exitCode, 1) << late.err;
    EXPECT_FALSE(QFileInfo::exists(path("slow.pdf")));
    for (const std::string& code : codes)
        EXPECT_EQ(printed(code), 1);

    // Stopped after it reserved its codes: the other is refused, even with
    // --allow-reprint, while the first prints them.
    const std::vector<std::string> reserved = generate("atonce1", 3);
    StoppedProgram first(printArgs(3, {QStringLiteral("-o"), path("first.pdf")}), QStringLiteral("log-begun"));
    ASSERT_TRUE(first.waitStopped());
    for (const bool anyway : {false, true}) {
        QStringList extra{QStringLiteral("-o"), path("second.pdf")};
        if (anyway)
            extra << QStringLiteral("--allow-reprint");
        const auto refused = mirel::test::runProgram(printArgs(3, extra));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("3 codes of this job are being printed by another job now (" + reserved[0]),
                  std::string::npos)
            << refused.err;
    }
    const auto firstEnd = first.goOn();
    ASSERT_EQ(firstEnd.exitCode, 0) << firstEnd.err;
    EXPECT_FALSE(QFileInfo::exists(path("second.pdf")));
    for (const std::string& code : reserved)
        EXPECT_EQ(printed(code), 1);

    // Two prints of different codes at once: one stopped inside its run while
    // the other runs whole; both finish, each with its own codes.
    const std::vector<std::string> more = generate("atonce2", 4);
    StoppedProgram held(printArgs(2, {QStringLiteral("-o"), path("held.pdf")}), QStringLiteral("outputs-written"));
    ASSERT_TRUE(held.waitStopped());
    codes::CodeList list;
    std::string lines;
    for (size_t i = 2; i < 4; ++i)
        lines += std::to_string(i + 1) + " " + more[i] + "\r\n";
    auto other = m_fixture->open();
    {
        // The other station's window replaced the records with the last two codes.
        ASSERT_TRUE(other->importBytes(lines, list));
    }
    const auto second = mirel::test::runProgram(printArgs(2, {QStringLiteral("-o"), path("other.pdf")}));
    EXPECT_EQ(second.exitCode, 1) << "imported codes were issued before: " << second.err;
    const auto allowed = mirel::test::runProgram(
        printArgs(2, {QStringLiteral("-o"), path("other.pdf"), QStringLiteral("--allow-reprint")}));
    ASSERT_EQ(allowed.exitCode, 0) << allowed.err;
    const auto heldEnd = held.goOn();
    ASSERT_EQ(heldEnd.exitCode, 0) << heldEnd.err;
    for (const std::string& code : more)
        EXPECT_EQ(printed(code), 1) << code;
    for (const QJsonObject& job : logged())
        EXPECT_NE(job["result"].toString(), QStringLiteral("unfinished"));
}

// kill -9 at every step of a print and of a reprint: after the next start the
// outputs, the log and the register agree: an interrupted job has no output
// and no code registered; one killed after its codes were registered is
// completed, its outputs under their names.
TEST_P(PrintRecord, AKillAtAnyStepLeavesOutputsLogAndRegisterAgreeing) {
    const char* const steps[] = {"codes-taken", "log-begun", "outputs-written", "registered", "committed", "logged"};
    int round = 0;
    for (const bool reprint : {false, true}) {
        for (const char* step : steps) {
            SCOPED_TRACE(std::string(step) + (reprint ? " (reprint)" : ""));
            const std::vector<std::string> codes = generate(("kill" + std::to_string(++round)).c_str(), 4);
            const QString pdf = path("killed.pdf"), frp = path("killed.frp"), png = path("killed-png");
            QFile::remove(pdf);
            QFile::remove(frp);
            QDir(png).removeRecursively();
            std::size_t before = logged().size();
            QStringList args =
                printArgs(4, {QStringLiteral("-o"), pdf, QStringLiteral("--frp"), frp, QStringLiteral("--png"), png});
            if (reprint) {
                const auto made = mirel::test::runProgram(printArgs(4, {QStringLiteral("-o"), path("made.pdf")}));
                ASSERT_EQ(made.exitCode, 0) << made.err;
                before = logged().size();
                args = QStringList{QStringLiteral("log"),
                                   QStringLiteral("reprint"),
                                   QString::number(static_cast<qint64>(before)),
                                   QStringLiteral("--labels"),
                                   QStringLiteral("2..3"),
                                   QStringLiteral("--yes"),
                                   QStringLiteral("-o"),
                                   pdf,
                                   QStringLiteral("--frp"),
                                   frp,
                                   QStringLiteral("--png"),
                                   png} +
                       storeArgs();
            }
            qputenv("MIREL_STOP_AT", step);
            const auto killed = mirel::test::runProgram(args);
            qunsetenv("MIREL_STOP_AT");
            EXPECT_EQ(killed.exitCode, -1) << killed.err;

            const bool recorded = std::string_view(step) == "registered" || std::string_view(step) == "committed" ||
                                  std::string_view(step) == "logged";
            // The next start: a print of the same codes (the codes of an
            // interrupted job are free again, its program's reservation ended
            // with it; those of a recorded one were printed), or the log.
            bool nextPrinted = false;
            if (!reprint) {
                const auto next = mirel::test::runProgram(printArgs(4, {QStringLiteral("-o"), path("next.pdf")}));
                EXPECT_EQ(next.exitCode, recorded ? 1 : 0) << next.err;
                nextPrinted = next.exitCode == 0;
            }
            const std::vector<QJsonObject> jobs = logged();
            // Killed before its entry was written, a job is no job of the log.
            const bool entered = std::string_view(step) != "codes-taken";
            ASSERT_EQ(jobs.size(), before + (entered ? 1 : 0) + (nextPrinted ? 1 : 0));
            const QJsonObject job = entered ? jobs[before] : QJsonObject();
            if (entered) {
                EXPECT_EQ(job["result"].toString(),
                          recorded ? QStringLiteral("printed") : QStringLiteral("interrupted"));
            }
            EXPECT_EQ(QFileInfo::exists(pdf), recorded);
            EXPECT_EQ(QFileInfo::exists(frp), recorded);
            EXPECT_EQ(QFileInfo::exists(png + QStringLiteral("/page-0001.png")), recorded);
            const size_t firstCode = reprint ? 1 : 0, lastCode = reprint ? 2 : 3;
            for (size_t i = 0; i < codes.size(); ++i) {
                const bool onTheLabels = i >= firstCode && i <= lastCode;
                const std::int64_t base = reprint || nextPrinted ? 1 : 0;
                EXPECT_EQ(printed(codes[i]), base + (recorded && onTheLabels ? 1 : 0)) << i;
            }
            if (recorded) {
                EXPECT_EQ(job["codes"].toInt(), static_cast<int>(lastCode - firstCode + 1));
                EXPECT_EQ(job["first_code"].toString().toStdString(), codes[firstCode]);
                EXPECT_EQ(job["last_code"].toString().toStdString(), codes[lastCode]);
            }
            // Nothing staged is left behind.
            const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("*.mirel-job-*")});
            EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// kill -9 at every step of a label job without store codes (the rows of a
// CSV file): no register can tell how far it got, so the log notes when its
// outputs are about to take their names. Killed from then on it is printed
// and its file is there; killed before, it is interrupted and nothing is.
TEST_P(PrintRecord, AKilledJobWithoutCodesIsPrintedExactlyWhenItsOutputIsThere) {
    tmpl::TfrReport report;
    auto page = engine::test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
    page.band(tmpl::btMasterData, 40, 150).FormatStr = "frDBDataSet2";
    page.barcode("Bar1", 20, 40, 300, 50, "[frDBDataSet2.\"code\"]").BarType = barcode::bcCode128B;
    const QString plain = path("plain.frf");
    report.SaveToFile(plain);
    const QString csv = path("rows.csv");
    mirel::test::writeFile(csv, "code\r\nA-0001\r\nA-0002\r\n");
    const struct {
        const char* step;
        bool printed;
    } steps[] = {
        {"log-begun", false}, {"outputs-written", false}, {"registered", true}, {"committed", true}, {"logged", true}};
    for (const auto& [step, printedJob] : steps) {
        SCOPED_TRACE(step);
        const QString pdf = path("plain.pdf");
        QFile::remove(pdf);
        qputenv("MIREL_STOP_AT", step);
        const auto killed =
            mirel::test::runProgram(QStringList{QStringLiteral("print"), plain} + storeArgs() +
                                    QStringList{QStringLiteral("--external"), QStringLiteral("CSV"),
                                                QStringLiteral("--connection"), csv, QStringLiteral("-o"), pdf});
        qunsetenv("MIREL_STOP_AT");
        EXPECT_EQ(killed.exitCode, -1) << killed.err;
        const std::vector<QJsonObject> jobs = logged();
        ASSERT_FALSE(jobs.empty());
        EXPECT_EQ(jobs.back()["result"].toString(),
                  printedJob ? QStringLiteral("printed") : QStringLiteral("interrupted"));
        EXPECT_EQ(jobs.back()["codes"].toInt(), 0);
        EXPECT_EQ(QFileInfo::exists(pdf), printedJob);
        if (printedJob) {
            EXPECT_EQ(jobs.back()["labels"].toInt(), 2);
        }
        const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("*.mirel-job-*")});
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// kill -9 once CUPS took the labels: the next start asks CUPS how the job
// ended. Completed, the register notes the codes the job's labels carry and
// the job is printed; while CUPS holds it the job stays unfinished (said so)
// and its codes are kept from other jobs; cancelled or aborted, no code is
// registered and the file output never takes its name.
TEST_P(PrintRecord, ARunKilledWhileCupsPrintsEndsAsCupsEndedItsJob) {
    CupsServer& cups = CupsServer::shared();
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    SocketPrinter printer;
    const QString unreachable = QStringLiteral("socket://127.0.0.1:1/?contimeout=1");
    struct Case {
        const char* queue;
        QString uri;
        QStringList options;
        bool cancelWhileHeld; // the job waits until the test cancels it
        const char* ends;
    };
    const Case cases[] = {
        {"Takes", printer.deviceUri(), {}, false, "printed"},
        {"Offline", unreachable, {}, true, "cancelled"},
        {"Aborts",
         unreachable,
         {QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")},
         false,
         "failed"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = QString::fromLatin1(c.queue) + QString::fromStdString(storeKindName(GetParam()));
        ASSERT_TRUE(cups.addRawQueue(queue, c.uri, c.options)) << cups.error().toStdString();
        const std::vector<std::string> codes = generate(("cups" + std::to_string(++round)).c_str(), 3);
        const QString pdf = path("cups.pdf");
        QFile::remove(pdf);
        qputenv("MIREL_STOP_AT", "cups-took");
        const auto killed =
            mirel::test::runProgram(printArgs(3, {QStringLiteral("--printer"), queue, QStringLiteral("-o"), pdf}));
        qunsetenv("MIREL_STOP_AT");
        ASSERT_EQ(killed.exitCode, -1) << killed.err;
        const std::size_t number = logged().size();

        QString cupsJob;
        if (c.cancelWhileHeld) {
            const auto listed =
                mirel::test::runProgram(QStringList{QStringLiteral("log"), QStringLiteral("list")} + storeArgs());
            ASSERT_EQ(listed.exitCode, 0) << listed.err;
            const QStringList lines = QString::fromStdString(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_EQ(static_cast<std::size_t>(lines.size()), number);
            const QJsonObject held = QJsonDocument::fromJson(lines.back().toUtf8()).object();
            EXPECT_EQ(held["result"].toString(), QStringLiteral("unfinished"));
            cupsJob = held["cups_job"].toString();
            EXPECT_TRUE(cupsJob.startsWith(queue + QLatin1Char('-'))) << cupsJob.toStdString();
            EXPECT_NE(listed.err.find(cupsJob.toStdString()), std::string::npos) << listed.err;
            const auto again = mirel::test::runProgram(
                printArgs(3, {QStringLiteral("-o"), path("again.pdf"), QStringLiteral("--allow-reprint")}));
            EXPECT_EQ(again.exitCode, 1) << again.err;
            EXPECT_NE(again.err.find("being printed by another job"), std::string::npos) << again.err;
            for (const std::string& code : codes)
                EXPECT_EQ(printed(code), 0);
            ASSERT_TRUE(cups.run({QStringLiteral("cancel"), cupsJob})) << cups.error().toStdString();
        }
        // The next start settles the job once CUPS has ended it.
        QJsonObject job;
        for (int i = 0; i < 120; ++i) {
            const std::vector<QJsonObject> jobs = logged();
            ASSERT_EQ(jobs.size(), number);
            job = jobs.back();
            if (job["result"].toString() != QLatin1String("unfinished"))
                break;
            QThread::msleep(250);
        }
        EXPECT_EQ(job["result"].toString(), QLatin1String(c.ends)) << cups.errorLog();
        EXPECT_TRUE(job["cups_job"].toString().startsWith(queue + QLatin1Char('-')));
        const bool printedAll = std::string_view(c.ends) == "printed";
        for (const std::string& code : codes)
            EXPECT_EQ(printed(code), printedAll ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(pdf), printedAll);
        if (printedAll) {
            EXPECT_TRUE(printer.takeDocument());
            EXPECT_EQ(job["codes"].toInt(), 3);
            EXPECT_EQ(job["first_code"].toString().toStdString(), codes.front());
            EXPECT_EQ(job["last_code"].toString().toStdString(), codes.back());
            EXPECT_EQ(job["labels"].toInt(), 3);
        } else {
            EXPECT_EQ(job["codes"].toInt(), 0);
        }
        const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("*.mirel-job-*")});
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// PNG pages: a job replaces an earlier job's set whole, and refuses a
// folder that holds anything else, touching nothing.
TEST_P(PrintRecord, PngPagesReplaceAnEarlierSetWholeOrRefuseAForeignFolder) {
    generate("png", 30);
    const QString png = path("pages");
    const auto many = mirel::test::runProgram(printArgs(30, {QStringLiteral("--png"), png}));
    ASSERT_EQ(many.exitCode, 0) << many.err;
    const int earlier = static_cast<int>(QDir(png).entryList({QStringLiteral("page-*.png")}).size());
    ASSERT_GT(earlier, 1);
    generate("png2", 3);
    const auto few = mirel::test::runProgram(printArgs(3, {QStringLiteral("--png"), png}));
    ASSERT_EQ(few.exitCode, 0) << few.err;
    EXPECT_EQ(QDir(png).entryList(QDir::Files).size(), 1); // 3 labels on one page; the earlier set gone

    mirel::test::writeFile(png + QStringLiteral("/notes.txt"), "mine");
    generate("png3", 3);
    const auto refused = mirel::test::runProgram(printArgs(3, {QStringLiteral("--png"), png}));
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("notes.txt"), std::string::npos) << refused.err;
    EXPECT_EQ(QDir(png).entryList(QDir::Files).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, PrintRecord, ::testing::Values(StoreKind::Local, StoreKind::Server),
                         [](const auto& info) { return mirel::test::storeKindName(info.param); });

} // namespace
} // namespace mirel::jobs
