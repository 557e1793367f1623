// The program icon's PNG sizes: the committed files are what their generator
// draws (tools/icons; mirel-make-icons data/icons/hicolor remakes them), and
// the bars are sharp at every size: each pixel of the barcode is bar or
// label, never a blend, and each bar has its design's width.

#include "icons/IconDesigns.h"

#include <QImage>
#include <gtest/gtest.h>

using mirel::icons::IconDesign;
using mirel::icons::kIconDesigns;

namespace {

QString committed(const IconDesign& design) {
    return QStringLiteral(MIREL_SOURCE_DIR "/data/icons/hicolor/%1x%1/apps/mirel.png").arg(design.size);
}

} // namespace

TEST(IconSizes, CommittedFilesAreWhatTheGeneratorDraws) {
    for (const IconDesign& design : kIconDesigns) {
        const QImage file(committed(design));
        ASSERT_FALSE(file.isNull()) << committed(design).toStdString();
        EXPECT_EQ(file.size(), QSize(design.size, design.size));
        EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32), mirel::icons::drawIcon(design))
            << design.size << " px: run mirel-make-icons data/icons/hicolor";
    }
}

TEST(IconSizes, BarsFallOnWholePixels) {
    const QRgb ink = qRgb(0x1f, 0x2a, 0x37);
    const QRgb paper = qRgb(0xff, 0xff, 0xff);
    for (const IconDesign& design : kIconDesigns) {
        const QImage icon = QImage(committed(design)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull());
        EXPECT_LE(design.barsX + mirel::icons::barsWidth(design), design.labelX + design.labelW) << design.size;
        // Read the bars back along their middle row: runs of ink and paper
        // whose widths are the pattern's elements times the module.
        const int y = design.barsY + design.barsH / 2;
        std::string read;
        int run = 0;
        bool inkRun = true;
        for (int x = design.barsX; x < design.barsX + mirel::icons::barsWidth(design); ++x) {
            const QRgb pixel = icon.pixel(x, y) | 0xff000000u;
            ASSERT_TRUE(pixel == ink || pixel == paper) << design.size << " px: a blended pixel at x " << x;
            if ((pixel == ink) != inkRun) {
                read += static_cast<char>('0' + run / design.module);
                run = 0;
                inkRun = !inkRun;
            }
            ++run;
        }
        read += static_cast<char>('0' + run / design.module);
        EXPECT_EQ(read, design.pattern) << design.size << " px";
        // Every row of the bars alike, top to bottom.
        for (int row = design.barsY; row < design.barsY + design.barsH; ++row)
            for (int x = design.barsX; x < design.barsX + mirel::icons::barsWidth(design); ++x)
                ASSERT_EQ(icon.pixel(x, row), icon.pixel(x, y)) << design.size << " px at " << x << "," << row;
    }
}
