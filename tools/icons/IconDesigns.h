#pragma once
// The program icon drawn for each size the desktop asks for: the label with
// its barcode on the program's blue tile of data/icons/mirel.svg, laid out
// again at every size so that every edge falls on a whole pixel and the bars
// stay black and white even at 16 px, where the scaled SVG blurs them to grey.

#include <QImage>
#include <array>
#include <string_view>

namespace mirel::icons {

// One size's design, in pixels from the top left corner. The bars are
// `pattern`: element widths in modules, bar first, bars and spaces taking
// turns; each module `module` pixels wide.
struct IconDesign {
    int size;
    int tileInset, tileRadius;          // the blue tile
    int labelX, labelY, labelW, labelH; // the white label
    int labelRadius;
    int header; // the red strip at the label's top
    int barsX, barsY, barsH, module;
    std::string_view pattern;
    int textY, textH, textW; // the grey text line under the bars; textH 0: none
};

// Sizes 16 to 256 as the hicolor theme names them. The patterns are the
// SVG's bars (1.5 units a module at 128) cut short where the label is small.
// Example: at 16 px the bars are 1,1,1,1,2,1,1 pixels from x = 4.
inline constexpr std::array<IconDesign, 7> kIconDesigns = {{
    {16, 0, 3, 2, 3, 12, 10, 1, 2, 4, 6, 5, 1, "1111211", 0, 0, 0},
    {24, 1, 4, 3, 5, 18, 14, 2, 2, 5, 9, 7, 1, "211312211", 17, 1, 9},
    {32, 1, 6, 3, 7, 26, 19, 2, 3, 7, 12, 9, 1, "21131221113", 23, 1, 12},
    {48, 2, 8, 5, 10, 38, 29, 3, 4, 8, 17, 15, 1, "2113122111321123112", 34, 2, 20},
    {64, 3, 11, 7, 14, 50, 38, 4, 5, 10, 22, 20, 1, "211312211132112311211231121", 45, 2, 30},
    {128, 6, 22, 14, 28, 100, 76, 8, 11, 21, 45, 38, 2, "211312211132112311211231121", 88, 5, 60},
    {256, 12, 44, 36, 56, 184, 152, 16, 22, 64, 90, 76, 3, "211312211132112311211231121", 176, 10, 120},
}};

// The icon of one design.
QImage drawIcon(const IconDesign& design);

// The width of a design's bars in pixels.
int barsWidth(const IconDesign& design);

} // namespace mirel::icons
