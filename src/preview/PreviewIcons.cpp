#include "preview/PreviewIcons.h"

#include "core/ui/SvgIcons.h"

#include <array>

// The pictures are compiled into this static library, and a program links them
// in only when something asks for them by name.
static void initPreviewIcons() { Q_INIT_RESOURCE(preview_icons); }

namespace mirel::preview {

namespace {

// The file of each picture (icons/NAME.svg), in the order of PreviewIcon.
constexpr std::array<const char*, 17> kPreviewIconFiles = {
    "first-page", "previous-page", "next-page",   "last-page", "zoom-in", "zoom-out",
    "whole-page", "page-width",    "actual-size", "open",      "save",    "print",
    "pdf",        "outlines",      "find",        "help",      "close",
};
static_assert(kPreviewIconFiles.size() == size_t(PreviewIcon::Close) + 1);

} // namespace

QIcon previewIcon(PreviewIcon which) {
    static const bool loaded = (initPreviewIcons(), true);
    (void)loaded;
    return mirel::ui::svgIcon(
        QStringLiteral(":/preview/icons/%1.svg").arg(QLatin1String(kPreviewIconFiles[size_t(which)])));
}

} // namespace mirel::preview
