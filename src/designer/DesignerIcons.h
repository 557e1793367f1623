#pragma once
// The designer's toolbar and palette pictures: SVG files of the designer's
// resource file (icons/designer_icons.qrc), one for each command and built-in
// object. Add-in classes bring their own picture with their registry entry.

#include <QIcon>
#include <QString>

namespace mirel::designer {

enum class DesignerIcon {
    New,
    Preview,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    Front,
    Back,
    AlignLeft,
    AlignRight,
    AlignTop,
    AlignBottom,
    AlignHCentre,
    AlignVCentre,
    PageSetup,
    Dictionary,
    Grid,
    Snap,
    Select,
    Memo,
    Picture,
    Band,
    Line,
    SubReport,
};

QIcon designerIcon(DesignerIcon which);
// The palette picture of an add-in class: the one its registry entry names,
// else a plain object picture (a class registered without one).
QIcon addinIcon(const QString& className);
// The picture of the designer's resource file `name` ("memo" for icons/memo.svg).
QIcon designerPicture(const char* name);

} // namespace mirel::designer
