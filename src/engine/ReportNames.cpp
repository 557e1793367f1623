/*
 * Answers the names in template expressions for the engine. resolveName tries the host callback,
 * then dictionary variables (whose values are evaluated back through this same resolver), then
 * system variables, then a field of the band's current dataset, and stops at the first answer.
 * resolveField finds the named dataset and reads one of its fields. The preparer sets `position`
 * before each band and reads `totalPagesAsked` afterwards.
 */
#include "engine/ReportNames.h"

#include "core/Text.h"
#include "template/TfrReport.h"

#include <cmath>

namespace mirel::engine {

namespace {

// The part of a dataset reference after its owner: "Form1.frDBDataSet1" names
// frDBDataSet1.
std::string_view withoutOwner(std::string_view name) {
    // rfind takes the last dot, so "A.B.C" gives "C"; a name without a dot comes back whole.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

} // namespace

ReportNames::ReportNames(const tmpl::TfrReport& report, GetValueCallback onGetValue, std::vector<TfrDataset*> datasets,
                         double now)
    : m_report(report), m_onGetValue(std::move(onGetValue)), m_datasets(std::move(datasets)), m_now(now) {}

TfrDataset* ReportNames::FindDataset(std::string_view name) const {
    const std::string_view bare = withoutOwner(name);
    // Each dataset is tried against the full name, then the bare one. The first match in
    // m_datasets order wins, and null entries are skipped.
    for (TfrDataset* dataset : m_datasets)
        if (dataset && (sameNameIgnoringCase(dataset->Name(), name) || sameNameIgnoringCase(dataset->Name(), bare)))
            return dataset;
    // A field alias names a dataset under another name.
    for (const tmpl::DictionaryEntry& alias : m_report.Dictionary.FieldAliases) {
        // An alias matches only on the full name as written, and an alias with an empty target is
        // passed over.
        if (alias.value.empty() || !sameNameIgnoringCase(alias.name, name))
            continue;
        const std::string_view target = withoutOwner(alias.value);
        for (TfrDataset* dataset : m_datasets)
            if (dataset && sameNameIgnoringCase(dataset->Name(), target))
                return dataset;
    }
    return nullptr;
}

std::optional<Value> ReportNames::resolveName(const AnsiString& name) {
    if (m_onGetValue) {
        std::optional<Value> slot;
        // The callback gets an empty slot; if it fills the slot, that value hides any dictionary
        // or system variable of the same name.
        m_onGetValue(name, slot);
        if (slot)
            return slot;
    }
    for (const tmpl::DictionaryEntry& variable : m_report.Dictionary.Variables) {
        // Names that begin with a blank are the categories variables are filed under.
        if (variable.name.empty() || variable.name.front() == ' ' || !sameNameIgnoringCase(variable.name, name))
            continue;
        // The first matching variable ends the search. A value of blanks only gives an empty Value
        // instead of being evaluated.
        if (core::trimBlanks(variable.value).empty())
            return Value();
        return evaluateExpression(variable.value, *this);
    }
    if (std::optional<Value> value = systemVariable(name))
        return value;
    // A bare name falls back to a field only when nothing above answered it.
    if (position.bandDataset)
        if (std::optional<Value> value = position.bandDataset->FieldValue(name))
            return value;
    return std::nullopt;
}

std::optional<Value> ReportNames::resolveField(const AnsiString& dataset, const AnsiString& field) {
    TfrDataset* found = FindDataset(dataset);
    // An unknown dataset gives no value, the same as an unknown field.
    if (!found)
        return std::nullopt;
    return found->FieldValue(field);
}

std::optional<Value> ReportNames::systemVariable(const AnsiString& name) {
    const auto is = [&](std::string_view system) { return sameNameIgnoringCase(name, system); };
    if (is("PAGE#"))
        return Value::integer(position.page);
    if (is("TOTALPAGES")) {
        // The flag is never cleared here, so one question during a run marks the whole job.
        totalPagesAsked = true;
        return Value::integer(position.totalPages);
    }
    if (is("LINE#") || is("CURRENT#"))
        return Value::integer(position.line);
    if (is("LINETHROUGH#"))
        return Value::integer(position.lineThrough);
    if (is("COLUMN#"))
        return Value::integer(position.column);
    if (is("DATE"))
        return Value::dateTime(std::floor(m_now));
    if (is("TIME"))
        return Value::dateTime(m_now - std::floor(m_now));
    if (is("REPORTCOMMENT"))
        return Value::string(m_report.Comment);
    if (is("REPORTNAME"))
        return Value::string(m_report.ReportName);
    if (is("REPORTAUTOR"))
        return Value::string(m_report.Author);
    if (is("VMAJOR"))
        return Value::string(m_report.VMajor);
    if (is("VMINOR"))
        return Value::string(m_report.VMinor);
    if (is("VRELEASE"))
        return Value::string(m_report.VRelease);
    if (is("VBUILD"))
        return Value::string(m_report.VBuild);
    if (is("REPORTDATE"))
        return Value::dateTime(m_report.CreateDate);
    if (is("REPORTLASTCHANGE"))
        return Value::dateTime(m_report.LastChange);
    return std::nullopt;
}

} // namespace mirel::engine
