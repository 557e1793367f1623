#include "engine/ui/PreviewIcons.h"

#include "engine/ui/DesignerIcons.h"

#include <array>

namespace mirel::engine {

namespace {

// The file of each picture (icons/NAME.svg), in the order of PreviewIcon.
constexpr std::array<const char*, 17> kPreviewIconFiles = {
    "first-page", "previous-page", "next-page",   "last-page", "zoom-in", "zoom-out",
    "whole-page", "page-width",    "actual-size", "open",      "save",    "print",
    "pdf",        "outlines",      "find",        "help",      "close",
};
static_assert(kPreviewIconFiles.size() == size_t(PreviewIcon::Close) + 1);

} // namespace

QIcon previewIcon(PreviewIcon which) { return ui::engineIcon(kPreviewIconFiles[size_t(which)]); }

} // namespace mirel::engine
