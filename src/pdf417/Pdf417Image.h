#pragma once
// The image of a PDF417 symbol on its own, as `mirel-cli pdf417 -o` writes it:
// the symbol and its quiet zone, black modules on white, made without Qt.

#include "core/GreyImage.h"
#include "pdf417/Pdf417Symbol.h"

#include <cstdint>

namespace mirel::pdf417 {

// The resolution the symbol image's file states: 100 dpi in dots per metre, as
// the images of `mirel-cli pdf417 -o` always have (their pixels are what counts).
inline constexpr int kSymbolImageDotsPerMetre = 3937;

struct SymbolImageSize {
    long long width = 0;
    long long height = 0;
};

// The size of the image: (17 * columns + 69) modules (+ 35 truncated) of
// `barWidth` pixels across, rows of `rowHeight` pixels down, `quiet` pixels of
// white on every side.
SymbolImageSize symbolImageSize(const Pdf417Symbol& symbol, bool truncated, int barWidth, int rowHeight, int quiet);

// Paints the generated symbol into an image of symbolImageSize(): every row
// `rowHeight` lines of its modules, each module `barWidth` pixels. Throws
// E2DBarcodeError as the symbol's matrix does ("Code too large for barcode",
// "Invalid Codeword").
core::GreyImage symbolImage(Pdf417Symbol& symbol, bool truncated, int barWidth, int rowHeight, int quiet);

} // namespace mirel::pdf417
