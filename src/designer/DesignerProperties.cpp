/*
 * Looks properties up by name in the object's inspector table and reads or writes them as text
 * through each entry's read and write functions. A write goes through only when the entry is found
 * and isReadOnlyEntry does not reject it; the && chain stops before write is called otherwise.
 */
#include "designer/DesignerProperties.h"

#include <algorithm>
#include <optional>

namespace mirel::designer {

namespace {

// Builds the full inspector list on every call and returns a copy of the first entry whose name
// matches, or nullopt when none does.
std::optional<tmpl::PropertyEntry> findEntry(const tmpl::TfrView& view, std::string_view name) {
    const std::vector<tmpl::PropertyEntry> entries = inspectorEntries(view);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return name == e.name; });
    if (found == entries.end())
        return std::nullopt;
    return *found;
}

} // namespace

std::vector<tmpl::PropertyEntry> inspectorEntries(const tmpl::TfrView& view) { return view.InspectorEntries(); }

bool isReadOnlyEntry(const tmpl::PropertyEntry& entry) {
    return !entry.write || entry.kind == tmpl::property::kEditor || entry.kind == tmpl::property::kDataField;
}

QString propertyText(const tmpl::TfrView& view, std::string_view name) {
    const auto entry = findEntry(view, name);
    return entry && entry->read ? entry->read(view) : QString();
}

bool setPropertyText(tmpl::TfrView& view, std::string_view name, const QString& text) {
    const auto entry = findEntry(view, name);
    return entry && !isReadOnlyEntry(*entry) && entry->write(view, text);
}

} // namespace mirel::designer
