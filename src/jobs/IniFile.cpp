/*
 * Keeps an INI file as a list of lines, each holding its code page text and its own line end, so
 * that bytes() joins them back unchanged apart from edited or added lines. Every lookup converts a
 * line to Unicode with core::toUnicode before it matches a header or a key. findSection finds the
 * first matching header, and sectionEnd finds the next header. findKey searches between the two
 * for the first matching key. setValue rewrites the text after '=', inserts a line before the
 * section's trailing blank lines, or appends a header and a key, copying the first line end the
 * file already has.
 */
#include "jobs/IniFile.h"

#include "core/Encoding.h"

namespace mirel::jobs {
namespace {

// Only space and tab count as blanks, so other whitespace such as a form feed stays part of names
// and values.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimmed(const QString& s) {
    // Strips those blanks from both ends: " \tkz \t" gives "kz", and an all-blank string gives an
    // empty one because first meets last.
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && isBlank(s[first]))
        ++first;
    while (last > first && isBlank(s[last - 1]))
        --last;
    return s.mid(first, last - first);
}

// The name of a section header line "[name]", or nothing for another line. The
// line is looked at in Unicode: in the code page, the second byte of a Chinese
// character may be the byte of ']'.
std::optional<QString> headerName(const QString& line) {
    const QString t = trimmed(line);
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // The first ']' ends the name, so "[kz] x" names "kz" and "[a]b]" names "a"; a lone "[" has no
    // ']' and is no header.
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    // For "[ kz ]" close is 5, so mid(1, 4) gives " kz ", which is trimmed to "kz".
    return trimmed(t.mid(1, close - 1));
}

bool isComment(const QString& line) {
    const QString t = trimmed(line);
    // A comment line is skipped by findKey even when it holds an '='.
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

QString unquoted(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        // Removes one pair only when both ends hold the same quote character; a lone '"' has size
        // 1 and stays.
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString quotedIfNeeded(QString value) {
    // CR LF is replaced first so that it becomes one blank rather than two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const bool blankEnds = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    // A value that begins and ends with the same quote would lose those quotes when read back, so
    // it gets an outer pair: "x" written with its quotes reads back as "x" with its quotes.
    if (blankEnds || unquoted(value) != value)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

} // namespace

// Splits at CR, LF or CR LF and keeps each terminator in Line::end: "a\r\nb\nc" gives
// ("a","\r\n"), ("b","\n"), ("c",""). Empty input gives no lines.
IniFile::IniFile(std::string_view bytes) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            m_lines.push_back({std::string(bytes.substr(start)), std::string()});
            break;
        }
        size_t next = end + 1;
        // Only CR followed by LF counts as one end; LF followed by CR ends two lines.
        if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n')
            ++next;
        m_lines.push_back({std::string(bytes.substr(start, end - start)), std::string(bytes.substr(end, next - end))});
        start = next;
    }
}

// Scans from the top and returns the first match, so a later section of the same name is never
// read or written.
int IniFile::findSection(const QString& section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::optional<QString> name = headerName(core::toUnicode(m_lines[i].text));
        if (name && name->compare(section, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Gives the index of the next header, or m_lines.size() when the section runs to the end of the
// file.
int IniFile::sectionEnd(int header) const {
    int i = header + 1;
    while (i < static_cast<int>(m_lines.size()) && !headerName(core::toUnicode(m_lines[i].text)))
        ++i;
    return i;
}

// The key is the trimmed text before the first '='; lines without '=' are skipped.
int IniFile::findKey(int header, const QString& key) const {
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString line = core::toUnicode(m_lines[i].text);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || isComment(line))
            continue;
        if (trimmed(line.left(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int line = findKey(header, key);
    if (line < 0)
        return std::nullopt;
    const QString text = core::toUnicode(m_lines[line].text);
    // Only the first '=' splits the line, so "k=a=b" gives "a=b".
    return unquoted(trimmed(text.mid(text.indexOf(QLatin1Char('=')) + 1)));
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    return value(section, key).value_or(fallback);
}

std::string IniFile::newLineEnd() const {
    for (const Line& line : m_lines)
        if (!line.end.empty())
            return line.end;
    // Used when no line has an end, which is the case for an empty file or a single line without a
    // break.
    return "\r\n";
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const std::string entry = core::fromUnicode(key + QLatin1Char('=') + quotedIfNeeded(value));
    const std::string lineEnd = newLineEnd();
    int header = findSection(section);
    if (header < 0) {
        // A last line without an end gets one, so the new header starts on its own line.
        if (!m_lines.empty() && m_lines.back().end.empty())
            m_lines.back().end = lineEnd;
        m_lines.push_back({core::fromUnicode(QLatin1Char('[') + section + QLatin1Char(']')), lineEnd});
        m_lines.push_back({entry, lineEnd});
        return;
    }
    const int line = findKey(header, key);
    if (line >= 0) {
        // Keep what stood before the '=' (the key as the file spells it); the
        // '=' is ASCII and never part of a code page character.
        std::string& text = m_lines[line].text;
        text = text.substr(0, text.find('=') + 1) + core::fromUnicode(quotedIfNeeded(value));
        return;
    }
    // After the section's last non-blank line, so a blank line that separates it
    // from the next section stays between them.
    int at = sectionEnd(header);
    // Backs over blank lines, but never past header + 1. With the header at 0, "a=1" at 1, "" at 2
    // and "[b]" at 3, at becomes 2, and the new key goes between "a=1" and the blank line.
    while (at > header + 1 && trimmed(core::toUnicode(m_lines[at - 1].text)).isEmpty())
        --at;
    // at - 1 is the header or a line of the section; if it is the file's last line without an end,
    // it gets one.
    if (m_lines[at - 1].end.empty())
        m_lines[at - 1].end = lineEnd;
    m_lines.insert(m_lines.begin() + at, Line{entry, lineEnd});
}

std::string IniFile::bytes() const {
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

} // namespace mirel::jobs
