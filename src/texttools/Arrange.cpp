/*
 * Lays serial lines out over label sheets. The source is cut into consecutive blocks of `pages`
 * lines, one block per label position, and each output page takes the next line of every block in
 * turn. arrangeFile streams a file this way: it validates the counts, scans the file once for each
 * block's starting offset and its encoding, then keeps one LineReader per block and writes through
 * a core::AtomicFile committed only at the end. writeArrangement does the same from a LineStore in
 * memory.
 */
#include "texttools/Arrange.h"

#include "core/Files.h"
#include "core/Format.h"
#include "core/Text.h"
#include "texttools/TextFile.h"

#include <algorithm>

namespace mirel::texttools {
namespace {

// Read buffers shared by the label positions' readers, and the least each gets.
constexpr std::size_t kColumnBudget = std::size_t{16} << 20;
constexpr std::size_t kSmallestColumnBuffer = 4096;

} // namespace

std::string_view arrangedSerial(const LineStore& serials, std::int64_t pages, std::int64_t label, std::int64_t page) {
    return core::trimBlanks(serials.line(serialNumberFor(pages, label, page) - 1));
}

void checkArrangement(std::int64_t pages, std::int64_t labels) {
    if (pages < 1)
        throw TextToolError(QStringLiteral("pages must be a whole number above 0, not %1").arg(pages).toStdString());
    if (labels < 1)
        throw TextToolError(QStringLiteral("labels must be a whole number above 0, not %1").arg(labels).toStdString());
    std::int64_t cells;
    if (__builtin_mul_overflow(pages, labels, &cells))
        throw TextToolError(
            core::format(QStringLiteral("%1 pages of %2 labels are too many"), pages, labels).toStdString());
}

void writeArrangement(const LineStore& serials, std::int64_t pages, std::int64_t labels, const QString& target) {
    core::AtomicFile out(target);
    for (std::int64_t page = 1; page <= pages; ++page)
        for (std::int64_t label = 1; label <= labels; ++label)
            out.writeLine(arrangedSerial(serials, pages, label, page));
    out.commit();
}

std::int64_t arrangeFile(const QString& source, std::int64_t pages, std::int64_t labels, const QString& target) {
    checkArrangement(pages, labels);
    const InputFile input(source);
    // Every line takes at least one byte, so a label position whose block starts
    // past size + 1 lines is empty and needs no reader.
    const auto maxLines = static_cast<std::int64_t>(input.size()) + 1;
    // Positions whose block would start beyond size + 1 lines get no reader. With 10 bytes and 4
    // pages there are 10 / 4 + 1 = 3 readers, and pages ≥ 1 keeps the count at least 1.
    const std::int64_t live = std::min(labels, (maxLines - 1) / pages + 1);
    std::vector<std::int64_t> blockStarts(static_cast<std::size_t>(live));
    for (std::int64_t c = 0; c < live; ++c)
        blockStarts[static_cast<std::size_t>(c)] = c * pages;
    const TextFileScan scan = scanTextFile(input, blockStarts);

    // 16 MiB is shared out among the readers and clamped between the smallest buffer and
    // kReadBufferSize; 1000 readers would get 16777 bytes each, within those bounds.
    const std::size_t bufferSize =
        std::clamp(kColumnBudget / static_cast<std::size_t>(live), kSmallestColumnBuffer, kReadBufferSize);
    std::vector<LineReader> readers;
    readers.reserve(static_cast<std::size_t>(live));
    for (std::int64_t c = 0; c < live; ++c)
        readers.emplace_back(input, scan.lineOffsets[static_cast<std::size_t>(c)], scan.encoding, bufferSize);

    core::AtomicFile out(target);
    std::string_view line;
    for (std::int64_t page = 0; page < pages; ++page) {
        for (std::int64_t label = 0; label < labels; ++label) {
            if (label < live && readers[static_cast<std::size_t>(label)].next(line))
                out.writeLine(core::trimBlanks(line));
            else
                out.write("\r\n");
        }
    }
    out.commit();
    return scan.lineCount;
}

} // namespace mirel::texttools
