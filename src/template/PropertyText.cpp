/*
 * Converts template property values between their stored form and the text the inspector shows and
 * accepts, and gives the values the JSON dump and XML export write. Each parse function returns
 * nullopt for text it rejects. The set functions built on them write their target only on success.
 * Lengths convert at 18 units per 5 mm, and colours are stored with red in the low byte. The
 * barcode helpers read a view's first memo line, either directly or as a field reference.
 */
#include "template/PropertyText.h"

#include "core/Encoding.h"
#include "core/Numbers.h"
#include "template/BuiltinViews.h"
#include "template/FieldReference.h"
#include "template/TemplateJson.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace mirel::tmpl {

QString millimetreText(std::int64_t units) {
    // Example: 18 units are 5 mm and show as "5"; 1 unit is 0.2777… mm and shows as "0.28".
    const double mm = static_cast<double>(units) * 5.0 / 18.0;
    QString t = QString::number(mm, 'f', 2);
    // Fixed notation always has a decimal point, so stripping zeros stops there and never eats
    // integer digits: "10.00" becomes "10." and then "10".
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

std::optional<std::int32_t> unitsFromMillimetres(const QString& text) {
    const auto mm = parseReal(text);
    if (!mm)
        return std::nullopt;
    // Rounds to the nearest unit: "1,5" is 1.5 mm, which is 5.4 units, giving 5.
    const double units = std::nearbyint(*mm * 18.0 / 5.0);
    // The range is checked on the double, because casting an out-of-range double to an integer is
    // undefined.
    if (units < std::numeric_limits<std::int32_t>::min() || units > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(units);
}

QString colorText(std::uint32_t color) {
    if (color == kNoColor)
        return QStringLiteral("无");
    // A top byte of 0xFF shows as "$" with all eight hex digits, e.g. "$FF00000F".
    if ((color >> 24) == 0xFF)
        return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
    const QColor c = toQColor(color);
    return c.name(QColor::HexRgb).toUpper();
}

std::optional<std::uint32_t> parseColor(const QString& text) {
    const QString t = text.trimmed();
    // Empty text, "无" and "none" in any letter case all mean no colour.
    if (t.isEmpty() || t == QStringLiteral("无") || t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return kNoColor;
    bool ok = false;
    // Only "#" with exactly six more characters is read as hex RGB. A "#" text of another length
    // falls through to the decimal parse below and fails there.
    if (t.startsWith(QLatin1Char('#')) && t.size() == 7) {
        // Example: "#FF8000" reads as 0xFF8000 and is stored as 0x0080FF.
        const uint rgb = t.mid(1).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        // 0x00BBGGRR as stored.
        return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    if (t.startsWith(QLatin1Char('$'))) {
        // A "$" value is stored exactly as typed, top byte included.
        const uint value = t.mid(1).toUInt(&ok, 16);
        return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
    }
    // Anything else must be a plain decimal stored value.
    const uint value = t.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
}

QString fontText(const AnsiString& name, int size, std::uint16_t style) {
    // When any style bit is set, the styles form one space-separated third part; with none, the
    // text is just the name and size.
    QStringList parts{ansiText(name), QString::number(size)};
    QStringList styles;
    if (style & kFontBold)
        styles << QStringLiteral("粗体");
    if (style & kFontItalic)
        styles << QStringLiteral("斜体");
    if (style & kFontUnderline)
        styles << QStringLiteral("下划线");
    if (style & kFontStrikeOut)
        styles << QStringLiteral("删除线");
    if (!styles.isEmpty())
        parts << styles.join(QLatin1Char(' '));
    return parts.join(QStringLiteral(", "));
}

QString boolText(bool on) { return on ? QStringLiteral("是") : QStringLiteral("否"); }

std::optional<bool> parseBool(const QString& text) {
    // The text is trimmed and lower-cased, so "TRUE" and " 是 " are both accepted.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QStringLiteral("是"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QStringLiteral("否"))
        return false;
    return std::nullopt;
}

std::optional<std::int32_t> parseInt(const QString& text) {
    bool ok = false;
    // Parsed as 64-bit first, so values outside the 32-bit range are rejected instead of wrapping.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> parseReal(const QString& text) {
    QString t = text.trimmed();
    // With ',' replaced, "1,5" reads as 1.5, but a text holding both separators, such as
    // "1,000.5", fails.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    // Infinity and NaN are rejected, so callers that scale the value always get a finite number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString ansiText(const AnsiString& text) { return core::toUnicode(text); }
AnsiString textAnsi(const QString& text) { return core::fromUnicode(text); }

QString linesText(const Lines& lines) {
    QStringList out;
    for (const AnsiString& line : lines)
        out << ansiText(line);
    return out.join(QLatin1Char('\n'));
}

Lines linesOf(const QString& text) {
    Lines lines;
    // Empty text gives no lines at all. An empty list and a single empty line therefore both show
    // as the same empty text through linesText.
    if (text.isEmpty())
        return lines;
    QString t = text;
    // CR LF is replaced first so it counts as one break, not two; a trailing break leaves a final
    // empty line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : t.split(QLatin1Char('\n')))
        lines.push_back(textAnsi(line));
    return lines;
}

bool setInt(const QString& text, std::int32_t& into, std::int32_t low, std::int32_t high) {
    const auto v = parseInt(text);
    if (!v || *v < low || *v > high)
        return false;
    into = *v;
    return true;
}

bool setWord(const QString& text, std::uint16_t& into, int high) {
    const auto v = parseInt(text);
    // The lower bound is fixed at 0, so a negative text fails before the cast to 16 bits.
    if (!v || *v < 0 || *v > high)
        return false;
    into = static_cast<std::uint16_t>(*v);
    return true;
}

bool setUnits(const QString& text, std::int32_t& into) {
    const auto units = unitsFromMillimetres(text);
    if (!units)
        return false;
    into = *units;
    return true;
}

bool setSize(const QString& text, std::int32_t& into) {
    const auto units = unitsFromMillimetres(text);
    // The sign is checked after rounding, so "-0.1" (-0.36 units, which rounds to 0) is accepted
    // as 0.
    if (!units || *units < 0)
        return false;
    into = *units;
    return true;
}

bool setColor(const QString& text, std::uint32_t& into) {
    const auto color = parseColor(text);
    if (!color)
        return false;
    into = *color;
    return true;
}

bool setBool(const QString& text, bool& into) {
    const auto on = parseBool(text);
    if (!on)
        return false;
    into = *on;
    return true;
}

bool setFlag(const QString& text, std::uint16_t& flags, std::uint16_t bit) {
    const auto on = parseBool(text);
    if (!on)
        return false;
    // Only `bit` is set or cleared; the other flags keep their values.
    flags = *on ? static_cast<std::uint16_t>(flags | bit) : static_cast<std::uint16_t>(flags & ~bit);
    return true;
}

QJsonValue jsonValue(bool value) { return value; }
QJsonValue jsonValue(std::uint8_t value) { return int(value); }
QJsonValue jsonValue(std::uint16_t value) { return int(value); }
QJsonValue jsonValue(std::int32_t value) { return int(value); }
QJsonValue jsonValue(std::uint32_t value) { return static_cast<double>(value); }
QJsonValue jsonValue(double value) { return value; }
QJsonValue jsonValue(const AnsiString& text) { return core::toUnicode(text); }
QJsonValue jsonValue(const Lines& lines) { return linesJson(lines); }

std::optional<std::string> xmlValue(bool value) { return value ? "1" : "0"; }
// The byte is promoted to int, so it is written as digits rather than as a character.
std::optional<std::string> xmlValue(std::uint8_t value) { return std::to_string(value); }
std::optional<std::string> xmlValue(std::uint16_t value) { return std::to_string(value); }
std::optional<std::string> xmlValue(std::int32_t value) { return std::to_string(value); }
std::optional<std::string> xmlValue(std::uint32_t value) { return std::to_string(value); }
std::optional<std::string> xmlValue(double value) { return core::formatGeneral(value); }
std::optional<std::string> xmlValue(const AnsiString& text) { return text; }

namespace {

std::optional<FieldReference> symbolFieldReference(const TfrView& view) {
    // Gives nullopt when the view has no first line or that line does not parse as a field
    // reference.
    return view.Memo.empty() ? std::nullopt : parseFieldReference(view.Memo.front());
}

} // namespace

QString symbolTextShown(const TfrView& view) {
    return view.Memo.empty() ? QStringLiteral("…") : ansiText(view.Memo.front());
}

QString symbolFieldShown(const TfrView& view) { return view.Memo.empty() ? QString() : ansiText(view.Memo.front()); }

std::optional<std::string> symbolTextXml(const TfrView& view) {
    if (view.Memo.empty())
        return std::nullopt;
    return view.Memo.front();
}

std::optional<std::string> symbolDataSetXml(const TfrView& view) {
    const auto field = symbolFieldReference(view);
    // The DataSet value joins owner and dataset with a dot.
    return field ? std::optional<std::string>(field->owner + '.' + field->dataset) : std::nullopt;
}

std::optional<std::string> symbolDataFieldXml(const TfrView& view) {
    const auto field = symbolFieldReference(view);
    return field ? std::optional<std::string>(field->field) : std::nullopt;
}

} // namespace mirel::tmpl
