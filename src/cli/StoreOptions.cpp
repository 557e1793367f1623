/*
 * Defines the code-store options as function-local statics, so the option a parser registers is
 * the same object later queried. storeLocation first checks --wait, then takes the store from
 * --db, from --store or from the home folder's system.ini, in that order. openStore then picks the
 * station name and builds the waiting callbacks that openCodeStore receives. openStore reads
 * --wait again and falls back to 60 s for a value it cannot use, so a bad --wait is expected to
 * have been rejected by storeLocation first.
 */
#include "cli/StoreOptions.h"

#include "cli/Command.h"
#include "codes/ServerConnection.h"
#include "codes/StoreSettings.h"
#include "core/HomeFolder.h"
#include "core/Secrets.h"

#include <QDir>

namespace mirel::cli {

const QCommandLineOption& dbOption() {
    static const QCommandLineOption option(
        QStringLiteral("db"), QStringLiteral("The local code store's file (default: dbno.csh in the home folder)."),
        QStringLiteral("FILE"));
    return option;
}

const QCommandLineOption& storeOption() {
    static const QCommandLineOption option(
        QStringLiteral("store"),
        QStringLiteral("The code store: QSQLITE:FILE, or QPSQL:Host=...;Port=...;User=...;Password=...;Database=... "
                       "for a PostgreSQL server that several stations share."),
        QStringLiteral("DRIVER:CONNECTION"));
    return option;
}

const QCommandLineOption& stationOption() {
    static const QCommandLineOption option(
        QStringLiteral("station"),
        QStringLiteral("This station's name in the register (default: the settings' or the host name)."),
        QStringLiteral("NAME"));
    return option;
}

const QCommandLineOption& waitOption() {
    static const QCommandLineOption option(
        QStringLiteral("wait"),
        QStringLiteral("The longest any wait for another program (another station) may last, in seconds: for a "
                       "local code store another one is writing to, for a lock another station holds on a server "
                       "(default 60; 0 gives up at once). A wait that lasts says once what it waits for."),
        QStringLiteral("SECONDS"));
    return option;
}

namespace {

constexpr int kDefaultWaitSeconds = 60;
constexpr int kLongestWaitSeconds = 24 * 60 * 60;

// --wait's seconds; nothing after one line on stderr for a text that is no
// whole number of seconds in 0..one day.
std::optional<int> waitSeconds(const QCommandLineParser& parser) {
    // An absent --wait means 60 s.
    if (!parser.isSet(waitOption()))
        return kDefaultWaitSeconds;
    bool ok = false;
    // toInt accepts only whole numbers, so "1.5" or "60s" fails here and is reported with the text
    // as given.
    const int seconds = parser.value(waitOption()).toInt(&ok);
    if (!ok || seconds < 0 || seconds > kLongestWaitSeconds) {
        printError(QStringLiteral("--wait: expects whole seconds from 0 to %1, not '%2'")
                       .arg(kLongestWaitSeconds)
                       .arg(parser.value(waitOption())));
        return std::nullopt;
    }
    return seconds;
}

} // namespace

std::optional<codes::StoreLocation> storeLocation(const QCommandLineParser& parser) {
    // --wait is checked first, so a bad value ends the command before the store is named; its
    // message has already been printed.
    if (!waitSeconds(parser))
        return std::nullopt;
    if (parser.isSet(dbOption()) && parser.isSet(storeOption())) {
        printError(QStringLiteral("--db and --store name the code store twice; give one of them"));
        return std::nullopt;
    }
    if (parser.isSet(dbOption()))
        return codes::StoreLocation{QStringLiteral("QSQLITE"), parser.value(dbOption())};
    if (parser.isSet(storeOption())) {
        const auto location = codes::parseStoreLocation(parser.value(storeOption()));
        if (!location) {
            // Shown without its password, as every connection text is.
            printError(QStringLiteral("--store: expects DRIVER:CONNECTION with the driver QSQLITE or QPSQL, not '%1'")
                           .arg(core::maskedConnection(parser.value(storeOption()))));
            return std::nullopt;
        }
        if (!location->isLocal()) {
            try {
                // The server connection text is parsed only to reject it now, while the command
                // line is being read; the parsed value is not kept, and the location is returned
                // as given.
                codes::parseServerConnection(location->connection);
            } catch (const codes::ConnectionError& e) {
                printError(QStringLiteral("--store: ") + QString::fromUtf8(e.what()));
                return std::nullopt;
            }
        }
        return location;
    }
    // With neither option, the location comes from system.ini in the home folder.
    return codes::storeSettings(core::homePath(QStringLiteral("system.ini"))).location;
}

QString storeFile(const codes::StoreLocation& location) { return location.isLocal() ? location.connection : QString(); }

std::unique_ptr<codes::CodeStore> openStore(const codes::StoreLocation& location, const QCommandLineParser& parser) {
    QString station = parser.value(stationOption());
    // The settings' station is used only when the store also comes from the settings; an explicit
    // --db or --store without --station leaves the name empty for openCodeStore.
    if (station.isEmpty() && !parser.isSet(dbOption()) && !parser.isSet(storeOption()))
        station = codes::storeSettings(core::homePath(QStringLiteral("system.ini"))).station;
    // Stations that share a store take turns where they must: a command waits
    // up to --wait, and says once what it waits for, so that a long wait is
    // no mystery. Every wait on the server (a lock another station holds) has
    // the same bound.
    const std::int64_t limitMs = std::int64_t{waitSeconds(parser).value_or(kDefaultWaitSeconds)} * 1000;
    // The wait message names the store: the native path of a local file, or the public form of the
    // parsed server connection.
    const QString what = location.isLocal()
                             ? QDir::toNativeSeparators(storeFile(location))
                             : codes::publicConnection(codes::parseServerConnection(location.connection));
    codes::StoreWaiting waiting;
    waiting.limitMs = limitMs;
    // Answers true to go on waiting and false to give up once `waitedMs` reaches the limit; with
    // --wait 0 the first call already gives up. `said` is a mutable capture, so the "in use" line
    // is printed at most once per opened store, at the first call that has waited at least a
    // second.
    waiting.wait = [limitMs, what, said = false](std::int64_t waitedMs, const QString& waitingFor) mutable {
        if (waitedMs >= limitMs)
            return false;
        if (!said && waitedMs >= 1000) {
            said = true;
            printError(QStringLiteral("%1 is in use by another program; waiting up to %2 s (--wait) for %3")
                           .arg(what)
                           .arg(limitMs / 1000)
                           .arg(waitingFor));
        }
        return true;
    };
    // Any other notice from the store goes to stderr as it is.
    waiting.notice = [](const QString& text) { printError(text); };
    return codes::openCodeStore(location, station, waiting);
}

} // namespace mirel::cli
