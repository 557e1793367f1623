#pragma once
// The verification service: worker threads, each with an HTTP server of Qt
// HttpServer and a connection of its own to the code store, accepting on
// listening sockets that share one address (SO_REUSEPORT), so that the kernel
// spreads the connections over them.
//
// Each request: a client past its limit gets 429; a URL over 2 KB 414; a
// method other than GET or HEAD 405; a path that asks for no code 404. A code
// asked for is checked in the register (recorded as a check of station "web"
// with the salted hash of the client's address) and answered with 200, as a
// page or, for Accept: application/json, as JSON; a malformed code gets the
// answer of an unknown one, without a check recorded, and a HEAD request the
// headers a GET would get, without a check recorded either. When the store fails the
// answer is 503, and one line goes to stderr; the worker opens the store again
// at its next request.

#include "codes/CodeStore.h"
#include "verify/ClientLimit.h"

#include <QHostAddress>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mirel::verify {

// The longest URL (path and query) answered; longer ones get 414.
inline constexpr qsizetype kLongestUrl = 2048;

class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServiceOptions {
    codes::StoreLocation store;
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8080; // 0: any free port
    QByteArray salt;
    int workers = 1;
    // Requests per minute a client address (an IPv6 client's /64 network)
    // may make (0: no limit).
    int perMinute = 60;
    // The service sits behind a reverse proxy: the client's address is the
    // last one of X-Forwarded-For (the one the proxy added), else the peer.
    bool behindProxy = false;
    // The longest a check waits for another program that holds the store (a
    // local file another one writes to, a lock on the server); then 503.
    std::int64_t waitMs = 5000;
};

class Worker;

class VerifyService {
public:
    explicit VerifyService(ServiceOptions options);
    ~VerifyService();
    VerifyService(const VerifyService&) = delete;
    VerifyService& operator=(const VerifyService&) = delete;

    // Binds the address and starts the workers; returns the port listened
    // on. Throws ServiceError.
    quint16 start();

private:
    ServiceOptions m_options;
    std::shared_ptr<ClientLimit> m_limit;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

} // namespace mirel::verify
