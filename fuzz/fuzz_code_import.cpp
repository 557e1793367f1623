// Any bytes as the file of `codes import`: the store takes it or refuses it
// with CodeStoreError, never a crash; a file it takes becomes the store's
// records, one per line, in the file's order, and the code list holds the
// file's lines unchanged.

#include "FuzzFile.h"
#include "codes/CodeLines.h"
#include "codes/CodeList.h"
#include "codes/CodeStoreError.h"
#include "codes/LocalCodeStore.h"

#include <QCoreApplication>
#include <cstdint>
#include <memory>

using namespace mirel::codes;

namespace {

// One store for the process: an import replaces every record of it.
LocalCodeStore& store() {
    static const std::unique_ptr<LocalCodeStore> opened = [] {
        auto s = std::make_unique<LocalCodeStore>(mirel::fuzz::scratchPath(QStringLiteral("dbno.csh")));
        s->open();
        return s;
    }();
    return *opened;
}

} // namespace

// The store opens its file through Qt's SQLite driver, a plugin: loaded by an
// application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes = mirel::fuzz::asBytes(data, size);
    LocalCodeStore& codes = store();
    CodeList list;
    try {
        if (!codes.importBytes(bytes, list))
            __builtin_trap(); // nothing cancels it
    } catch (const CodeStoreError&) {
        return 0; // refused, with a message: all it may do
    }
    const std::int64_t lines = list.size();
    if (codes.count() != lines || codes.lastImport().lines != lines)
        __builtin_trap();
    const auto records = codes.records(0, lines);
    if (static_cast<std::int64_t>(records.size()) != lines)
        __builtin_trap();
    return 0;
}
