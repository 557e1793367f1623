#pragma once
// Prepared pages kept compactly: the page streams of a job one after another
// in a temporary spool file, and in memory only an index of 16 bytes a page
// (where the stream lies, how long it is, which of the job's few paper layouts
// the page has). The preview of a million labels holds a few megabytes; pages
// are read back one at a time as they are painted, searched or written out.
// The spool file lives in the temporary folder (TMPDIR) and is removed when
// the store is cleared or destroyed.
//
// One thread at a time: reading a page moves the spool file's position.

#include "template/PreparedReport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QTemporaryFile;

namespace mirel::tmpl {

class PreparedPageStore final : public PreparedPageSource {
public:
    PreparedPageStore();
    ~PreparedPageStore() override;
    PreparedPageStore(PreparedPageStore&& other) noexcept;
    PreparedPageStore& operator=(PreparedPageStore&& other) noexcept;

    // Appends a copy of `page`. Throws PreparedPageError when the spool file
    // cannot be created or written (a full disk); the store then holds the
    // pages added before.
    void Add(const TfrPreparedPage& page);
    // Drops every page and removes the spool file.
    void Clear();

    int PageCount() const override { return static_cast<int>(m_entries.size()); }
    TfrPreparedPage PageHeader(int index) const override;
    TfrPreparedPage Page(int index) const override;

    // Bytes of page streams held, in the spool file and its write buffer.
    std::int64_t StreamBytes() const { return m_fileBytes + static_cast<std::int64_t>(m_pending.size()); }

private:
    struct Entry {
        std::int64_t offset; // in the spool file, counting the bytes still buffered
        std::uint32_t length;
        std::uint32_t layout; // index into m_layouts
    };
    static_assert(sizeof(Entry) == 16);

    std::uint32_t LayoutOf(const TfrPreparedPage& page);
    void Flush();

    std::vector<Entry> m_entries;
    std::vector<TfrPreparedPage> m_layouts; // paper, margins, printable area; no stream
    std::unordered_map<std::string, std::uint32_t> m_layoutIndex;
    std::unique_ptr<QTemporaryFile> m_file;
    std::string m_pending;        // streams not yet written to the file
    std::int64_t m_fileBytes = 0; // bytes in the file
};

} // namespace mirel::tmpl
