#pragma once
// Pictures kept as SVG files in Qt resource files (":/designer/icons/new.svg"),
// drawn at the size they are shown, so a toolbar picture is sharp at 16, 22
// and 24 pixels and on dense screens. A glyph drawn in one ink (the colour
// kGlyphInk its file uses) can be drawn in another opaque colour instead.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace mirel::ui {

// The one ink of the window glyphs' files: every stroke and fill of this
// colour takes the colour a glyph is asked for in.
inline const QColor kGlyphInk{0x1e, 0x5a, 0x96};

// The icon of a resource file, cached for the process. An invalid `ink`
// keeps the file's colours.
QIcon svgIcon(const QString& path, const QColor& ink = QColor());

// The picture at `size` × `size` device pixels on a transparent ground; a
// null image when the file is missing or no SVG.
QImage renderSvg(const QString& path, int size, const QColor& ink = QColor());

// Draws the picture into the largest square centred in `rect`.
void paintSvg(QPainter& painter, const QString& path, const QRectF& rect, const QColor& ink = QColor());

} // namespace mirel::ui
