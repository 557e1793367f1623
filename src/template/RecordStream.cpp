/*
 * Implements the little-endian reads and writes of template records. Every read goes through
 * ReadRaw, ReadByte or ReadBytes, and each of these clamps to Remaining(). On a short buffer,
 * numbers come back zero-filled, strings come back shortened, and the position stops at the end.
 * The writer appends to its string and cuts lengths to kMaxCounted so that a word can hold them.
 * End offsets are first written as placeholders and patched once the bytes that follow are known.
 */
#include "template/RecordStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mirel::tmpl {

namespace {

constexpr size_t kMaxCounted = 0xFFFF;

} // namespace

// The whole destination is zeroed first, so bytes beyond the buffer read as 0. A ReadInt with two
// bytes left takes those two as its low bytes and zeros above them.
void RecordReader::ReadRaw(void* into, size_t count) {
    const size_t n = std::min(count, Remaining());
    std::memset(into, 0, count);
    if (n > 0)
        std::memcpy(into, m_bytes.data() + m_pos, n);
    m_pos += n;
}

std::uint8_t RecordReader::ReadByte() {
    if (AtEnd())
        return 0;
    return static_cast<std::uint8_t>(m_bytes[m_pos++]);
}

std::uint16_t RecordReader::ReadWord() {
    unsigned char b[2];
    ReadRaw(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::int32_t RecordReader::ReadInt() {
    unsigned char b[4];
    ReadRaw(b, 4);
    // b[3] is widened to unsigned before the shift, so its top bit lands in bit 31 of an unsigned
    // value.
    const std::uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

double RecordReader::ReadDouble() {
    unsigned char b[8];
    ReadRaw(b, 8);
    std::uint64_t u = 0;
    // The value is built from the last byte down, so b[0] ends lowest, the same little-endian
    // order WriteDouble produces.
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | b[i];
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

std::string RecordReader::ReadBytes(size_t count) {
    const size_t n = std::min(count, Remaining());
    std::string out(m_bytes.substr(m_pos, n));
    m_pos += n;
    return out;
}

std::string RecordReader::ReadBytesUntil(std::int64_t endPosition) {
    // The comparison is made in int64, so an end offset below the current position, including a
    // negative one, gives an empty string and leaves the position alone.
    if (endPosition <= static_cast<std::int64_t>(m_pos))
        return {};
    return ReadBytes(static_cast<size_t>(endPosition) - m_pos);
}

AnsiString RecordReader::ReadCountedString() {
    const std::uint16_t n = ReadWord();
    AnsiString s = ReadBytes(n);
    // The byte after the counted text is read and dropped; at the end of the buffer this reads
    // nothing.
    ReadByte();
    return s;
}

AnsiString RecordReader::ReadZeroString() {
    const size_t end = m_bytes.find('\0', m_pos);
    const size_t stop = end == std::string_view::npos ? m_bytes.size() : end;
    AnsiString s(m_bytes.substr(m_pos, stop - m_pos));
    // When a terminator was found the position moves past it; without one it stays at the end of
    // the buffer.
    m_pos = end == std::string_view::npos ? stop : stop + 1;
    return s;
}

AnsiString RecordReader::ReadBareString() { return ReadBytes(ReadWord()); }

Lines RecordReader::ReadLineList() {
    Lines lines;
    if (ReadWord() == 0) {
        ReadByte();
        return lines;
    }
    // The count only tells an empty list from a full one: lines go on until a
    // separator 0x00, which the end of the buffer also gives.
    for (;;) {
        // At the end of the buffer ReadWord gives 0 and ReadByte gives 0, so the loop adds one
        // empty line and stops.
        lines.push_back(ReadBytes(ReadWord()));
        if (ReadByte() == 0)
            break;
    }
    return lines;
}

Lines RecordReader::ReadOldLineList() {
    const AnsiString text = ReadZeroString();
    Lines lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // "a\rb\r" gives {"a","b"}: each 0x0D ends a line, and text after the last one becomes
            // a final line only when it is not empty.
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

void RecordWriter::WriteWord(std::uint16_t value) {
    m_bytes.push_back(static_cast<char>(value & 0xFF));
    m_bytes.push_back(static_cast<char>(value >> 8));
}

void RecordWriter::WriteInt(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void RecordWriter::WriteDouble(double value) {
    std::uint64_t u;
    std::memcpy(&u, &value, sizeof u);
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void RecordWriter::WriteCountedString(std::string_view text) {
    WriteBareString(text);
    WriteByte(0);
}

void RecordWriter::WriteBareString(std::string_view text) {
    const size_t n = std::min(text.size(), kMaxCounted);
    WriteWord(static_cast<std::uint16_t>(n));
    m_bytes.append(text.substr(0, n));
}

void RecordWriter::WriteLineList(const Lines& lines) {
    // The count word only has to be non-zero for a non-empty list; 65536 lines
    // must not wrap to 0, which would read as an empty list.
    WriteWord(static_cast<std::uint16_t>(std::min(lines.size(), kMaxCounted)));
    if (lines.empty()) {
        WriteByte(0);
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        WriteBareString(lines[i]);
        // Each line but the last is followed by 0x0D and the last by 0x00, which is the separator
        // ReadLineList stops on.
        WriteByte(i + 1 < lines.size() ? 0x0D : 0x00);
    }
}

// The four bytes at position must already exist, as they do after WritePlaceholder.
void RecordWriter::PatchInt(size_t position, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        m_bytes[position + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

void RecordWriter::PatchEndOffset(size_t placeholder) {
    const size_t end = m_bytes.size();
    // Offsets past int32 range are written as the int32 maximum rather than wrapping to a negative
    // value.
    PatchInt(placeholder, end > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())
                              ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(end));
}

} // namespace mirel::tmpl
