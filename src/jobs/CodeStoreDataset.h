#pragma once
// frDBDataSet1: the code-store adapter. One record per anti-counterfeit code, in
// the store's order (ID order), streamed through a CodeReader so a run over a
// million codes holds one record at a time; a print job reads the codes it took
// when it started (a CodeSnapshot) instead. Fields: ID (whole number), NO, key0,
// key1 (texts).

#include "codes/CodeSnapshot.h"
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

    // The records a print job took (not owned; none: the store's own). While
    // one is set the runs read it, and the store is not read.
    // Runs start on its record `first` (a reprint of some of a job's codes);
    // RecordsRead counts from there.
    void SetSnapshot(const codes::CodeSnapshot* snapshot, std::int64_t first = 0);
    const codes::CodeSnapshot* Snapshot() const { return m_snapshot; }

    // How many records (from the first: of the snapshot when one is set, else
    // of the store in ID order) the runs since SetStore() or SetSnapshot()
    // have reached: the codes a print job put on labels.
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
    const codes::CodeSnapshot* m_snapshot = nullptr;
    std::int64_t m_position = 0; // in the snapshot, from m_first
    std::int64_t m_first = 0;
    std::int64_t m_limit = -1;
    codes::CodeRecord m_record; // the snapshot's current record

    void countRecord();
};

} // namespace mirel::jobs
