#pragma once
// The text layer of the PDF files labels are printed to.
//
// Qt names the character of each glyph in a font's ToUnicode map by the lowest
// code point the face maps to that glyph. The Chinese faces draw many
// characters with the glyph of a radical or a symbol of lower code point, so
// 生 printed with them reads back as ⽣ (KANGXI RADICAL LIFE), 黄 as ⻩, the
// full-width space as an em space; a search for "中文测试" in the PDF finds
// nothing. The mending rewrites such names to the character the label text
// holds (kTextEquivalents). Each name keeps its four hex digits, so nothing of
// the file moves and it can be mended in place.

#include <QString>
#include <span>

namespace mirel::output {

// Mends the ToUnicode maps of a PDF held in memory; returns the names changed.
// Anything that does not read as such a map is left alone.
int mendPdfTextLayer(std::span<char> pdf);

// Mends a finished PDF file in place. False, with the reason in `error`, when
// the file cannot be read or written back.
bool mendPdfTextLayerFile(const QString& path, QString* error = nullptr);

} // namespace mirel::output
