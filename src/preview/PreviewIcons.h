#pragma once
// The preview's toolbar pictures: SVG files of the preview's resource file
// (icons/preview_icons.qrc), drawn at the size a toolbar asks for.

#include <QIcon>

namespace mirel::preview {

enum class PreviewIcon {
    FirstPage,
    PreviousPage,
    NextPage,
    LastPage,
    ZoomIn,
    ZoomOut,
    WholePage,
    PageWidth,
    ActualSize,
    Open,
    Save,
    Print,
    Pdf,
    Outlines,
    Find,
    Help,
    Close,
};

QIcon previewIcon(PreviewIcon which);

} // namespace mirel::preview
