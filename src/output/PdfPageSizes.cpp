/*
 * Gives the pages of a PDF written by Qt their exact paper sizes by replacing each page object's
 * whole-point MediaBox with one of four decimals, then shifting the cross-reference offsets to
 * match the longer text. writeWithExactPageSizes works on a finished file held in memory: it reads
 * the table, finds the page objects in file order, and checks everything before its first write.
 * ExactPdfDevice does the same while Qt is still writing, one piece at a time, and keeps only the
 * cumulative shift after each changed box. Both share the parsing helpers and mediaBoxText.
 */
#include "output/PdfPageSizes.h"

#include "output/PdfTextLayer.h"

#include <QPageLayout>
#include <QRect>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace mirel::output {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A whole number at `pos` (after blanks); pos moves past it.
std::optional<long long> readNumber(std::string_view text, size_t& pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (error != std::errc() || value < 0)
        return std::nullopt;
    pos = static_cast<size_t>(end - text.data());
    return value;
}

// One entry of the cross-reference table: where it stands in the file and the
// object offset it holds.
struct XrefEntry {
    size_t at;
    long long offset;
    bool used;
};

// The place of the "[0 0 W H]" of a page object's MediaBox starting at
// `offset`, or nothing when the object there is no page.
std::optional<std::pair<size_t, size_t>> pageMediaBox(std::string_view pdf, size_t offset) {
    // The search for "endobj" bounds the object, so a later object's "/MediaBox" is never taken
    // for this one's.
    const size_t end = pdf.find("endobj", offset);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view object = pdf.substr(offset, end - offset);
    // A page object's dictionary, no stream (the page tree node is "/Pages").
    if (object.find("stream") != std::string_view::npos)
        return std::nullopt;
    const size_t type = object.find("/Type /Page");
    if (type == std::string_view::npos)
        return std::nullopt;
    // "/Type /Page" is 11 characters long. The character after it must end the name, which rules
    // out "/Pages". A name that ends the object is also accepted.
    const size_t after = type + 11;
    if (after < object.size() && !isBlank(object[after]) && object[after] != '/' && object[after] != '>')
        return std::nullopt;
    const size_t box = object.find("/MediaBox [");
    if (box == std::string_view::npos)
        return std::nullopt;
    // Index 10 of "/MediaBox [" is the '[' itself, so the returned range runs from '[' through
    // ']'.
    const size_t open = box + 10;
    const size_t close = object.find(']', open);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(offset + open, offset + close + 1);
}

// For a 60 x 40 mm label, paperPoints(600, 400) gives "[0 0 170.0787 113.3858]". That is 23
// characters where Qt wrote the 13 of "[0 0 170 113]".
std::string mediaBoxText(QSizeF points) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "[0 0 %.4f %.4f]", points.width(), points.height());
    return buffer;
}

} // namespace

QSizeF paperPoints(int widthTenths, int heightTenths) {
    // A tenth of a millimetre is 1/254 inch: 600 tenths is 600 / 254 * 72 = 170.0787 pt.
    return {widthTenths / 254.0 * 72.0, heightTenths / 254.0 * 72.0};
}

double pdfTopShift(const QPageLayout& layout, double exactHeightPoints) {
    // fullRectPoints is a whole-point rectangle. For the 40 mm label this is 113.3858 - 113 =
    // 0.3858 pt.
    return exactHeightPoints - layout.fullRectPoints().height();
}

bool writeWithExactPageSizes(std::string_view pdf, std::span<const QSizeF> pointSizes,
                             const std::function<void(std::string_view)>& write) {
    const size_t startxref = pdf.rfind("startxref");
    if (startxref == std::string_view::npos)
        return false;
    // Skips the nine letters of "startxref". The number that follows is the offset of the table.
    size_t pos = startxref + 9;
    const std::optional<long long> xrefAt = readNumber(pdf, pos);
    const size_t tailStart = pos; // what follows the table's offset: " \n%%EOF\n"
    // The table must lie before "startxref" and begin with "xref". Any other layout returns false
    // with nothing written.
    if (!xrefAt || static_cast<size_t>(*xrefAt) >= startxref || pdf.substr(static_cast<size_t>(*xrefAt), 4) != "xref")
        return false;
    const auto table = static_cast<size_t>(*xrefAt);

    // The table: subsections of "first count" and count entries of 20 bytes.
    std::vector<XrefEntry> entries;
    pos = table + 4;
    for (;;) {
        while (pos < startxref && isBlank(pdf[pos]))
            ++pos;
        if (pos >= startxref)
            return false;
        if (pdf.substr(pos, 7) == "trailer")
            break;
        const std::optional<long long> first = readNumber(pdf, pos);
        const std::optional<long long> count = readNumber(pdf, pos);
        if (!first || !count)
            return false;
        while (pos < startxref && isBlank(pdf[pos]))
            ++pos;
        // Each entry is 20 bytes: ten digits of offset, then the generation, then 'n' (used) or
        // 'f' (free) at byte 17.
        for (long long i = 0; i < *count; ++i, pos += 20) {
            if (pos + 20 > startxref)
                return false;
            size_t p = pos;
            const std::optional<long long> offset = readNumber(pdf, p);
            if (!offset || p != pos + 10 || (pdf[pos + 17] != 'n' && pdf[pos + 17] != 'f'))
                return false;
            entries.push_back({pos, *offset, pdf[pos + 17] == 'n'});
        }
    }

    // The page objects in file order, which is the order Qt writes the pages in.
    std::vector<long long> offsets;
    for (const XrefEntry& e : entries)
        if (e.used) {
            // Only offsets before the table can be objects. Keeping them there also lets
            // pageMediaBox search only pdf.substr(0, table).
            if (static_cast<size_t>(e.offset) >= table)
                return false;
            offsets.push_back(e.offset);
        }
    std::sort(offsets.begin(), offsets.end());
    struct Replacement {
        size_t from, to;
        std::string text;
        long long shiftAfter; // what every offset past `to` moves by
    };
    std::vector<Replacement> replacements;
    long long shift = 0;
    for (const long long offset : offsets) {
        // Sorting puts the objects in file order, so the n-th page object found takes
        // pointSizes[n].
        if (const auto box = pageMediaBox(pdf.substr(0, table), static_cast<size_t>(offset))) {
            if (replacements.size() == pointSizes.size())
                return false;
            std::string text = mediaBoxText(pointSizes[replacements.size()]);
            // The shift is cumulative: each replacement records the total growth up to its end.
            // For the label above it grows by 23 - 13 = 10 per page.
            shift += static_cast<long long>(text.size()) - static_cast<long long>(box->second - box->first);
            replacements.push_back({box->first, box->second, std::move(text), shift});
        }
    }
    if (replacements.size() != pointSizes.size())
        return false;
    // upper_bound finds the first box ending after `offset`, so an offset at or past a box's end
    // takes that box's shiftAfter. Offsets before the first box keep their value.
    const auto moved = [&](long long offset) {
        const auto after =
            std::upper_bound(replacements.begin(), replacements.end(), offset,
                             [](long long o, const Replacement& r) { return o < static_cast<long long>(r.to); });
        return after == replacements.begin() ? offset : offset + std::prev(after)->shiftAfter;
    };

    // The objects with the new boxes, then the table with the moved offsets
    // (each entry keeps its ten digits), then the table's new place.
    size_t copied = 0;
    for (const Replacement& r : replacements) {
        write(pdf.substr(copied, r.from - copied));
        write(r.text);
        copied = r.to;
    }
    write(pdf.substr(copied, table - copied));
    std::string xref(pdf.substr(table, startxref - table));
    for (const XrefEntry& e : entries) {
        if (!e.used)
            continue;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%010lld", moved(e.offset));
        // Each entry is rewritten in its own ten digits inside a copy of the table, so the table
        // keeps its length.
        xref.replace(e.at - table, 10, digits, 10);
    }
    write(xref);
    // The table follows every replaced box, so its new place is the old one plus the full shift.
    // Whatever blanks Qt wrote before the number become one newline.
    write("startxref\n" + std::to_string(*xrefAt + shift));
    write(pdf.substr(tailStart));
    return true;
}

ExactPdfDevice::ExactPdfDevice(QIODevice& target, const std::vector<QSizeF>& pointSizes)
    : m_target(target), m_sizes(pointSizes) {
    // Opened on itself so QIODevice::write reaches writeData. The target is never opened here.
    open(QIODevice::WriteOnly);
}

std::int64_t ExactPdfDevice::moved(std::int64_t offset) const {
    // Same lookup as writeWithExactPageSizes' moved: the shift of the last changed box ending at
    // or before `offset`, or none.
    const auto after = std::upper_bound(m_shifts.begin(), m_shifts.end(), offset,
                                        [](std::int64_t o, const auto& shift) { return o < shift.first; });
    return after == m_shifts.begin() ? offset : offset + std::prev(after)->second;
}

bool ExactPdfDevice::pass(std::string_view bytes) {
    const auto length = static_cast<qint64>(bytes.size());
    // A short write counts as a failure. The target's reason is copied so the caller reads it from
    // this device.
    if (m_target.write(bytes.data(), length) == length)
        return true;
    setErrorString(m_target.errorString());
    m_failed = true;
    return false;
}

qint64 ExactPdfDevice::writeData(const char* data, qint64 length) {
    const std::string_view piece(data, static_cast<size_t>(length));
    // The shift of all boxes changed so far; this piece's own box adds to it.
    const std::int64_t shift = m_shifts.empty() ? 0 : m_shifts.back().second;
    bool written = false;
    if (piece.starts_with("<<\n/Type /Page\n")) {
        // A page object: its box becomes the page's exact size.
        const size_t box = piece.find("/MediaBox [");
        const size_t close = box == std::string_view::npos ? box : piece.find(']', box);
        // A page with no size yet, or no box, is passed through unchanged and counted in m_missed.
        // m_page still advances, so later pages keep their index.
        if (close == std::string_view::npos || m_page >= m_sizes.size()) {
            ++m_missed;
        } else {
            const std::string text = mediaBoxText(m_sizes[m_page]);
            const size_t open = box + 10;
            if (!pass(piece.substr(0, open)) || !pass(text) || !pass(piece.substr(close + 1)))
                return -1;
            // Recorded at the end of this piece in the writer's count, because Qt counts offsets
            // without the extra digits. The next object starts there.
            m_shifts.emplace_back(m_written + length, shift + static_cast<std::int64_t>(text.size()) -
                                                          static_cast<std::int64_t>(close + 1 - open));
            written = true;
        }
        ++m_page;
    } else if (piece.find("begincmap") != std::string_view::npos) {
        // A ToUnicode map: its names keep their length.
        std::string map(piece);
        // mendPdfTextLayer keeps every name's length, so no shift is recorded for a map.
        mendPdfTextLayer(std::span<char>(map.data(), map.size()));
        if (!pass(map))
            return -1;
        written = true;
    } else if (piece.starts_with("xref\n")) {
        m_inTable = true;
        // The table's first entries may come in the same piece.
        std::string table(piece);
        // Skips the subsection header line after "xref\n". Only whole 20-byte entries in this
        // piece are rewritten.
        size_t pos = table.find('\n', 5);
        while (pos != std::string::npos && pos + 21 <= table.size()) {
            const size_t entry = pos + 1;
            // Only used entries of generation 0 are moved; free entries keep their offset.
            if (table.compare(entry + 10, 7, " 00000 ") == 0 && table[entry + 17] == 'n') {
                size_t p = entry;
                if (const std::optional<long long> offset = readNumber(table, p); offset && p == entry + 10) {
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(moved(*offset)));
                    table.replace(entry, 10, digits, 10);
                }
            }
            pos = table.find('\n', entry);
        }
        if (!pass(table))
            return -1;
        written = true;
    } else if (m_inTable && length == 20 && piece.substr(10, 7) == " 00000 " && piece[17] == 'n') {
        size_t p = 0;
        if (const std::optional<long long> offset = readNumber(piece, p); offset && p == 10) {
            char entry[24];
            // The rewritten entry always ends in " \n", giving 10 + 7 + 1 + 2 = 20 bytes.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(moved(*offset)));
            if (!pass(std::string_view(entry, 20)))
                return -1;
            written = true;
        }
    } else if (const size_t start = piece.find("startxref\n"); start != std::string_view::npos) {
        // "startxref" ends the table, so later 20-byte pieces are not taken for entries.
        m_inTable = false;
        size_t p = start + 10;
        if (const std::optional<long long> at = readNumber(piece, p)) {
            const std::string number = std::to_string(moved(*at));
            if (!pass(piece.substr(0, start + 10)) || !pass(number) || !pass(piece.substr(p)))
                return -1;
            written = true;
        }
    }
    if (!written && !pass(piece))
        return -1;
    // Qt's count grows by what it gave, not by what was written. That is why offsets are computed
    // in its count and then moved.
    m_written += length;
    // The writer's length is returned even when more bytes went to the target, so QIODevice sees a
    // complete write.
    return length;
}

} // namespace mirel::output
