#pragma once
// Property values as the designer's inspector shows them and reads them back.
// Positions and sizes are shown in millimetres (page units are 18 per 5 mm);
// colours as "#RRGGBB", "无" for no colour, system colours as "$FF0000NN"; yes
// and no as "是" and "否"; text lines as one text with line breaks.

#include "template/TfrView.h"

#include <QString>
#include <cstdint>
#include <optional>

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

// The two entries of a barcode object: "Barcode" (its editor, the first text
// line shown, "…" for none) and "DataField" (the data-field chooser).
void addSymbolTextProperties(std::vector<PropertyEntry>& entries);

} // namespace mirel::tmpl
