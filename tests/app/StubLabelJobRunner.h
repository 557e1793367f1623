#pragma once
// A label job runner for the main window's tests: it stands in for the report
// engine and keeps what the window asked of it.

#include "app/LabelJobRunner.h"
#include "engine/Value.h"

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace mirel::app {

// Stands in for the report engine: a print job runs over the code store as a
// master data band on frDBDataSet1 would (at most `quantity` records), asking
// for the label variables of each record, and keeps what it was told; the
// design job only records its template. Nothing is shown.
class StubLabelJobRunner final : public LabelJobRunner {
public:
    struct PrintCall {
        QString templatePath;
        std::int64_t quantity = 0;
        // Per label, the answer for each name asked (names in code page bytes;
        // a name left unanswered is missing).
        std::vector<std::map<AnsiString, engine::Value>> labels;
    };

    bool print(QWidget* parent, const QString& templatePath, std::int64_t quantity, const LabelJobSources& sources,
               const VariableAnswerer& variables) override;
    bool reprint(QWidget*, const production::JobEntry&, std::int64_t, std::int64_t, const LabelJobSources&,
                 const VariableAnswerer&) override {
        return false;
    }
    QString design(QWidget* parent, const QString& templatePath, const LabelJobSources& sources,
                   const VariableAnswerer& variables) override;
    void showPrepared(QWidget*, const QString& path) override { m_preparedShown.push_back(path); }
    std::int64_t codeStoreCounter() const override { return m_codeStoreCounter; }
    std::int64_t externalCounter() const override { return m_externalCounter; }

    // The names asked for each label; the eight label variables by default.
    void setAskedNames(std::vector<AnsiString> names) { m_askedNames = std::move(names); }

    const std::vector<PrintCall>& printCalls() const { return m_printCalls; }
    const std::vector<QString>& designCalls() const { return m_designCalls; }
    const std::vector<QString>& preparedShown() const { return m_preparedShown; }

private:
    std::vector<AnsiString> m_askedNames;
    std::vector<PrintCall> m_printCalls;
    std::vector<QString> m_designCalls;
    std::vector<QString> m_preparedShown;
    std::int64_t m_codeStoreCounter = 0;
    std::int64_t m_externalCounter = 0;
};

} // namespace mirel::app
