#pragma once
// The salt of the client hashes the register keeps: random bytes in a file,
// made once and read at every start, so that the same address gives the same
// hash across restarts while the hashes alone never give the address back.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <stdexcept>

namespace mirel::verify {

class SaltError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The salt in `file`; when there is no such file, one is made (32 random
// bytes, readable by its owner only, written to a temporary file, flushed and
// then linked in under its name, so that two services starting at once agree
// and a kill leaves no half-written salt). Throws SaltError naming the file.
QByteArray loadOrCreateSalt(const QString& file);

// The hash the register keeps for a client address: 32 hex digits of SHA-256
// over salt and address (an IPv4 address mapped into IPv6 counts as itself).
QString clientHash(const QByteArray& salt, const QHostAddress& address);

} // namespace mirel::verify
