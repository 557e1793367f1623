#include "jobs/CodeStoreDataset.h"

#include <algorithm>

namespace mirel::jobs {

using engine::DatasetError;
using engine::Value;

void CodeStoreDataset::SetStore(const codes::CodeStore* store) {
    m_store = store;
    m_reader.reset();
    m_recordsRead = 0;
}

void CodeStoreDataset::countRecord() {
    if (m_reader && !m_reader->atEnd())
        m_recordsRead = std::max(m_recordsRead, m_reader->counter() + 1);
}

void CodeStoreDataset::SourceFirst(std::int64_t limit) {
    m_reader.reset();
    if (!m_store)
        return;
    try {
        m_reader.emplace(m_store->reader(limit < 0 ? -1 : limit + m_skip));
        for (std::int64_t i = 0; i < m_skip && !m_reader->atEnd(); ++i)
            m_reader->next();
        countRecord();
    } catch (const codes::CodeStoreError& e) {
        throw DatasetError(e.what());
    }
}

void CodeStoreDataset::SourceNext() {
    if (!m_reader)
        return;
    try {
        m_reader->next();
        countRecord();
    } catch (const codes::CodeStoreError& e) {
        throw DatasetError(e.what());
    }
}

bool CodeStoreDataset::SourceEof() const { return !m_reader || m_reader->atEnd(); }

bool CodeStoreDataset::SourceHasField(std::string_view field) const { return codes::codeFieldIndex(field) >= 0; }

Value CodeStoreDataset::SourceField(std::string_view field) const {
    const int index = codes::codeFieldIndex(field);
    const codes::CodeRecord& record = m_reader->current();
    if (index == 0)
        return Value::integer(record.id);
    return Value::string(codes::codeFieldText(record, index));
}

std::int64_t CodeStoreDataset::SourceCount() const { return m_store && m_store->isOpen() ? m_store->count() : -1; }

} // namespace mirel::jobs
