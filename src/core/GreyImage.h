#pragma once
// Black-and-white and grey images made without Qt, and their PNG form: what a
// symbol image holds (bars and modules on white), written the same way by every
// program that writes one, so that the same symbol gives the same file bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::core {

// Screen resolution of an image without one of its own: 96 dpi, in dots per metre.
inline constexpr int kDotsPerMetreAt96Dpi = 3780;

// An image of 8-bit grey pixels, row by row from the top, 0 black and 255 white.
struct GreyImage {
    GreyImage() = default;
    GreyImage(int w, int h, std::uint8_t fill)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    // Paints the pixels x0..x1-1 of the rows y0..y1-1 with `value`, cut at the
    // image's edges.
    void fill(long long x0, long long y0, long long x1, long long y1, std::uint8_t value);

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The PNG file of a grey image around its compressed rows `idat` (each row a
// filter byte and its bytes, deflated): the signature, IHDR (1 or 8 bits a
// dot), pHYs of the dots per metre across and down when both are positive,
// IDAT and IEND. Every grey PNG we write is put together here.
std::string greyPngFile(int width, int height, bool oneBit, int dotsPerMetreX, int dotsPerMetreY,
                        std::string_view idat);

// A row of black (0) and white (255) dots packed eight a byte, the first in the
// high bit, 1 for white; `out` holds (width + 7) / 8 bytes.
void packBlackAndWhite(const std::uint8_t* row, std::size_t width, std::uint8_t* out);

// The PNG file of an image: 1-bit grey when it holds only black and white, else
// 8-bit grey; every row filtered "Up" (a symbol's rows repeat, so most rows
// compress to nothing); a pHYs chunk of `dotsPerMetre` when it is positive.
// The bytes depend on the pixels and the resolution only. Throws
// std::runtime_error for an empty image or when zlib fails.
std::string encodePng(const GreyImage& image, int dotsPerMetre = kDotsPerMetreAt96Dpi);

} // namespace mirel::core
