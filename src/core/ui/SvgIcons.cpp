#include "core/ui/SvgIcons.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtGlobal>
#include <algorithm>
#include <memory>

namespace mirel::ui {

namespace {

// The sizes a QIcon holds: the small and toolbar sizes and their doubles for
// dense screens; Qt scales the nearest for any other.
constexpr int kIconSizes[] = {16, 20, 22, 24, 32, 44, 48};

QString cacheKey(const QString& path, const QColor& ink) {
    return ink.isValid() ? path + QLatin1Char('|') + ink.name(QColor::HexArgb) : path;
}

// The renderers and icons made so far. They go with the application object
// (its pixmaps belong to it), and come again if another one starts.
struct Caches {
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    QHash<QString, QIcon> icons;
};

Caches g_caches;
bool g_cleared = true; // nothing cached since the last application object went

void clearCaches() {
    g_caches.icons.clear();
    g_caches.renderers.clear();
    g_cleared = true;
}

Caches& caches() {
    if (g_cleared) {
        qAddPostRoutine(clearCaches);
        g_cleared = false;
    }
    return g_caches;
}

// One renderer per file and ink, read once. A missing or broken file is a
// fault of the build (the resource file names every picture): said once on
// stderr, and drawn as nothing.
QSvgRenderer* renderer(const QString& path, const QColor& ink) {
    auto& renderers = caches().renderers;
    const QString key = cacheKey(path, ink);
    if (const auto found = renderers.constFind(key); found != renderers.constEnd())
        return found->get();
    QFile file(path);
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    if (ink.isValid()) // the glyph files write their ink as "#1e5a96"
        svg.replace(kGlyphInk.name(QColor::HexRgb).toLatin1(), ink.name(QColor::HexRgb).toLatin1());
    auto made = std::make_shared<QSvgRenderer>(svg);
    if (!made->isValid()) {
        qWarning("mirel: the picture %s is missing or no SVG", qPrintable(path));
        made.reset();
    }
    renderers.insert(key, made);
    return made.get();
}

} // namespace

QImage renderSvg(const QString& path, int size, const QColor& ink) {
    QSvgRenderer* svg = renderer(path, ink);
    if (!svg || size <= 0)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

QIcon svgIcon(const QString& path, const QColor& ink) {
    auto& icons = caches().icons;
    const QString key = cacheKey(path, ink);
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    QIcon icon;
    for (int size : kIconSizes) {
        const QImage image = renderSvg(path, size, ink);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    icons.insert(key, icon);
    return icon;
}

void paintSvg(QPainter& painter, const QString& path, const QRectF& rect, const QColor& ink) {
    QSvgRenderer* svg = renderer(path, ink);
    if (!svg)
        return;
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
    painter.restore();
}

} // namespace mirel::ui
