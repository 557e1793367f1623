#pragma once
// The server store's shared pieces, used by its files: limits and locks,
// conflicts, times, code page text, and COPY's text form. Private to the codes
// library.

#include "codes/CodeStore.h"
#include "codes/CodeStoreError.h"
#include "codes/ServerCodeStore.h"
#include "core/Text.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirel::codes::serverstore {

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
// How long a wait lasts unless the store's owner says (setBusyWait).
inline constexpr std::int64_t kDefaultWaitMs = 5000;
// A transaction the server aborted for a conflict is tried this many times.
inline constexpr int kTries = 5;
inline constexpr size_t kImportExamples = 5;

// SQLSTATEs of conflicts that running the transaction again resolves.
inline bool isConflict(const QString& state) {
    return state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("23505");
}

// The SQLSTATE of a lock not granted within lock_timeout.
inline bool isLockTimeout(const QString& state) { return state == QLatin1String("55P03"); }

struct ConflictError : CodeStoreError {
    using CodeStoreError::CodeStoreError;
};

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

inline CodeRecord rowRecord(const ServerRows& q) {
    return CodeRecord{q.value(0).toLongLong(), ansiOf(q.value(1)), ansiOf(q.value(2)), ansiOf(q.value(3))};
}

} // namespace mirel::codes::serverstore
