/*
 * Stores code records in a temporary file, with an in-memory tail of records not yet written. add
 * encodes each record as its raw id followed by three fields, each a 32-bit length in native byte
 * order and then that many bytes, and notes where the record starts. The tail goes to the file
 * once it reaches 64 KiB. at reads a record from the tail, or from a cached window of the file
 * that is refilled by seeking to the record.
 */
#include "codes/CodeSnapshot.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

namespace mirel::codes {

namespace {

// Records are written and read this many bytes at a time.
constexpr qsizetype kBlock = 1 << 16;

void appendField(QByteArray& out, const AnsiString& field) {
    const auto length = static_cast<std::uint32_t>(field.size());
    // The length is cut to 32 bits, so fields must stay under 4 GiB. For example, the fields "A",
    // "" and "XY" take 4+1, 4+0 and 4+2 bytes.
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(field.data(), static_cast<qsizetype>(field.size()));
}

[[noreturn]] void fail(const QString& what) {
    throw CodeStoreError(
        (QStringLiteral("the job's codes in the temporary folder %1: ").arg(QDir::tempPath()) + what).toStdString());
}

} // namespace

CodeSnapshot::CodeSnapshot() = default;
CodeSnapshot::~CodeSnapshot() = default;

void CodeSnapshot::add(const CodeRecord& record) {
    // The offset is taken before encoding, so it marks where this record begins in the whole
    // stream of file and tail.
    m_offsets.push_back(m_bytes);
    const qsizetype before = m_pending.size();
    m_pending.append(reinterpret_cast<const char*>(&record.id), sizeof record.id);
    appendField(m_pending, record.no);
    appendField(m_pending, record.key0);
    appendField(m_pending, record.key1);
    m_bytes += m_pending.size() - before;
    if (m_pending.size() >= kBlock)
        flush();
}

void CodeSnapshot::flush() const {
    if (m_pending.isEmpty())
        return;
    if (!m_file) {
        // Without a name (O_TMPFILE) as long as nobody asks for one.
        auto file =
            std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("mirel-codes-XXXXXX")));
        if (!file->open())
            fail(file->errorString());
        m_file = std::move(file);
    }
    // The tail always goes right after the bytes already written (m_pendingAt), because reads in
    // at() may have moved the file position.
    if (!m_file->seek(m_pendingAt) || m_file->write(m_pending) != m_pending.size() || !m_file->flush())
        fail(m_file->errorString());
    m_pendingAt += m_pending.size();
    m_pending.clear();
}

CodeRecord CodeSnapshot::at(std::int64_t index) const {
    if (index < 0 || index >= size())
        fail(QStringLiteral("no record %1 of %2").arg(index).arg(size()));
    const std::int64_t begin = m_offsets[static_cast<size_t>(index)];
    const std::int64_t end = index + 1 < size() ? m_offsets[static_cast<size_t>(index) + 1] : m_bytes;
    const auto length = static_cast<qsizetype>(end - begin);
    const char* bytes = nullptr;
    // Records are added and flushed whole, so a record that starts in the tail lies entirely
    // inside it.
    if (begin >= m_pendingAt) {
        bytes = m_pending.constData() + (begin - m_pendingAt);
    } else {
        if (m_cacheAt < 0 || begin < m_cacheAt || end > m_cacheAt + m_cache.size()) {
            // Flushing first puts every byte in the file, so the window read from `begin` is not
            // cut short at the old end of the file.
            flush();
            if (!m_file->seek(begin))
                fail(m_file->errorString());
            // Reads at least 64 KiB, so records that follow this one are likely served from the
            // same window; a record longer than that is read in full.
            m_cache = m_file->read(std::max(kBlock, length));
            m_cacheAt = begin;
            if (m_cache.size() < length)
                fail(QStringLiteral("the file ends early (%1)").arg(m_file->errorString()));
        }
        bytes = m_cache.constData() + (begin - m_cacheAt);
    }
    CodeRecord record;
    std::memcpy(&record.id, bytes, sizeof record.id);
    std::size_t at = sizeof record.id;
    for (AnsiString* field : {&record.no, &record.key0, &record.key1}) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes + at, sizeof n);
        at += sizeof n;
        field->assign(bytes + at, n);
        at += n;
    }
    return record;
}

} // namespace mirel::codes
