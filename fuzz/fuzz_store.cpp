// Any bytes as the code store file dbno.csh: the store opens or is refused
// with CodeStoreError, never a crash; a store that opens reads its records
// (by position, after an ID, through a reader) and its longest code.

#include "FuzzFile.h"
#include "codes/CodeStoreError.h"
#include "codes/LocalCodeStore.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdint>

using namespace mirel::codes;

// The store opens its file through Qt's SQLite driver, a plugin: loaded by an
// application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    for (const char* side : {"dbno.csh-wal", "dbno.csh-shm", "dbno.csh-journal"})
        QFile::remove(mirel::fuzz::scratchPath(QLatin1String(side)));
    const QString path = mirel::fuzz::writeScratch(QStringLiteral("dbno.csh"), mirel::fuzz::asBytes(data, size));
    try {
        LocalCodeStore store(path);
        store.open();
        const std::int64_t count = store.count();
        if (count < 0)
            __builtin_trap();
        (void)store.records(0, 50);
        (void)store.records(count / 2, 50);
        (void)store.recordsAfter(0, 50);
        (void)store.longestCode();
        CodeReader reader = store.reader(200);
        for (; !reader.atEnd(); reader.next())
            (void)reader.current();
    } catch (const CodeStoreError&) {
        // Refused, or a damaged file found while reading: said with a message.
    }
    return 0;
}
