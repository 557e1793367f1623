#pragma once
// What the server store's files share: the register's rows and times, the
// text form of COPY rows, and the limits of generation and checks.

#include "core/Encoding.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirel::codes::server {

// The advisory lock (class, run) a generation holds while it runs.
inline constexpr int kRunLockClass = 0x6d72; // "mr"
// The advisory lock under which the IDs of a station's new records are
// reserved, so that each station's records keep consecutive IDs.
inline constexpr std::int64_t kIdLock = 0x6d6972656c02; // "mirel" 2
// Blocks a generation claims at a time.
inline constexpr std::int64_t kClaimBlocks = 16;
// A code of the register counts as issued: entered by no run, or by one that is done.
inline constexpr const char* kIssuedRow =
    "(i.run IS NULL OR EXISTS (SELECT 1 FROM reg_runs r WHERE r.id = i.run AND r.state = 'done'))";
// Codes are drawn, sent and checked against the register this many at a time.
inline constexpr std::int64_t kChunk = 65536;
// An import names this many of the codes it found issued before.
inline constexpr std::size_t kImportExamples = 5;

// Now, UTC, ISO 8601 with milliseconds: the register's times.
inline QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

inline QString utf8(std::string_view ansi) { return QString::fromStdString(core::toUtf8(ansi)); }
inline AnsiString ansiOf(const QVariant& value) { return core::fromUtf8(value.toString().toStdString()); }

// A field in COPY's text form: backslash, TAB and line breaks escaped.
inline void appendCopyField(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

inline void appendNumber(std::string& out, std::int64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

} // namespace mirel::codes::server
