#pragma once
// Which code store a station uses, as the home folder's system.ini names it in a
// section of its own:
//
//   [store]
//   driver=QPSQL
//   connection=Host=db.example;Port=5432;User=labels;Password=...;Database=labels
//   station=包装线1
//
// Without that section, or with driver QSQLITE and no connection, the store is
// the local file dbno.csh in the home folder.

#include "codes/CodeStore.h"

namespace mirel::codes {

inline constexpr char kStoreSection[] = "store";

struct StoreSettings {
    StoreLocation location;
    QString station; // empty: the host name
};

// Reads the section "store" of the INI file `iniPath` (code page or UTF-8 text;
// a missing file is no section). A local store without a connection is
// dbno.csh beside `iniPath`.
StoreSettings storeSettings(const QString& iniPath);

} // namespace mirel::codes
