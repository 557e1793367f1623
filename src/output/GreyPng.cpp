#include "output/GreyPng.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace mirel::engine {
namespace {

void put32(QByteArray& out, quint32 value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
    out.append(bytes, 4);
}

// A chunk: length, type, data, and the CRC of type and data.
void putChunk(QByteArray& out, const char (&type)[5], const QByteArray& data) {
    put32(out, static_cast<quint32>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    put32(out, static_cast<quint32>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(data.size() + 4))));
}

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

} // namespace

bool encodeGreyPng(const QImage& page, QByteArray& png) {
    png.clear();
    const int width = page.width();
    const int height = page.height();
    if (width <= 0 || height <= 0 || (page.format() != QImage::Format_RGB32 && page.format() != QImage::Format_ARGB32))
        return false;
    Deflater deflater;
    if (!deflater.ready)
        return false;
    QByteArray data;
    // Each row: the filter type (2, Up), then each pixel less the one above.
    std::vector<unsigned char> filtered(static_cast<size_t>(width) + 1);
    std::vector<unsigned char> above(static_cast<size_t>(width), 0);
    filtered[0] = 2;
    const auto rowBytes = static_cast<size_t>(width) * sizeof(QRgb);
    bool zeros = false; // `filtered` holds a row of zeros (a row like the one above)
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        if (y > 0 && std::memcmp(in, page.constScanLine(y - 1), rowBytes) == 0) {
            // The row above again: checked already, and nothing but zeros
            // after the filter.
            if (!zeros)
                std::fill(filtered.begin() + 1, filtered.end(), 0);
            zeros = true;
        } else {
            zeros = false;
            for (int x = 0; x < width; ++x) {
                const QRgb p = in[x];
                // Red equals green and green equals blue.
                if (((p ^ (p >> 8)) & 0xFFFF) != 0)
                    return false;
                const auto grey = static_cast<unsigned char>(p & 0xFF);
                const auto at = static_cast<size_t>(x);
                filtered[at + 1] = static_cast<unsigned char>(grey - above[at]);
                above[at] = grey;
            }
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

    png.reserve(data.size() + 64);
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32(header, static_cast<quint32>(width));
    put32(header, static_cast<quint32>(height));
    header.append("\x08\x00\x00\x00\x00", 5); // 8 bits, grey, deflate, filters, no interlace
    putChunk(png, "IHDR", header);
    if (page.dotsPerMeterX() > 0 && page.dotsPerMeterY() > 0) {
        QByteArray resolution;
        put32(resolution, static_cast<quint32>(page.dotsPerMeterX()));
        put32(resolution, static_cast<quint32>(page.dotsPerMeterY()));
        resolution.append('\x01'); // per metre
        putChunk(png, "pHYs", resolution);
    }
    putChunk(png, "IDAT", data);
    putChunk(png, "IEND", QByteArray());
    return true;
}

} // namespace mirel::engine
