#include "core/Secrets.h"

#include <QRegularExpression>

namespace mirel::core {
namespace {

// A key=value pair whose key names a password; the value runs to the next ';'
// or is enclosed in braces (ODBC), which may hold ';'.
const QRegularExpression& passwordPair() {
    static const QRegularExpression pair(QStringLiteral("(^|;)(\\s*(?:password|pwd)\\s*=\\s*)(\\{[^}]*\\}?|[^;]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return pair;
}

} // namespace

QString maskedConnection(const QString& text) {
    QString masked = text;
    masked.replace(passwordPair(), QStringLiteral("\\1\\2") + QLatin1String(kMaskedSecret));
    return masked;
}

QStringList connectionSecrets(const QString& text) {
    QStringList secrets;
    for (auto it = passwordPair().globalMatch(text); it.hasNext();) {
        QString value = it.next().captured(3).trimmed();
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            secrets << value;
    }
    return secrets;
}

QString withoutSecrets(QString message, const QStringList& secrets) {
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            message.replace(secret, QLatin1String(kMaskedSecret));
    return message;
}

} // namespace mirel::core
