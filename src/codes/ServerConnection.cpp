/*
 * Turns a connection text into a ServerConnection in one pass from left to right. Each item is
 * split at its first '=', and its value is read either to the closing brace or to the next ';'.
 * Its key is matched, without regard to case, against the alias table, and the value is stored in
 * that key's field. Every fault throws ConnectionError through refuse, and messages name keys or
 * item numbers but never echo a password value or an item that may hold the rest of one.
 * publicConnection goes the other way for messages and leaves the password out.
 */
#include "codes/ServerConnection.h"

#include <QStringList>
#include <array>

namespace mirel::codes {
namespace {

// The order of these keys indexes seen[] in parseServerConnection, so every alias of one key
// shares a slot.
enum class Key { Host, Port, User, Password, Database };

struct KeyName {
    const char* name;
    Key key;
};
// Names are lower-case with single inner blanks, because the key text is compared after toLower
// and simplified; so 'User   ID' matches 'user id'.
constexpr std::array<KeyName, 11> kKeys = {{
    {"host", Key::Host},
    {"server", Key::Host},
    {"port", Key::Port},
    {"user", Key::User},
    {"user id", Key::User},
    {"uid", Key::User},
    {"username", Key::User},
    {"password", Key::Password},
    {"pwd", Key::Password},
    {"database", Key::Database},
    {"dbname", Key::Database},
}};

[[noreturn]] void refuse(const QString& what) {
    throw ConnectionError(QStringLiteral("QPSQL connection: %1").arg(what).toStdString());
}

} // namespace

ServerConnection parseServerConnection(const QString& text) {
    ServerConnection parts;
    // One flag per Key, so a key given twice under any of its aliases is refused, e.g.
    // Host=a;Server=b.
    bool seen[5] = {};
    // An item that cannot be read right after an unbraced password may be the
    // rest of that password (a ';' in it): it is then not shown.
    bool afterPassword = false;
    int item = 0;
    qsizetype at = 0;
    const qsizetype n = text.size();
    while (at < n) {
        qsizetype end = at;
        qsizetype equals = -1;
        // The key runs to the first ';' or '=', so a '=' inside this item's value is never taken
        // for its key.
        while (end < n && text[end] != QLatin1Char(';') && text[end] != QLatin1Char('=')) {
            ++end;
        }
        if (end < n && text[end] == QLatin1Char('='))
            equals = end;
        // Blank items, such as the one between ';;' or after a trailing ';', are skipped. Any
        // other text without '=' is refused, and right after an unbraced password its text is not
        // echoed: 'Password=a;b' refuses item 2 without naming 'b'.
        if (equals < 0) {
            // No '=' before the next ';' or the end.
            const QString piece = text.mid(at, end - at).trimmed();
            at = end + 1;
            if (piece.isEmpty())
                continue;
            ++item;
            if (afterPassword)
                refuse(QStringLiteral("item %1 (after the password) is no KEY=VALUE; a password that holds ';' goes "
                                      "in braces, Password={...}")
                           .arg(item));
            refuse(QStringLiteral("'%1' is no KEY=VALUE item (keys: Host, Port, User, Password, Database)").arg(piece));
        }
        ++item;
        const QString keyText = text.mid(at, equals - at).trimmed();
        // The value: in braces to the closing brace, else to the next ';'.
        qsizetype v = equals + 1;
        while (v < n && text[v].isSpace())
            ++v;
        QString value;
        bool braced = false;
        // A braced value is kept as written, not trimmed: 'Password={a;b=c};Port=5432' gives
        // 'a;b=c'. Only blanks may follow the closing brace before the next ';' or the end.
        if (v < n && text[v] == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), v + 1);
            if (close < 0)
                refuse(QStringLiteral("the value of %1 opens a brace that is never closed")
                           .arg(keyText.isEmpty() ? QStringLiteral("item %1").arg(item) : keyText));
            value = text.mid(v + 1, close - v - 1);
            braced = true;
            at = close + 1;
            while (at < n && text[at].isSpace())
                ++at;
            if (at < n && text[at] != QLatin1Char(';'))
                refuse(QStringLiteral("the value of %1 goes on after its closing brace").arg(keyText));
            // Steps past the ';', or beyond the end, which ends the loop.
            ++at;
        } else {
            qsizetype semi = text.indexOf(QLatin1Char(';'), v);
            if (semi < 0)
                semi = n;
            // An unbraced value runs to the next ';' or the end, with its blanks trimmed.
            value = text.mid(v, semi - v).trimmed();
            at = semi + 1;
        }
        const QString lower = keyText.toLower().simplified();
        const KeyName* known = nullptr;
        for (const KeyName& k : kKeys)
            if (lower == QLatin1String(k.name))
                known = &k;
        // An unknown key right after an unbraced password may be a piece of it, such as 'c' in
        // 'Password=a;c=d', so the message then names only the item number.
        if (!known) {
            if (afterPassword)
                refuse(QStringLiteral("item %1 (after the password) has an unknown key; a password that holds ';' goes "
                                      "in braces, Password={...}")
                           .arg(item));
            if (keyText.isEmpty())
                refuse(QStringLiteral("item %1 has no key before its '='").arg(item));
            refuse(QStringLiteral("unknown key '%1' (keys: Host, Port, User, Password, Database)").arg(keyText));
        }
        const int slot = static_cast<int>(known->key);
        if (seen[slot])
            refuse(QStringLiteral("%1 is given twice").arg(keyText));
        seen[slot] = true;
        // Only the item directly after an unbraced password is treated so; any later known key
        // clears the flag.
        afterPassword = known->key == Key::Password && !braced;
        // An empty password is allowed, but an empty Host, User, Database or Port is refused.
        if (value.isEmpty() && known->key != Key::Password)
            refuse(QStringLiteral("%1 is empty").arg(keyText));
        switch (known->key) {
        case Key::Host: parts.host = value; break;
        case Key::User: parts.user = value; break;
        case Key::Password: parts.password = value; break;
        case Key::Database: parts.database = value; break;
        case Key::Port: {
            bool ok = false;
            const int port = value.toInt(&ok);
            // toInt fails on text such as '54x' or an empty value, and the range check refuses
            // values such as 0 and 70000.
            if (!ok || port < 1 || port > 65535)
                refuse(QStringLiteral("%1 '%2' is no port number (1..65535)").arg(keyText, value));
            parts.port = port;
            break;
        }
        }
    }
    return parts;
}

// Keys left out, and the default port -1, are omitted; with none given, the result is just
// 'QPSQL:'.
QString publicConnection(const ServerConnection& connection) {
    QStringList kept;
    if (!connection.host.isEmpty())
        kept << QStringLiteral("Host=") + connection.host;
    if (connection.port > 0)
        kept << QStringLiteral("Port=") + QString::number(connection.port);
    if (!connection.user.isEmpty())
        kept << QStringLiteral("User=") + connection.user;
    if (!connection.database.isEmpty())
        kept << QStringLiteral("Database=") + connection.database;
    return QStringLiteral("QPSQL:") + kept.join(QLatin1Char(';'));
}

} // namespace mirel::codes
