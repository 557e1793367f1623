/*
 * Converts a Qt image to 8-bit grey, wraps its rows in a zxing-cpp luminance view and decodes
 * symbols of one format, returning the raw bytes of every symbol found or of the first valid one.
 * Both readers share the same hints: only the requested format, rotation always tried, and the
 * harder search as the options say.
 */
#include "support/SymbolReader.h"

#include <ZXing/ReadBarcode.h>

namespace mirel::test {

namespace {

ZXing::DecodeHints hintsFor(ZXing::BarcodeFormat format, ReadOptions options) {
    return ZXing::DecodeHints().setFormats(format).setTryHarder(options.tryHarder).setTryRotate(true);
}

} // namespace

std::vector<std::string> readSymbols(const QImage& image, ZXing::BarcodeFormat format, ReadOptions options) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The stride is passed as bytesPerLine because QImage aligns each row to four bytes, so a
    // 101-pixel-wide grey image has 104 bytes per row.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    std::vector<std::string> found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hintsFor(format, options)))
        found.emplace_back(result.bytes().begin(), result.bytes().end());
    return found;
}

std::optional<std::string> readSymbol(const QImage& image, ZXing::BarcodeFormat format, ReadOptions options) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hintsFor(format, options));
    if (!result.isValid())
        return std::nullopt;
    return std::string(result.bytes().begin(), result.bytes().end());
}

} // namespace mirel::test
