// mirel-verify: answers a check of a printed anti-counterfeit code over HTTP,
// for a phone that opened the code's QR symbol (a page in Chinese) or for a
// program (JSON), from the code store's register. See VerifyServer.h.

#include "codes/CodeStore.h"
#include "codes/CodeStoreError.h"
#include "codes/ServerConnection.h"
#include "codes/StoreSettings.h"
#include "core/HomeFolder.h"
#include "core/Secrets.h"
#include "verify/Salt.h"
#include "verify/VerifyServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

// Exit status for failures after the command line was accepted: a salt that cannot be loaded or
// made, a store that cannot be opened, or a service that cannot start.
constexpr int kExitFailure = 1;
// Exit status for a bad command line, including an unparsable `--store` connection, kept apart
// from runtime failures so a caller can tell the two apart.
constexpr int kExitUsage = 2;

// Each message is one line prefixed with the program name, converted to the local 8-bit encoding
// and flushed at once.
void printError(const QString& line) {
    std::fprintf(stderr, "mirel-verify: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// "HOST:PORT", "[IPv6]:PORT"; "localhost" is 127.0.0.1, "*" every IPv4 address.
std::optional<std::pair<QHostAddress, quint16>> listenAddress(const QString& text) {
    // The last colon is taken so an IPv6 host keeps its own colons: "[::1]:8080" splits at index 5
    // into host "[::1]" and port "8080". A colon at index 0 or none at all means no host, so
    // ":8080" and "8080" are rejected.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    // toUInt fails on an empty or non-numeric port, so "host:" and "host:http" are rejected here.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before the narrowing cast below, so "host:70000" is refused rather than
    // wrapped to 4464.
    if (!ok || port > 65535)
        return std::nullopt;
    // Brackets are removed only when both are present; a lone "[" is left in place and then fails
    // setAddress.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (host == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (host == QLatin1String("*"))
        address = QHostAddress(QHostAddress::AnyIPv4);
    else if (!address.setAddress(host))
        return std::nullopt;
    return std::make_pair(address, static_cast<quint16>(port));
}

// A whole number from `low` to `high`; nothing after one line on stderr.
std::optional<int> number(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback, int low,
                          int high) {
    // The fallback is returned without the range check, so defaults are not held to `low` and
    // `high`.
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high) {
        // The option's first name is used in the message, e.g. "--rate-limit: expects a whole
        // number from 0 to 1000000, not 'abc'".
        printError(QStringLiteral("--%1: expects a whole number from %2 to %3, not '%4'")
                       .arg(option.names().first())
                       .arg(low)
                       .arg(high)
                       .arg(parser.value(option)));
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirel-verify"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Answers checks of printed anti-counterfeit codes over HTTP: GET /v/CODE or the GS1 Digital Link path "
        "/01/GTIN/21/SERIAL, with a page in Chinese for a phone or, for Accept: application/json, "
        "{\"code\":...,\"status\":\"genuine\"|\"seen-before\"|\"unknown\",\"checks\":N,\"first_checked_at\":...}. "
        "Every check is recorded in the code store's register as station \"web\" with a salted hash of the "
        "client's address."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption store(
        QStringLiteral("store"),
        QStringLiteral("The code store: QSQLITE:FILE, or QPSQL:Host=...;Port=...;User=...;Password=...;Database=... "
                       "(default: the home folder's system.ini, section store, else its dbno.csh)."),
        QStringLiteral("DRIVER:CONNECTION"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("The address and port to answer on (default 127.0.0.1:8080; "
                                                   "port 0: any free port, the one chosen is printed)."),
                                    QStringLiteral("HOST:PORT"));
    const QCommandLineOption saltFile(
        QStringLiteral("salt-file"),
        QStringLiteral("The file of the salt the client addresses are hashed with, made once when missing "
                       "(default: beside a local store's file, FILE.salt; for a server, verify.salt in the home "
                       "folder)."),
        QStringLiteral("FILE"));
    const QCommandLineOption rateLimit(
        QStringLiteral("rate-limit"),
        QStringLiteral("Requests a client address (an IPv6 client's /64 network) may make in a minute; more are "
                       "answered 429 (default 60; 0: no limit)."),
        QStringLiteral("N"));
    const QCommandLineOption workers(
        QStringLiteral("workers"),
        QStringLiteral("Worker threads, each with its own connection to the store (default 4 for a server, 1 for "
                       "a local file)."),
        QStringLiteral("N"));
    const QCommandLineOption behindProxy(
        QStringLiteral("behind-proxy"),
        QStringLiteral("The service is reached through a reverse proxy: the client's address is the last one of "
                       "X-Forwarded-For. Never give it when clients reach the service directly."));
    const QCommandLineOption wait(
        QStringLiteral("wait"),
        QStringLiteral("The longest a check waits for another program that holds the store (a local file another "
                       "program writes to, a lock on the server), in seconds; then it is answered 503 (default 5)."),
        QStringLiteral("SECONDS"));
    parser.addOptions({store, listen, saltFile, rateLimit, workers, behindProxy, wait});
    // parse() is used rather than process() so that errors, help and version are handled here,
    // with the exit codes and output streams chosen below.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("mirel-verify %s\n", MIREL_VERSION);
        return 0;
    }
    // Every input comes through options; any stray word is a usage error naming the first one.
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("takes no arguments, only options: '%1'").arg(parser.positionalArguments().first()));
        return kExitUsage;
    }

    mirel::verify::ServiceOptions options;
    if (parser.isSet(store)) {
        // The store text is printed only after passing through maskedConnection, since a QPSQL
        // connection string carries a password.
        const auto location = mirel::codes::parseStoreLocation(parser.value(store));
        if (!location) {
            printError(QStringLiteral("--store: expects DRIVER:CONNECTION with the driver QSQLITE or QPSQL, not '%1'")
                           .arg(mirel::core::maskedConnection(parser.value(store))));
            return kExitUsage;
        }
        // A server connection string is parsed up front only to reject a malformed one as a usage
        // error (exit 2). The parsed result is discarded; opening the store happens later.
        if (!location->isLocal()) {
            try {
                mirel::codes::parseServerConnection(location->connection);
            } catch (const mirel::codes::ConnectionError& e) {
                printError(QStringLiteral("--store: ") + QString::fromUtf8(e.what()));
                return kExitUsage;
            }
        }
        options.store = *location;
    } else {
        // Without `--store`, the location comes from the home folder's system.ini.
        options.store = mirel::codes::storeSettings(mirel::core::homePath(QStringLiteral("system.ini"))).location;
    }
    // The built-in address applies only when `--listen` is absent. An explicit empty `--listen=`
    // reaches listenAddress as "", has no colon, and is refused.
    const auto address =
        listenAddress(parser.value(listen).isEmpty() && !parser.isSet(listen) ? QStringLiteral("127.0.0.1:8080")
                                                                              : parser.value(listen));
    if (!address) {
        printError(
            QStringLiteral("--listen: expects HOST:PORT, e.g. 127.0.0.1:8080, not '%1'").arg(parser.value(listen)));
        return kExitUsage;
    }
    options.host = address->first;
    options.port = address->second;
    const auto perMinute = number(parser, rateLimit, 60, 0, 1000000);
    // The default worker count depends on whether the store is local, so the store must be
    // resolved before this line.
    const auto threads = number(parser, workers, options.store.isLocal() ? 1 : 4, 1, 64);
    const auto waitSeconds = number(parser, wait, 5, 0, 600);
    // All three numbers are parsed before this test, so each bad option prints its own line before
    // the single usage exit.
    if (!perMinute || !threads || !waitSeconds)
        return kExitUsage;
    // Widened before multiplying, e.g. `--wait 5` gives 5000 ms and the maximum 600 gives 600000
    // ms.
    options.waitMs = std::int64_t{*waitSeconds} * 1000;
    options.perMinute = *perMinute;
    options.workers = *threads;
    options.behindProxy = parser.isSet(behindProxy);
    QString salt = parser.value(saltFile);
    // An explicit `--salt-file=` with no name is refused rather than falling back to the default
    // path.
    if (parser.isSet(saltFile) && salt.isEmpty()) {
        printError(QStringLiteral("--salt-file: expects a file name"));
        return kExitUsage;
    }
    // For a local store the salt sits beside the file under an absolute path, e.g. "shop.db" in
    // the current folder becomes "<absolute>/shop.db.salt".
    if (salt.isEmpty())
        salt = options.store.isLocal()
                   ? QFileInfo(options.store.connection).absoluteFilePath() + QStringLiteral(".salt")
                   : mirel::core::homePath(QStringLiteral("verify.salt"));

    QString storeName;
    try {
        // The salt is settled before the store is opened; both are inside one try, so a failure in
        // either exits with kExitFailure.
        options.salt = mirel::verify::loadOrCreateSalt(salt);
        // Opened once before answering: a store that cannot be reached, or
        // whose tables are of a newer version, stops the start. Tables of an
        // older version are brought up to date here, once.
        mirel::codes::StoreWaiting waiting;
        // This startup open waits up to 60 seconds, independent of `--wait`, and reports each
        // notice on stderr.
        waiting.limitMs = 60 * 1000;
        waiting.notice = [](const QString& text) { printError(text); };
        const auto opened =
            mirel::codes::openCodeStore(options.store, QString::fromLatin1(mirel::codes::kWebStation), waiting);
        // The opened store is used here only for the name printed in the listening line.
        storeName = opened->path();
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    // The service is built only after the salt has been stored in the options it receives.
    mirel::verify::VerifyService service(options);
    quint16 port = 0;
    try {
        // start() throws ServiceError, e.g. when the address cannot be bound. With port 0 it
        // returns the port actually chosen, which is the one printed below.
        port = service.start();
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return kExitFailure;
    }
    const QString host = options.host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + options.host.toString() + QLatin1Char(']')
                             : options.host.toString();
    std::printf("mirel-verify: listening on http://%s:%u/ (store %s, %d workers)\n", host.toLocal8Bit().constData(),
                unsigned{port}, storeName.toLocal8Bit().constData(), options.workers);
    std::fflush(stdout);
    // The event loop runs until the application quits, and its result becomes the exit status.
    return QCoreApplication::exec();
}
