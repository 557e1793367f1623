/*
 * Splits a reference such as Form1.frDBDataSet1."key1" into owner, dataset and field, accepting
 * only the two adapter datasets. It trims blanks and one pair of brackets, then cuts the field off
 * at the last dot or at its opening quote, and cuts the owner off at the last dot before that.
 */
#include "template/FieldReference.h"

#include "core/Text.h"

namespace mirel::tmpl {

std::optional<FieldReference> parseFieldReference(std::string_view text) {
    text = core::trimBlanks(text);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = core::trimBlanks(text.substr(1, text.size() - 2));
    if (text.empty())
        return std::nullopt;
    std::string_view field;
    std::string_view rest;
    if (text.back() == '"' || text.back() == '\'') {
        // The search starts before the closing quote. For frDBDataSet1."key1" it finds the opening
        // quote at 13 after a dot at 12, giving field "key1" and rest "frDBDataSet1".
        const size_t open = text.find_last_of(text.back(), text.size() - 2);
        if (open == std::string_view::npos || open == 0 || text[open - 1] != '.')
            return std::nullopt;
        field = text.substr(open + 1, text.size() - open - 2);
        rest = text.substr(0, open - 1);
    } else {
        const size_t dot = text.rfind('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        field = text.substr(dot + 1);
        rest = text.substr(0, dot);
    }
    if (field.empty() || rest.empty())
        return std::nullopt;
    FieldReference reference;
    const size_t ownerDot = rest.rfind('.');
    const std::string_view dataset = ownerDot == std::string_view::npos ? rest : rest.substr(ownerDot + 1);
    reference.owner =
        ownerDot == std::string_view::npos ? AnsiString(kAdapterOwner) : AnsiString(rest.substr(0, ownerDot));
    // The dataset name matches in any ASCII case but is stored in its canonical spelling.
    if (core::sameIgnoringAsciiCase(dataset, kCodeStoreAdapterName))
        reference.dataset = kCodeStoreAdapterName;
    else if (core::sameIgnoringAsciiCase(dataset, kExternalAdapterName))
        reference.dataset = kExternalAdapterName;
    else
        return std::nullopt;
    reference.field = AnsiString(field);
    return reference;
}

} // namespace mirel::tmpl
