/*
 * Builds and keeps the process-wide list of add-in classes. The constructor registers the seven
 * general add-ins with their icon paths and hints. Later Register calls replace same-named entries
 * in place, and Find, Edit and SetEditor look classes up by exact name. The one registry is
 * created on the first addinRegistry() call.
 */
#include "template/AddinRegistry.h"

#include "template/AddinViews.h"

#include <algorithm>

// The general add-ins' pictures are compiled into this static library, and a
// program links them in only when something asks for them by name.
static void initTemplateIcons() { Q_INIT_RESOURCE(template_icons); }

namespace mirel::tmpl {

namespace {

// `icon`: the picture's file in icons/ ("shape" for icons/shape.svg).
template <typename View>
AddinClass general(const char* hint, const char* icon) {
    // A temporary View is built only to ask its virtual ClassName. create makes a new object on
    // each call, while defaultSize and edit stay empty. Example: icon "round-rect" gives
    // ":/template/icons/round-rect.svg".
    return AddinClass{.className = View().ClassName(),
                      .create = [] { return std::make_unique<View>(); },
                      .icon = QStringLiteral(":/template/icons/%1.svg").arg(QLatin1String(icon)),
                      .hint = QString::fromUtf8(hint)};
}

} // namespace

AddinRegistry::AddinRegistry() {
    // Loaded before any icon path is registered, so that those resource paths can be opened.
    initTemplateIcons();
    Register(general<TfrShapeView>("插入图形对象", "shape"));
    Register(general<TfrRoundRectView>("插入圆角矩形对象", "round-rect"));
    Register(general<TfrCheckBoxView>("插入复选框对象", "check-box"));
    Register(general<TfrRichView>("插入 RTF 对象", "rich-text"));
    Register(general<TfrOLEView>("插入 OLE 对象", "ole"));
    Register(general<TfrChartView>("插入图表对象", "chart"));
    Register(general<TfrCrossView>("插入交叉表对象", "cross-tab"));
}

void AddinRegistry::Register(AddinClass addin) {
    // A name already present is replaced rather than appended, so class names stay unique and Find
    // and Unregister meet at most one match.
    const auto same = std::find_if(m_classes.begin(), m_classes.end(),
                                   [&](const AddinClass& c) { return c.className == addin.className; });
    if (same != m_classes.end()) {
        // Example: an entry that has an editor, registered again with an empty edit, keeps that
        // editor, and every other field comes from the new registration.
        if (!addin.edit)
            addin.edit = std::move(same->edit);
        *same = std::move(addin);
    } else
        m_classes.push_back(std::move(addin));
}

bool AddinRegistry::Unregister(std::string_view className) {
    const auto it = std::ranges::find(m_classes, className, &AddinClass::className);
    if (it == m_classes.end())
        return false;
    m_classes.erase(it);
    return true;
}

const AddinClass* AddinRegistry::Find(std::string_view className) const {
    for (const AddinClass& c : m_classes)
        if (c.className == className)
            return &c;
    return nullptr;
}

bool AddinRegistry::SetEditor(std::string_view className, decltype(AddinClass::edit) edit) {
    for (AddinClass& c : m_classes)
        if (c.className == className) {
            c.edit = std::move(edit);
            return true;
        }
    return false;
}

bool AddinRegistry::Edit(TfrView& view, DesignerContext& context) const {
    const AddinClass* addin = Find(view.ClassName());
    return addin && addin->edit ? addin->edit(view, context) : false;
}

AddinRegistry& addinRegistry() {
    static AddinRegistry registry;
    return registry;
}

} // namespace mirel::tmpl
