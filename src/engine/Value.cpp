/*
 * Implements Value's payload accessors, its conversions to text, real, whole number, boolean and
 * date, and the stream form that test failure messages use. Each accessor asserts the kind and
 * reads the variant by index, so the indexes must stay in the order of Kind. Each conversion
 * switches on the kind and either returns a reading or throws ValueError, quoting string payloads
 * through quoteForMessage.
 */
#include "engine/Value.h"

#include "engine/CodePageText.h"
#include "engine/DateTime.h"

#include "core/Numbers.h"
#include "core/Text.h"

#include <cassert>
#include <cmath>
#include <ostream>

namespace mirel::engine {

namespace {

// A value's text as messages quote it, in UTF-8, shortened to 60 characters.
std::string quoteForMessage(std::string_view ansi) {
    // Length and cut go through charCount and charOffset, not byte counts. A 61-character text
    // keeps its first 60 characters and gets '...' before the closing quote; a 60-character one is
    // quoted whole.
    constexpr std::size_t kLimit = 60;
    if (charCount(ansi) <= kLimit)
        return "'" + core::toUtf8(ansi) + "'";
    return "'" + core::toUtf8(ansi.substr(0, charOffset(ansi, kLimit))) + "...'";
}

// Whole doubles that fit an int64: below 2^63 in magnitude.
std::optional<std::int64_t> wholeNumber(double v) {
    // 2^63 is exactly a double while INT64_MAX is not, so the upper test is >= 2^63 and -2^63
    // itself passes. NaN and infinities fail isfinite and 2.5 fails the trunc test, so the cast
    // below is reached only for whole values in range.
    if (!std::isfinite(v) || v != std::trunc(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

} // namespace

std::int64_t Value::integerValue() const {
    assert(kind() == Kind::Integer);
    // With assertions compiled out, a wrong kind reaches std::get, which throws
    // std::bad_variant_access.
    return std::get<1>(m_v);
}

double Value::realValue() const {
    assert(kind() == Kind::Real);
    return std::get<2>(m_v);
}

const AnsiString& Value::stringValue() const {
    assert(kind() == Kind::String);
    return std::get<3>(m_v);
}

bool Value::booleanValue() const {
    assert(kind() == Kind::Boolean);
    return std::get<4>(m_v);
}

double Value::dateTimeValue() const {
    assert(kind() == Kind::DateTime);
    return std::get<5>(m_v).days;
}

const char* Value::kindName(Kind kind) {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Integer: return "integer";
    case Kind::Real: return "real";
    case Kind::String: return "string";
    case Kind::Boolean: return "boolean";
    case Kind::DateTime: return "date";
    }
    return "?";
}

AnsiString Value::toString() const {
    switch (kind()) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(integerValue());
    case Kind::Real: return core::formatGeneral(realValue());
    case Kind::String: return stringValue();
    case Kind::Boolean: return booleanValue() ? "True" : "False";
    case Kind::DateTime: {
        const double days = dateTimeValue();
        // A day count that decodeDateTime cannot split into parts prints as the plain number.
        const auto parts = decodeDateTime(days);
        if (!parts)
            return core::formatGeneral(days);
        const bool noTime = parts->hour == 0 && parts->minute == 0 && parts->second == 0 && parts->millisecond == 0;
        // A value under one day whose time is not midnight is a time of day alone.
        if (std::trunc(days) == 0.0 && !noTime)
            return formatDateTime("hh:nn:ss", days);
        // 0.5 gives "12:00:00" (no whole days, a time). 45322.0 gives "2024-01-31". 0.0 has a
        // midnight time, so it takes the date form, not "00:00:00".
        return formatDateTime(noTime ? "yyyy-mm-dd" : "yyyy-mm-dd hh:nn:ss", days);
    }
    }
    return {};
}

double Value::toReal() const {
    switch (kind()) {
    case Kind::Null: return 0.0;
    case Kind::Integer: return static_cast<double>(integerValue());
    case Kind::Real: return realValue();
    case Kind::DateTime: return dateTimeValue();
    case Kind::String:
        if (const auto v = core::tryParseDecimal(stringValue()))
            return *v;
        throw ValueError(quoteForMessage(stringValue()) + " is not a number");
    case Kind::Boolean: break;
    }
    // Reached by booleans only; toString makes the message read "a boolean (True) is not a
    // number".
    throw ValueError(std::string("a boolean (") + toString() + ") is not a number");
}

std::int64_t Value::toInteger() const {
    switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return integerValue();
    case Kind::Real:
    case Kind::DateTime: {
        const double v = kind() == Kind::Real ? realValue() : dateTimeValue();
        if (const auto whole = wholeNumber(v))
            return *whole;
        throw ValueError("'" + core::formatGeneral(v) + "' is not a whole number");
    }
    case Kind::String: {
        // Integer parsing comes first, so a whole text is read without going through a double. A
        // decimal text counts only when whole and in range: "12.0" gives 12, "12.5" throws.
        if (const auto v = core::tryParseInteger(stringValue()))
            return *v;
        if (const auto d = core::tryParseDecimal(stringValue()))
            if (const auto whole = wholeNumber(*d))
                return *whole;
        throw ValueError(quoteForMessage(stringValue()) + " is not a whole number");
    }
    case Kind::Boolean: break;
    }
    throw ValueError(std::string("a boolean (") + toString() + ") is not a number");
}

bool Value::toBoolean() const {
    switch (kind()) {
    case Kind::Null: return false;
    case Kind::Integer: return integerValue() != 0;
    case Kind::Real: return realValue() != 0.0;
    case Kind::DateTime: return dateTimeValue() != 0.0;
    case Kind::Boolean: return booleanValue();
    case Kind::String: {
        // The text is trimmed before both the word test and the number test: " TRUE " is true,
        // "0.0" is false, "yes" throws. The message quotes the untrimmed text.
        const std::string_view s = core::trimBlanks(stringValue());
        if (core::sameIgnoringAsciiCase(s, "true"))
            return true;
        if (core::sameIgnoringAsciiCase(s, "false"))
            return false;
        if (const auto v = core::tryParseDecimal(s))
            return *v != 0.0;
        throw ValueError(quoteForMessage(stringValue()) + " is not a boolean");
    }
    }
    return false;
}

double Value::toDateTime() const {
    switch (kind()) {
    case Kind::Null: return 0.0;
    // Numbers count as days: integer 1 is one day after the 1899-12-30 epoch.
    case Kind::Integer: return static_cast<double>(integerValue());
    case Kind::Real: return realValue();
    case Kind::DateTime: return dateTimeValue();
    case Kind::String:
        if (const auto v = parseDateTime(stringValue()))
            return *v;
        throw ValueError(quoteForMessage(stringValue()) + " is not a date");
    case Kind::Boolean: break;
    }
    throw ValueError(std::string("a boolean (") + toString() + ") is not a date");
}

std::ostream& operator<<(std::ostream& out, const Value& v) {
    out << Value::kindName(v.kind());
    switch (v.kind()) {
    case Value::Kind::Null: return out;
    case Value::Kind::String: return out << "(\"" << core::toUtf8(v.stringValue()) << "\")";
    // Seventeen significant digits tell any two distinct doubles apart, so a failing test shows
    // values that look equal under the 15-digit toString.
    case Value::Kind::Real: return out << '(' << core::formatGeneral(v.realValue(), 17) << ')';
    case Value::Kind::DateTime:
        return out << '(' << core::formatGeneral(v.dateTimeValue(), 17) << ' ' << v.toString() << ')';
    default: return out << '(' << v.toString() << ')';
    }
}

} // namespace mirel::engine
