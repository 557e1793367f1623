#include "preview/PreparedFileCheck.h"

#include "template/RecordStream.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdint>

namespace mirel::preview {

namespace {

// Little-endian numbers read at a position of the file; a read past the end
// fails the walk.
class Walker {
public:
    explicit Walker(QIODevice& file) : m_file(file), m_size(file.size()) {}

    std::int64_t Size() const { return m_size; }
    std::int64_t Position() const { return m_position; }
    std::int64_t Remaining() const { return m_size - m_position; }
    void Seek(std::int64_t position) { m_position = position; }
    void Skip(std::int64_t count) { m_position += count; }

    bool Bytes(unsigned char* into, int count) {
        if (Remaining() < count || !m_file.seek(m_position) ||
            m_file.read(reinterpret_cast<char*>(into), count) != count)
            return false;
        m_position += count;
        return true;
    }
    bool Byte(std::uint8_t& value) { return Bytes(&value, 1); }
    bool Word(std::uint16_t& value) {
        unsigned char b[2];
        if (!Bytes(b, 2))
            return false;
        value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool Int(std::int32_t& value) {
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        value = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
        return true;
    }
    // Moves past the first zero byte from here; false when there is none.
    bool SkipPastZero() {
        char chunk[4096];
        while (Remaining() > 0) {
            const qint64 n = std::min<std::int64_t>(Remaining(), sizeof chunk);
            if (!m_file.seek(m_position) || m_file.read(chunk, n) != n)
                return false;
            for (qint64 i = 0; i < n; ++i) {
                if (chunk[i] == '\0') {
                    m_position += i + 1;
                    return true;
                }
            }
            m_position += n;
        }
        return false;
    }

private:
    QIODevice& m_file;
    std::int64_t m_size;
    std::int64_t m_position = 0;
};

// Walks the page entries the way the reader does: `fixed` bytes of paper
// settings after each end offset, then the page data up to the offset.
// `firstByte` is told the first byte of each page's data (-1: no data).
template <class FirstByte>
bool entriesFit(Walker& in, std::int64_t fixed, FirstByte firstByte) {
    std::int32_t count = 0;
    if (!in.Int(count) || count < 0)
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.Remaining() < 4 + fixed)
            return false;
        const std::int64_t start = in.Position();
        std::int32_t end = 0;
        in.Int(end);
        if (end < start + 4 + fixed || end > in.Size())
            return false;
        in.Skip(fixed);
        std::uint8_t first = 0;
        if (!firstByte(end > in.Position() && in.Byte(first) ? int(first) : -1))
            return false;
        in.Seek(end);
    }
    return true;
}

} // namespace

PreparedFileProblem checkPreparedFile(QIODevice& file) {
    Walker in(file);
    if (in.Size() <= 0)
        return PreparedFileProblem::Empty;
    std::uint8_t first = 0;
    in.Byte(first);
    int version = first;
    if (version < 24 || version > 31) {
        version = 0;
        in.Seek(0);
    }
    std::uint8_t compression = 0;
    if (!in.Byte(compression))
        return PreparedFileProblem::Damaged;
    if (compression != 0 && compression != 1 && compression != 255) {
        // The oldest layout: the printer name ends with a zero byte, each
        // entry holds size (word), width, height (ints), orientation and
        // use-margins bytes, then the page's metafile.
        in.Seek(0);
        if (!in.SkipPastZero())
            return PreparedFileProblem::Damaged;
        return entriesFit(in, 12, [](int) { return true; }) ? PreparedFileProblem::None : PreparedFileProblem::Damaged;
    }
    // Printer name: word N, N bytes, one more byte.
    std::uint16_t nameLength = 0;
    if (!in.Word(nameLength) || in.Remaining() < nameLength + 1)
        return PreparedFileProblem::Damaged;
    in.Skip(nameLength + 1);
    // Size word, width and height ints, orientation byte, since version 24 the
    // bin int, the use-margins byte, since 24 four margin ints.
    const std::int64_t fixed = version > 23 ? 2 + 4 + 4 + 1 + 4 + 1 + 16 : 2 + 4 + 4 + 1 + 1;
    // Uncompressed page data is a page stream: empty, or its format version
    // byte and the object records.
    const auto pageStream = [compression](int firstByte) {
        return compression != 0 || firstByte < 0 || (firstByte >= tmpl::kOldestVersion && firstByte <= 31);
    };
    if (!entriesFit(in, fixed, pageStream))
        return PreparedFileProblem::Damaged;
    // The pages themselves are all there; only then does the compression
    // matter (a damaged compressed file is damaged first).
    if (compression != 0)
        return PreparedFileProblem::Compressed;
    return PreparedFileProblem::None;
}

PreparedFileProblem checkPreparedFile(std::string_view bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return checkPreparedFile(buffer);
}

} // namespace mirel::preview
