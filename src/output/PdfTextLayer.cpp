#include "output/PdfTextLayer.h"

#include "output/PdfTextEquivalents.h"

#include <QFile>
#include <algorithm>
#include <string_view>

namespace mirel::output {
namespace {

static_assert(std::is_sorted(kTextEquivalents.begin(), kTextEquivalents.end(),
                             [](const TextEquivalent& a, const TextEquivalent& b) { return a.named < b.named; }));

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A destination of the map: a hex string of four digits names one character
// of the Basic Multilingual Plane; that is the only kind Qt writes for a glyph
// and the only kind mended. Returns whether it changed.
bool mendName(char* digits, size_t length) {
    if (length != 4)
        return false;
    unsigned named = 0;
    bool lower = false;
    for (size_t i = 0; i < 4; ++i) {
        const int v = hexValue(digits[i]);
        if (v < 0)
            return false;
        lower = lower || (digits[i] >= 'a' && digits[i] <= 'f');
        named = named * 16 + static_cast<unsigned>(v);
    }
    const auto it = std::lower_bound(kTextEquivalents.begin(), kTextEquivalents.end(), named,
                                     [](const TextEquivalent& e, unsigned n) { return e.named < n; });
    if (it == kTextEquivalents.end() || it->named != named)
        return false;
    const char* alphabet = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    for (int i = 3, drawn = it->drawn; i >= 0; --i, drawn >>= 4)
        digits[i] = alphabet[drawn & 0xF];
    return true;
}

// One token of a map section: a hex string <...>, '[' or ']'.
struct Token {
    enum Kind { Hex, Open, Close, Other } kind;
    size_t begin; // of the digits, for Hex
    size_t length;
};

class SectionReader {
public:
    SectionReader(std::span<char> text, size_t begin, size_t end) : m_text(text), m_pos(begin), m_end(end) {}

    bool atEnd() {
        skipBlanks();
        return m_pos >= m_end;
    }

    Token next() {
        skipBlanks();
        const char c = m_text[m_pos];
        if (c == '[' || c == ']') {
            ++m_pos;
            return {c == '[' ? Token::Open : Token::Close, m_pos, 0};
        }
        if (c == '<') {
            const size_t digits = ++m_pos;
            while (m_pos < m_end && m_text[m_pos] != '>')
                ++m_pos;
            if (m_pos >= m_end)
                return {Token::Other, digits, 0};
            return {Token::Hex, digits, m_pos++ - digits};
        }
        return {Token::Other, m_pos, 0};
    }

    char* at(size_t offset) { return m_text.data() + offset; }

private:
    void skipBlanks() {
        while (m_pos < m_end && std::string_view(" \t\r\n\f", 5).find(m_text[m_pos]) != std::string_view::npos)
            ++m_pos;
    }

    std::span<char> m_text;
    size_t m_pos;
    size_t m_end;
};

// beginbfchar ... endbfchar: pairs of a glyph code and its character.
int mendCharSection(SectionReader& reader) {
    int changed = 0;
    while (!reader.atEnd()) {
        const Token code = reader.next();
        if (code.kind != Token::Hex || reader.atEnd())
            return changed;
        const Token name = reader.next();
        if (name.kind != Token::Hex)
            return changed;
        changed += mendName(reader.at(name.begin), name.length);
    }
    return changed;
}

// beginbfrange ... endbfrange: a first and last glyph code, then either an
// array of one character per code or the character of the first code, the
// following codes counting up from it. Only a range of one code is mended in
// that second form: mending its start would move the whole run.
int mendRangeSection(SectionReader& reader) {
    int changed = 0;
    while (!reader.atEnd()) {
        const Token first = reader.next();
        if (first.kind != Token::Hex || reader.atEnd())
            return changed;
        const Token last = reader.next();
        if (last.kind != Token::Hex || reader.atEnd())
            return changed;
        const Token target = reader.next();
        if (target.kind == Token::Hex) {
            if (std::string_view(reader.at(first.begin), first.length) ==
                std::string_view(reader.at(last.begin), last.length))
                changed += mendName(reader.at(target.begin), target.length);
            continue;
        }
        if (target.kind != Token::Open)
            return changed;
        for (;;) {
            if (reader.atEnd())
                return changed;
            const Token name = reader.next();
            if (name.kind == Token::Close)
                break;
            if (name.kind != Token::Hex)
                return changed;
            changed += mendName(reader.at(name.begin), name.length);
        }
    }
    return changed;
}

} // namespace

int mendPdfTextLayer(std::span<char> pdf) {
    const std::string_view text(pdf.data(), pdf.size());
    int changed = 0;
    for (const auto& [begin, end, isRange] :
         {std::tuple{std::string_view("beginbfchar"), std::string_view("endbfchar"), false},
          std::tuple{std::string_view("beginbfrange"), std::string_view("endbfrange"), true}}) {
        size_t from = 0;
        while ((from = text.find(begin, from)) != std::string_view::npos) {
            const size_t start = from + begin.size();
            const size_t stop = text.find(end, start);
            if (stop == std::string_view::npos)
                break;
            SectionReader reader(pdf, start, stop);
            changed += isRange ? mendRangeSection(reader) : mendCharSection(reader);
            from = stop + end.size();
        }
    }
    return changed;
}

bool mendPdfTextLayerFile(const QString& path, QString* error) {
    QFile file(path);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot mend the text layer of %1: %2").arg(path, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::ReadWrite))
        return fail();
    const qint64 size = file.size();
    if (size == 0)
        return true;
    // Mapped, the file is mended where it lies: only the changed names are
    // written back.
    if (uchar* mapped = file.map(0, size)) {
        mendPdfTextLayer(std::span<char>(reinterpret_cast<char*>(mapped), static_cast<size_t>(size)));
        return file.unmap(mapped) || fail();
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() != size)
        return fail();
    if (mendPdfTextLayer(std::span<char>(bytes.data(), static_cast<size_t>(bytes.size()))) == 0)
        return true;
    if (!file.seek(0) || file.write(bytes) != size || !file.flush())
        return fail();
    return true;
}

} // namespace mirel::output
