// The PNG encoder of symbol images, read back by Qt's PNG reader (libpng):
// every pixel, the bit depth it chose and the resolution.

#include "core/GreyImage.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using mirel::core::GreyImage;

// Byte 24 of a PNG file: the bit depth in its header chunk.
int bitDepth(const std::string& png) { return static_cast<unsigned char>(png.at(24)); }

struct PngCase {
    const char* name;
    int width;
    int height;
    int expectedDepth;
    std::uint8_t (*pixel)(int x, int y);
};

// Widths across the 8 pixels of a byte of a 1-bit row, rows that repeat and
// rows that do not (the "Up" filter), grey levels that force 8 bits.
const PngCase kCases[] = {
    {"one black pixel", 1, 1, 1, [](int, int) -> std::uint8_t { return 0; }},
    {"bars 13 wide", 13, 4, 1, [](int x, int) -> std::uint8_t { return x % 3 == 0 ? 0 : 255; }},
    {"checks 9 wide", 9, 5, 1, [](int x, int y) -> std::uint8_t { return (x + y) % 2 == 0 ? 0 : 255; }},
    {"bytes 16 wide", 16, 3, 1, [](int x, int y) -> std::uint8_t { return x == y * 5 ? 255 : 0; }},
    {"grey ramp", 7, 6, 8, [](int x, int y) -> std::uint8_t { return static_cast<std::uint8_t>(x * 37 + y * 11); }},
    {"one grey pixel", 10, 2, 8, [](int x, int y) -> std::uint8_t { return x == 9 && y == 1 ? 128 : 255; }},
};

} // namespace

TEST(GreyImage, PngReadsBackPixelForPixel) {
    for (const PngCase& c : kCases) {
        GreyImage image(c.width, c.height, 255);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                image.row(y)[x] = c.pixel(x, y);
        const std::string png = mirel::core::encodePng(image, 11811);
        EXPECT_EQ(bitDepth(png), c.expectedDepth) << c.name;
        QImage read;
        ASSERT_TRUE(read.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"))
            << c.name;
        ASSERT_EQ(read.size(), QSize(c.width, c.height)) << c.name;
        EXPECT_EQ(read.dotsPerMeterX(), 11811) << c.name;
        EXPECT_EQ(read.dotsPerMeterY(), 11811) << c.name;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(qGray(read.pixel(x, y)), c.pixel(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(GreyImage, FillIsCutAtTheEdges) {
    GreyImage image(4, 3, 255);
    image.fill(-2, 1, 2, 9, 0);
    image.fill(3, 0, 3, 3, 0); // empty: nothing
    const std::uint8_t expected[3][4] = {{255, 255, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.row(y)[x], expected[y][x]) << x << "," << y;
    EXPECT_THROW(mirel::core::encodePng(GreyImage()), std::runtime_error);
}
