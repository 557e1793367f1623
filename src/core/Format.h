#pragma once
// Messages and JSON lines that hold the operator's text: every placeholder is
// filled in one pass, so a file name or a barcode text that holds "%1" or "%2"
// appears as typed and never takes the place of a later value. (Chained
// QString::arg calls read each inserted text again for placeholders.)

#include <QLocale>
#include <QString>
#include <QStringView>
#include <concepts>
#include <string_view>

namespace mirel::core {

inline QString formatArgument(const QString& text) { return text; }
inline QString formatArgument(QStringView text) { return text.toString(); }
inline QString formatArgument(QLatin1StringView text) { return QString(text); }
inline QString formatArgument(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString formatArgument(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline QString formatArgument(QChar c) { return QString(c); }
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) QString formatArgument(T value) {
    return QString::number(value);
}
// The shortest form that reads back as the same number ("0.1", "2.25", "1e+30").
inline QString formatArgument(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// `pattern` with %1, %2, ... replaced by the arguments in order, in one pass.
// Example: format("%1 holds %2 lines", "a%2.txt", 12) -> "a%2.txt holds 12 lines".
template <class... Args>
QString format(const QString& pattern, const Args&... args) {
    static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 9, "one to nine values");
    return pattern.arg(formatArgument(args)...);
}

} // namespace mirel::core
