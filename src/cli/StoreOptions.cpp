#include "cli/StoreOptions.h"

#include "cli/Command.h"
#include "codes/StoreSettings.h"
#include "core/HomeFolder.h"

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

std::optional<codes::StoreLocation> storeLocation(const QCommandLineParser& parser) {
    if (parser.isSet(dbOption()) && parser.isSet(storeOption())) {
        printError(QStringLiteral("--db and --store name the code store twice; give one of them"));
        return std::nullopt;
    }
    if (parser.isSet(dbOption()))
        return codes::StoreLocation{QStringLiteral("QSQLITE"), parser.value(dbOption())};
    if (parser.isSet(storeOption())) {
        const auto location = codes::parseStoreLocation(parser.value(storeOption()));
        if (!location)
            printError(QStringLiteral("--store: expects DRIVER:CONNECTION with the driver QSQLITE or QPSQL, not '%1'")
                           .arg(parser.value(storeOption())));
        return location;
    }
    return codes::storeSettings(core::homePath(QStringLiteral("system.ini"))).location;
}

QString storeFile(const codes::StoreLocation& location) { return location.isLocal() ? location.connection : QString(); }

std::unique_ptr<codes::CodeStore> openStore(const codes::StoreLocation& location, const QCommandLineParser& parser) {
    QString station = parser.value(stationOption());
    if (station.isEmpty() && !parser.isSet(dbOption()) && !parser.isSet(storeOption()))
        station = codes::storeSettings(core::homePath(QStringLiteral("system.ini"))).station;
    return codes::openCodeStore(location, station);
}

} // namespace mirel::cli
