#pragma once
// The codes a print job took from the code store when it started: their
// records (ID, NO, key0, key1) in the store's order, kept as the job found
// them whatever the store does meanwhile (another station or window may
// generate new codes while the job prints). The labels are made from these
// records, and the register notes exactly these codes, by ID and code.
//
// The records wait in a temporary file without a name (gone with the
// process); memory holds only where each begins, so a job of a million codes
// keeps a few megabytes.

#include "codes/CodeStore.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace mirel::codes {

class CodeSnapshot {
public:
    CodeSnapshot();
    ~CodeSnapshot();
    CodeSnapshot(const CodeSnapshot&) = delete;
    CodeSnapshot& operator=(const CodeSnapshot&) = delete;

    // Appends a record. Throws CodeStoreError when the temporary file cannot
    // be written (a full disk).
    void add(const CodeRecord& record);
    std::int64_t size() const { return static_cast<std::int64_t>(m_offsets.size()); }
    bool empty() const { return m_offsets.empty(); }
    // The record at `index` (from 0). Throws CodeStoreError.
    CodeRecord at(std::int64_t index) const;

private:
    void flush() const;

    mutable std::unique_ptr<QTemporaryFile> m_file;
    std::vector<std::int64_t> m_offsets;
    std::int64_t m_bytes = 0; // bytes written to the file and waiting
    mutable QByteArray m_pending;
    mutable std::int64_t m_pendingAt = 0; // the file offset of m_pending's first byte
    mutable QByteArray m_cache;           // a window of the file being read
    mutable std::int64_t m_cacheAt = -1;
};

} // namespace mirel::codes
