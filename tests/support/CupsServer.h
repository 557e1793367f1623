#pragma once
// A real CUPS scheduler for tests that print: cupsd started by the test in a
// private folder (its configuration, spool, logs, and the files cups-pdf
// writes), listening only on a private socket, and stopped and removed when the
// test binary ends. Queues are added with CUPS' own tools (lpadmin, cupsreject,
// cupsdisable) against that socket. Nothing outside the folder is touched: on
// the machine's own CUPS, if any, the tests never print.
//
// Start it once per test binary (CupsServer::shared()) and register that binary
// as one test, so the scheduler starts once.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace mirel::test {

class CupsServer {
public:
    // The scheduler of this test binary, started on first use.
    static CupsServer& shared();

    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Whether cupsd runs; otherwise error() says why (no cupsd installed, ...).
    bool running() const { return m_pid > 0; }
    const QString& error() const { return m_error; }

    // The socket CUPS_SERVER names. The constructor points this process (and so
    // every program it starts) at it.
    QString socketPath() const;
    QString folder() const { return m_folder.path(); }

    // Whether cups-pdf queues write into this server's folder: it needs root,
    // for a private view of /etc/cups where cups-pdf reads its settings.
    bool pdfQueuesAvailable() const { return m_privateCupsPdf; }

    // Runs one of CUPS' tools against this server: {"lpadmin", "-p", "Q", ...}.
    // False with the tool's output in error() when it fails.
    bool run(const QStringList& command);

    // A queue printing with cups-pdf into outputFolder().
    bool addPdfQueue(const QString& name);
    QString outputFolder() const;
    // The PDF file cups-pdf wrote for a job ("Q-12"), waiting up to `ms` for it.
    std::optional<QString> pdfOutputOf(const QString& job, int ms = 30000) const;

    // A raw queue sending each job's bytes unchanged to `deviceUri`
    // ("socket://127.0.0.1:9100"); `options` are further lpadmin options.
    bool addRawQueue(const QString& name, const QString& deviceUri, const QStringList& options = {});

    // The scheduler's error log, for messages of failed tests.
    std::string errorLog() const;

private:
    QTemporaryDir m_folder;
    QString m_error;
    pid_t m_pid = -1;
    bool m_privateCupsPdf = false;
};

// A network printer for a raw socket queue: listens on a port of 127.0.0.1 and
// takes everything sent over each connection as one document.
class SocketPrinter {
public:
    SocketPrinter();
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    int port() const { return m_port; }
    QString deviceUri() const;
    // The next document received, waiting up to `ms` for it.
    std::optional<std::string> takeDocument(int ms = 30000);

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_received;
    std::deque<std::string> m_documents;
};

} // namespace mirel::test
