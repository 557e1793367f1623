#include "engine/PdfPageSizes.h"

#include <QPageLayout>
#include <QRect>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace mirel::engine {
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
    const size_t after = type + 11;
    if (after < object.size() && !isBlank(object[after]) && object[after] != '/' && object[after] != '>')
        return std::nullopt;
    const size_t box = object.find("/MediaBox [");
    if (box == std::string_view::npos)
        return std::nullopt;
    const size_t open = box + 10;
    const size_t close = object.find(']', open);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(offset + open, offset + close + 1);
}

std::string mediaBoxText(QSizeF points) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "[0 0 %.4f %.4f]", points.width(), points.height());
    return buffer;
}

} // namespace

QSizeF paperPoints(int widthTenths, int heightTenths) {
    return {widthTenths / 254.0 * 72.0, heightTenths / 254.0 * 72.0};
}

double pdfTopShift(const QPageLayout& layout, double exactHeightPoints) {
    return exactHeightPoints - layout.fullRectPoints().height();
}

bool writeWithExactPageSizes(std::string_view pdf, std::span<const QSizeF> pointSizes,
                             const std::function<void(std::string_view)>& write) {
    const size_t startxref = pdf.rfind("startxref");
    if (startxref == std::string_view::npos)
        return false;
    size_t pos = startxref + 9;
    const std::optional<long long> xrefAt = readNumber(pdf, pos);
    const size_t tailStart = pos;   // what follows the table's offset: " \n%%EOF\n"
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
            if (static_cast<size_t>(e.offset) >= table)
                return false;
            offsets.push_back(e.offset);
        }
    std::sort(offsets.begin(), offsets.end());
    struct Replacement {
        size_t from, to;
        std::string text;
        long long shiftAfter;   // what every offset past `to` moves by
    };
    std::vector<Replacement> replacements;
    long long shift = 0;
    for (const long long offset : offsets) {
        if (const auto box = pageMediaBox(pdf.substr(0, table), static_cast<size_t>(offset))) {
            if (replacements.size() == pointSizes.size())
                return false;
            std::string text = mediaBoxText(pointSizes[replacements.size()]);
            shift += static_cast<long long>(text.size()) - static_cast<long long>(box->second - box->first);
            replacements.push_back({box->first, box->second, std::move(text), shift});
        }
    }
    if (replacements.size() != pointSizes.size())
        return false;
    const auto moved = [&](long long offset) {
        const auto after = std::upper_bound(replacements.begin(), replacements.end(), offset,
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
        xref.replace(e.at - table, 10, digits, 10);
    }
    write(xref);
    write("startxref\n" + std::to_string(*xrefAt + shift));
    write(pdf.substr(tailStart));
    return true;
}

} // namespace mirel::engine
