#pragma once
// The options that name the code store and the station: --db FILE (the local
// store's file), --store DRIVER:CONNECTION (QSQLITE:FILE or QPSQL:Host=...;...),
// --station NAME, and --wait SECONDS: the longest any wait for another
// program may last (a local store another one writes to, a lock another
// station holds on a server; 60 s unless given). Without --db and --store the store is the one the home
// folder's system.ini names in its section "store", else dbno.csh in the home
// folder.

#include "codes/CodeStore.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <memory>
#include <optional>

namespace mirel::cli {

const QCommandLineOption& dbOption();
const QCommandLineOption& storeOption();
const QCommandLineOption& stationOption();
const QCommandLineOption& waitOption();

// The store the command line names; nothing, after one line on stderr, when
// --db and --store are both given, --store is not DRIVER:CONNECTION or --wait
// no number of seconds.
std::optional<codes::StoreLocation> storeLocation(const QCommandLineParser& parser);
// The local store's file of a location, empty for a server: what the file
// checks (distinctFiles) compare.
QString storeFile(const codes::StoreLocation& location);

// Opens the store as the station the command line names. Throws CodeStoreError.
std::unique_ptr<codes::CodeStore> openStore(const codes::StoreLocation& location, const QCommandLineParser& parser);

} // namespace mirel::cli
