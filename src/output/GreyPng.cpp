#include "output/GreyPng.h"

#include "core/GreyImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace mirel::output {
namespace {

struct Deflater {
    z_stream stream{};
    bool ready = false;
    // Runs of one byte only (Z_RLE): a filtered label page is mostly runs of
    // zeros, found at once without the search for earlier strings.
    Deflater() { ready = deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS, 8, Z_RLE) == Z_OK; }
    ~Deflater() {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates what next_in holds into `out`; with Z_FINISH until the end.
    bool Run(int flush, QByteArray& out) {
        std::array<unsigned char, 1 << 16> buffer;
        for (;;) {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR)
                return false;
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       static_cast<qsizetype>(buffer.size() - stream.avail_out));
            if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0)
                return true;
            if (result == Z_BUF_ERROR && flush != Z_FINISH)
                return true;
        }
    }
};

// The rows of a page as grey bytes, one at a time.
class GreyRows {
public:
    explicit GreyRows(const QImage& page)
        : m_page(page), m_grey(page.format() == QImage::Format_Grayscale8),
          m_rowBytes(static_cast<size_t>(page.width()) * (m_grey ? 1 : sizeof(QRgb))),
          m_buffer(m_grey ? 0 : static_cast<size_t>(page.width())) {}

    // Row y's grey bytes (valid until the next call), nullptr when a pixel has
    // colour.
    const unsigned char* Row(int y) {
        const uchar* line = m_page.constScanLine(y);
        if (m_grey)
            return line;
        const auto* in = reinterpret_cast<const QRgb*>(line);
        for (size_t x = 0; x < m_buffer.size(); ++x) {
            const QRgb p = in[x];
            // Red equals green and green equals blue.
            if (((p ^ (p >> 8)) & 0xFFFF) != 0)
                return nullptr;
            m_buffer[x] = static_cast<unsigned char>(p & 0xFF);
        }
        return m_buffer.data();
    }

    // Row y holds the pixels of the row above.
    bool SameAsAbove(int y) const {
        return y > 0 && std::memcmp(m_page.constScanLine(y), m_page.constScanLine(y - 1), m_rowBytes) == 0;
    }

private:
    const QImage& m_page;
    bool m_grey;
    size_t m_rowBytes;
    std::vector<unsigned char> m_buffer;
};

// Every dot black (0) or white (255); false for a row with colour too.
bool blackAndWhite(const QImage& page, GreyRows& rows) {
    const auto width = static_cast<size_t>(page.width());
    for (int y = 0; y < page.height(); ++y) {
        if (rows.SameAsAbove(y))
            continue;
        const unsigned char* row = rows.Row(y);
        if (row == nullptr)
            return false;
        // 0 and 255 are the two values that one more wraps to 1 or 0.
        unsigned char other = 0;
        for (size_t x = 0; x < width; ++x)
            other |= static_cast<unsigned char>(static_cast<unsigned char>(row[x] + 1) > 1);
        if (other != 0)
            return false;
    }
    return true;
}

} // namespace

bool encodeGreyPng(const QImage& page, QByteArray& png) {
    png.clear();
    const int width = page.width();
    const int height = page.height();
    if (width <= 0 || height <= 0 ||
        (page.format() != QImage::Format_Grayscale8 && page.format() != QImage::Format_RGB32 &&
         page.format() != QImage::Format_ARGB32))
        return false;
    Deflater deflater;
    if (!deflater.ready)
        return false;
    GreyRows rows(page);
    const bool oneBit = blackAndWhite(page, rows);
    const size_t rowBytes = oneBit ? (static_cast<size_t>(width) + 7) / 8 : static_cast<size_t>(width);
    QByteArray data;
    // Each row: the filter type (2, Up), then each byte less the one above.
    std::vector<unsigned char> filtered(rowBytes + 1);
    std::vector<unsigned char> above(rowBytes, 0);
    std::vector<unsigned char> packed(oneBit ? rowBytes : 0);
    filtered[0] = 2;
    bool zeros = false; // `filtered` holds a row of zeros (a row like the one above)
    for (int y = 0; y < height; ++y) {
        if (rows.SameAsAbove(y)) {
            // The row above again: checked already, and nothing but zeros
            // after the filter.
            if (!zeros)
                std::fill(filtered.begin() + 1, filtered.end(), 0);
            zeros = true;
        } else {
            zeros = false;
            const unsigned char* row = rows.Row(y);
            if (row == nullptr)
                return false;
            if (oneBit) {
                core::packBlackAndWhite(row, static_cast<size_t>(width), packed.data());
                row = packed.data();
            }
            for (size_t i = 0; i < rowBytes; ++i)
                filtered[i + 1] = static_cast<unsigned char>(row[i] - above[i]);
            std::memcpy(above.data(), row, rowBytes);
        }
        deflater.stream.next_in = filtered.data();
        deflater.stream.avail_in = static_cast<uInt>(filtered.size());
        if (!deflater.Run(Z_NO_FLUSH, data))
            return false;
    }
    deflater.stream.next_in = nullptr;
    deflater.stream.avail_in = 0;
    if (!deflater.Run(Z_FINISH, data))
        return false;

    const std::string file = core::greyPngFile(width, height, oneBit, page.dotsPerMeterX(), page.dotsPerMeterY(),
                                               std::string_view(data.constData(), static_cast<size_t>(data.size())));
    png = QByteArray(file.data(), static_cast<qsizetype>(file.size()));
    return true;
}

} // namespace mirel::output
