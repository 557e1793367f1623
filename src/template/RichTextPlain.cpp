#include "template/RichTextPlain.h"

#include "core/Encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace mirel::tmpl {
namespace {

// Destinations whose text is not part of the document's text.
constexpr std::array<std::string_view, 22> kSkippedDestinations = {
    "fonttbl",
    "colortbl",
    "stylesheet",
    "info",
    "pict",
    "object",
    "header",
    "footer",
    "headerl",
    "headerr",
    "footerl",
    "footerr",
    "themedata",
    "colorschememapping",
    "latentstyles",
    "datastore",
    "xmlnstbl",
    "listtable",
    "listoverridetable",
    "rsidtbl",
    "generator",
    "filetbl",
};

// The state a group inherits from its parent when '{' copies it.
struct Group {
    bool skip = false;
    int unicodeSkip = 1; // \ucN: fallback characters after each \uN
};

class RtfReader {
public:
    explicit RtfReader(std::string_view rtf) : m_in(rtf) {}

    RichPlainText read() {
        // The outermost group is never popped (the size check at '}'), so a stray '}' cannot empty
        // the stack and group() always has an element.
        m_groups.push_back({});
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            switch (c) {
            case '{':
                m_groups.push_back(m_groups.back());
                // Marks the next token as the first in the new group, since only there can \* or a
                // destination word mark the group skipped. The continue keeps the flag from being
                // cleared at the bottom of the loop.
                m_groupStart = true;
                continue;
            case '}':
                flushBytes();
                if (m_groups.size() > 1)
                    m_groups.pop_back();
                break;
            case '\\': controlWord(); break;
            case '\r':
            // Raw line ends are not text in RTF; only \par, \line and the like give newlines.
            case '\n': break;
            default: addByte(c); break;
            }
            m_groupStart = false;
        }
        flushBytes();
        RichPlainText result;
        result.text = std::move(m_text);
        // Trailing breaks are dropped, so "Hi\par\par}" gives "Hi".
        while (result.text.endsWith(QLatin1Char('\n')))
            result.text.chop(1);
        result.firstFontSize = m_firstFontSize;
        return result;
    }

private:
    Group& group() { return m_groups.back(); }

    void addByte(char c) {
        if (group().skip)
            return;
        if (m_pendingSkip > 0) { // a fallback character after \uN
            --m_pendingSkip;
            return;
        }
        m_bytes.push_back(c);
    }

    void addText(const QString& text) {
        if (group().skip)
            return;
        flushBytes();
        m_text += text;
    }

    void flushBytes() {
        if (m_bytes.empty())
            return;
        m_text += core::toUnicode(m_bytes);
        m_bytes.clear();
    }

    void controlWord() {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            // Example: "\'e4" adds byte 228. "\'e" followed by a non-hex character has one digit
            // and adds nothing.
            if (c == '\'') { // \'hh: one byte of code page text; a cut one is dropped
                int value = 0;
                int digits = 0;
                while (digits < 2 && m_pos < m_in.size() && std::isxdigit(static_cast<unsigned char>(m_in[m_pos]))) {
                    const char d = m_in[m_pos++];
                    value =
                        value * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits == 2)
                    addByte(static_cast<char>(value));
            } else if (c == '*') {
                // \* only counts as the first token of a group, so "{\*\anything text}" is skipped
                // whole, even when the word is not in kSkippedDestinations.
                if (m_groupStart)
                    group().skip = true;
            } else if (c == '\\' || c == '{' || c == '}') {
                addByte(c);
            } else if (c == '~') {
                addText(QStringLiteral("\u00A0"));
            } else if (c == '\r' || c == '\n') {
                addText(QStringLiteral("\n"));
            }
            m_groupStart = false;
            return;
        }
        const size_t start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])) && m_pos - start < 32)
            ++m_pos;
        const std::string_view word = m_in.substr(start, m_pos - start);
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos]))) {
            hasParameter = true;
            // Further digits are still consumed but stop adding, so a long parameter cannot
            // overflow.
            if (parameter < 100000000)
                parameter = parameter * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        if (negative)
            parameter = -parameter;
        // A single space ends a control word and is not text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        const bool atGroupStart = m_groupStart;
        m_groupStart = false;

        // A destination word only skips its group when it opens the group; elsewhere it is
        // ignored.
        if (atGroupStart &&
            std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) != kSkippedDestinations.end()) {
            group().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            addText(QStringLiteral("\n"));
        } else if (word == "tab") {
            addText(QStringLiteral("\t"));
        } else if (word == "cell") {
            addText(QStringLiteral(" "));
        } else if (word == "row") {
            addText(QStringLiteral("\n"));
        } else if (word == "uc" && hasParameter) {
            group().unicodeSkip = static_cast<int>(std::clamp(parameter, 0L, 10L));
        } else if (word == "u" && hasParameter) {
            // A signed 16-bit value; negative ones stand for code units above 32767.
            const auto unit = static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter);
            addText(QString(QChar(unit)));
            // Set after the character is added, so the next unicodeSkip bytes from addByte are
            // dropped as fallback.
            m_pendingSkip = group().unicodeSkip;
        } else if (word == "fs" && hasParameter && m_firstFontSize == 0 && !group().skip) {
            // \fs counts half-points: "\fs24" gives 12, clamped to 1..500. Only the first one
            // outside a skipped group is kept.
            m_firstFontSize = static_cast<int>(std::clamp(parameter / 2, 1L, 500L));
        }
    }

    std::string_view m_in;
    size_t m_pos = 0;
    std::vector<Group> m_groups;
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    std::string m_bytes; // code page bytes not yet converted
    QString m_text;
    int m_firstFontSize = 0;
};

} // namespace

RichPlainText richPlainText(std::string_view rtf) {
    const size_t first = rtf.find_first_not_of(" \t\r\n");
    // Returns firstFontSize 0 together with the converted input.
    if (first == std::string_view::npos || rtf.substr(first, 5) != "{\\rtf")
        return {core::toUnicode(rtf), 0};
    return RtfReader(rtf.substr(first)).read();
}

} // namespace mirel::tmpl
