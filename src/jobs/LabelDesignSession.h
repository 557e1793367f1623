#pragma once
// The label job as the designer sees it: its template, its data and its label
// variables (see engine::DesignSession).

#include "engine/DesignSession.h"

namespace mirel::jobs {

class LabelJob;

class LabelDesignSession final : public engine::DesignSession {
public:
    explicit LabelDesignSession(LabelJob& job) : m_job(job) {}

    tmpl::TfrReport& Report() override;
    std::span<const std::string_view> LabelVariableNames() const override;
    const engine::SqlTableDataset* OpenExternal() const override;
    std::optional<AnsiString> SampleText(const AnsiString& expression) override;
    // The code store limited to the job's quantity, as a print job limits it.
    engine::PrepareSetup PreviewSetup() override;

private:
    LabelJob& m_job;
};

} // namespace mirel::jobs
