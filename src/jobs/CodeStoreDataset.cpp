/*
 * Adapts a code store, or a snapshot taken from it, to the engine's record-by-record dataset
 * interface. A set snapshot takes precedence: runs walk it by index from m_first and copy each
 * record into m_record; otherwise a CodeReader streams the store. Every positioning call updates
 * RecordsRead as a high-water mark that only SetStore or SetSnapshot reset. Store errors are
 * rethrown as DatasetError.
 */
#include "jobs/CodeStoreDataset.h"

#include <algorithm>

namespace mirel::jobs {

using engine::DatasetError;
using engine::Value;

// Clears the reader and count but leaves any snapshot, which still takes precedence over the
// store.
void CodeStoreDataset::SetStore(const codes::CodeStore* store) {
    m_store = store;
    m_reader.reset();
    m_recordsRead = 0;
}

void CodeStoreDataset::SetSnapshot(const codes::CodeSnapshot* snapshot, std::int64_t first) {
    m_snapshot = snapshot;
    m_first = std::max<std::int64_t>(first, 0);
    m_reader.reset();
    m_recordsRead = 0;
    m_position = 0;
}

// Keeps the furthest position plus one reached, so reaching position 2 gives 3, and rewinding to 0
// later does not lower it.
void CodeStoreDataset::countRecord() {
    if (m_snapshot) {
        if (!SourceEof())
            m_recordsRead = std::max(m_recordsRead, m_position + 1);
        return;
    }
    if (m_reader && !m_reader->atEnd())
        m_recordsRead = std::max(m_recordsRead, m_reader->counter() + 1);
}

void CodeStoreDataset::SourceFirst(std::int64_t limit) {
    m_reader.reset();
    try {
        if (m_snapshot) {
            m_position = 0;
            m_limit = limit;
            if (!SourceEof())
                m_record = m_snapshot->at(m_first);
            countRecord();
            return;
        }
        if (!m_store)
            return;
        // Any negative limit is passed to the reader as -1.
        m_reader.emplace(m_store->reader(limit < 0 ? -1 : limit));
        countRecord();
    } catch (const codes::CodeStoreError& e) {
        throw DatasetError(e.what());
    }
}

void CodeStoreDataset::SourceNext() {
    try {
        if (m_snapshot) {
            if (SourceEof())
                return;
            ++m_position;
            if (!SourceEof())
                m_record = m_snapshot->at(m_first + m_position);
            countRecord();
            return;
        }
        if (!m_reader)
            return;
        m_reader->next();
        countRecord();
    } catch (const codes::CodeStoreError& e) {
        throw DatasetError(e.what());
    }
}

bool CodeStoreDataset::SourceEof() const {
    // Example: with first 5 and size 8, positions 0 to 2 read records 5 to 7 and position 3 ends
    // the run; with limit 2, position 2 ends it.
    if (m_snapshot)
        return m_first + m_position >= m_snapshot->size() || (m_limit >= 0 && m_position >= m_limit);
    return !m_reader || m_reader->atEnd();
}

bool CodeStoreDataset::SourceHasField(std::string_view field) const { return codes::codeFieldIndex(field) >= 0; }

Value CodeStoreDataset::SourceField(std::string_view field) const {
    const int index = codes::codeFieldIndex(field);
    // Without a snapshot this reads the reader's current record, so a run must be started and not
    // at its end.
    const codes::CodeRecord& record = m_snapshot ? m_record : m_reader->current();
    if (index == 0)
        return Value::integer(record.id);
    return Value::string(codes::codeFieldText(record, index));
}

std::int64_t CodeStoreDataset::SourceCount() const {
    if (m_snapshot)
        return std::max<std::int64_t>(0, m_snapshot->size() - m_first);
    return m_store && m_store->isOpen() ? m_store->count() : -1;
}

} // namespace mirel::jobs
