#pragma once
// The connection text of a PostgreSQL code store:
// "Host=db.example;Port=5432;User=labels;Password=...;Database=labels".
//
// Items are KEY=VALUE separated by ';' (blanks around keys and values are
// ignored, empty items skipped). A value in braces runs to the closing brace
// and may hold ';' and '=' ("Password={a;b=c}"), exactly as the masking of
// passwords in messages reads it (core/Secrets.h). Keys, in any case: Host
// (or Server; a name, an address or a socket folder), Port (1..65535), User
// (or User Id, Uid, Username), Password (or Pwd), Database (or Dbname). Each
// may be left out (the PostgreSQL defaults), but not given empty (except the
// password) or twice.

#include <QString>
#include <stdexcept>
#include <string>

namespace mirel::codes {

// A connection text that cannot be right. The message names the key (or the
// item) at fault and never holds any part of a password.
class ConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerConnection {
    QString host, user, password, database;
    int port = -1; // -1: the default
};

// Reads a connection text. Throws ConnectionError.
ServerConnection parseServerConnection(const QString& text);

// The connection as messages show it: "QPSQL:Host=...;Port=...;User=...;
// Database=..." with the keys given, and never the password.
QString publicConnection(const ServerConnection& connection);

} // namespace mirel::codes
