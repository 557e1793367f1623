/*
 * Lets the designer work on a LabelJob by forwarding each call to the job's template, adapters,
 * sample evaluation and variable answering; the session holds only a reference to the job.
 */
#include "jobs/LabelDesignSession.h"

#include "core/Numbers.h"
#include "jobs/LabelJob.h"

namespace mirel::jobs {

tmpl::TfrReport& LabelDesignSession::Report() { return m_job.Report; }

std::span<const std::string_view> LabelDesignSession::LabelVariableNames() const { return kLabelVariableNames; }

const engine::SqlTableDataset* LabelDesignSession::OpenExternal() const {
    // Only an open external table is offered; otherwise null.
    return m_job.ExternalAdapter.IsOpen() ? &m_job.ExternalAdapter : nullptr;
}

std::optional<AnsiString> LabelDesignSession::SampleText(const AnsiString& expression) {
    return m_job.SampleText(expression);
}

engine::PrepareSetup LabelDesignSession::PreviewSetup() {
    engine::PrepareSetup setup;
    // Captures this, so the setup must not be used after the session and its job are gone.
    setup.onGetValue = [this](const AnsiString& name, std::optional<Value>& value) {
        m_job.AnswerVariable(name, value);
    };
    setup.datasets = {&m_job.CodeStoreAdapter, &m_job.ExternalAdapter};
    setup.reportDataset = &m_job.CodeStoreAdapter;
    // As many labels as a print job would make.
    m_job.CodeStoreAdapter.SetRangeEnd(engine::TfrRangeEnd::reCount);
    // The rounding is half to even: a quantity of 2.5 limits the store to 2 records and 3.5 to 4.
    m_job.CodeStoreAdapter.SetRangeEndCount(core::roundHalfEven(m_job.Fields.quantity));
    return setup;
}

} // namespace mirel::jobs
