#pragma once
// JSON text written by hand, for output read line by line by scripts.

#include <QString>

namespace mirel::core {

// `text` as a JSON string: quoted, with '"' and '\' escaped and control
// characters as \u00XX.
QString jsonString(const QString& text);

} // namespace mirel::core
