#pragma once
// What the verification service answers: which code a request asks about, and
// the verdict as a phone's page (Chinese) or as JSON for a program.
//
// A code is asked for as /v/CODE or by its GS1 Digital Link,
// /01/GTIN[/22/CPV][/10/LOT]/21/SERIAL (the serial is the code); each path
// segment is percent-decoded on its own, so a serial may hold '/' as %2F.

#include "codes/CodeStore.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirel::verify {

// The longest code the service looks up; longer ones are malformed.
inline constexpr int kLongestCode = 64;

struct CodeRequest {
    QString code;      // as decoded, for the answer (cut to kLongestCode characters)
    bool well = false; // a code the register could hold: looked up and recorded
};

// The code an encoded path (QUrl::FullyEncoded, without query) asks about;
// nothing when the path is neither form. A path of either form whose code is
// empty, too long, not UTF-8, holds control characters or cannot be written
// in the code page, or whose GTIN's check digit is wrong, is a malformed
// request (well false).
std::optional<CodeRequest> codeRequest(const QByteArray& encodedPath);

// Whether `digits` is a GTIN-8, -12, -13 or -14 with its check digit right.
bool validGtin(const QByteArray& digits);

enum class Status { Genuine, SeenBefore, Unknown };

struct Verdict {
    QString code;
    Status status = Status::Unknown;
    std::int64_t checks = 0;
    QString firstCheckedAt; // UTC, ISO 8601; empty: none
};

// The verdict of a check the register answered.
Verdict verdictOf(const QString& code, const codes::WebCheck& check);

// {"code":…,"status":"genuine"|"seen-before"|"unknown","checks":N,"first_checked_at":…|null}
QByteArray verdictJson(const Verdict& verdict);
// A small self-contained page in Chinese for a phone's screen.
QByteArray verdictPage(const Verdict& verdict);
// The page's verdict line: "正品：此防伪码第一次查询", …
QString verdictLine(const Verdict& verdict);

} // namespace mirel::verify
