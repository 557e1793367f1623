/*
 * Renders a page through an off-screen page view into 24-bit BMP bytes, for a template's chooser
 * picture.
 */
#include "designer/DesignerThumbnail.h"

#include "designer/DesignerPageView.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>

namespace mirel::designer {

std::string pageThumbnailBmp(tmpl::TfrPage& page) {
    DesignerPageView thumbnail;
    thumbnail.SetPage(&page);
    thumbnail.SetGridShown(false);
    // The zoom fits the paper's width to 120 pixels; a zero width counts as 1 to avoid dividing by
    // zero.
    const double zoom = 120.0 / std::max(1, thumbnail.PaperUnits().width());
    thumbnail.SetZoom(zoom);
    QImage image(thumbnail.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    thumbnail.render(&image);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return buffer.data().toStdString();
}

} // namespace mirel::designer
