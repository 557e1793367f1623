/*
 * Converts between text and numbers with fixed rules. Parsing accepts only plain decimal shapes
 * and reports failure as an empty optional, which the parse… wrappers turn into ConversionError.
 * formatGeneral writes a double with up to 17 significant digits, switching to an E exponent for
 * very large or small values. roundHalfEven rounds ties to the even neighbour and rejects values
 * outside the int64 range.
 */
#include "core/Numbers.h"

#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mirel::core {

std::int64_t roundHalfEven(double value) {
    // 9.2e18 stays below the largest int64 (about 9.22e18), so the final cast cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        throw ConversionError("'" + formatGeneral(value) + "' is out of range for a whole number");
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    double result;
    if (diff > 0.5)
        result = floorValue + 1.0;
    else if (diff < 0.5)
        result = floorValue;
    else
        result = std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
    return static_cast<std::int64_t>(result);
}

std::string formatGeneral(double value, int precision) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero also compares equal to 0.0 and prints as "0".
    if (value == 0.0)
        return "0";
    if (precision < 1)
        precision = 1;
    if (precision > 17)
        precision = 17;

    // Significant digits and exponent from printf's correctly rounded form.
    char buf[64];
    // With precision 3, 123456 prints as "1.23e+05", giving the digits "123" and the exponent 5.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const size_t ePos = s.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (s[i] != '.')
            digits += s[i];
    // stoi accepts the sign printf puts on the exponent ("+05" → 5).
    const int exponent = std::stoi(s.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Position of the decimal point relative to the first digit.
    const int point = exponent + 1;
    std::string out = negative ? "-" : "";
    // The E form is used when the point lies beyond `precision` digits or more than three zeros
    // follow it. 123456 at precision 3 has point 6 and becomes "1.23E5"; 1.5e-5 has point -4 and
    // becomes "1.5E-5".
    if (point > precision || point < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    // 0.00012 has point -3: "0." followed by three zeros and "12".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
        return out;
    }
    // The point falls at or past the last digit, so zeros fill up to it: 1200 gives the digits
    // "12" and point 4, hence "1200".
    if (static_cast<size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(point) - digits.size(), '0');
        return out;
    }
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point), std::string::npos);
    return out;
}

std::optional<std::int64_t> tryParseInteger(std::string_view text) {
    std::string_view s = trimBlanks(text);
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // This holds magnitude*10 + digit within uint64 before it is computed, so overflow is
        // detected instead of wrapping.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude > kMaxPositive)
        return std::nullopt;
    if (negative && magnitude > kMaxPositive + 1)
        return std::nullopt;
    if (negative)
        return magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> tryParseDecimal(std::string_view text) {
    std::string_view s = trimBlanks(text);
    if (s.empty())
        return std::nullopt;
    // The accepted shape: [sign] digits [. digits] [(e|E) [sign] digits], with at
    // least one digit in the mantissa. from_chars takes no '+', so skip it here.
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    size_t mantissaDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++mantissaDigits;
        }
    }
    // ".5" and "5." pass, while "e5", "+" and "." are rejected here.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        // An exponent marker must be followed by digits: "1e" and "1e+" are rejected.
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    std::string_view number = s[0] == '+' ? s.substr(1) : s;
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // Values beyond the range of a double, such as "1e400", make from_chars report out of range,
    // and they are rejected.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int64_t parseInteger(std::string_view text) {
    if (auto v = tryParseInteger(text))
        return *v;
    // The message quotes the text as given, before any blanks are trimmed.
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

double parseDecimal(std::string_view text) {
    if (auto v = tryParseDecimal(text))
        return *v;
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

} // namespace mirel::core
