#pragma once
// JSON text written by hand, for output read line by line by scripts (a
// QJsonObject would sort the keys).

#include <QString>

namespace mirel::core {

// `text` as a JSON string: quoted, with '"' and '\' escaped, the control
// characters that have one as \b \f \n \r \t, the others as \u00XX, and a lone
// surrogate as \uXXXX (it has no UTF-8 form). Everything else is kept as it is.
QString jsonString(const QString& text);

} // namespace mirel::core
