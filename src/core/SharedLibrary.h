#pragma once
// A system library loaded when a command first needs it rather than at
// start-up: the print system's client library, the PostgreSQL client. Programs
// that never print to a queue or reach a server neither load them nor what
// they pull in, and start faster.

#include <QString>
#include <initializer_list>

namespace mirel::core {

class SharedLibrary {
public:
    // Loads the first of `names` (sonames, "libcups.so.2") that loads.
    // The library stays loaded when the object goes: what it handed out
    // (connections, responses) may outlive it until the process ends.
    explicit SharedLibrary(std::initializer_list<const char*> names);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    // Why the library or a function of it is missing: one line for a message.
    const QString& Error() const { return m_error; }

    // Sets `function` to the library's function `name`; false (and Error()
    // says which) when the library lacks it.
    template <class Function>
    bool Resolve(Function& function, const char* name) {
        function = reinterpret_cast<Function>(Address(name));
        return function != nullptr;
    }

private:
    void* Address(const char* name);

    void* m_handle = nullptr;
    QString m_name;
    QString m_error;
};

} // namespace mirel::core
