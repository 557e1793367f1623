#pragma once
// The picture a new-report template (.frt) carries for the template chooser:
// the page as the designer draws it, without the grid, 120 pixels wide, as the
// bytes of a 24-bit BMP file.

#include <string>

namespace mirel::tmpl {
class TfrPage;
}

namespace mirel::designer {

std::string pageThumbnailBmp(tmpl::TfrPage& page);

} // namespace mirel::designer
