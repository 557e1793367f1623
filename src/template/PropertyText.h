#pragma once
// Property values as the designer's inspector shows them and reads them back.
// Positions and sizes are shown in millimetres (page units are 18 per 5 mm);
// colours as "#RRGGBB", "无" for no colour, system colours as "$FF0000NN"; yes
// and no as "是" and "否"; text lines as one text with line breaks.

#include "template/TfrView.h"

#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mirel::tmpl {

QString millimetreText(std::int64_t units);
// The nearest whole page unit; nullopt for no number or one out of range.
std::optional<std::int32_t> unitsFromMillimetres(const QString& text);
QString colorText(std::uint32_t color);
std::optional<std::uint32_t> parseColor(const QString& text);
// A text object's font as the inspector shows it: "Arial, 10, 粗体 斜体".
QString fontText(const AnsiString& name, int size, std::uint16_t style);

QString boolText(bool on);
std::optional<bool> parseBool(const QString& text); // "是"/"否", "1"/"0", "true"/"false"
std::optional<std::int32_t> parseInt(const QString& text);
std::optional<double> parseReal(const QString& text); // ',' taken as the decimal point
QString ansiText(const AnsiString& text);             // code page bytes as Unicode
AnsiString textAnsi(const QString& text);
QString linesText(const Lines& lines);
Lines linesOf(const QString& text); // CR LF, CR and LF all end a line

// The setters of the tables: false, with `into` unchanged, for a text that is no
// value of the field.
bool setInt(const QString& text, std::int32_t& into, std::int32_t low, std::int32_t high);
bool setWord(const QString& text, std::uint16_t& into, int high = 0xFFFF);
bool setUnits(const QString& text, std::int32_t& into); // millimetres, any sign
bool setSize(const QString& text, std::int32_t& into);  // millimetres, not negative
bool setColor(const QString& text, std::uint32_t& into);
bool setBool(const QString& text, bool& into);
bool setFlag(const QString& text, std::uint16_t& flags, std::uint16_t bit);

// Field values as the template dump and the XML export write them: whole
// numbers as JSON numbers (colours, which may pass an int's range, as JSON
// doubles), yes and no as JSON booleans and as "1"/"0", real numbers in their
// shortest form ("1.5"), texts as UTF-8 in the dump and as stored in the XML,
// text lines as a JSON list of lines.
QJsonValue jsonValue(bool value);
QJsonValue jsonValue(std::uint8_t value);
QJsonValue jsonValue(std::uint16_t value);
QJsonValue jsonValue(std::int32_t value);
QJsonValue jsonValue(std::uint32_t value);
QJsonValue jsonValue(double value);
QJsonValue jsonValue(const AnsiString& text);
QJsonValue jsonValue(const Lines& lines);
std::optional<std::string> xmlValue(bool value);
std::optional<std::string> xmlValue(std::uint8_t value);
std::optional<std::string> xmlValue(std::uint16_t value);
std::optional<std::string> xmlValue(std::int32_t value);
std::optional<std::string> xmlValue(std::uint32_t value);
std::optional<std::string> xmlValue(double value);
std::optional<std::string> xmlValue(const AnsiString& text);

template <class>
struct MemberOf;
template <class Object, class Type>
struct MemberOf<Type Object::*> {
    using Class = Object;
};

// A field of the object a table's entry is read from. A class's table is listed
// for objects of that class (or one derived from it) only, so the cast holds.
template <auto Member>
const auto& fieldOf(const TfrView& view) {
    return static_cast<const typename MemberOf<decltype(Member)>::Class&>(view).*Member;
}
// The dump's and the XML export's value of a field, for a table's entries:
// {.json = {"zoom", jsonOf<&TfrBarCodeView::Zoom>}}.
template <auto Member>
QJsonValue jsonOf(const TfrView& view) {
    return jsonValue(fieldOf<Member>(view));
}
template <auto Member>
std::optional<std::string> xmlOf(const TfrView& view) {
    return xmlValue(fieldOf<Member>(view));
}
// A whole-number field in the inspector: its digits, and set from typed text
// within Low..High ({.read = numberText<&TfrBandView::Columns>,
// .write = setNumber<&TfrBandView::Columns, 1, 1000>}).
template <auto Member>
QString numberText(const TfrView& view) {
    return QString::number(fieldOf<Member>(view));
}
template <auto Member, std::int32_t Low = std::numeric_limits<std::int32_t>::min(),
          std::int32_t High = std::numeric_limits<std::int32_t>::max()>
bool setNumber(TfrView& view, const QString& text) {
    using Object = typename MemberOf<decltype(Member)>::Class;
    return setInt(text, static_cast<Object&>(view).*Member, Low, High);
}
// Opaque data (a graphic, rich text) in the dump: its byte count.
template <auto Member>
QJsonValue jsonByteCount(const TfrView& view) {
    return static_cast<double>(fieldOf<Member>(view).size());
}

// The first text line of a barcode object: shown by its "Barcode" entry ("…"
// for none) and by its "DataField" entry, written as the XML's Text (left out
// for none). The XML's DataSet ("Form1.frDBDataSet1") and DataField ("key1")
// are derived from a first line that is a field reference; left out otherwise.
QString symbolTextShown(const TfrView& view);
QString symbolFieldShown(const TfrView& view);
std::optional<std::string> symbolTextXml(const TfrView& view);
std::optional<std::string> symbolDataSetXml(const TfrView& view);
std::optional<std::string> symbolDataFieldXml(const TfrView& view);

// The entries of a barcode object (the linear one and PDF417), after the
// common ones: "Barcode" (its editor) and "DataField" (the data-field chooser)
// in the inspector; the record's tail in the dump and the XML. The two classes
// name their reserved byte and bar type field differently: `ReservedByte` and
// `BarType` are those fields, `reservedKey` and `barTypeKey` their dump's keys.
template <auto ReservedByte, auto BarType>
void addSymbolObjectProperties(std::vector<PropertyEntry>& entries, const char* reservedKey, const char* barTypeKey) {
    using View = typename MemberOf<decltype(BarType)>::Class;
    const PropertyEntry own[] = {
        {.name = "Barcode", .kind = property::kEditor, .read = symbolTextShown, .xml = {"Text", symbolTextXml}},
        {.json = {barTypeKey, jsonOf<BarType>}, .xml = {"BarType", xmlOf<BarType>}},
        {.json = {"calcCheckSum", jsonOf<&View::CalcCheckSum>}, .xml = {"CalcCheckSum", xmlOf<&View::CalcCheckSum>}},
        {.json = {"rotation", jsonOf<&View::Rotation>}, .xml = {"Rotation", xmlOf<&View::Rotation>}},
        {.json = {"showText", jsonOf<&View::ShowText>}, .xml = {"ShowText", xmlOf<&View::ShowText>}},
        {.json = {"zoom", jsonOf<&View::Zoom>}, .xml = {"Zoom", xmlOf<&View::Zoom>}},
        {.json = {reservedKey, jsonOf<ReservedByte>}},
        {.json = {"reservedValue", jsonOf<&View::ReservedValue>}},
        {.xml = {"DataSet", symbolDataSetXml}},
        {.name = "DataField",
         .kind = property::kDataField,
         .read = symbolFieldShown,
         .xml = {"DataField", symbolDataFieldXml}},
    };
    entries.insert(entries.end(), std::begin(own), std::end(own));
}

} // namespace mirel::tmpl
