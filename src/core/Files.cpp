#include "core/Files.h"

#include "core/Runtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace mirel::core {
namespace {

std::atomic<unsigned> temporaryCounter{0};

[[noreturn]] void readFailure(const QString& path, const QString& reason) {
    throw FileError(QStringLiteral("cannot read %1: %2").arg(path, reason).toStdString());
}

// The folder a file about to be made goes into; the path itself when it exists.
QByteArray existingPath(const QString& path) {
    if (QFileInfo::exists(path))
        return QFile::encodeName(path);
    const QString folder = QFileInfo(path).absolutePath();
    return QFile::encodeName(folder);
}

// Whether a process of that ID runs, ours or another user's.
bool processRuns(long long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true; // no process ID: not ours to judge
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The temporary files of AtomicFiles ("NAME.PID-N.part") in `folder` whose
// program was killed before it committed or removed them. Each folder is
// looked through once a process: a job writing thousands of files into one
// folder lists it once.
void removeOrphanedParts(const QString& folder) {
    static std::mutex mutex;
    static std::set<QString> swept;
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder).second)
            return;
    }
    static const QRegularExpression part(QStringLiteral("^.+\\.(\\d+)-\\d+\\.part$"));
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = part.match(name);
        if (match.hasMatch() && !processRuns(match.captured(1).toLongLong()))
            ::unlink(QFile::encodeName(QDir(folder).filePath(name)).constData());
    }
}

} // namespace

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::string readFileBytes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        readFailure(path, systemError(errno));
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        readFailure(path, systemError(EISDIR));
    }
    if (info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            readFailure(path, systemError(error));
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

AtomicFile::AtomicFile(const QString& path, std::size_t bufferSize)
    : m_path(path), m_target(QFile::encodeName(path)), m_bufferSize(std::max<std::size_t>(bufferSize, 16)) {
    if (path.isEmpty())
        throw FileError("cannot write a file without a name");
    removeOrphanedParts(QFileInfo(path).absolutePath());
    // The temporary file is created with the mode a new file gets (0666 less the
    // umask), so the renamed file looks like any file the operator writes.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = m_target + '.' + QByteArray::number(::getpid()) + '-' +
                      QByteArray::number(temporaryCounter.fetch_add(1)) + ".part";
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        fail(error);
    }
    m_buffer.reserve(std::min(m_bufferSize, kWriteBufferSize));
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

QString AtomicFile::temporaryPath() const { return QFile::decodeName(m_temporary); }

void AtomicFile::fail(int error) const {
    throw FileError(QStringLiteral("cannot write %1: %2").arg(m_path, systemError(error)).toStdString());
}

void AtomicFile::writeAll(const char* data, std::size_t n) {
    if (m_fd < 0)
        fail(EBADF);
    while (n > 0) {
        const ssize_t done = ::write(m_fd, data, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

void AtomicFile::flushBuffer(std::string_view more) {
    writeAll(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    if (more.size() >= m_bufferSize)
        writeAll(more.data(), more.size());
    else
        m_buffer.append(more);
}

void AtomicFile::flush() {
    flushBuffer({});
    // A file system that reserves blocks late (network, compressing) reports a
    // full disk only here.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(errno);
}

void AtomicFile::finishWriting() {
    flushBuffer({});
    // On the disk before it takes the target's name: a crash of the machine
    // must not leave an empty or partial file under that name.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
    stopPoint("file-rename");
}

namespace {

// Puts the folder's entries (a name just given) on the disk; a file system
// that cannot do it for folders is left to its own order.
void syncFolderOf(const QByteArray& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void AtomicFile::commit() {
    finishWriting();
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        fail(errno);
    m_temporary.clear();
    syncFolderOf(m_target);
}

void AtomicFile::commitNew() {
    finishWriting();
    // A second name for the complete file, made only when the target's name is
    // free; then the temporary name goes.
    if (::link(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw FileError(QStringLiteral("cannot write %1: the file already exists").arg(m_path).toStdString());
        // File systems without hard links: the name is checked, then taken.
        if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK)
            fail(error);
        if (QFileInfo::exists(m_path))
            throw FileError(QStringLiteral("cannot write %1: the file already exists").arg(m_path).toStdString());
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            fail(errno);
        m_temporary.clear();
        syncFolderOf(m_target);
        return;
    }
    ::unlink(m_temporary.constData());
    m_temporary.clear();
    syncFolderOf(m_target);
}

void removeOrphanedFiles(const QString& folder, const QString& prefix, const QString& suffix) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() <= prefix.size() + suffix.size())
            continue;
        const QString rest = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        bool number = false;
        const long long pid = dash > 0 ? rest.left(dash).toLongLong(&number) : 0;
        if (number && !processRuns(pid))
            ::unlink(QFile::encodeName(QDir(folder).filePath(name)).constData());
    }
}

void writeFileAtomically(const QString& path, std::string_view bytes) {
    AtomicFile file(path, std::max<std::size_t>(bytes.size(), 16));
    file.write(bytes);
    file.commit();
}

// Where a path leads: an existing file by its canonical path, a file about to
// be made by its folder's canonical path and its name.
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

bool sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat first {
    }, second{};
    const bool firstExists = ::stat(QFile::encodeName(a).constData(), &first) == 0;
    const bool secondExists = ::stat(QFile::encodeName(b).constData(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // Two names of a file that is still to be made.
    return !firstExists && !secondExists && resolvedPath(a) == resolvedPath(b);
}

std::optional<std::uint64_t> freeSpace(const QString& path) {
    struct statvfs info {};
    if (::statvfs(existingPath(path).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::uint64_t> fileSystemOf(const QString& path) {
    struct stat info {};
    if (::stat(existingPath(path).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_dev);
}

} // namespace mirel::core
