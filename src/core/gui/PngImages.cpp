/*
 * Copies a Qt image pixel by pixel into a GreyImage and hands it to the shared PNG encoder, giving
 * up at the first pixel that is coloured or not opaque.
 */
#include "core/gui/PngImages.h"

#include "core/GreyImage.h"

#include <QImage>

namespace mirel::gui {

std::optional<std::string> greyPng(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    // Other formats are converted so that each scanline can be read as QRgb values.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32);
    core::GreyImage grey(rgb.width(), rgb.height(), 255);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* out = grey.row(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p) || qAlpha(p) != 255)
                return std::nullopt;
            out[x] = static_cast<std::uint8_t>(qRed(p));
        }
    }
    // The resolution is passed on only when both axes agree; otherwise 0 is passed.
    return core::encodePng(grey, image.dotsPerMeterX() == image.dotsPerMeterY() ? image.dotsPerMeterX() : 0);
}

} // namespace mirel::gui
