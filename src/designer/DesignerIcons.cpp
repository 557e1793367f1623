#include "designer/DesignerIcons.h"

#include "core/ui/SvgIcons.h"
#include "template/AddinRegistry.h"

#include <array>

// The pictures are compiled into this static library, and a program links them
// in only when something asks for them by name.
static void initDesignerIcons() { Q_INIT_RESOURCE(designer_icons); }

namespace mirel::designer {

namespace {

// The file of each picture (icons/NAME.svg), in the order of DesignerIcon.
constexpr std::array<const char*, 26> kDesignerIconFiles = {
    "new",           "preview",       "undo",       "redo",       "cut",         "copy",      "paste",
    "delete",        "front",         "back",       "align-left", "align-right", "align-top", "align-bottom",
    "align-hcentre", "align-vcentre", "page-setup", "dictionary", "grid",        "snap",      "select",
    "memo",          "picture",       "band",       "line",       "subreport",
};
static_assert(kDesignerIconFiles.size() == size_t(DesignerIcon::SubReport) + 1);

} // namespace

QIcon designerPicture(const char* name) {
    static const bool loaded = (initDesignerIcons(), true);
    (void)loaded;
    return mirel::ui::svgIcon(QStringLiteral(":/designer/icons/%1.svg").arg(QLatin1String(name)));
}

QIcon designerIcon(DesignerIcon which) { return designerPicture(kDesignerIconFiles[size_t(which)]); }

QIcon addinIcon(const QString& className) {
    const tmpl::AddinClass* addin = tmpl::addinRegistry().Find(className.toStdString());
    if (addin && !addin->icon.isEmpty())
        return mirel::ui::svgIcon(addin->icon);
    return designerPicture("addin");
}

} // namespace mirel::designer
