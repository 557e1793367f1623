#pragma once
// The code list: the text lines of the current run's last generation ("k code")
// or last import (the file's lines, unchanged), which the export writes.

#include "core/Encoding.h"
#include "core/Files.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace mirel::codes {

// Lines of code page bytes, each followed by CR LF, written to a file as they
// come and never held in memory: a generation of a hundred million codes costs
// disk space, not memory. Not kept between runs: the caller (the main window,
// the CLI) owns one. Move-only.
class CodeList {
public:
    // A list kept in a temporary file of the system's temporary folder (made
    // with the first line), removed with the list.
    CodeList();
    // A list that replaces the file `target` on commit(); until then its lines
    // go to a temporary file beside the target.
    explicit CodeList(const QString& target);
    // A list that only counts its lines, for a command whose list nobody reads.
    static CodeList discarding();
    ~CodeList();
    CodeList(CodeList&&) noexcept;
    CodeList& operator=(CodeList&&) noexcept;

    // Drops every line.
    void clear();
    // An empty list of the same kind: temporary, for the same target, or discarding.
    CodeList renewed() const;
    bool discards() const { return m_discard; }
    // `line` holds no line break (the caller splits lines first). Throws
    // core::FileError when the file cannot be written.
    void append(std::string_view line);

    std::int64_t size() const { return m_lines; }
    bool empty() const { return m_lines == 0; }
    // The bytes of the lines with their line breaks.
    std::uint64_t bytes() const;
    // The folder the lines are written in, for the disk space they will take.
    QString folder() const;

    // Puts every line on the disk; a full disk shows here (core::FileError).
    void flush();
    // Replaces the target with the lines (a list made with a target).
    void commit();

    // The lines, each followed by CR LF (small lists, tests).
    std::string text() const;
    // Writes the lines, each followed by CR LF, to `out`.
    void writeTo(core::AtomicFile& out) const;

private:
    void open();
    void forEachChunk(const std::function<void(std::string_view)>& take) const;

    // The descriptor a temporary list reads its lines back through: its file
    // has no name, so that nothing is left behind by a program that ends
    // without removing it.
    struct Reader {
        int fd = -1;
        Reader() = default;
        explicit Reader(int f) : fd(f) {}
        Reader(Reader&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
        Reader& operator=(Reader&& other) noexcept;
        ~Reader();
    };

    QString m_target; // empty: a temporary list
    bool m_discard = false;
    std::unique_ptr<core::AtomicFile> m_file;
    Reader m_reader;
    std::int64_t m_lines = 0;
};

// Writes the code list to `path` as the export does (code page bytes, CR LF),
// atomically, replacing any file of that name. Throws CodeStoreError naming
// the file on failure (the file is then unchanged).
void exportCodeList(const QString& path, const CodeList& list);

} // namespace mirel::codes
