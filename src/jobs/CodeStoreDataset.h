#pragma once
// frDBDataSet1: the code-store adapter. One record per anti-counterfeit code, in
// the store's order (ID order), streamed through a CodeReader so a run over a
// million codes holds one record at a time. Fields: ID (whole number), NO, key0,
// key1 (texts).

#include "codes/CodeStore.h"
#include "engine/Dataset.h"

#include <optional>

namespace mirel::jobs {

using engine::kCodeStoreAdapterName;

class CodeStoreDataset final : public engine::TfrDataset {
public:
    CodeStoreDataset() : TfrDataset(kCodeStoreAdapterName) {}

    // The store the adapter reads (not owned); none: the dataset has no records.
    void SetStore(const codes::CodeStore* store);
    const codes::CodeStore* Store() const { return m_store; }

    // Runs start after the first `records` of the store (a reprint of some of
    // a job's labels); the run's limit counts from there. RecordsRead counts
    // the records passed over too.
    void SetSkip(std::int64_t records) { m_skip = records < 0 ? 0 : records; }

    // How many of the store's records (from the first, in ID order) the runs
    // since SetStore() have reached: the codes a print job put on labels, for
    // the register of printed codes.
    std::int64_t RecordsRead() const { return m_recordsRead; }

protected:
    void SourceFirst(std::int64_t limit) override;
    void SourceNext() override;
    bool SourceEof() const override;
    bool SourceHasField(std::string_view field) const override;
    engine::Value SourceField(std::string_view field) const override;
    std::int64_t SourceCount() const override;

private:
    const codes::CodeStore* m_store = nullptr;
    std::optional<codes::CodeReader> m_reader;
    std::int64_t m_recordsRead = 0;
    std::int64_t m_skip = 0;

    void countRecord();
};

} // namespace mirel::jobs
