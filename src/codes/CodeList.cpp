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

std::atomic<unsigned> listCounter{0};

QString temporaryListName() {
    return QDir::temp().filePath(QStringLiteral("mirel-codes-%1-%2.txt")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(listCounter.fetch_add(1)));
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

void CodeList::open() {
    // A temporary list is named in the temporary folder but never committed:
    // its lines live in the AtomicFile's own temporary file.
    m_file = std::make_unique<core::AtomicFile>(m_target.isEmpty() ? temporaryListName() : m_target);
}

void CodeList::clear() {
    m_file.reset();
    m_lines = 0;
}

void CodeList::append(std::string_view line) {
    assert(line.find_first_of("\r\n") == std::string_view::npos);
    ++m_lines;
    if (m_discard)
        return;
    if (!m_file)
        open();
    m_file->writeLine(line);
}

std::uint64_t CodeList::bytes() const { return m_file ? m_file->size() : 0; }

QString CodeList::folder() const {
    return QFileInfo(m_target.isEmpty() ? temporaryListName() : m_target).absolutePath();
}

void CodeList::flush() {
    if (m_discard)
        return;
    if (!m_file)
        open();
    m_file->flush();
}

void CodeList::commit() {
    if (m_target.isEmpty() || m_discard)
        return;
    if (!m_file)
        open();
    m_file->commit();
    m_file.reset();
}

std::string CodeList::text() const {
    if (!m_file)
        return {};
    m_file->flush();
    return core::readFileBytes(m_file->temporaryPath());
}

void CodeList::writeTo(core::AtomicFile& out) const {
    if (!m_file)
        return;
    m_file->flush();
    const QString source = m_file->temporaryPath();
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw core::FileError(QStringLiteral("cannot read the code list %1: %2")
                                  .arg(source, core::systemError(errno))
                                  .toStdString());
    std::string buffer(core::kWriteBufferSize, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw core::FileError(QStringLiteral("cannot read the code list %1: %2")
                                      .arg(source, core::systemError(error))
                                      .toStdString());
        }
        if (n == 0)
            break;
        out.write(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    ::close(fd);
}

void exportCodeList(const QString& path, const CodeList& list) {
    try {
        core::AtomicFile out(path);
        list.writeTo(out);
        out.commit();
    } catch (const core::FileError& e) {
        throw CodeStoreError(e.what());
    }
}

} // namespace mirel::codes
