// Any bytes as a CSV file of label data: the check must not crash, hang or
// read out of bounds, and a file it passes reads back row for row, from the
// first row and from any row on, as it counted them.

#include "engine/CsvFile.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace mirel::engine;

namespace {

// One file per process, written over for each input.
const QString& inputPath() {
    static const QString path = [] {
        char name[] = "/tmp/fuzz_csv-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return QString::fromLocal8Bit(name);
    }();
    return path;
}

std::int64_t count(const CsvFile& file, std::int64_t first, size_t columns) {
    CsvFile::Reader reader = file.read(first);
    std::vector<mirel::AnsiString> fields;
    std::int64_t rows = 0;
    while (reader.next(fields)) {
        if (fields.size() != columns)
            __builtin_trap();
        ++rows;
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QString& path = inputPath();
    std::FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);
    try {
        const CsvFile file(path);
        const auto columns = static_cast<size_t>(file.fieldNames().size());
        if (count(file, 0, columns) != file.rows())
            __builtin_trap();
        const std::int64_t middle = file.rows() / 2 + 1;
        if (count(file, middle, columns) != std::max<std::int64_t>(0, file.rows() - middle))
            __builtin_trap();
    } catch (const CsvError&) {
        // A file that is no label data is said so: that is all it may do.
    }
    return 0;
}
