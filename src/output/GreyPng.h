#pragma once
// PNG files of pages without colour, encoded straight from the painted page:
// 1 bit a pixel when every dot is black or white (a label of bars and
// unsmoothed marks), 8-bit grey otherwise. Every row is filtered by its
// difference from the row above (one fixed filter, "Up": label pages are
// mostly white rows and bars that repeat from row to row, so no filter is
// tried per row) and deflated at zlib's fastest level as runs of one byte. No
// copy of the page is made; one row is converted at a time, and a row like
// the one above costs a comparison.

#include <QByteArray>
#include <QImage>

namespace mirel::output {

// Encodes `page` (Format_Grayscale8, or Format_RGB32 or Format_ARGB32 opaque)
// as a grey PNG with its resolution; false, with `png` empty, when a pixel has
// colour (red, green and blue not all equal) or the page is of another
// format: the caller writes it in colour then.
bool encodeGreyPng(const QImage& page, QByteArray& png);

} // namespace mirel::output
