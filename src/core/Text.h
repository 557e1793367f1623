#pragma once
// Line splitting and trimming as the system's text files and fields need them.

#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// A byte string in the system code page (the name the stored formats use).
using AnsiString = std::string;

} // namespace mirel

namespace mirel::core {

// Splits text into lines at CR LF, LF or CR. A final line break does not start
// another line, so "a\r\nb\r\n" gives two lines and "" gives none; "\r\n" gives
// one empty line. The views point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

// Joins lines, each followed by `lineEnd` (CR LF by default, as the system's
// text files are written).
std::string joinLines(const std::vector<std::string>& lines, std::string_view lineEnd = "\r\n");

// True for the blanks and control characters trimming removes: codes 0 to 32.
constexpr bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Removes blanks and control characters (codes 0 to 32) at both ends. Bytes
// above 127 are never removed, so a code page character is always kept whole.
std::string_view trimBlanks(std::string_view s);
std::string_view trimLeftBlanks(std::string_view s);
std::string_view trimRightBlanks(std::string_view s);

// ASCII letter case, other bytes unchanged.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares byte by byte, ignoring the case of ASCII letters: for names spelt in
// ASCII (INI keys and sections, dataset adapters, record class names). A code
// page character's trail byte may be an ASCII letter, so two names that may hold
// such characters need a comparison that steps over whole characters.
constexpr bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

} // namespace mirel::core
