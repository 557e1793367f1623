/*
 * Reads the salt file, or makes it from random bytes, and hashes client addresses with that salt.
 * A new salt is written to a private temporary file, flushed, then hard-linked to its name, so the
 * name only ever appears holding the whole salt. If another process links first, its salt is read
 * instead. Each failure throws SaltError naming the file.
 */
#include "verify/Salt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirel::verify {

namespace {

constexpr qsizetype kSaltBytes = 32;
constexpr qsizetype kShortestSalt = 16;

[[noreturn]] void failWith(const QString& file, const QString& what) {
    throw SaltError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), what).toStdString());
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray readSalt(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        failWith(file, QStringLiteral("cannot read the salt (%1)").arg(in.errorString()));
    // At most 4096 bytes are read, and any file of 16 bytes or more is taken as the salt.
    const QByteArray salt = in.read(4096);
    if (salt.size() < kShortestSalt)
        failWith(file, QStringLiteral("holds %1 bytes; a salt needs at least %2").arg(salt.size()).arg(kShortestSalt));
    return salt;
}

void writeAll(int fd, const QByteArray& bytes, const QString& file) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may store fewer bytes than asked, so the loop resumes at done. An interrupted call
        // is retried, and a zero-byte write counts as failure, so the loop cannot spin.
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failWith(file, QStringLiteral("cannot write the salt (%1)").arg(systemError()));
        done += n;
    }
}

} // namespace

QByteArray loadOrCreateSalt(const QString& file) {
    if (QFileInfo::exists(file))
        return readSalt(file);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray target = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    QByteArray temp = target + ".XXXXXX";
    // mkstemp fills in the six X characters of temp itself, in the target's folder, where link can
    // reach it.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        failWith(file, QStringLiteral("cannot make the salt (%1)").arg(systemError()));
    const auto discard = [&] {
        ::close(fd);
        ::unlink(temp.constData());
    };
    try {
        if (::fchmod(fd, 0600) != 0)
            failWith(file, QStringLiteral("cannot make the salt private (%1)").arg(systemError()));
        writeAll(fd, salt, file);
        if (::fsync(fd) != 0)
            failWith(file, QStringLiteral("cannot write the salt (%1)").arg(systemError()));
    } catch (...) {
        discard();
        throw;
    }
    // link() never replaces: a salt another service made meanwhile wins, and
    // both use it.
    const bool linked = ::link(temp.constData(), target.constData()) == 0;
    // errno is kept before discard, because close and unlink may overwrite it.
    const int linkError = errno;
    // The temporary name goes in either case. After a successful link, the salt remains under the
    // target name.
    discard();
    if (!linked) {
        if (linkError == EEXIST)
            return readSalt(file);
        errno = linkError;
        failWith(file, QStringLiteral("cannot make the salt (%1)").arg(systemError()));
    }
    // Syncing the folder makes the new entry durable. If the folder cannot be opened, nothing is
    // reported, since the salt is already in place.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return salt;
}

QString clientHash(const QByteArray& salt, const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    const QString text = mapped ? QHostAddress(v4).toString() : address.toString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(text.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(32));
}

} // namespace mirel::verify
