#pragma once
// A template as an XML text (the designer's "导出 XML 模板"): the report's
// name, author, comment and options, each page with its paper and margins, and
// each object with its class name and the attributes its class's property table
// names (WriteXmlAttributes). The text is GB18030 bytes with CR LF line ends, as the
// template's own texts are stored.

#include "template/TfrReport.h"

#include <string>

namespace mirel::tmpl {

std::string templateXml(const TfrReport& report);

} // namespace mirel::tmpl
