#pragma once
// zxing-cpp as the scanner of the tests: the symbols of one format read back from
// a rendered image (a page, a label cell, a symbol picture) in grey levels.

#include <QImage>
#include <ZXing/BarcodeFormat.h>
#include <optional>
#include <string>
#include <vector>

namespace mirel::test {

struct ReadOptions {
    // The reader's harder search. Clean renderings need none; over many rows it
    // trips an assertion of zxing-cpp 2.0 when it merges the rows it read.
    bool tryHarder = true;
};

// The bytes of every symbol of `format` found in the image.
std::vector<std::string> readSymbols(const QImage& image, ZXing::BarcodeFormat format, ReadOptions options = {});

// The bytes of the first symbol of `format` found, nullopt when none reads.
std::optional<std::string> readSymbol(const QImage& image, ZXing::BarcodeFormat format, ReadOptions options = {});

} // namespace mirel::test
