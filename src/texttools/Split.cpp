/*
 * Cuts line ranges (1-based, inclusive) out of a text file without loading it. Each entry scans
 * the file once for the start line's offset, its line count and its encoding, checks the range
 * against that count, then streams lines through a LineReader into a core::AtomicFile, padding
 * with empty lines past the end. splitAutomatically repeats the range's length over the rest of
 * the file, naming each piece by its last line number before the source's name. pieceWouldReplace
 * tells whether a given file matches one of those names.
 */
#include "texttools/Split.h"

#include "core/Files.h"
#include "core/Format.h"
#include "texttools/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace mirel::texttools {

QString pieceFileName(const QString& sourcePath, std::int64_t lastLine) {
    const qsizetype slash = sourcePath.lastIndexOf(QLatin1Char('/'));
    // For example, "/d/s.txt" with 500 gives "/d/500s.txt"; without a slash the number simply goes
    // in front.
    return sourcePath.left(slash + 1) + QString::number(lastLine) + sourcePath.mid(slash + 1);
}

bool pieceWouldReplace(const QString& namingFile, std::int64_t start, std::int64_t end, std::int64_t lineCount,
                       const QString& file) {
    const qsizetype slash = namingFile.lastIndexOf(QLatin1Char('/'));
    const QString folder = namingFile.left(slash + 1);
    const QString name = namingFile.mid(slash + 1);
    const QFileInfo target(file);
    if (QDir(folder.isEmpty() ? QStringLiteral(".") : folder).absolutePath() != target.absolutePath())
        return false;
    const QString targetName = target.fileName();
    if (!targetName.endsWith(name) || targetName.size() == name.size())
        return false;
    const QString digits = targetName.left(targetName.size() - name.size());
    bool ok = false;
    const std::int64_t last = digits.toLongLong(&ok);
    if (!ok || QString::number(last) != digits || start < 1 || end < start)
        return false;
    const std::int64_t length = end - start + 1;
    return last >= end && (last - end) % length == 0 && last - length + 1 <= lineCount;
}

void checkPiece(std::int64_t start, std::int64_t end, std::int64_t lineCount, const QString& sourcePath) {
    if (start < 1)
        throw TextToolError(QStringLiteral("start line %1 is not 1 or more").arg(start).toStdString());
    if (end < start)
        throw TextToolError(
            core::format(QStringLiteral("end line %1 is before start line %2"), end, start).toStdString());
    // Room for the next piece's numbers, however long the pieces are.
    if (end > std::numeric_limits<std::int64_t>::max() / 2)
        throw TextToolError(QStringLiteral("end line %1 is too large").arg(end).toStdString());
    if (start > lineCount)
        throw TextToolError(core::format(QStringLiteral("start line %1 is past the last line of %2 (%3 lines)"), start,
                                         sourcePath, lineCount)
                                .toStdString());
}

namespace {

// Copies `count` lines from `reader` to `out`; once the source runs dry the
// remaining lines are empty. Returns false once the source is exhausted.
bool copyLines(LineReader& reader, bool more, std::int64_t count, core::AtomicFile& out) {
    std::string_view line;
    for (std::int64_t i = 0; i < count; ++i) {
        // Once the reader has run dry it is not asked again, here or in later pieces, because
        // `more` is passed back in by the caller.
        if (more && reader.next(line)) {
            out.writeLine(line);
        } else {
            more = false;
            out.write("\r\n");
        }
    }
    return more;
}

} // namespace

void writePiece(const QString& source, std::int64_t start, std::int64_t end, const QString& target) {
    const InputFile input(source);
    // The 0-based index of the start line, whose offset the scan returns. The range is checked
    // only after the scan because the line count comes from it.
    const std::int64_t first[] = {start - 1};
    const TextFileScan scan = scanTextFile(input, first);
    checkPiece(start, end, scan.lineCount, source);
    LineReader reader(input, scan.lineOffsets[0], scan.encoding);
    core::AtomicFile out(target);
    copyLines(reader, true, end - start + 1, out);
    out.commit();
}

void splitAutomatically(const QString& source, std::int64_t start, std::int64_t end,
                        const std::function<void(const QString&)>& written) {
    const InputFile input(source);
    const std::int64_t first[] = {start - 1};
    const TextFileScan scan = scanTextFile(input, first);
    checkPiece(start, end, scan.lineCount, source);
    const std::int64_t length = end - start + 1;
    LineReader reader(input, scan.lineOffsets[0], scan.encoding);
    bool more = true;
    // Pieces start at start, start + length and so on, while the start is still a line of the
    // file. Start 1 and end 100 over 250 lines writes 100s, 200s and 300s, the last one padded
    // with 50 empty lines.
    for (std::int64_t pieceStart = start; pieceStart <= scan.lineCount; pieceStart += length) {
        const QString name = pieceFileName(source, pieceStart + length - 1);
        // Short pieces get a buffer their size: one write each, no megabyte apiece.
        core::AtomicFile out(
            name, static_cast<std::size_t>(std::min<std::int64_t>(length, core::kWriteBufferSize / 32)) * 32);
        more = copyLines(reader, more, length, out);
        out.commit();
        if (written)
            written(name);
    }
}

} // namespace mirel::texttools
