/*
 * Runs the verification HTTP service. start opens one listening socket per worker, all on one
 * port, and hands each socket to a Worker thread whose Handler answers its requests. A request
 * passes the rate limit, the URL length test, the method test and the path parse in that order. If
 * well formed, it is then checked in a code store that each handler opens on first use. The
 * verdict goes back as JSON or HTML, chosen by the Accept header, and all workers share one
 * ClientLimit and one ServiceOptions by reference.
 */
#include "verify/VerifyServer.h"

#include "codes/CodeStoreError.h"
#include "core/Encoding.h"
#include "verify/Answer.h"
#include "verify/Salt.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirel::verify {

namespace {

using Code = QHttpServerResponder::StatusCode;

// Workers print from their own threads, and the lock keeps their lines whole.
std::mutex stderrMutex;

void printError(const QString& line) {
    const std::lock_guard lock(stderrMutex);
    std::fprintf(stderr, "mirel-verify: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A value of the request's header `name` (any case), empty when absent.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    // The first match wins, so a header sent twice yields only its first value.
    const auto headers = request.headers();
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QHostAddress clientAddress(const QHttpServerRequest& request, bool behindProxy) {
    if (behindProxy) {
        const QByteArray forwarded = header(request, "X-Forwarded-For");
        if (!forwarded.isEmpty()) {
            // Each proxy appends the address it saw, so the last entry is the one the nearest
            // proxy wrote. An empty or unparseable entry falls back to the socket's peer.
            const QHostAddress last(QString::fromLatin1(forwarded.split(',').last().trimmed()));
            if (!last.isNull())
                return last;
        }
    }
    return request.remoteAddress();
}

// Who the rate limit counts a request against: an IPv4 address, or the /64
// network of an IPv6 one (a single host is given a whole /64 to pick from).
QString limitKey(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    // Only the first 8 bytes are kept: 2001:db8::1 and 2001:db8::ffff both become "2001:db8::/64".
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

// A socket listening on `host`:`port` that further sockets may share (SO_REUSEPORT).
int listeningSocket(const QHostAddress& host, quint16 port) {
    const bool v6 = host.protocol() == QAbstractSocket::IPv6Protocol;
    // The socket is non-blocking for the worker's event loop. With SO_REUSEPORT on all sockets of
    // one port, the kernel spreads new connections over them.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw ServiceError(std::string("cannot make a socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    int rc = 0;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&address.sin6_addr, &bytes, sizeof bytes);
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(host.toIPv4Address());
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // errno is read before close can change it, and the socket is closed so that nothing is left
    // open when ServiceError propagates.
    if (rc != 0 || ::listen(fd, 1024) != 0) {
        const int error = errno;
        ::close(fd);
        throw ServiceError(QStringLiteral("cannot listen on %1:%2 (%3)")
                               .arg(host.toString())
                               .arg(port)
                               .arg(QString::fromLocal8Bit(std::strerror(error)))
                               .toStdString());
    }
    return fd;
}

// Reads back the port actually bound, which matters when 0 asked the system to pick one. It
// returns 0 if the lookup fails.
quint16 boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// The HTTP server of one worker thread.
class Handler final : public QAbstractHttpServer {
public:
    Handler(const ServiceOptions& options, ClientLimit& limit) : m_options(options), m_limit(limit) { m_clock.start(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(Code::NotFound);
    }

private:
    // Checks `code` in the register; nothing (after one line on stderr) when
    // the store fails.
    std::optional<Verdict> check(const QString& code, const QHostAddress& client, bool record);
    void reportStoreError(const QString& what);

    // These are references to state the service owns, which must outlive every handler.
    const ServiceOptions& m_options;
    ClientLimit& m_limit;
    QElapsedTimer m_clock;
    std::unique_ptr<codes::CodeStore> m_store;
    QString m_lastError;
    // -1 means no error has been printed yet.
    std::int64_t m_lastErrorMs = -1;
};

struct Reply {
    Code status = Code::Ok;
    QByteArray type = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

void send(QHttpServerResponder& responder, const Reply& reply, bool head) {
    responder.writeStatusLine(reply.status);
    responder.writeHeader("Content-Type", reply.type);
    // Content-Length is the full body's, even for HEAD, which gets the same headers with an empty
    // body.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    // The policy allows no script and no outside resource, only the inline style verdictPage uses.
    responder.writeHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    for (const auto& [key, value] : reply.headers)
        responder.writeHeader(key, value);
    responder.writeBody(head ? QByteArray() : reply.body);
}

Reply plain(Code status, const char* text) {
    Reply reply;
    reply.status = status;
    reply.body = QByteArray(text) + '\n';
    return reply;
}

// Whether the client asked for its connection to be closed after this answer
// ("Connection: close"): a client that reads to the end of the stream waits
// for that.
bool closeAsked(const QHttpServerRequest& request) {
    for (const auto& [name, value] : request.headers())
        if (name.compare("Connection", Qt::CaseInsensitive) == 0)
            for (const QByteArray& option : value.split(','))
                if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0)
                    return true;
    return false;
}

bool Handler::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Closed once the answer is written (the responder, made after it, is
    // gone by then); without the client's asking, the connection stays open
    // for its next request.
    struct CloseWhenAsked {
        QTcpSocket* socket;
        bool asked;
        ~CloseWhenAsked() {
            if (asked)
                socket->disconnectFromHost();
        }
    } const closing{socket, closeAsked(request)};
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    const QHostAddress client = clientAddress(request, m_options.behindProxy);
    int retryAfter = 0;
    // The limit is tested first, so even refused, oversized or unknown requests count against the
    // client's IPv4 address or /64.
    if (!m_limit.admit(limitKey(client), m_clock.elapsed(), &retryAfter)) {
        Reply reply = plain(Code::TooManyRequests, "too many requests; try again later");
        reply.headers.emplaceBack("Retry-After", QByteArray::number(retryAfter));
        send(responder, reply, head);
        return true;
    }
    const QUrl url = request.url();
    // The length is measured on the encoded path and query, without scheme, host or fragment.
    if (url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment).size() > kLongestUrl) {
        send(responder, plain(Code::UriTooLong, "URL too long"), head);
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get && !head) {
        Reply reply = plain(Code::MethodNotAllowed, "only GET and HEAD");
        reply.headers.emplaceBack("Allow", "GET, HEAD");
        // head is necessarily false here, since the method is neither GET nor HEAD.
        send(responder, reply, false);
        return true;
    }
    const std::optional<CodeRequest> asked = codeRequest(url.path(QUrl::FullyEncoded).toUtf8());
    if (!asked) {
        send(responder, plain(Code::NotFound, "not found"), head);
        return true;
    }
    // A HEAD request is answered as a GET would be, but records no check: link
    // previews and monitors never make a buyer's first look a repeated one.
    std::optional<Verdict> verdict = asked->well ? check(asked->code, client, !head) : Verdict{asked->code};
    if (!verdict) {
        Reply reply = plain(Code::ServiceUnavailable, "the code store is not available; try again later");
        reply.headers.emplaceBack("Retry-After", "10");
        send(responder, reply, head);
        return true;
    }
    Reply reply;
    reply.headers.emplaceBack("Vary", "Accept");
    // Any Accept value mentioning application/json gets JSON, and any other gets HTML. Vary:
    // Accept tells caches that the body depends on that header.
    if (header(request, "Accept").contains("application/json")) {
        reply.type = "application/json";
        reply.body = verdictJson(*verdict);
    } else {
        reply.type = "text/html; charset=utf-8";
        reply.body = verdictPage(*verdict);
    }
    send(responder, reply, head);
    return true;
}

std::optional<Verdict> Handler::check(const QString& code, const QHostAddress& client, bool record) {
    try {
        // The wait callback lets opening go on only while less than waitMs has passed.
        if (!m_store) {
            codes::StoreWaiting waiting;
            waiting.limitMs = m_options.waitMs;
            waiting.wait = [limit = m_options.waitMs](std::int64_t waitedMs, const QString&) {
                return waitedMs < limit;
            };
            m_store = codes::openCodeStore(m_options.store, QString::fromLatin1(codes::kWebStation), waiting);
        } else if (!m_store->isOpen()) {
            m_store->open();
        }
        const codes::WebCheck answer =
            m_store->checkFromWeb(core::fromUnicode(code), clientHash(m_options.salt, client), record);
        return verdictOf(code, answer);
    } catch (const std::exception& e) {
        reportStoreError(QString::fromUtf8(e.what()));
        // Connected again at the next request: a server that went away and
        // came back is used again without a restart.
        if (m_store)
            m_store->close();
        return std::nullopt;
    }
}

void Handler::reportStoreError(const QString& what) {
    // The same failure at every request says nothing new: once a minute.
    const std::int64_t now = m_clock.elapsed();
    // Example: the same message at 0 s and at 30 s prints once, then again at 61 s. A different
    // message prints at once.
    if (what == m_lastError && m_lastErrorMs >= 0 && now - m_lastErrorMs < 60 * 1000)
        return;
    m_lastError = what;
    m_lastErrorMs = now;
    printError(QStringLiteral("answered 503: %1").arg(what));
}

} // namespace

// A thread with its own event loop, HTTP server and store connection.
class Worker final : public QThread {
public:
    Worker(const ServiceOptions& options, ClientLimit& limit, int fd) : m_options(options), m_limit(limit), m_fd(fd) {}
    ~Worker() override {
        // quit ends the event loop and wait joins the thread before m_fd is read. m_fd is still
        // set only if run never handed it to a server.
        quit();
        wait();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

protected:
    void run() override {
        Handler handler(m_options, m_limit);
        // The server is a child of the handler on run's stack, so it is destroyed when run
        // returns.
        auto* server = new QTcpServer(&handler);
        if (!server->setSocketDescriptor(m_fd)) {
            printError(QStringLiteral("a worker cannot accept connections (%1)").arg(server->errorString()));
            return;
        }
        m_fd = -1; // the server owns it now
        handler.bind(server);
        exec();
    }

private:
    const ServiceOptions& m_options;
    ClientLimit& m_limit;
    int m_fd;
};

VerifyService::VerifyService(ServiceOptions options)
    : m_options(std::move(options)), m_limit(std::make_shared<ClientLimit>(m_options.perMinute)) {}

VerifyService::~VerifyService() = default;

quint16 VerifyService::start() {
    std::vector<int> sockets;
    try {
        // The first socket takes the configured port, possibly 0. The others bind to the port it
        // actually got, so all of them share one.
        sockets.push_back(listeningSocket(m_options.host, m_options.port));
        const quint16 port = boundPort(sockets.front());
        // A workers value below 1 still gives one socket.
        for (int i = 1; i < std::max(1, m_options.workers); ++i)
            sockets.push_back(listeningSocket(m_options.host, port));
    } catch (...) {
        // A failure closes every socket already made before rethrowing.
        for (int fd : sockets)
            ::close(fd);
        throw;
    }
    const quint16 port = boundPort(sockets.front());
    for (int fd : sockets) {
        // Each Worker takes over its fd. No thread starts until every socket exists.
        m_workers.push_back(std::make_unique<Worker>(m_options, *m_limit, fd));
        m_workers.back()->start();
    }
    return port;
}

} // namespace mirel::verify
