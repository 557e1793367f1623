/*
 * Checks GS1 element strings written in bracket form against a table of application identifiers,
 * and builds Digital Link URIs from a GTIN and a serial. parseGs1 splits the text at each '(' and
 * ')'. checkElement then finds each identifier's rule through findRule, and checkRun walks the
 * data one run at a time, testing characters before length. The rule's flags add a check-digit or
 * date test on the first run. Every element error goes through fail, which throws Gs1Error naming
 * the identifier and showing control bytes as \xNN. digitalLinkUri reuses normalizedGtin and the
 * AI (21) rule, so a serial meets the same checks as in a bracket text.
 */
#include "matrix/Gs1.h"

#include <array>
#include <cstdio>

namespace mirel::matrix {
namespace {

// One run of characters of an element's data: digits ('N') or the characters
// of GS1's set 82 ('X'), from `min` to `max` of them.
struct Run {
    // 'N' for digits, 'X' for set 82 characters, and 0 for no run at all (kNoRun), which marks a
    // rule with a single run.
    char kind = 0;
    // The bounds on the run's length: equal for a fixed length (N(6) takes exactly 6), and 1 and n
    // for a variable one.
    int min = 0;
    int max = 0;
};

// Bits of AiRule::flags; kNone leaves the first run checked only for its characters and length.
enum Flag : unsigned { kNone = 0, kCheckDigit = 1, kDate = 2 };

// An application identifier: its digits ('n' stands for any digit, the decimal
// point position of the measures), one or two runs, the first checked by
// `flags`.
struct AiRule {
    const char* ai;
    Run first;
    Run second;
    // Only the first run is tested against these; checkElement never applies them to the second.
    unsigned flags;
};

// Exactly n digits; Nv takes 1 to n digits and Xv takes 1 to n set-82 characters.
constexpr Run N(int n) { return {'N', n, n}; }
constexpr Run Nv(int n) { return {'N', 1, n}; }
constexpr Run Xv(int n) { return {'X', 1, n}; }
// All zero, so kind 0 tells checkElement that the rule has no second run.
constexpr Run kNoRun{};

// The application identifiers GS1 defines that labels of goods,
// lots and serials carry.
constexpr AiRule kRules[] = {
    {"00", N(18), kNoRun, kCheckDigit},   {"01", N(14), kNoRun, kCheckDigit},   {"02", N(14), kNoRun, kCheckDigit},
    {"10", Xv(20), kNoRun, kNone},        {"11", N(6), kNoRun, kDate},          {"12", N(6), kNoRun, kDate},
    {"13", N(6), kNoRun, kDate},          {"15", N(6), kNoRun, kDate},          {"16", N(6), kNoRun, kDate},
    {"17", N(6), kNoRun, kDate},          {"20", N(2), kNoRun, kNone},          {"21", Xv(20), kNoRun, kNone},
    {"22", Xv(20), kNoRun, kNone},        {"235", Xv(28), kNoRun, kNone},       {"240", Xv(30), kNoRun, kNone},
    {"241", Xv(30), kNoRun, kNone},       {"242", Nv(6), kNoRun, kNone},        {"243", Xv(20), kNoRun, kNone},
    {"250", Xv(30), kNoRun, kNone},       {"251", Xv(30), kNoRun, kNone},       {"253", N(13), Xv(17), kCheckDigit},
    {"254", Xv(20), kNoRun, kNone},       {"255", N(13), Nv(12), kCheckDigit},  {"30", Nv(8), kNoRun, kNone},
    {"31nn", N(6), kNoRun, kNone},        {"32nn", N(6), kNoRun, kNone},        {"33nn", N(6), kNoRun, kNone},
    {"34nn", N(6), kNoRun, kNone},        {"35nn", N(6), kNoRun, kNone},        {"36nn", N(6), kNoRun, kNone},
    {"37", Nv(8), kNoRun, kNone},         {"390n", Nv(15), kNoRun, kNone},      {"391n", N(3), Nv(15), kNone},
    {"392n", Nv(15), kNoRun, kNone},      {"393n", N(3), Nv(15), kNone},        {"400", Xv(30), kNoRun, kNone},
    {"401", Xv(30), kNoRun, kNone},       {"402", N(17), kNoRun, kCheckDigit},  {"403", Xv(30), kNoRun, kNone},
    {"410", N(13), kNoRun, kCheckDigit},  {"411", N(13), kNoRun, kCheckDigit},  {"412", N(13), kNoRun, kCheckDigit},
    {"413", N(13), kNoRun, kCheckDigit},  {"414", N(13), kNoRun, kCheckDigit},  {"415", N(13), kNoRun, kCheckDigit},
    {"416", N(13), kNoRun, kCheckDigit},  {"417", N(13), kNoRun, kCheckDigit},  {"420", Xv(20), kNoRun, kNone},
    {"421", N(3), Xv(9), kNone},          {"422", N(3), kNoRun, kNone},         {"423", N(3), Nv(12), kNone},
    {"424", N(3), kNoRun, kNone},         {"425", N(3), Nv(12), kNone},         {"426", N(3), kNoRun, kNone},
    {"7001", N(13), kNoRun, kNone},       {"7002", Xv(30), kNoRun, kNone},      {"7003", N(10), kNoRun, kNone},
    {"7004", Nv(4), kNoRun, kNone},       {"7005", Xv(12), kNoRun, kNone},      {"7006", N(6), kNoRun, kDate},
    {"7008", Xv(3), kNoRun, kNone},       {"7009", Xv(10), kNoRun, kNone},      {"7010", Xv(2), kNoRun, kNone},
    {"8001", N(14), kNoRun, kNone},       {"8002", Xv(20), kNoRun, kNone},      {"8003", N(14), Xv(16), kCheckDigit},
    {"8004", Xv(30), kNoRun, kNone},      {"8005", N(6), kNoRun, kNone},        {"8006", N(18), kNoRun, kNone},
    {"8007", Xv(34), kNoRun, kNone},      {"8008", N(8), Nv(4), kNone},         {"8010", Xv(30), kNoRun, kNone},
    {"8011", Nv(12), kNoRun, kNone},      {"8012", Xv(20), kNoRun, kNone},      {"8013", Xv(25), kNoRun, kNone},
    {"8017", N(18), kNoRun, kCheckDigit}, {"8018", N(18), kNoRun, kCheckDigit}, {"8019", Nv(10), kNoRun, kNone},
    {"8020", Xv(25), kNoRun, kNone},      {"8200", Xv(70), kNoRun, kNone},      {"90", Xv(30), kNoRun, kNone},
    {"91", Xv(90), kNoRun, kNone},        {"92", Xv(90), kNoRun, kNone},        {"93", Xv(90), kNoRun, kNone},
    {"94", Xv(90), kNoRun, kNone},        {"95", Xv(90), kNoRun, kNone},        {"96", Xv(90), kNoRun, kNone},
    {"97", Xv(90), kNoRun, kNone},        {"98", Xv(90), kNoRun, kNone},        {"99", Xv(90), kNoRun, kNone},
};

// Plain ASCII digits, with no locale involved.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// GS1's character set 82: the printable ASCII characters but space, '#', '$',
// '@', '[', '\', ']', '^', '`', '{', '|', '}' and '~'.
bool inSet82(char c) {
    // Space, control bytes, DEL and everything above 'z' are refused ('{', '|', '}' and '~' with
    // them). Bytes from 0x80 up are refused whether char is signed (negative, so below '!') or
    // unsigned (above 'z').
    if (c < '!' || c > 'z')
        return false;
    // The remaining exclusions lie inside '!'..'z'.
    switch (c) {
    case '#':
    case '$':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`': return false;
    default: return true;
    }
}

// Scans the table in order. A pattern only matches an identifier of its own length, and 'n' takes
// any digit, so "3103" finds the "31nn" rule while "310" finds none.
const AiRule* findRule(std::string_view ai) {
    for (const AiRule& rule : kRules) {
        const std::string_view pattern(rule.ai);
        if (pattern.size() != ai.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < ai.size() && match; ++i)
            match = pattern[i] == 'n' ? isDigit(ai[i]) : pattern[i] == ai[i];
        if (match)
            return &rule;
    }
    return nullptr;
}

// Makes data readable in messages. Each byte below 0x20, and DEL, becomes \xNN in upper-case hex
// (a tab gives \x09). Every other byte is copied as it is, bytes from 0x80 up included.
std::string shown(std::string_view text) {
    std::string s;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            std::array<char, 8> hex{};
            // \xNN plus its terminator is 5 characters, within the 8 of the buffer.
            std::snprintf(hex.data(), hex.size(), "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            s += hex.data();
        } else {
            s += c;
        }
    }
    return s;
}

// Every element error reads "(AI) data: what", e.g. "(17) 251340: not a date (YYMMDD)", where
// month 13 fails.
[[noreturn]] void fail(std::string_view ai, std::string_view data, const std::string& what) {
    throw Gs1Error("(" + std::string(ai) + ") " + shown(data) + ": " + what);
}

// Expects six digits, which checkRun has already ensured. It accepts any day from 00 to the
// month's last, and rejects month 00 or 13 and up. Example: 240229 passes because 24 % 4 is 0,
// while 230229 fails against a last day of 28.
bool realDate(std::string_view yymmdd) {
    const int yy = (yymmdd[0] - '0') * 10 + (yymmdd[1] - '0');
    const int mm = (yymmdd[2] - '0') * 10 + (yymmdd[3] - '0');
    const int dd = (yymmdd[4] - '0') * 10 + (yymmdd[5] - '0');
    if (mm < 1 || mm > 12)
        return false;
    // Day 00 stands for the month's last day. The century is the one within 50
    // years of now, so only February of a year divisible by 4 has 29 days.
    constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = mm == 2 && yy % 4 != 0 ? 28 : kDays[static_cast<size_t>(mm - 1)];
    return dd <= last;
}

// Checks one run of `data` from `at`; returns where the next begins.
size_t checkRun(std::string_view ai, std::string_view data, size_t at, const Run& run, bool last) {
    const size_t rest = data.size() - at;
    const auto min = static_cast<size_t>(run.min);
    const auto max = static_cast<size_t>(run.max);
    // A run that is not last takes at most max characters and leaves the rest to the next run. The
    // last run takes all that remains, so surplus data shows as a length error. Example: "(253)"
    // with 20 characters gives 13 to the first run and 7 to the second.
    const size_t length = last ? rest : std::min(rest, max);
    const auto describe = [&] {
        const std::string what = run.kind == 'N' ? " digits" : " characters";
        return run.min == run.max ? std::to_string(run.min) + what : "1 to " + std::to_string(run.max) + what;
    };
    // Characters are tested before the length, so "(11)2A" reports "'A' at position 2 is no digit"
    // rather than a wrong length; positions count from 1 within the data.
    for (size_t i = at; i < at + length; ++i) {
        const char c = data[i];
        if (run.kind == 'N' ? !isDigit(c) : !inSet82(c)) {
            const std::string character = static_cast<unsigned char>(c) < 0x80
                                              ? "'" + shown(std::string_view(&c, 1)) + "'"
                                              : "a character outside ASCII";
            fail(ai, data,
                 character + " at position " + std::to_string(i + 1) +
                     (run.kind == 'N' ? " is no digit" : " is not allowed in a GS1 element"));
        }
    }
    // Example: "(11)2403" has length 4 against a minimum of 6, giving "must be 6 digits, not 4".
    if (length < min || length > max)
        fail(ai, data, "must be " + describe() + ", not " + std::to_string(length));
    return at + length;
}

void checkElement(const Gs1Element& element) {
    const AiRule* rule = findRule(element.ai);
    if (!rule)
        throw Gs1Error("(" + element.ai + "): unknown application identifier");
    const std::string_view data = element.data;
    // Gives empty data its own message; otherwise the run check would report a length of 0.
    if (data.empty())
        fail(element.ai, data, "the element has no data");
    const bool two = rule->second.kind != 0;
    // With one run, that run is last and must cover all the data. With two, the first stops at its
    // maximum and split marks where the second begins.
    const size_t split = checkRun(element.ai, data, 0, rule->first, !two);
    if (two) {
        // The first run used up all the data. Example: "(8008)24031512" fills N(8) exactly and
        // leaves nothing for the second run.
        if (split >= data.size())
            fail(element.ai, data, "too short: the element's second part is missing");
        checkRun(element.ai, data, split, rule->second, true);
    }
    // Flags apply to the first run alone, e.g. the 13 digits of "(253)" and not its serial part.
    const std::string_view first = data.substr(0, split);
    if ((rule->flags & kCheckDigit) != 0) {
        // The run's last digit is compared with the check digit of the digits before it. A flagged
        // first run has a fixed length that checkRun has enforced, so it is never empty here, and
        // gs1CheckDigit cannot return -1.
        const int expected = gs1CheckDigit(first.substr(0, first.size() - 1));
        if (first.back() - '0' != expected)
            fail(element.ai, data, "wrong check digit, should be " + std::to_string(expected));
    }
    if ((rule->flags & kDate) != 0 && !realDate(first))
        fail(element.ai, data, "not a date (YYMMDD)");
}

} // namespace

// The weights alternate 3, 1, 3, ... starting from the rightmost digit, so leading zeros add
// nothing. Example: 0952123454321 gives a weighted sum of 77, and (10 - 7) % 10 = 3. The outer %
// 10 turns a sum ending in 0 into 0 rather than 10.
int gs1CheckDigit(std::string_view digits) {
    if (digits.empty())
        return -1;
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (!isDigit(*it))
            return -1;
        sum += (*it - '0') * weight;
        // 4 - 3 = 1 and 4 - 1 = 3, so the weight flips each step.
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

// Each element runs from its '(' to the next '(' or the end of the text, so data never holds '('.
// At each loop start, at points at a '(': the first character is checked below, and each step ends
// at the next '(' found.
std::vector<Gs1Element> parseGs1(std::string_view text) {
    if (text.empty())
        throw Gs1Error("empty GS1 text: write it as (AI)data, e.g. (01)09521234543213(21)ABC123");
    if (text.front() != '(')
        throw Gs1Error("GS1 text must begin with an application identifier in brackets, e.g. (01)");
    std::vector<Gs1Element> elements;
    size_t at = 0;
    while (at < text.size()) {
        const size_t close = text.find(')', at);
        if (close == std::string_view::npos)
            throw Gs1Error("'(' at position " + std::to_string(at + 1) + " is not closed");
        Gs1Element element;
        element.ai = std::string(text.substr(at + 1, close - at - 1));
        // The bracket content must be 2 to 4 ASCII digits before any table lookup; "(1)" and
        // "(01a)" both fail here.
        const bool digits = !element.ai.empty() && element.ai.size() <= 4 &&
                            element.ai.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || element.ai.size() < 2)
            throw Gs1Error("(" + shown(element.ai) + "): an application identifier is 2 to 4 digits");
        const size_t next = text.find('(', close + 1);
        const size_t end = next == std::string_view::npos ? text.size() : next;
        element.data = std::string(text.substr(close + 1, end - close - 1));
        // ')' lies inside set 82, so checkRun alone would let "(10)AB)C" through with data "AB)C";
        // it is refused here instead.
        if (element.data.find(')') != std::string::npos)
            fail(element.ai, element.data, "')' is not allowed in a GS1 element");
        // Elements are checked in order, and the first failure throws, so no partial list is
        // returned.
        checkElement(element);
        elements.push_back(std::move(element));
        at = end;
    }
    return elements;
}

// Pads to 14 digits with zeros in front (9521234543213 becomes 09521234543213), then checks the
// last digit against the first 13. The added zeros change no weighted sum, so a valid check digit
// of any of the four lengths stays valid after padding.
std::string normalizedGtin(std::string_view gtin) {
    const bool digits = !gtin.empty() && gtin.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || (gtin.size() != 8 && gtin.size() != 12 && gtin.size() != 13 && gtin.size() != 14))
        throw Gs1Error("GTIN " + shown(gtin) + ": must be 8, 12, 13 or 14 digits");
    std::string full = std::string(14 - gtin.size(), '0') + std::string(gtin);
    const int expected = gs1CheckDigit(std::string_view(full).substr(0, 13));
    if (full.back() - '0' != expected)
        throw Gs1Error("GTIN " + std::string(gtin) + ": wrong check digit, should be " + std::to_string(expected));
    return full;
}

// Works byte by byte, so a multibyte UTF-8 character gives one %XX per byte: "é" (C3 A9) becomes
// "%C3%A9", "/" becomes "%2F" and a space "%20".
std::string percentEncode(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            // The cast to unsigned makes bytes from 0x80 up index kHex with 0 to 15 instead of
            // going negative.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string digitalLinkUri(std::string_view resolver, std::string_view gtin, std::string_view serial) {
    std::string base(resolver);
    // Trailing slashes are dropped so that joining "/01/" leaves a single slash.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const bool scheme = base.starts_with("https://") || base.starts_with("http://");
    const size_t host = base.find("://");
    if (!scheme || base.size() <= host + 3 || base.find_first_of(" ?#\"<>\\") != std::string::npos)
        throw Gs1Error("resolver " + shown(resolver) + ": must be an http:// or https:// address without ? or #");
    // Refuses any byte outside '!'..'~', which covers control bytes and non-ASCII text.
    for (const char c : base)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
            throw Gs1Error("resolver " + shown(resolver) + ": must be written in ASCII");
    std::string uri = base + "/01/" + normalizedGtin(gtin);
    if (!serial.empty()) {
        // The serial must pass as an AI (21) element, 1 to 20 set-82 characters, before it is
        // encoded; an empty serial leaves out the "/21/" part altogether.
        checkElement({"21", std::string(serial)});
        uri += "/21/" + percentEncode(serial);
    }
    return uri;
}

} // namespace mirel::matrix
