/*
 * Opening a CSV file reads it twice. detectSeparator scans only the header line. Then one full
 * pass reads every row through readRow, while a ByteSource feeds each byte to both encoding
 * checks, counts rows and stores a Mark every kMarkStep rows. The encoding is chosen only after
 * that pass, and then the header names are decoded and checked for duplicates. A Reader opens its
 * own ByteSource at a Mark, skips forward to the wanted row and returns rows decoded with the
 * stored encoding, up to the row count found at opening. Every failure goes through fail, which
 * throws CsvError.
 */
#include "engine/CsvFile.h"

#include <QFile>
#include <array>
#include <utility>

namespace mirel::engine {
namespace {

[[noreturn]] void fail(const QString& path, std::int64_t line, const QString& reason) {
    const QString where = line > 0 ? QStringLiteral("%1, line %2").arg(path).arg(line) : path;
    throw CsvError((where + QStringLiteral(": ") + reason).toStdString());
}

// Whether the bytes so far are well-formed UTF-8, and the line of the first
// byte that is not.
class Utf8Check {
public:
    // The lead byte sets how many continuation bytes follow and the smallest code point that
    // length may carry, so an overlong form such as C0 80 (code point 0, below 0x80) is refused
    // when its last byte arrives. After the first bad byte every later byte is ignored, so badLine
    // keeps the first fault.
    void feed(unsigned char c, std::int64_t line) {
        if (m_bad)
            return;
        if (m_need == 0) {
            if (c < 0x80)
                return;
            if ((c & 0xE0) == 0xC0) {
                start(1, 0x80, c & 0x1Fu, line);
            } else if ((c & 0xF0) == 0xE0) {
                start(2, 0x800, c & 0x0Fu, line);
            } else if ((c & 0xF8) == 0xF0) {
                start(3, 0x10000, c & 0x07u, line);
            } else {
                m_bad = line;
            }
            return;
        }
        // A byte that is not a continuation byte, arriving where one was due, is charged to the
        // line where the broken sequence began.
        if ((c & 0xC0) != 0x80) {
            m_bad = m_line;
            return;
        }
        m_cp = (m_cp << 6) | (c & 0x3Fu);
        if (--m_need == 0 && (m_cp < m_min || m_cp > 0x10FFFF || (m_cp >= 0xD800 && m_cp <= 0xDFFF)))
            m_bad = m_line;
    }
    // A sequence cut off by the end of the file counts as bad on the line of its first byte.
    void end() {
        if (!m_bad && m_need > 0)
            m_bad = m_line;
    }
    // 0 while every byte was right.
    std::int64_t badLine() const { return m_bad; }

private:
    void start(int need, char32_t min, char32_t cp, std::int64_t line) {
        m_need = need;
        m_min = min;
        m_cp = cp;
        m_line = line;
    }
    int m_need = 0;
    char32_t m_min = 0;
    char32_t m_cp = 0;
    std::int64_t m_line = 0; // of the sequence's first byte
    std::int64_t m_bad = 0;
};

// The same for GB18030: one byte 00-7F, two bytes 81-FE 40-7E|80-FE, or four
// bytes 81-FE 30-39 81-FE 30-39.
class Gb18030Check {
public:
    // m_state counts the bytes of a multi-byte character seen so far: 1 after a lead byte 81-FE,
    // and 2 and 3 inside the four-byte form. A second byte of 30-39 turns a two-byte start into a
    // four-byte one.
    void feed(unsigned char c, std::int64_t line) {
        if (m_bad)
            return;
        switch (m_state) {
        case 0:
            if (c < 0x80)
                return;
            if (c == 0x80 || c == 0xFF) {
                m_bad = line;
                return;
            }
            m_line = line;
            m_state = 1;
            return;
        case 1:
            if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE))
                m_state = 0;
            else if (c >= 0x30 && c <= 0x39)
                m_state = 2;
            else
                m_bad = m_line;
            return;
        case 2:
            if (c >= 0x81 && c <= 0xFE)
                m_state = 3;
            else
                m_bad = m_line;
            return;
        default:
            if (c >= 0x30 && c <= 0x39)
                m_state = 0;
            else
                m_bad = m_line;
            return;
        }
    }
    void end() {
        if (!m_bad && m_state != 0)
            m_bad = m_line;
    }
    std::int64_t badLine() const { return m_bad; }

private:
    int m_state = 0;
    std::int64_t m_line = 0;
    std::int64_t m_bad = 0;
};

// The file's bytes one at a time through a buffer, counting lines (a line
// ends at LF, CR LF or a CR alone).
class ByteSource {
public:
    explicit ByteSource(const QString& path) : m_file(path), m_path(path) {}

    // The offset and starting line let a Reader resume in the middle of the file at a Mark and
    // still report true line numbers.
    void open(std::int64_t offset, std::int64_t line) {
        if (!m_file.open(QIODevice::ReadOnly))
            fail(m_path, 0, QStringLiteral("cannot open the file: ") + m_file.errorString());
        if (offset > 0 && !m_file.seek(offset))
            fail(m_path, 0, QStringLiteral("cannot read the file: ") + m_file.errorString());
        m_offset = offset;
        m_line = line;
    }
    // Both pointers are set together, and get feeds the checks only while they are set, so the
    // separator scan and Readers read without encoding checks.
    void check(Utf8Check* utf8, Gb18030Check* gb) {
        m_utf8 = utf8;
        m_gb = gb;
    }

    int peek() {
        if (m_pos == m_size && !fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_pos]);
    }
    int get() {
        const int c = peek();
        if (c < 0)
            return -1;
        ++m_pos;
        ++m_offset;
        // The line is taken before the count moves, so a line-break byte is charged to the line it
        // ends.
        const std::int64_t line = m_line;
        if (m_utf8) {
            m_utf8->feed(static_cast<unsigned char>(c), line);
            m_gb->feed(static_cast<unsigned char>(c), line);
        }
        // A CR followed by LF is not counted; the LF is, so CR LF advances the line once. This
        // peek may refill the buffer, so a pair split across two reads still counts once.
        if (c == '\n' || (c == '\r' && peek() != '\n'))
            ++m_line;
        return c;
    }
    // The offset and line of the next byte.
    std::int64_t offset() const { return m_offset; }
    std::int64_t line() const { return m_line; }
    const QString& path() const { return m_path; }

private:
    // read returns 0 at the end of the file, so fill returns false. A negative result throws with
    // the current line.
    bool fill() {
        const qint64 n = m_file.read(m_buffer.data(), static_cast<qint64>(m_buffer.size()));
        if (n < 0)
            fail(m_path, m_line, QStringLiteral("cannot read the file: ") + m_file.errorString());
        m_pos = 0;
        m_size = static_cast<size_t>(n);
        return n > 0;
    }

    QFile m_file;
    QString m_path;
    std::array<char, 65536> m_buffer{};
    size_t m_pos = 0;
    size_t m_size = 0;
    std::int64_t m_offset = 0;
    std::int64_t m_line = 1;
    Utf8Check* m_utf8 = nullptr;
    Gb18030Check* m_gb = nullptr;
};

// Consumes the LF after a CR, so the pair ends one row, not a row and an empty line.
void endOfLine(ByteSource& in, int c) {
    if (c == '\r' && in.peek() == '\n')
        in.get();
}

// Reads the next row's fields as bytes, passing over empty lines; false at
// the end of the file. `rowLine` gets the line the row begins on.
bool readRow(ByteSource& in, char separator, std::vector<std::string>& fields, std::int64_t& rowLine) {
    fields.clear();
    // Blank lines are consumed before the row, so rowLine is the line of the row's first byte.
    for (;;) {
        const int c = in.peek();
        if (c < 0)
            return false;
        if (c != '\n' && c != '\r')
            break;
        endOfLine(in, in.get());
    }
    rowLine = in.line();
    std::string field;
    for (;;) {
        field.clear();
        const std::int64_t fieldLine = in.line();
        int c = in.get();
        // A quoted field may span line breaks. A doubled quote adds one quote, so "a ""b"", c"
        // yields a "b", c.
        if (c == '"') {
            for (;;) {
                c = in.get();
                if (c < 0)
                    fail(in.path(), fieldLine, QStringLiteral("the quote that opens a field here is never closed"));
                if (c == '"') {
                    if (in.peek() != '"')
                        break;
                    in.get();
                }
                field += static_cast<char>(c);
            }
            c = in.peek();
            // After a closing quote only a separator, a line break or the end of the file may
            // follow.
            if (c >= 0 && c != separator && c != '\n' && c != '\r')
                fail(in.path(), in.line(),
                     QStringLiteral("text after the closing quote of a field (a quote inside a quoted field is "
                                    "written twice: \"\")"));
            c = in.get();
        } else {
            // A quote inside a field that does not begin with one is text.
            while (c >= 0 && c != separator && c != '\n' && c != '\r') {
                field += static_cast<char>(c);
                c = in.get();
            }
        }
        // A trailing separator yields an empty last field: a,b, gives three fields, the last one
        // empty.
        fields.push_back(field);
        if (c == separator)
            continue;
        endOfLine(in, c);
        return true;
    }
}

// The separator the header row holds most of, outside quotes: commas before
// tabs before semicolons when as many; a comma when it holds none.
char detectSeparator(const QString& path, std::int64_t start) {
    ByteSource in(path);
    in.open(start, 1);
    std::array<std::int64_t, 3> counts{};
    const std::array<char, 3> separators = {',', '\t', ';'};
    bool quoted = false;
    // Any quote byte toggles the quoted state, so a line break inside quotes does not end the
    // header scan.
    for (int c = in.get(); c >= 0; c = in.get()) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted)
            for (size_t i = 0; i < separators.size(); ++i)
                if (c == separators[i])
                    ++counts[i];
    }
    // A strict comparison keeps the earlier separator on a tie: counts of 2, 2 and 1 choose the
    // comma, and all zero choose the comma.
    size_t best = 0;
    for (size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best])
            best = i;
    return separators[best];
}

// For example, 3 fields against 4 columns gives "3 fields where the header row has 4".
QString raggedRow(size_t fields, size_t columns) {
    return (fields == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(fields)) +
           QStringLiteral(" where the header row has %1").arg(columns);
}

// UTF-8 bytes go through core::fromUtf8. GB18030 bytes are returned as they are.
AnsiString decode(const std::string& bytes, CsvFile::Encoding encoding) {
    return encoding == CsvFile::Encoding::Utf8 ? core::fromUtf8(bytes) : bytes;
}

} // namespace

CsvFile::CsvFile(QString path) : m_path(std::move(path)) {
    std::int64_t start = 0;
    bool marked = false;
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            fail(m_path, 0, QStringLiteral("cannot open the file: ") + file.errorString());
        // Starting after the mark keeps it out of the separator scan and the first field name, and
        // marked forces UTF-8 below.
        if (file.peek(3) == QByteArrayLiteral("\xEF\xBB\xBF")) {
            start = 3;
            marked = true;
        }
    }
    m_separator = detectSeparator(m_path, start);

    Utf8Check utf8;
    Gb18030Check gb;
    ByteSource in(m_path);
    in.open(start, 1);
    // The checks are attached before the header is read, so the header's bytes are checked too.
    in.check(&utf8, &gb);
    std::vector<std::string> header;
    std::int64_t line = 0;
    if (!readRow(in, m_separator, header, line))
        fail(m_path, 0, QStringLiteral("the file is empty: it has no header row of field names"));
    const std::int64_t headerLine = line;
    std::vector<std::string> fields;
    for (;;) {
        // The Mark is taken before readRow, so it points just past the previous row's line end,
        // before any blank lines; a Reader resuming there passes over them the same way.
        const Mark mark{in.offset(), in.line()};
        if (!readRow(in, m_separator, fields, line))
            break;
        if (fields.size() != header.size())
            fail(m_path, line, raggedRow(fields.size(), header.size()));
        // m_rows is still the index of the row just read, so 600 rows give marks for rows 0, 256
        // and 512.
        if (m_rows % kMarkStep == 0)
            m_marks.push_back(mark);
        ++m_rows;
    }
    utf8.end();
    gb.end();

    // A file with the mark, or one that is whole UTF-8 (all-ASCII included), is UTF-8. With the
    // mark, a UTF-8 fault is an error even if the bytes would read as GB18030.
    if (marked || utf8.badLine() == 0) {
        m_encoding = Encoding::Utf8;
        if (utf8.badLine() != 0)
            fail(m_path, utf8.badLine(),
                 QStringLiteral("bytes that are not UTF-8 text, though the file begins with the UTF-8 mark"));
    } else if (gb.badLine() == 0) {
        m_encoding = Encoding::Gb18030;
    } else {
        // The encoding that reads further is the file's; its first bad byte is the fault.
        fail(m_path, std::max(utf8.badLine(), gb.badLine()),
             QStringLiteral("bytes that are neither UTF-8 nor GB18030 text"));
    }

    // Names are trimmed. Empty names stay in place so indexes match columns, and fieldIndex never
    // finds them. The duplicate check sees only earlier names because the name is appended
    // afterwards: "Code" in field 1 and "CODE" in field 3 fail as fields 1 and 3.
    for (size_t i = 0; i < header.size(); ++i) {
        const QString name = core::toUnicode(decode(header[i], m_encoding)).trimmed();
        if (!name.isEmpty()) {
            const int before = fieldIndex(name);
            if (before >= 0)
                fail(m_path, headerLine,
                     QStringLiteral("fields %1 and %2 of the header row have the same name \"%3\"")
                         .arg(before + 1)
                         .arg(i + 1)
                         .arg(name));
        }
        m_names << name;
    }
}

CsvFile::~CsvFile() = default;

int CsvFile::fieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (!m_names[i].isEmpty() && m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

struct CsvFile::Reader::State {
    explicit State(const QString& path) : in(path) {}
    ByteSource in;
    char separator = ',';
    Encoding encoding = Encoding::Utf8;
    size_t columns = 0;
    std::int64_t left = 0; // rows the file held when it was checked, not read yet
    std::vector<std::string> bytes;
};

CsvFile::Reader::Reader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
CsvFile::Reader::~Reader() = default;
CsvFile::Reader::Reader(Reader&&) noexcept = default;
CsvFile::Reader& CsvFile::Reader::operator=(Reader&&) noexcept = default;

// Rows are counted, not read to the end of the file, so rows added after opening are never
// returned and a file that got shorter throws.
bool CsvFile::Reader::next(std::vector<AnsiString>& fields) {
    State& s = *m_state;
    if (s.left <= 0)
        return false;
    std::int64_t line = 0;
    if (!readRow(s.in, s.separator, s.bytes, line))
        fail(s.in.path(), s.in.line(), QStringLiteral("the file ends before its last row: it was changed while read"));
    if (s.bytes.size() != s.columns)
        fail(s.in.path(), line, raggedRow(s.bytes.size(), s.columns));
    --s.left;
    fields.resize(s.bytes.size());
    for (size_t i = 0; i < s.bytes.size(); ++i)
        fields[i] = decode(s.bytes[i], s.encoding);
    return true;
}

CsvFile::Reader CsvFile::read(std::int64_t first) const {
    auto state = std::make_unique<Reader::State>(m_path);
    state->separator = m_separator;
    state->encoding = m_encoding;
    state->columns = static_cast<size_t>(m_names.size());
    // If first is at or past the last row, the Reader's file is never opened and left stays 0, so
    // next returns false at once.
    first = std::max<std::int64_t>(first, 0);
    if (first >= m_rows)
        return Reader(std::move(state));
    // With first 600 the Reader starts at mark 2 (row 512) with left = m_rows − 512, then reads
    // and drops 88 rows; with 1000 rows, 400 are left.
    const Mark& mark = m_marks[static_cast<size_t>(first / kMarkStep)];
    state->in.open(mark.offset, mark.line);
    state->left = m_rows - (first - first % kMarkStep);
    Reader reader(std::move(state));
    std::vector<AnsiString> skipped;
    for (std::int64_t i = first % kMarkStep; i > 0; --i)
        reader.next(skipped);
    return reader;
}

} // namespace mirel::engine
