#pragma once
// Symbol images as PNG files: a Qt image of grey pixels only (black bars on
// white, grey text edges) goes through the same encoder as the images made
// without Qt (core/GreyImage.h), so the same symbol gives the same bytes
// whichever way it was drawn.

#include <optional>
#include <string>

class QImage;

namespace mirel::gui {

// The PNG file of `image` with its resolution, when every pixel is grey (red,
// green and blue equal, opaque); nothing for any other image, or a null one.
std::optional<std::string> greyPng(const QImage& image);

} // namespace mirel::gui
