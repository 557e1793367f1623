#pragma once

#include <stdexcept>
#include <string>

namespace mirel::codes {

// A code store command that failed: the database file cannot be opened or is not
// a code store, a statement failed, an import or export file cannot be read or
// written. The message names the file and the reason; the store is unchanged.
class CodeStoreError : public std::runtime_error {
public:
    // What the operator can do about it: wait for the other program, make room.
    enum class Kind { Other, InUse, NoRoom };

    explicit CodeStoreError(const std::string& message, Kind kind = Kind::Other)
        : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace mirel::codes
