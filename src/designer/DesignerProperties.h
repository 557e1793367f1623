#pragma once
// The inspector's values: each entry of an object's property table
// (ListProperties), read and set as the text the inspector shows. The texts are
// those of template/PropertyText.h: millimetres for positions and sizes,
// "#RRGGBB" or "无" for colours, "是"/"否", memo lines as one text.

#include "template/PropertyText.h"
#include "template/TfrView.h"

#include <QString>
#include <string_view>
#include <vector>

namespace mirel::designer {

using tmpl::colorText;
using tmpl::fontText;
using tmpl::millimetreText;
using tmpl::parseColor;
using tmpl::unitsFromMillimetres;

// What the inspector lists for an object: the entries of its class's property
// table that have an inspector name and are listed for it.
std::vector<tmpl::PropertyEntry> inspectorEntries(const tmpl::TfrView& view);

// Entries shown but not set from text: the line count, the band type, and the
// entries whose button opens an editor or a chooser.
bool isReadOnlyEntry(const tmpl::PropertyEntry& entry);

// The entry's text; empty for a name the object's table does not hold.
QString propertyText(const tmpl::TfrView& view, std::string_view name);
// False, with the object unchanged, when the text is no value for the entry
// (a letter in a number, a negative size), the entry is not set from text, or
// the object's table does not hold it. "Name" is set as given; the designer
// checks it is unique first.
bool setPropertyText(tmpl::TfrView& view, std::string_view name, const QString& text);

} // namespace mirel::designer
