/*
 * Turns a request path into the code it asks about and renders the register's answer for that
 * code. codeRequest picks the /v/ or GS1 Digital Link form and passes the raw serial to
 * requestFor, which decodes and vets it. A code that fails any test still comes back, marked not
 * well, so that the caller can answer without a lookup. verdictOf maps a register check to a
 * Status, and verdictJson, verdictPage and verdictLine format that Verdict.
 */
#include "verify/Answer.h"

#include "core/Encoding.h"
#include "core/Json.h"

#include <QDateTime>
#include <QList>

namespace mirel::verify {

namespace {

// A path segment percent-decoded; nothing for a '%' without two hex digits.
std::optional<QByteArray> decodedSegment(const QByteArray& segment) {
    QByteArray out;
    out.reserve(segment.size());
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // The two hex digits must sit at i+1 and i+2, so a '%' with fewer than two characters
        // after it, such as "%4" at the end, is malformed.
        if (i + 2 >= segment.size())
            return std::nullopt;
        const auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        const int high = hex(segment[i + 1]), low = hex(segment[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Example: "%2F" gives high 2 and low 15, so 47, the byte '/'. i then skips the two
        // digits.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A malformed request keeps its bytes as they stand, read as UTF-8 and cut to kLongestCode
// characters, so that the answer can still show them.
CodeRequest malformed(const QByteArray& bytes) {
    return CodeRequest{QString::fromUtf8(bytes).left(kLongestCode), false};
}

// The request for the code `raw` (a still encoded path segment).
CodeRequest requestFor(const QByteArray& raw) {
    const std::optional<QByteArray> bytes = decodedSegment(raw);
    if (!bytes)
        return malformed(raw);
    // Invalid UTF-8 is refused here, before fromUtf8 would replace the bad sequences and hide
    // them.
    if (bytes->isEmpty() || !core::isValidUtf8(std::string_view(bytes->constData(), size_t(bytes->size()))))
        return malformed(*bytes);
    const QString code = QString::fromUtf8(*bytes);
    // The limit counts UTF-16 units of the decoded text, not the encoded bytes.
    if (code.size() > kLongestCode)
        return malformed(*bytes);
    for (const QChar c : code)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return malformed(*bytes);
    // The register holds codes in the code page: one that cannot be written in
    // it was never issued.
    if (core::toUnicode(core::fromUnicode(code)) != code)
        return malformed(*bytes);
    return CodeRequest{code, true};
}

// Text that does not parse as an ISO time is shown as it stands.
QString localTime(const QString& utc) {
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!at.isValid())
        return utc;
    return at.toLocalTime().toString(QStringLiteral("yyyy年M月d日 HH:mm:ss"));
}

} // namespace

bool validGtin(const QByteArray& digits) {
    const qsizetype n = digits.size();
    if (n != 8 && n != 12 && n != 13 && n != 14)
        return false;
    // Example: for "96385074", n is 8 and the first seven digits take weights 3,1,3,1,3,1,3,
    // giving a sum of 86. (10 − 6) % 10 is 4, the last digit, so it is valid.
    int sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9')
            return false;
        if (i == n - 1)
            break;
        // Weights 3 and 1 alternate from the digit left of the check digit.
        sum += (c - '0') * ((n - 1 - i) % 2 == 1 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == digits[n - 1] - '0';
}

std::optional<CodeRequest> codeRequest(const QByteArray& encodedPath) {
    // "/v/ABC" splits into "", "v" and "ABC". A trailing '/' adds an empty last part, so the size
    // test refuses "/v/ABC/".
    const QList<QByteArray> parts = encodedPath.split('/');
    // parts[0] is the empty text before the leading '/'.
    if (parts.size() < 3 || !parts[0].isEmpty())
        return std::nullopt;
    if (parts[1] == "v") {
        if (parts.size() != 3)
            return std::nullopt;
        return requestFor(parts[2]);
    }
    // After "/01/GTIN", qualifiers and values come in pairs, so a valid path has an odd number of
    // parts.
    if (parts[1] != "01" || parts.size() % 2 != 1)
        return std::nullopt;
    // The key qualifiers of a GTIN, in their order: 22 (variant), 10 (lot), 21 (serial).
    const char* const qualifiers[] = {"22", "10", "21"};
    size_t next = 0;
    std::optional<QByteArray> serial;
    // next only moves forward, so each qualifier may appear at most once and in the order 22, 10,
    // 21. Example: "/01/G/21/a/10/b" fails because 10 follows 21, and an unknown qualifier runs
    // next to the end.
    for (qsizetype i = 3; i + 1 < parts.size(); i += 2) {
        while (next < std::size(qualifiers) && parts[i] != qualifiers[next])
            ++next;
        if (next == std::size(qualifiers))
            return std::nullopt;
        if (parts[i] == "21")
            serial = parts[i + 1];
        ++next;
    }
    if (!serial)
        return std::nullopt;
    // A wrong check digit still yields the decoded serial, so the answer can name it, but it is
    // marked not well.
    CodeRequest request = requestFor(*serial);
    if (!validGtin(parts[2]))
        request.well = false;
    return request;
}

Verdict verdictOf(const QString& code, const codes::WebCheck& check) {
    Verdict verdict;
    verdict.code = code;
    verdict.checks = check.checks;
    verdict.firstCheckedAt = check.firstCheckedAt;
    // A code the register never issued is Unknown whatever its count. An issued one is Genuine
    // while the register counts at most one check, and SeenBefore from the second check on.
    if (!check.issued)
        verdict.status = Status::Unknown;
    else
        verdict.status = check.checks <= 1 ? Status::Genuine : Status::SeenBefore;
    return verdict;
}

QByteArray verdictJson(const Verdict& verdict) {
    const char* status = verdict.status == Status::Genuine      ? "genuine"
                         : verdict.status == Status::SeenBefore ? "seen-before"
                                                                : "unknown";
    // Only code and firstCheckedAt go through jsonString. The status is one of three fixed words
    // and checks is a number, so neither needs escaping.
    const QString json =
        QStringLiteral("{\"code\":") + core::jsonString(verdict.code) + QStringLiteral(",\"status\":\"") +
        QLatin1String(status) + QStringLiteral("\",\"checks\":") + QString::number(verdict.checks) +
        QStringLiteral(",\"first_checked_at\":") +
        (verdict.firstCheckedAt.isEmpty() ? QStringLiteral("null") : core::jsonString(verdict.firstCheckedAt)) +
        QLatin1Char('}');
    return json.toUtf8();
}

QString verdictLine(const Verdict& verdict) {
    switch (verdict.status) {
    case Status::Genuine: return QStringLiteral("正品：此防伪码第一次查询");
    case Status::SeenBefore:
        return QStringLiteral("注意：此防伪码已被查询 %1 次，首次查询于 %2")
            .arg(verdict.checks)
            .arg(localTime(verdict.firstCheckedAt));
    // Unknown leaves the switch for the final line, as does any value outside the three.
    case Status::Unknown: break;
    }
    return QStringLiteral("查无此码：可能是假冒产品");
}

QByteArray verdictPage(const Verdict& verdict) {
    // Colours by verdict: green, amber, red; every style inline, no outside
    // file, so the page stands alone behind any proxy.
    const char* colour = verdict.status == Status::Genuine      ? "#1b7f3b"
                         : verdict.status == Status::SeenBefore ? "#b26a00"
                                                                : "#b3261e";
    // One arg() call fills all three places in a single pass, so a "%2" inside the escaped code is
    // not replaced again.
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>防伪码查询</title><style>"
                       "body{margin:0;padding:24px 16px;font-family:sans-serif;background:#f5f5f5;color:#222}"
                       "main{max-width:480px;margin:0 auto;background:#fff;border-radius:12px;padding:24px 20px;"
                       "box-shadow:0 1px 4px rgba(0,0,0,.15)}"
                       "h1{font-size:18px;margin:0 0 16px;color:#555}"
                       "p.verdict{font-size:22px;line-height:1.5;font-weight:bold;margin:0 0 16px;color:%1;"
                       "overflow-wrap:anywhere}"
                       "p.code{font-size:16px;margin:0;color:#555;overflow-wrap:anywhere}"
                       "</style></head><body><main><h1>防伪码查询</h1><p class=\"verdict\" id=\"verdict\">%2</p>"
                       "<p class=\"code\">防伪码：<span id=\"code\">%3</span></p></main></body></html>\n")
            .arg(QLatin1String(colour), verdictLine(verdict).toHtmlEscaped(), verdict.code.toHtmlEscaped());
    return page.toUtf8();
}

} // namespace mirel::verify
