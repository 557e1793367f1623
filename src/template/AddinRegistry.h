#pragma once
// The add-in classes the reader can create for records of type code 10, with
// the designer's tool-button picture and hint of each. Filled at start-up in
// registration order, which is the order a class name is searched in. The
// general-purpose add-ins (shape, rounded rectangle, check box, rich text, OLE,
// chart, cross-tab) are registered when the registry is first used; the
// barcode and PDF417 objects register themselves at program start.

#include "template/TfrView.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::tmpl {

struct AddinClass {
    std::string className; // as stored in templates, compared exactly
    std::function<std::unique_ptr<TfrView>()> create;
    // The designer's tool-button picture: an SVG file of a resource file the
    // registering module brings (":/barcode/icons/barcode.svg").
    QString icon;
    QString hint; // the button's hint, e.g. "插入一维条形码对象"
    // The size (page units) the designer gives an object placed with a click;
    // empty: the size of an ordinary object of its type.
    QSize defaultSize;
    // The designer's editor of such an object (its OpenEditor): true when it
    // changed the object. None: the object has no editor. The editors live in
    // the Widgets part of their module, which sets them (SetEditor).
    std::function<bool(TfrView& view, DesignerContext& context)> edit;
};

class AddinRegistry {
public:
    AddinRegistry();

    // Adds a class; a second registration of the same name replaces the first
    // in its place (keeping the first one's editor when it brings none).
    void Register(AddinClass addin);

    // Takes a class out (a reader without it, as an older program is); false
    // when no class has that name.
    bool Unregister(std::string_view className);

    // Sets the editor of a registered class; false when no class has that name.
    bool SetEditor(std::string_view className, decltype(AddinClass::edit) edit);

    // Opens the editor of `view`'s class; false when it has none or the editor
    // changed nothing.
    bool Edit(TfrView& view, DesignerContext& context) const;
    // The first class whose name equals `className` exactly (letter case counts).
    const AddinClass* Find(std::string_view className) const;
    const std::vector<AddinClass>& Classes() const { return m_classes; }

private:
    std::vector<AddinClass> m_classes;
};

// The registry of the process.
AddinRegistry& addinRegistry();

} // namespace mirel::tmpl
