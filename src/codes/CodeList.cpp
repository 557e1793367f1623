/*
 * Keeps code-list lines in a file rather than in memory. The file is an AtomicFile opened lazily
 * with the first line, flush or commit. A list without a target writes into a temporary file whose
 * name is unlinked at once and reads it back through a descriptor it keeps. A list with a target
 * reopens the temporary file by name whenever it is read. Reading flushes first and then copies
 * the file out in buffer-sized chunks, which text(), writeTo and exportCodeList all build on.
 */
#include "codes/CodeList.h"

#include "codes/CodeStoreError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mirel::codes {
namespace {

// The process id together with this counter keeps temporary list names distinct across processes
// and across the lists of one process.
std::atomic<unsigned> listCounter{0};

QString temporaryListName() {
    return QDir::temp().filePath(
        QStringLiteral("mirel-codes-%1-%2.txt").arg(QCoreApplication::applicationPid()).arg(listCounter.fetch_add(1)));
}

} // namespace

CodeList::CodeList() = default;

CodeList::CodeList(const QString& target) : m_target(target) {}

CodeList CodeList::discarding() {
    CodeList list;
    list.m_discard = true;
    return list;
}

CodeList CodeList::renewed() const {
    if (m_discard)
        return discarding();
    return m_target.isEmpty() ? CodeList() : CodeList(m_target);
}

CodeList::~CodeList() = default;
CodeList::CodeList(CodeList&&) noexcept = default;
CodeList& CodeList::operator=(CodeList&&) noexcept = default;

CodeList::Reader& CodeList::Reader::operator=(Reader&& other) noexcept {
    // Closes the descriptor it holds before taking the other's; a move onto itself leaves the
    // descriptor open.
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

CodeList::Reader::~Reader() {
    if (fd >= 0)
        ::close(fd);
}

void CodeList::open() {
    m_file = std::make_unique<core::AtomicFile>(m_target.isEmpty() ? temporaryListName() : m_target);
    if (!m_target.isEmpty())
        return;
    // A temporary list is never committed: its lines live in the AtomicFile's
    // temporary file, whose name is removed at once; the list reads it back
    // through a descriptor of its own.
    const QByteArray name = QFile::encodeName(m_file->temporaryPath());
    // The descriptor must be opened before the name is unlinked, or there would be nothing left to
    // read back. O_CLOEXEC keeps it out of child processes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw core::FileError(QStringLiteral("cannot read the code list %1: %2")
                                  .arg(m_file->temporaryPath(), core::systemError(errno))
                                  .toStdString());
    m_reader = Reader(fd);
    ::unlink(name.constData());
}

void CodeList::clear() {
    // Closes the kept descriptor too; the next append opens a new file.
    m_file.reset();
    m_reader = Reader();
    m_lines = 0;
}

void CodeList::append(std::string_view line) {
    assert(line.find_first_of("\r\n") == std::string_view::npos);
    // Counted before the discard check, so a discarding list still reports its size.
    ++m_lines;
    if (m_discard)
        return;
    if (!m_file)
        open();
    m_file->writeLine(line);
}

// 0 before the first line, for a discarding list, and after commit().
std::uint64_t CodeList::bytes() const { return m_file ? m_file->size() : 0; }

QString CodeList::folder() const {
    return QFileInfo(m_target.isEmpty() ? temporaryListName() : m_target).absolutePath();
}

void CodeList::flush() {
    if (m_discard)
        return;
    // Opens the file even with no lines, so a full disk shows here as well.
    if (!m_file)
        open();
    m_file->flush();
}

void CodeList::commit() {
    if (m_target.isEmpty() || m_discard)
        return;
    // A targeted list with no lines still opens, so commit() replaces the target with an empty
    // file.
    if (!m_file)
        open();
    m_file->commit();
    // With the file gone, the list yields no lines afterwards, and a later append starts a new
    // file for the same target.
    m_file.reset();
}

std::string CodeList::text() const {
    std::string text;
    forEachChunk([&](std::string_view chunk) { text += chunk; });
    return text;
}

void CodeList::writeTo(core::AtomicFile& out) const {
    forEachChunk([&](std::string_view chunk) { out.write(chunk); });
}

void CodeList::forEachChunk(const std::function<void(std::string_view)>& take) const {
    if (!m_file)
        return;
    // Pushes buffered lines to the file so the reads below see all of them.
    m_file->flush();
    // A list with a target is read through its temporary file's name.
    Reader named;
    if (m_reader.fd < 0) {
        // The Reader closes this descriptor when the function returns or throws.
        named = Reader(::open(QFile::encodeName(m_file->temporaryPath()).constData(), O_RDONLY | O_CLOEXEC));
        if (named.fd < 0)
            throw core::FileError(QStringLiteral("cannot read the code list %1: %2")
                                      .arg(m_file->temporaryPath(), core::systemError(errno))
                                      .toStdString());
    }
    const int fd = m_reader.fd >= 0 ? m_reader.fd : named.fd;
    std::string buffer(core::kWriteBufferSize, '\0');
    for (off_t offset = 0;;) {
        // pread reads at an explicit offset and leaves the shared descriptor's file position
        // alone, which lets a const method read it any number of times.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw core::FileError(
                QStringLiteral("cannot read the code list: %1").arg(core::systemError(errno)).toStdString());
        if (n == 0)
            break;
        take(std::string_view(buffer.data(), static_cast<size_t>(n)));
        offset += n;
    }
}

void exportCodeList(const QString& path, const CodeList& list) {
    try {
        // If writing fails, `out` is never committed, which leaves any file at `path` as it was.
        core::AtomicFile out(path);
        list.writeTo(out);
        out.commit();
    } catch (const core::FileError& e) {
        throw CodeStoreError(e.what());
    }
}

} // namespace mirel::codes
