/*
 * Builds PNG files of grey images with zlib alone. encodePng checks the pixels to choose a 1-bit
 * or 8-bit depth. filteredRows lays each row out behind an "Up" filter byte, packing the dots
 * through packBlackAndWhite when the depth is 1-bit, and deflateAll compresses that whole stream
 * in one call. greyPngFile then wraps the result in the signature, IHDR, an optional pHYs, IDAT
 * and IEND, each chunk made by appendChunk. Nothing is kept between calls, so the bytes depend
 * only on the pixels and the resolution.
 */
#include "core/GreyImage.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace mirel::core {
namespace {

// PNG stores every integer with the most significant byte first: 300 (0x0000012C) becomes the
// bytes 00 00 01 2C.
void appendBigEndian(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// One chunk: length, type, data, and the CRC of type and data.
void appendChunk(std::string& out, const char (&type)[5], std::string_view data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so its start is taken after the
    // length has been appended.
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

// The rows as the PNG stream holds them before compression: a filter byte
// (2, "Up": each byte less the one above it) and the row's bytes.
std::string filteredRows(const GreyImage& image, bool oneBit) {
    const std::size_t rowBytes =
        oneBit ? (static_cast<std::size_t>(image.width) + 7) / 8 : static_cast<std::size_t>(image.width);
    // Each row takes one filter byte plus its bytes. A 10-dot-wide 1-bit image has 2 bytes a row,
    // so 3 bytes a row in `raw`.
    std::string raw((rowBytes + 1) * static_cast<std::size_t>(image.height), '\0');
    // The first row is subtracted from zeros, so under "Up" it keeps its own bytes.
    std::vector<std::uint8_t> previous(rowBytes, 0);
    std::vector<std::uint8_t> current(rowBytes, 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* pixels = image.row(y);
        if (oneBit) {
            packBlackAndWhite(pixels, static_cast<std::size_t>(image.width), current.data());
        } else {
            std::copy(pixels, pixels + image.width, current.begin());
        }
        char* out = raw.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
        out[0] = 2;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i + 1] = static_cast<char>(static_cast<std::uint8_t>(current[i] - previous[i]));
        // After the swap, `current` holds the old row above. Its bytes are overwritten in full on
        // the next pass, by the copy or by the packing.
        std::swap(previous, current);
    }
    return raw;
}

std::string deflateAll(const std::string& raw) {
    // compressBound is the largest output compress2 can produce for this input, so the buffer is
    // always big enough. `size` comes back holding the actual length, which the buffer is cut to.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("the image cannot be compressed");
    packed.resize(size);
    return packed;
}

} // namespace

void GreyImage::fill(long long x0, long long y0, long long x1, long long y1, std::uint8_t value) {
    x0 = std::max(x0, 0LL);
    y0 = std::max(y0, 0LL);
    x1 = std::min<long long>(x1, width);
    y1 = std::min<long long>(y1, height);
    // Nothing is painted when clipping leaves no columns; an empty row range simply skips the
    // loop.
    if (x0 >= x1)
        return;
    for (long long y = y0; y < y1; ++y)
        std::fill(row(static_cast<int>(y)) + x0, row(static_cast<int>(y)) + x1, value);
}

std::string greyPngFile(int width, int height, bool oneBit, int dotsPerMetreX, int dotsPerMetreY,
                        std::string_view idat) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(idat.size() + 64);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += static_cast<char>(oneBit ? 1 : 8); // bit depth
    header += '\0';                              // grey
    header += '\0';                              // deflate
    header += '\0';                              // adaptive filtering (each row says its filter)
    header += '\0';                              // not interlaced
    appendChunk(png, "IHDR", header);
    // pHYs is written only when both resolutions are positive; otherwise readers treat the image
    // as having no stated size.
    if (dotsPerMetreX > 0 && dotsPerMetreY > 0) {
        std::string physical;
        appendBigEndian(physical, static_cast<std::uint32_t>(dotsPerMetreX));
        appendBigEndian(physical, static_cast<std::uint32_t>(dotsPerMetreY));
        physical += '\1'; // the unit is the metre
        appendChunk(png, "pHYs", physical);
    }
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

void packBlackAndWhite(const std::uint8_t* row, std::size_t width, std::uint8_t* out) {
    for (std::size_t x = 0; x < width; x += 8) {
        unsigned byte = 0;
        const std::size_t end = std::min(width, x + 8);
        for (std::size_t i = x; i < end; ++i)
            byte = (byte << 1) | (row[i] != 0 ? 1U : 0U);
        // The last byte of a row whose width is not a multiple of 8 is padded with zero bits at
        // its low end. With a width of 10, the second byte holds 2 dots and is shifted left by 6.
        out[x / 8] = static_cast<std::uint8_t>(byte << (8 - (end - x)));
    }
}

std::string encodePng(const GreyImage& image, int dotsPerMetre) {
    if (image.width <= 0 || image.height <= 0)
        throw std::runtime_error("an empty image has no PNG form");
    // The depth is 1-bit only when every pixel is pure black (0) or pure white (255); one grey
    // pixel makes it 8-bit.
    const bool oneBit =
        std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint8_t p) { return p == 0 || p == 255; });
    return greyPngFile(image.width, image.height, oneBit, dotsPerMetre, dotsPerMetre,
                       deflateAll(filteredRows(image, oneBit)));
}

} // namespace mirel::core
