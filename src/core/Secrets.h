#pragma once
// Connection texts carry passwords ("Host=db;User=shop;Password=s3cret",
// "DSN=labels;UID=shop;PWD={s3;cret}"): every message and log shows them with
// the password masked, and a database's own error message is cleared of it.

#include <QString>
#include <QStringList>

namespace mirel::core {

inline constexpr char kMaskedSecret[] = "***";

// The connection text with the value of every Password and PWD key (any case,
// a value in braces included) replaced by ***.
QString maskedConnection(const QString& text);

// The passwords a connection text holds (the values maskedConnection hides).
QStringList connectionSecrets(const QString& text);

// `message` with every occurrence of each non-empty secret replaced by ***.
QString withoutSecrets(QString message, const QStringList& secrets);

} // namespace mirel::core
