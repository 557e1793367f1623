/*
 * Escapes a QString as a quoted JSON string literal, one UTF-16 unit at a time.
 */
#include "core/Json.h"

namespace mirel::core {

QString jsonString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        // `continue` here moves on to the next character of the for loop, skipping the generic
        // handling below.
        case '"': out += QLatin1String("\\\""); continue;
        case '\\': out += QLatin1String("\\\\"); continue;
        case '\b': out += QLatin1String("\\b"); continue;
        case '\f': out += QLatin1String("\\f"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        default: break;
        }
        const bool paired = c.isHighSurrogate()  ? i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                            : c.isLowSurrogate() ? i > 0 && text.at(i - 1).isHighSurrogate()
                                                 : true;
        if (c.unicode() < 0x20 || !paired)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace mirel::core
