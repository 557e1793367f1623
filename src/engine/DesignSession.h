#pragma once
// What the label designer works on: the template a label job keeps from one
// job to the next, and what a print job would fill it with, so the designer
// draws barcodes with real data and previews the labels as they would print.
// The label job implements it; the designer knows nothing else of the job.

#include "core/Encoding.h"
#include "engine/ReportPreparer.h"

#include <optional>
#include <span>
#include <string_view>

namespace mirel::tmpl {
class TfrReport;
}

namespace mirel::engine {

class SqlTableDataset;

class DesignSession {
public:
    virtual ~DesignSession() = default;

    // The template, edited in place.
    virtual tmpl::TfrReport& Report() = 0;

    // The label variables the job answers (UTF-8 names), for the expression editor.
    virtual std::span<const std::string_view> LabelVariableNames() const = 0;

    // The external table while it is open (the expression editor offers its
    // fields), else nullptr.
    virtual const SqlTableDataset* OpenExternal() const = 0;

    // What a print job would print for a barcode text that is an expression;
    // nullopt when it cannot be told.
    virtual std::optional<AnsiString> SampleText(const AnsiString& expression) = 0;

    // A preparation as the print job would run it: its label variables, its
    // datasets, as many labels as it would make.
    virtual PrepareSetup PreviewSetup() = 0;
};

} // namespace mirel::engine
