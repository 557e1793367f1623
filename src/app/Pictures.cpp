/*
 * Paints the app's pictures. A Glyph's value indexes a table of SVG file names inside a Qt
 * resource, which is registered on the first lookup. Glyphs are drawn or rendered through the ui
 * SVG helpers in a single colour. paintBanner and paintMainBackground fill gradients, barcode-like
 * marks and text, positioned by the layout constants. Each painting function saves and restores
 * the painter, so the caller's pen, brush and font are left as they were.
 */
#include "app/Pictures.h"

#include "core/ui/SvgIcons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <array>

// The glyphs are compiled into this static library, and a program links them in
// only when something asks for them by name.
static void initAppIcons() { Q_INIT_RESOURCE(app_icons); }

namespace mirel::app {
namespace {

// The file of each glyph (icons/NAME.svg), in the order of Glyph.
constexpr std::array<const char*, 14> kGlyphFiles = {
    "flow",  "key",      "system", "design", "print",   "database", "help",
    "about", "download", "close",  "shield", "code-2d", "folder",   "job-log",
};
// Keeps the name table as long as the enum. A new Glyph needs its file name at the matching
// position.
static_assert(kGlyphFiles.size() == size_t(Glyph::JobLog) + 1);

// A small barcode: the mark of the program in the banner.
void drawBarcodeMark(QPainter& p, const QRectF& r, const QColor& color) {
    // The widths alternate bar and space, starting with a bar, and are scaled to the rect. They
    // total 24 units, so a 150-pixel-wide rect gives units of 6.25 pixels.
    static constexpr int kBars[] = {2, 1, 1, 2, 3, 1, 1, 1, 2, 2, 1, 3, 1, 1, 2};
    double total = 0;
    for (int w : kBars)
        total += w;
    const double unit = r.width() / total;
    double x = r.left();
    bool bar = true;
    for (int w : kBars) {
        if (bar)
            p.fillRect(QRectF(x, r.top(), w * unit, r.height()), color);
        x += w * unit;
        bar = !bar;
    }
}

} // namespace

QString glyphFile(Glyph glyph) {
    // A function-local static is initialised once, so the resource is registered on the first
    // lookup only.
    static const bool loaded = (initAppIcons(), true);
    (void)loaded;
    // For example, Glyph::Shield indexes "shield" and gives ":/app/icons/shield.svg".
    return QStringLiteral(":/app/icons/%1.svg").arg(QLatin1String(kGlyphFiles[size_t(glyph)]));
}

void drawGlyph(QPainter& p, Glyph glyph, const QRectF& rect, const QColor& color) {
    ui::paintSvg(p, glyphFile(glyph), rect, color);
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
    QIcon icon;
    // Renders the glyph at 1x and 2x with matching device pixel ratios, so the icon has a sharp
    // pixmap for either density. The default size 16 gives 16- and 32-pixel images.
    for (int scale : {1, 2}) {
        QPixmap pixmap = QPixmap::fromImage(ui::renderSvg(glyphFile(glyph), size * scale, color));
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void paintBanner(QPainter& p, const QRectF& r, Glyph glyph, const QString& title, const QString& subtitle) {
    p.save();
    QLinearGradient gradient(r.topLeft(), r.topRight());
    gradient.setColorAt(0, palette::kBrandDark);
    gradient.setColorAt(1, palette::kBrand);
    p.fillRect(r, gradient);
    // A few faint bars across the right of the banner, like a label's barcode.
    QColor faint(255, 255, 255, 22);
    // The mark sits 3.2 heights from the right edge and spans 2.6 heights. For a 64-pixel banner
    // that is 204.8 pixels in and 166.4 pixels wide.
    drawBarcodeMark(p, QRectF(r.right() - r.height() * 3.2, r.top(), r.height() * 2.6, r.height()), faint);
    // The glyph is a square 56% of the banner's height, vertically centred and 16 pixels from the
    // left.
    const double mark = r.height() * 0.56;
    const QRectF markRect(r.left() + 16, r.center().y() - mark / 2, mark, mark);
    drawGlyph(p, glyph, markRect, Qt::white);
    QFont f = p.font();
    f.setPixelSize(int(r.height() * 0.32));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const double textLeft = markRect.right() + 12;
    // The title is bottom-aligned in the band from 12% to 58% of the height, and the subtitle is
    // top-aligned from 60%. This keeps the two lines close around the middle.
    p.drawText(QRectF(textLeft, r.top() + r.height() * 0.12, r.width(), r.height() * 0.46),
               Qt::AlignLeft | Qt::AlignBottom, title);
    f.setPixelSize(int(r.height() * 0.19));
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRectF(textLeft, r.top() + r.height() * 0.60, r.width(), r.height() * 0.30),
               Qt::AlignLeft | Qt::AlignTop, subtitle);
    p.restore();
}

void paintMainBackground(QPainter& p, int width, int height) {
    using namespace layout;
    p.save();
    p.fillRect(0, 0, width, height, palette::kPanel);
    // The banner spans only the narrow width; a wider window gets its own strip in the panel
    // below.
    const QRectF banner(0, 0, kNarrowWidth, kBannerHeight);
    const QFont f = p.font();
    {
        // The banner carries its own barcode mark instead of a glyph.
        p.save();
        QLinearGradient gradient(banner.topLeft(), banner.topRight());
        gradient.setColorAt(0, palette::kBrandDark);
        gradient.setColorAt(1, palette::kBrand);
        p.fillRect(banner, gradient);
        drawBarcodeMark(p, QRectF(banner.right() - 210, 0, 150, kBannerHeight), QColor(255, 255, 255, 20));
        // A white mark at the top left stands in for a glyph.
        drawBarcodeMark(p, QRectF(18, 16, 34, 32), Qt::white);
        QFont title = f;
        title.setPixelSize(21);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRectF(64, 8, 360, 30), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("mirel 标签设计"));
        QFont sub = f;
        sub.setPixelSize(12);
        p.setFont(sub);
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRectF(64, 38, 400, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("条形码标签设计 · 打印 · 防伪序列"));
        p.restore();
    }
    // The navigation column and the page frame.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xee, 0xf5));
    // The navigation band is kNavLeft + kNavWidth + 8 = 136 pixels wide and runs from the banner
    // down to the footer (y 64 to 346).
    p.drawRect(QRectF(0, kBannerHeight, kNavLeft + kNavWidth + 8, kFooterTop - kBannerHeight));
    p.setPen(QPen(palette::kLine, 1));
    p.setBrush(Qt::white);
    // The frame grows 4.5 pixels around the notebook; the half pixel puts the 1-pixel pen on pixel
    // centres, so the line stays sharp.
    p.drawRoundedRect(QRectF(kNotebook).adjusted(-4.5, -4.5, 4.5, 4.5), 4, 4);
    // The footer band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xee, 0xf5));
    p.drawRect(QRectF(0, kFooterTop, kNarrowWidth, height - kFooterTop));
    p.setPen(QPen(palette::kLine, 1));
    p.drawLine(QPointF(0, kFooterTop + 0.5), QPointF(kNarrowWidth, kFooterTop + 0.5));
    // The 2D-code panel right of x = 540.
    if (width > kNarrowWidth) {
        const QRectF panel(kNarrowWidth, 0, width - kNarrowWidth, height);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(panel);
        QLinearGradient strip(panel.topLeft(), panel.topRight());
        strip.setColorAt(0, palette::kBrand);
        strip.setColorAt(1, palette::kBrandDark);
        p.fillRect(QRectF(panel.left(), 0, panel.width(), kBannerHeight), strip);
        drawGlyph(p, Glyph::Code2d, QRectF(panel.left() + 14, 16, 32, 32), Qt::white);
        p.setPen(QPen(palette::kLine, 1));
        p.drawLine(QPointF(kNarrowWidth + 0.5, kBannerHeight), QPointF(kNarrowWidth + 0.5, height));
    }
    // A hairline around the whole window: it has no system border.
    p.setPen(QPen(palette::kBrandDark, 1));
    p.setBrush(Qt::NoBrush);
    // The rect is inset by half a pixel and one pixel smaller, so the hairline lands fully inside
    // the window.
    p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    p.restore();
}

} // namespace mirel::app
