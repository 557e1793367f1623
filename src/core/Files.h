#pragma once
// Whole-file reading, crash-safe writing, and the checks a command makes on the
// files it is given before it changes anything.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mirel::core {

// A file that cannot be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error number in the system's own words: "No space left on device".
QString systemError(int error);

// Reads a whole file as bytes; throws FileError naming the file when it is
// missing or unreadable.
std::string readFileBytes(const QString& path);

// Write buffer of AtomicFile: one system call per megabyte however short the lines are.
inline constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

// A file written through a buffer into a temporary file beside the target, which
// replaces the target on commit() once it is on the disk. Destroyed without
// commit() (an error, an exception on the way, a cancelled command), it removes
// the temporary file and leaves the target as it was; a killed program leaves
// at most its "TARGET.PID-N.part" file, never half of the target, and the next
// AtomicFile for that target removes such files of programs that no longer
// run. Throws FileError naming the target with the system's reason ("No space
// left on device") on any failure.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path, std::size_t bufferSize = kWriteBufferSize);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& path() const { return m_path; }
    // The temporary file the bytes go to until commit().
    QString temporaryPath() const;

    void write(std::string_view bytes) {
        if (m_buffer.size() + bytes.size() > m_bufferSize)
            flushBuffer(bytes);
        else
            m_buffer.append(bytes);
        m_size += bytes.size();
    }
    // A line of the system's text files: its bytes followed by CR LF.
    void writeLine(std::string_view line) {
        write(line);
        write("\r\n");
    }
    // Bytes written so far.
    std::uint64_t size() const { return m_size; }

    // Puts every byte written so far on the disk (written and synced), so that a
    // full disk or a failing device shows here, before the caller commits
    // anything that depends on this file.
    void flush();
    // Writes what is buffered and puts it on the disk; then the temporary file
    // replaces the target.
    void commit();
    // The same for a target that must not exist yet: a file that appeared
    // under the target's name meanwhile is left alone, and FileError says
    // "already exists" (EEXIST).
    void commitNew();

private:
    void flushBuffer(std::string_view more);
    void writeAll(const char* data, std::size_t n);
    [[noreturn]] void fail(int error) const;
    void finishWriting();

    QString m_path;
    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    std::size_t m_bufferSize;
    std::string m_buffer;
    std::uint64_t m_size = 0;
};

// Writes a file atomically through AtomicFile. Throws FileError on failure (the
// target is then unchanged).
void writeFileAtomically(const QString& path, std::string_view bytes);

// Removes the files of `folder` named PREFIX, a process ID, "-", anything and
// SUFFIX ("mirel-print-4711-abc.pdf") whose process no longer runs: what a
// killed program left behind. Files of running programs, and names that hold
// no process ID, are left alone.
void removeOrphanedFiles(const QString& folder, const QString& prefix, const QString& suffix);

// True when the two paths name the same file: after resolving links, also hard
// links (the same device and inode). Two paths of files not made yet are the
// same when they lead to the same name in the same folder.
bool sameFile(const QString& a, const QString& b);

// Bytes free for an ordinary user on the file system that holds `path` (an
// existing file or folder, or a file about to be made in an existing folder);
// nothing when that cannot be learnt.
std::optional<std::uint64_t> freeSpace(const QString& path);

// The file system (device number) that holds `path`, as freeSpace finds it;
// nothing when that cannot be learnt.
std::optional<std::uint64_t> fileSystemOf(const QString& path);

} // namespace mirel::core
