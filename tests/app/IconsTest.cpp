// Every picture of the windows: each command of the designer, the preview and
// the main and backup windows, each palette object and each registered add-in
// class loads from its SVG file in the resource files the libraries bring, and
// draws something at the sizes toolbars and buttons show it. Set
// MIREL_SCREENSHOTS to a folder to get a contact sheet of them all.

#include "app/Pictures.h"
#include "barcode/TfrBarCodeView.h"
#include "designer/DesignerIcons.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "preview/PreviewIcons.h"
#include "template/AddinRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace mirel::app {
namespace {

using designer::DesignerIcon;
using preview::PreviewIcon;

struct NamedIcon {
    QString name;
    QIcon icon;
    QColor ground = Qt::white; // what the picture is shown on
};

// The designer's commands and palette, the preview's commands, every add-in
// class of the registry and the window glyphs, in the colours the windows use.
std::vector<NamedIcon> everyIcon() {
    barcode::registerBarcodeObjects();
    pdf417::registerPdf417Objects();
    std::vector<NamedIcon> icons;
    for (int i = 0; i <= int(DesignerIcon::SubReport); ++i)
        icons.push_back({QStringLiteral("designer %1").arg(i), designer::designerIcon(DesignerIcon(i))});
    for (const tmpl::AddinClass& addin : tmpl::addinRegistry().Classes()) {
        const QString name = QString::fromStdString(addin.className);
        icons.push_back({name, designer::addinIcon(name)});
    }
    for (int i = 0; i <= int(PreviewIcon::Close); ++i)
        icons.push_back({QStringLiteral("preview %1").arg(i), preview::previewIcon(PreviewIcon(i))});
    for (int i = 0; i <= int(Glyph::JobLog); ++i)
        icons.push_back({QStringLiteral("glyph %1").arg(i), glyphIcon(Glyph(i), palette::kBrand, 24)});
    for (int i = 0; i <= int(Glyph::JobLog); ++i)
        icons.push_back({QStringLiteral("white glyph %1").arg(i), glyphIcon(Glyph(i), Qt::white, 24), palette::kBrand});
    return icons;
}

QImage picture(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// A missing file or a resource file the program never linked in gives an empty
// (or null) icon; a picture drawn outside its 24-unit box gives next to nothing.
TEST(IconsTest, EveryPictureDrawsAtTheSizesShown) {
    for (const NamedIcon& named : everyIcon())
        for (int size : {16, 22, 24}) {
            const QImage image = picture(named.icon, size);
            ASSERT_EQ(image.size(), QSize(size, size)) << named.name.toStdString() << " at " << size;
            const int ink = inkedPixels(image);
            EXPECT_GT(ink, size * size / 12) << named.name.toStdString() << " at " << size;
            EXPECT_LT(ink, size * size) << named.name.toStdString() << " at " << size; // a ground, not a picture
        }
}

// Each command and object has a picture of its own: a table of files that
// names one file twice shows two buttons alike.
TEST(IconsTest, NoTwoCommandsOrObjectsShareAPicture) {
    const std::vector<NamedIcon> icons = everyIcon();
    std::vector<QImage> images;
    for (const NamedIcon& named : icons)
        images.push_back(picture(named.icon, 24));
    for (size_t i = 0; i < icons.size(); ++i)
        for (size_t j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(images[i], images[j]) << icons[i].name.toStdString() << " = " << icons[j].name.toStdString();
}

// The registry names each class's picture; the barcode and PDF417 modules bring
// theirs with their registration. A class registered without one still gets a
// picture of its own kind, no letter.
TEST(IconsTest, EveryRegisteredClassBringsItsPicture) {
    barcode::registerBarcodeObjects();
    pdf417::registerPdf417Objects();
    const QImage plain = picture(designer::addinIcon(QStringLiteral("TfrNoSuchView")), 24);
    EXPECT_GT(inkedPixels(plain), 24 * 24 / 12);
    ASSERT_GE(tmpl::addinRegistry().Classes().size(), 9u);
    for (const tmpl::AddinClass& addin : tmpl::addinRegistry().Classes()) {
        EXPECT_TRUE(addin.icon.startsWith(QLatin1String(":/"))) << addin.className;
        EXPECT_TRUE(QFile::exists(addin.icon)) << addin.className << ": " << addin.icon.toStdString();
        EXPECT_NE(picture(designer::addinIcon(QString::fromStdString(addin.className)), 24), plain) << addin.className;
    }
}

// Nothing of a picture lies outside its 24-unit box, where a toolbar would cut
// it off: drawn into the middle of a canvas twice its size (the renderer does
// not clip to the box), every file of every resource folder leaves the margin
// blank.
TEST(IconsTest, EveryPictureStaysInsideItsBox) {
    everyIcon(); // every library's resource file in
    int files = 0;
    for (const char* folder : {":/designer/icons", ":/preview/icons", ":/app/icons", ":/template/icons",
                               ":/barcode/icons", ":/pdf417/icons"})
        for (const QFileInfo& file : QDir(QString::fromLatin1(folder)).entryInfoList({QStringLiteral("*.svg")})) {
            ++files;
            QSvgRenderer svg(file.filePath());
            ASSERT_TRUE(svg.isValid()) << file.filePath().toStdString();
            EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 24, 24)) << file.filePath().toStdString();
            QImage image(48, 48, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(12, 12, 24, 24));
            painter.end();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0) {
                        ASSERT_TRUE(x >= 12 && x < 36 && y >= 12 && y < 36)
                            << file.filePath().toStdString() << " at " << x - 12 << "," << y - 12;
                    }
        }
    EXPECT_GE(files, 60);
}

// A glyph is drawn in one ink: white on the banner and the current navigation
// button, the brand blue elsewhere. Every opaque pixel is that colour, and the
// glyph stays inside the square it is drawn in.
TEST(IconsTest, GlyphsTakeTheColourAndPlaceAskedFor) {
    for (int i = 0; i <= int(Glyph::JobLog); ++i)
        for (const QColor& ink : {palette::kBrand, QColor(Qt::white), palette::kAccent}) {
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            drawGlyph(painter, Glyph(i), QRectF(8, 4, 24, 30), ink);
            painter.end();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if (qAlpha(pixel) == 0)
                        continue;
                    // The square centred in the rectangle: 8..32 across, 7..31 down.
                    ASSERT_TRUE(x >= 8 && x < 32 && y >= 7 && y < 31) << "glyph " << i << " at " << x << "," << y;
                    if (qAlpha(pixel) < 250)
                        continue; // anti-aliased edges
                    ++inked;
                    // Within rounding of the premultiplied alpha.
                    const QColor seen(pixel);
                    EXPECT_LE(std::abs(seen.red() - ink.red()) + std::abs(seen.green() - ink.green()) +
                                  std::abs(seen.blue() - ink.blue()),
                              6)
                        << "glyph " << i << " at " << x << "," << y;
                }
            EXPECT_GT(inked, 12) << "glyph " << i;
        }
}

TEST(IconsTest, ContactSheet) {
    const QString folder = qEnvironmentVariable("MIREL_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "MIREL_SCREENSHOTS not set";
    const std::vector<NamedIcon> icons = everyIcon();
    // Each picture at 16, 24 and 48 pixels, six to a row.
    constexpr int kCell = 16 + 24 + 48 + 4 * 6, kRow = 56, kPerRow = 6;
    const int rows = int((icons.size() + kPerRow - 1) / kPerRow);
    QImage sheet(kCell * kPerRow, kRow * rows, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (size_t i = 0; i < icons.size(); ++i) {
        const int x = int(i % kPerRow) * kCell + 4, y = int(i / kPerRow) * kRow + 4;
        painter.fillRect(QRect(x - 2, y - 2, kCell - 4, kRow - 4), icons[i].ground);
        int left = x;
        for (int size : {16, 24, 48}) {
            painter.drawPixmap(left, y + (48 - size) / 2, icons[i].icon.pixmap(size, size));
            left += size + 6;
        }
    }
    painter.end();
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(QDir(folder).filePath(QStringLiteral("icons.png"))));
}

} // namespace
} // namespace mirel::app
