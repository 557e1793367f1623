#include "support/CupsServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirel::test {
namespace {

// Failures are silent; a config file that was not written makes cupsd fail to start, and its error
// log then explains why.
void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

// The scheduler takes connections on its socket.
bool socketAnswers(const QString& path) {
    // Only checks whether a connect succeeds; the socket is closed immediately and is
    // close-on-exec, so spawned processes never inherit it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // At most sizeof sun_path minus one bytes are copied, so the zeroed last byte always ends the
    // path.
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Runs the command directly, without a shell; the byte arrays must outlive execv because argv
// points into them.
pid_t spawn(const QStringList& command) {
    std::vector<QByteArray> bytes;
    for (const QString& part : command)
        bytes.push_back(QFile::encodeName(part));
    std::vector<char*> argv;
    for (QByteArray& part : bytes)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // A failed fork returns -1, which callers treat as a failed attempt. A failed execv makes the
    // child exit with status 127, so the caller sees it exit before the socket answers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // its own process group: the test's signals do not reach it
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Non-blocking: returns true only when this call reaps the child, after which the pid must not be
// waited on again.
bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

CupsServer& CupsServer::shared() {
    // A function-local static is built on the first call and destroyed at program exit, which
    // stops cupsd.
    static CupsServer server;
    return server;
}

// QTemporaryDir fills in the XXXXXX, giving each run its own folder.
CupsServer::CupsServer() : m_folder(QDir::tempPath() + QStringLiteral("/mirel-cups-XXXXXX")) {
    // Only these two folders are searched, not PATH.
    const QString cupsd =
        QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (cupsd.isEmpty()) {
        // The constructor returns early with m_error set, so running() and error() tell callers
        // why.
        m_error = QStringLiteral("cupsd is not installed (scripts/install-deps.sh installs it)");
        return;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("cannot make a folder for cupsd");
        return;
    }
    const QDir dir(m_folder.path());
    // The folders that the configuration written below points at.
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "out", "etc-cups"})
        dir.mkpath(QString::fromLatin1(sub));
    // The scheduler runs filters as user lp: they must reach the folder and
    // write their temporary files.
    ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
    for (const char* sub : {"tmp", "out"})
        ::chmod(QFile::encodeName(dir.filePath(QString::fromLatin1(sub))).constData(), 01777);

    const QString root = m_folder.path();
    // cupsd listens only on the socket in the folder, with no web interface, browsing or
    // authentication. JobRetryInterval 1 makes retried jobs run again after one second.
    writeText(dir.filePath(QStringLiteral("cupsd.conf")),
              QStringLiteral("Listen %1/cups.sock\n"
                             "LogLevel info\n"
                             "WebInterface No\n"
                             "Browsing Off\n"
                             "DefaultAuthType None\n"
                             "JobRetryInterval 1\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(root));
    // Every path cupsd writes to lies inside the temporary folder, so the system's CUPS files are
    // not touched.
    writeText(dir.filePath(QStringLiteral("cups-files.conf")), QStringLiteral("ServerRoot %1\n"
                                                                              "RequestRoot %1/spool\n"
                                                                              "TempDir %1/tmp\n"
                                                                              "CacheDir %1/cache\n"
                                                                              "StateDir %1/state\n"
                                                                              "AccessLog %1/log/access_log\n"
                                                                              "ErrorLog %1/log/error_log\n"
                                                                              "PageLog %1/log/page_log\n"
                                                                              "Printcap %1/printcap\n")
                                                                   .arg(root));
    // cups-pdf reads its settings from /etc/cups only: the scheduler gets a
    // private view of that folder holding these.
    writeText(dir.filePath(QStringLiteral("etc-cups/cups-pdf.conf")),
              QStringLiteral("Out %1/out\nAnonDirName %1/out\nLabel 2\nLog %1/log\n").arg(root));

    // -f keeps cupsd in the foreground, so the spawned pid is cupsd itself and can be watched,
    // signalled and reaped. -c and -s name the two config files.
    const QStringList plain = {cupsd,
                               QStringLiteral("-f"),
                               QStringLiteral("-c"),
                               dir.filePath(QStringLiteral("cupsd.conf")),
                               QStringLiteral("-s"),
                               dir.filePath(QStringLiteral("cups-files.conf"))};
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    std::vector<std::pair<QStringList, bool>> attempts;
    // Binding a folder over /etc/cups needs root. unshare gives cupsd a private mount namespace,
    // so the bind is visible only to cupsd and its filters. "sh" becomes $0, so "$@" execs the
    // plain cupsd command.
    if (::geteuid() == 0 && !unshare.isEmpty()) {
        const QString script = QStringLiteral("mount --bind '%1/etc-cups' /etc/cups && exec \"$@\"").arg(root);
        attempts.push_back(
            {QStringList{unshare, QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                         QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh")} +
                 plain,
             true});
    }
    // The plain command is always tried last; when it is the one that starts, m_privateCupsPdf is
    // false.
    attempts.push_back({plain, false});
    for (const auto& [command, privateCupsPdf] : attempts) {
        const pid_t pid = spawn(command);
        if (pid <= 0)
            continue;
        QElapsedTimer clock;
        clock.start();
        bool up = false;
        // Polls every 50 ms for up to 15 s and gives up early if the process has already exited.
        while (clock.elapsed() < 15000) {
            if (socketAnswers(socketPath())) {
                up = true;
                break;
            }
            if (exited(pid))
                break;
            QThread::msleep(50);
        }
        if (up) {
            m_pid = pid;
            m_privateCupsPdf = privateCupsPdf;
            break;
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (m_pid <= 0) {
        // The scheduler's own error log is appended to the message so the cause shows in the test
        // output.
        m_error = QStringLiteral("cupsd did not start: ") + QString::fromStdString(errorLog());
        return;
    }
    // libcups in this process, Qt's printer list and every program the tests
    // start talk to this scheduler.
    qputenv("CUPS_SERVER", QFile::encodeName(socketPath()));
    cupsSetServer(QFile::encodeName(socketPath()).constData());
}

CupsServer::~CupsServer() {
    // Nothing to stop when cupsd never started.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // After SIGTERM, waits up to 100 times 50 ms, that is 5 s. If exited() reaped cupsd, kill(pid,
    // 0) fails and SIGKILL is skipped.
    for (int i = 0; i < 100 && !exited(m_pid); ++i)
        ::usleep(50000);
    if (::kill(m_pid, 0) == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

QString CupsServer::socketPath() const { return m_folder.filePath(QStringLiteral("cups.sock")); }

QString CupsServer::outputFolder() const { return m_folder.filePath(QStringLiteral("out")); }

// Runs a command with CUPS_SERVER set to this scheduler and output merged, so one read collects
// both streams for the error text. It returns false and sets m_error on a 30 s timeout, a crash or
// a non-zero exit code.
bool CupsServer::run(const QStringList& command) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.front(), command.mid(1));
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        m_error = command.join(QLatin1Char(' ')) + QStringLiteral(": timed out");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = command.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

// A cups-pdf queue with its PPD; -E enables the queue and makes it accept jobs.
bool CupsServer::addPdfQueue(const QString& name) {
    return run({QStringLiteral("lpadmin"), QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
}

// Extra lpadmin options are appended after the device and model.
bool CupsServer::addRawQueue(const QString& name, const QString& deviceUri, const QStringList& options) {
    // Raw queues hand the document to the device as it is (CUPS warns that they are deprecated).
    QStringList command = {QStringLiteral("lpadmin"), QStringLiteral("-p"), name,
                           QStringLiteral("-E"),      QStringLiteral("-v"), deviceUri,
                           QStringLiteral("-m"),      QStringLiteral("raw")};
    return run(command + options);
}

std::optional<QString> CupsServer::pdfOutputOf(const QString& job, int ms) const {
    // Takes the number after the last '-': for job "Win1-12" the id is "12", and the pattern then
    // matches files ending in "-job_12.pdf". The $ anchor keeps job 1 from matching job_12.
    const QString id = job.section(QLatin1Char('-'), -1);
    const QRegularExpression name(QStringLiteral("-job_%1\\.pdf$").arg(id));
    QElapsedTimer clock;
    clock.start();
    // The loop always runs at least once, even with ms 0, checking every 100 ms. Empty files are
    // not returned.
    do {
        for (QDirIterator it(outputFolder(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (name.match(path).hasMatch() && QFileInfo(path).size() > 0)
                return path;
        }
        QThread::msleep(100);
    } while (clock.elapsed() < ms);
    return std::nullopt;
}

std::string CupsServer::errorLog() const {
    QFile file(m_folder.filePath(QStringLiteral("log/error_log")));
    // An empty string when the log does not exist yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back. On
// any failure, no serving thread is started, so takeDocument only times out.
SocketPrinter::SocketPrinter() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

// One byte on the wake pipe makes either poll in serve return, so the thread stops even in the
// middle of a connection; the descriptors are closed only after the join.
SocketPrinter::~SocketPrinter() {
    if (m_thread.joinable()) {
        const char stop = 's';
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

QString SocketPrinter::deviceUri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_port); }

// Each accepted connection is read until the peer closes it, and its bytes become one document, so
// one print job gives one document. A wake during reading drops the partial document.
void SocketPrinter::serve() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string document;
        char buffer[1 << 16];
        for (;;) {
            pollfd in[2] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // A poll error other than EINTR ends the read, and the bytes read so far are still
            // stored.
            if (::poll(in, 2, -1) < 0 && errno != EINTR)
                break;
            if (in[1].revents) {
                ::close(connection);
                return;
            }
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 means the device side closed the connection, which ends the document.
            if (n <= 0)
                break;
            document.append(buffer, static_cast<size_t>(n));
        }
        ::close(connection);
        {
            // The lock is released before notifying, so the waiter can take the document at once.
            const std::lock_guard lock(m_mutex);
            m_documents.push_back(std::move(document));
        }
        m_received.notify_all();
    }
}

std::optional<std::string> SocketPrinter::takeDocument(int ms) {
    std::unique_lock lock(m_mutex);
    // The predicate also catches documents that arrived before the call and ignores spurious
    // wake-ups; nullopt means nothing arrived within ms.
    if (!m_received.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_documents.empty(); }))
        return std::nullopt;
    std::string document = std::move(m_documents.front());
    m_documents.pop_front();
    return document;
}

} // namespace mirel::test
