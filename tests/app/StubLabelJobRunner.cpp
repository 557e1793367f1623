/*
 * Stands in for the report engine's print job: it walks the code store's reader over at most
 * `quantity` records, asks the answerer for each name once per record, and records each call with
 * its labels; design only records its template path.
 */
#include "StubLabelJobRunner.h"

#include "codes/CodeStore.h"
#include "jobs/LabelJob.h"

namespace mirel::app {

bool StubLabelJobRunner::print(QWidget*, const QString& templatePath, std::int64_t quantity,
                               const LabelJobSources& sources, const VariableAnswerer& variables) {
    PrintCall call;
    call.templatePath = templatePath;
    call.quantity = quantity;
    std::vector<AnsiString> names = m_askedNames;
    // With no names set, the eight label variable names are asked, turned from UTF-8 to code page
    // bytes.
    if (names.empty())
        for (const std::string_view name : jobs::kLabelVariableNames)
            names.push_back(core::fromUtf8(name));
    if (sources.codeStore && sources.codeStore->isOpen()) {
        for (codes::CodeReader reader = sources.codeStore->reader(quantity); !reader.atEnd(); reader.next()) {
            // Keeps the last record's counter, so codeStoreCounter() reports where the run
            // stopped.
            m_codeStoreCounter = reader.counter();
            std::map<AnsiString, engine::Value>& label = call.labels.emplace_back();
            for (const AnsiString& name : names) {
                std::optional<engine::Value> value;
                variables(name, value);
                if (value)
                    label.emplace(name, std::move(*value));
            }
        }
    }
    // A store that is missing or closed gives no labels: the call is still recorded, but false is
    // returned.
    const bool built = !call.labels.empty();
    m_printCalls.push_back(std::move(call));
    return built;
}

QString StubLabelJobRunner::design(QWidget*, const QString& templatePath, const LabelJobSources&,
                                   const VariableAnswerer&) {
    m_designCalls.push_back(templatePath);
    return {};
}

} // namespace mirel::app
