// Print jobs on a real CUPS scheduler started by the test (support/CupsServer):
// a cups-pdf queue whose PDF files are read back by zxing-cpp and zbar, a raw
// queue whose bytes a test "printer" receives, and queues that refuse, stop,
// abort, hold or are cancelled, through mirel-cli print and the printer output.
// Registered as one test, so the scheduler starts once.

#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"
#include "output/CupsJob.h"
#include "output/PageOutput.h"
#include "preview/PrinterStateText.h"
#include "support/CupsServer.h"
#include "support/PrintFixture.h"
#include "support/ReportBuilder.h"
#include "support/TestSupport.h"

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace mirel::output {
namespace {

using mirel::test::CupsServer;
using mirel::test::messageLines;
using mirel::test::runProgram;
using mirel::test::SocketPrinter;
using mirel::test::toolOutput;

// The Code 128 symbols zxing-cpp finds on the pages of a PDF at 300 dpi.
std::set<std::string> zxingCodes(const QString& pdf, const QString& folder) {
    std::set<std::string> found;
    for (const QImage& image : mirel::test::pdfPages(pdf, folder)) {
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                    static_cast<int>(image.bytesPerLine()));
        for (const ZXing::Result& r : ZXing::ReadBarcodes(
                 view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128).setTryHarder(true)))
            found.insert(std::string(r.bytes().begin(), r.bytes().end()));
    }
    return found;
}

// The same pages read by zbar, the reader of many shop-floor scanning tools.
std::set<std::string> zbarCodes(const QString& folder) {
    std::set<std::string> found;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("page*.png")})) {
        const QString out =
            toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QDir(folder).filePath(name)});
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("CODE-128:")))
                found.insert(line.mid(9).toStdString());
    }
    return found;
}

// A socket bound to a free TCP port of the loopback address, listening when
// `listen`; its port in `port`.
int loopbackSocket(int& port, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (listen)
        ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A TCP port on which something listens and takes the connection but never
// reads or answers: a printer that hangs, so a job stays "processing".
class HangingPrinter {
public:
    HangingPrinter() : m_fd(loopbackSocket(m_port, true)) {}
    ~HangingPrinter() { ::close(m_fd); }
    QString deviceUri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_port); }

private:
    int m_port = 0; // set by m_fd's initialiser, so declared before it
    int m_fd = -1;
};

// A port nobody listens on: bound and closed again.
int closedPort() {
    int port = 0;
    ::close(loopbackSocket(port, false));
    return port;
}

// A printer that takes its time: it accepts the connection, waits `pause`,
// then reads a kilobyte every 20 ms until the sender is done, and closes.
class SlowPrinter {
public:
    explicit SlowPrinter(std::chrono::milliseconds pause) : m_fd(loopbackSocket(m_port, true)), m_pause(pause) {
        m_thread = std::thread([this] { serve(); });
    }
    ~SlowPrinter() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    QString deviceUri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_port); }
    std::size_t received() const { return m_received; }

private:
    void serve() {
        const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        std::this_thread::sleep_for(m_pause);
        char buffer[1024];
        for (;;) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(connection);
    }

    int m_port = 0; // set by m_fd's initialiser, so declared before it
    int m_fd = -1;
    std::chrono::milliseconds m_pause;
    std::atomic<std::size_t> m_received{0};
    std::thread m_thread;
};

// Runs with TMPDIR set to `folder` for the programs it starts.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const QString& folder) : m_old(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolder() {
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    QByteArray m_old;
};

class CupsPrint : public mirel::test::CupsPrintFolder {
protected:
    CupsPrint() : CupsPrintFolder(5) {}

    void SetUp() override {
        CupsPrintFolder::SetUp();
        if (HasFatalFailure())
            return;
        m_codeSet.insert(m_codes.begin(), m_codes.end());
        // A label a code: its Code 128, five labels on a page of 200 x 300 mm.
        tmpl::TfrReport report;
        auto page = engine::test::addPage(report).paper(720, 1080, 18, 18, 18, 18);
        page.band(tmpl::btMasterData, 40, 150);
        page.memo("Serial", 20, 40, 300, 20, {"[frDBDataSet1.\"NO\"]"});
        page.barcode("Bar1", 40, 70, 260, 90, "[frDBDataSet1.\"key1\"]").BarType = barcode::bcCode128B;
        m_template = path("label.frf");
        report.SaveToFile(m_template);
    }

    mirel::test::ProcessResult print(const QString& queue, const QStringList& extra = {}) const {
        return runProgram(QStringList{QStringLiteral("print"), m_template, QStringLiteral("--db"), m_db,
                                      QStringLiteral("--printer"), queue} +
                          extra);
    }

    // Jobs CUPS still holds on a queue (not completed, cancelled or aborted).
    static QString openJobs(const QString& queue) {
        return toolOutput(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
    }

    QString m_template;
    std::set<std::string> m_codeSet;
};

QJsonObject json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

TEST_F(CupsPrint, AcceptedJobsPrintEveryLabel) {
    CupsServer& cups = CupsServer::shared();
    // The raw queue hands our PDF to the printer unchanged.
    SocketPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Raw"), printer.deviceUri())) << cups.error().toStdString();
    const auto raw = print(QStringLiteral("Raw"));
    ASSERT_EQ(raw.exitCode, 0) << raw.err << cups.errorLog();
    const QJsonObject rawJob = json(raw.out);
    EXPECT_EQ(rawJob[QStringLiteral("labels")].toInt(), 5) << raw.out;
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Raw-\\d+$")).match(rawJob[QStringLiteral("job")].toString()).hasMatch())
        << raw.out;
    const std::optional<std::string> document = printer.takeDocument();
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->starts_with("%PDF-")) << document->substr(0, 16);
    mirel::test::writeFile(path("received.pdf"), *document);
    QDir(m_dir.path()).mkdir(QStringLiteral("raw"));
    EXPECT_EQ(zxingCodes(path("received.pdf"), path("raw")), m_codeSet);
    EXPECT_EQ(zbarCodes(path("raw")), m_codeSet);

    // cups-pdf runs our PDF through CUPS' filters and Ghostscript into a new one.
    if (!cups.pdfQueuesAvailable())
        GTEST_SKIP() << "cups-pdf needs root for its private settings";
    ASSERT_TRUE(cups.addPdfQueue(QStringLiteral("PDF"))) << cups.error().toStdString();
    // The same codes a second time: --allow-reprint says so.
    const auto r =
        print(QStringLiteral("PDF"), {QStringLiteral("-o"), path("also.pdf"), QStringLiteral("--allow-reprint")});
    ASSERT_EQ(r.exitCode, 0) << r.err << cups.errorLog();
    const QString job = json(r.out)[QStringLiteral("job")].toString();
    ASSERT_TRUE(job.startsWith(QLatin1String("PDF-"))) << r.out;
    const std::optional<QString> written = cups.pdfOutputOf(job);
    ASSERT_TRUE(written) << "no cups-pdf output for " << job.toStdString() << cups.errorLog();
    QDir(m_dir.path()).mkdir(QStringLiteral("pdf"));
    EXPECT_EQ(zxingCodes(*written, path("pdf")), m_codeSet);
    EXPECT_EQ(zbarCodes(path("pdf")), m_codeSet);
}

// Queues that would keep or refuse the job: refused before anything is
// prepared (no prepared report is written), with CUPS' reason in one line.
TEST_F(CupsPrint, RefusingAndStoppedQueuesAreRefusedFirst) {
    CupsServer& cups = CupsServer::shared();
    SocketPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Closed"), printer.deviceUri()));
    ASSERT_TRUE(cups.run({QStringLiteral("cupsreject"), QStringLiteral("-r"), QStringLiteral("closed for maintenance"),
                          QStringLiteral("Closed")}));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Paused"), printer.deviceUri()));
    ASSERT_TRUE(cups.run(
        {QStringLiteral("cupsdisable"), QStringLiteral("-r"), QStringLiteral("paper jam"), QStringLiteral("Paused")}));
    const struct {
        const char* queue;
        const char* message;
    } cases[] = {
        {"Closed", "mirel-cli: Closed is not accepting jobs: closed for maintenance"},
        {"Paused", "mirel-cli: Paused is stopped: paper jam"},
    };
    for (const auto& c : cases) {
        const QString frp = path("labels.frp");
        const auto r = print(QString::fromLatin1(c.queue), {QStringLiteral("--frp"), frp});
        EXPECT_EQ(r.exitCode, 1) << c.queue;
        EXPECT_EQ(r.out, "") << c.queue;
        EXPECT_EQ(messageLines(r.err), std::vector<std::string>{c.message}) << r.err;
        EXPECT_FALSE(QFile::exists(frp)) << c.queue;
        EXPECT_EQ(openJobs(QString::fromLatin1(c.queue)), QString()) << c.queue;
    }
    EXPECT_FALSE(printer.takeDocument(500));
}

// Jobs CUPS took but did not print: aborted by a printer that cannot be
// reached, kept in a queue that stopped, held, or cancelled while waiting.
// Each fails with CUPS' reason; no such job is left to print later.
TEST_F(CupsPrint, JobsCupsDoesNotCompleteFail) {
    CupsServer& cups = CupsServer::shared();
    const QString unreachable = QStringLiteral("socket://127.0.0.1:%1/?contimeout=1").arg(closedPort());
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Aborts"), unreachable,
                                 {QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")}));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Stops"), unreachable,
                                 {QStringLiteral("-o"), QStringLiteral("printer-error-policy=stop-printer")}));
    SocketPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Holds"), printer.deviceUri(),
                                 {QStringLiteral("-o"), QStringLiteral("job-hold-until-default=indefinite")}));
    const struct {
        const char* queue;
        const char* pattern; // the one line on stderr
    } cases[] = {
        {"Aborts", "^mirel-cli: CUPS aborted job Aborts-\\d+: .+$"},
        {"Stops", "^mirel-cli: Stops stopped with job Stops-\\d+ in it.*; the job was cancelled$"},
        {"Holds", "^mirel-cli: CUPS holds job Holds-\\d+: .*job-hold-until-specified.*; the job was cancelled$"},
    };
    for (const auto& c : cases) {
        const auto r = print(QString::fromLatin1(c.queue));
        EXPECT_EQ(r.exitCode, 1) << c.queue << ": " << r.out;
        EXPECT_EQ(r.out, "") << c.queue;
        const std::vector<std::string> lines = messageLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_TRUE(
            QRegularExpression(QString::fromLatin1(c.pattern)).match(QString::fromStdString(lines[0])).hasMatch())
            << lines[0];
        EXPECT_EQ(openJobs(QString::fromLatin1(c.queue)), QString()) << c.queue;
    }
    EXPECT_FALSE(printer.takeDocument(500));
}

// The printer output as the preview uses it: a job the operator cancels while
// CUPS holds it is cancelled in CUPS, and the output reports it as cancelled,
// not failed. What the window shows meanwhile is in Chinese: the printer, its
// state, the job and the time left.
TEST_F(CupsPrint, AJobCancelledWhileWaitingIsCancelledInCups) {
    CupsServer& cups = CupsServer::shared();
    HangingPrinter hanging;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Hangs"), hanging.deviceUri()));
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("Hangs")))
        << QPrinterInfo::availablePrinterNames().join(QLatin1Char(',')).toStdString();
    tmpl::TfrPreparedPages pages;
    pages.Add(tmpl::PaperSettings{tmpl::kCustomPaper, 1000, 600, 0, -1});
    QStringList states;
    QString shown;
    PrintOptions options;
    options.jobName = QStringLiteral("cancelled");
    options.follow.watch = [&](const JobProgress& progress) {
        states << progress.state;
        shown = preview::printerWaitText(QStringLiteral("Hangs"), progress);
        return states.size() < 3;
    };
    const auto sink = printerOutput(QStringLiteral("Hangs"), options);
    ASSERT_TRUE(sink);
    const OutputResult report = writePages(pages.Pages, *sink);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.error, QString());
    EXPECT_EQ(states.size(), 3) << states.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(openJobs(QStringLiteral("Hangs")), QString());
    const QString job = printJobOf(*sink);
    EXPECT_TRUE(job.startsWith(QLatin1String("Hangs-"))) << job.toStdString();
    ASSERT_TRUE(cupsResultOf(*sink));
    EXPECT_EQ(cupsResultOf(*sink)->end, CupsJobResult::End::Cancelled);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^正在等待打印机 Hangs 接收打印作业 Hangs-\\d+……\n打印机：.+\n作业："
                                                  ".+\n\\d+ 秒后仍未接收，作业将被取消。$"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    // What the queue answers now: idle, accepting.
    EXPECT_EQ(queueRefusal(QStringLiteral("Hangs")), QString());
    EXPECT_EQ(queueRefusal(QStringLiteral("NoSuchQueue")), QStringLiteral("NoSuchQueue: CUPS has no such queue"));
}

// Queues that cannot print, as the window names them: in Chinese, CUPS' own
// words after.
TEST_F(CupsPrint, QueuesThatCannotPrintAreNamedInChinese) {
    CupsServer& cups = CupsServer::shared();
    SocketPrinter printer;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Rejects"), printer.deviceUri()));
    ASSERT_TRUE(cups.run({QStringLiteral("cupsreject"), QStringLiteral("-r"), QStringLiteral("closed for maintenance"),
                          QStringLiteral("Rejects")}));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Jammed"), printer.deviceUri()));
    ASSERT_TRUE(cups.run({QStringLiteral("cupsdisable"), QStringLiteral("-r"), QStringLiteral("paper jam test"),
                          QStringLiteral("Jammed")}));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Ready"), printer.deviceUri()));
    const struct {
        const char* queue;
        const char* text;
    } cases[] = {
        {"Rejects", "打印机 Rejects 不接受打印作业：空闲、不接受新作业（CUPS：closed for maintenance）"},
        {"Jammed", "打印机 Jammed 已停止：已暂停（CUPS：paused; paper jam test）"},
        {"NoSuchQueue", "CUPS 中没有打印机 NoSuchQueue"},
        {"Ready", ""},
    };
    for (const auto& c : cases) {
        const QString queue = QString::fromLatin1(c.queue);
        EXPECT_EQ(preview::queueRefusalText(queue, queueState(queue)), QString::fromUtf8(c.text)) << c.queue;
    }
}

// A printer that has not taken the job by --printer-timeout ends the job: exit
// 1, one line naming the printer and its state, the job cancelled in CUPS
// (or left queued with --leave-queued, which the line says), and no spool
// file left in the temporary folder.
TEST_F(CupsPrint, APrinterThatDoesNotTakeTheJobMeetsItsDeadline) {
    CupsServer& cups = CupsServer::shared();
    HangingPrinter hanging;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("NeverReads"), hanging.deviceUri()));
    ASSERT_TRUE(
        cups.addRawQueue(QStringLiteral("NoOneThere"), QStringLiteral("socket://127.0.0.1:%1").arg(closedPort())));
    const struct {
        const char* queue;
        const char* timeout;
        bool leaveQueued;
        const char* pattern; // the one line on stderr
    } cases[] = {
        {"NeverReads", "2", false,
         "^mirel-cli: NeverReads has not taken job NeverReads-\\d+ within 2 s; the printer is processing( \\(.*\\))? "
         "and the job processing( \\(.*\\))?; the job was cancelled$"},
        {"NoOneThere", "1.5", false,
         "^mirel-cli: NoOneThere has not taken job NoOneThere-\\d+ within 1.5 s; the printer is .*; the job was "
         "cancelled$"},
        {"NeverReads", "1", true,
         "^mirel-cli: NeverReads has not taken job NeverReads-\\d+ within 1 s; .*; the job stays queued and prints "
         "when the printer takes it$"},
    };
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
    const TemporaryFolder temporary(path("tmp"));
    for (const auto& c : cases) {
        const QString queue = QString::fromLatin1(c.queue);
        QStringList extra{QStringLiteral("--printer-timeout"), QString::fromLatin1(c.timeout)};
        if (c.leaveQueued)
            extra << QStringLiteral("--leave-queued");
        QElapsedTimer clock;
        clock.start();
        const auto r = print(queue, extra);
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        EXPECT_EQ(r.exitCode, 1) << c.queue << ": " << r.out << r.err;
        EXPECT_EQ(r.out, "") << c.queue;
        const std::vector<std::string> lines = messageLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_TRUE(
            QRegularExpression(QString::fromLatin1(c.pattern)).match(QString::fromStdString(lines[0])).hasMatch())
            << lines[0];
        EXPECT_GE(seconds, QString::fromLatin1(c.timeout).toDouble()) << c.queue;
        EXPECT_LT(seconds, 60.0) << c.queue;
        const QString open = openJobs(queue);
        if (c.leaveQueued) {
            EXPECT_NE(open, QString()) << c.queue << ": the job was not left queued";
            EXPECT_TRUE(cups.run({QStringLiteral("cancel"), QStringLiteral("-a"), queue}))
                << cups.error().toStdString();
        } else {
            EXPECT_EQ(open, QString()) << c.queue;
        }
        EXPECT_EQ(QDir(path("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.queue;
    }
}

// A printer that reads slowly but takes the whole job within the deadline: the
// job completes (exit 0) after the printer took it all.
TEST_F(CupsPrint, ASlowPrinterWithinTheDeadlineCompletes) {
    CupsServer& cups = CupsServer::shared();
    SlowPrinter slow(std::chrono::milliseconds(1500));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Slow"), slow.deviceUri()));
    QElapsedTimer clock;
    clock.start();
    const auto r = print(QStringLiteral("Slow"), {QStringLiteral("--printer-timeout"), QStringLiteral("30")});
    ASSERT_EQ(r.exitCode, 0) << r.err << cups.errorLog();
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(json(r.out)[QStringLiteral("labels")].toInt(), 5) << r.out;
    EXPECT_GT(slow.received(), 1000u);
    EXPECT_EQ(openJobs(QStringLiteral("Slow")), QString());
}

// What CUPS says of a job by its name, for a job log that completes a run
// ended while CUPS still printed: held while waiting, cancelled once
// cancelled, unknown for a job CUPS never had.
TEST_F(CupsPrint, AJobsStateIsAskedByItsName) {
    CupsServer& cups = CupsServer::shared();
    HangingPrinter hanging;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Asked"), hanging.deviceUri()));
    const auto r = print(QStringLiteral("Asked"),
                         {QStringLiteral("--printer-timeout"), QStringLiteral("1"), QStringLiteral("--leave-queued")});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    const QRegularExpressionMatch job =
        QRegularExpression(QStringLiteral("job (Asked-\\d+)")).match(QString::fromStdString(r.err));
    ASSERT_TRUE(job.hasMatch()) << r.err;
    CupsJobStatus status = cupsJobStatus(job.captured(1));
    EXPECT_TRUE(status.found) << status.error.toStdString();
    EXPECT_FALSE(status.ended());
    EXPECT_TRUE(status.state == CupsJobStatus::State::Processing || status.state == CupsJobStatus::State::Pending)
        << jobStateName(status.state).toStdString();
    ASSERT_TRUE(cups.run({QStringLiteral("cancel"), QStringLiteral("-a"), QStringLiteral("Asked")}));
    status = cupsJobStatus(job.captured(1));
    EXPECT_TRUE(status.found);
    EXPECT_TRUE(status.ended());
    EXPECT_EQ(jobStateName(status.state), QStringLiteral("cancelled"));

    EXPECT_FALSE(cupsJobStatus(QStringLiteral("Asked-999999")).found);
    EXPECT_TRUE(cupsJobStatus(QStringLiteral("Asked-999999")).error.isEmpty());
    EXPECT_FALSE(cupsJobStatus(QStringLiteral("no job")).error.isEmpty());
}

} // namespace
} // namespace mirel::output
