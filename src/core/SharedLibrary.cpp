/*
 * Opens a library from a list of candidate sonames with dlopen, looks up its functions with dlsym,
 * and keeps one line of error text.
 */
#include "core/SharedLibrary.h"

#include <dlfcn.h>

namespace mirel::core {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        m_name = QString::fromLatin1(name);
        if ((m_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) {
            m_error.clear();
            return;
        }
        const char* why = dlerror();
        // Only the first name's failure is kept, and a later name that loads clears it.
        if (m_error.isEmpty())
            m_error = QStringLiteral("cannot load %1: %2").arg(m_name, QString::fromLocal8Bit(why ? why : "not found"));
    }
}

void* SharedLibrary::Address(const char* name) {
    if (!m_handle)
        return nullptr;
    void* address = dlsym(m_handle, name);
    // An earlier error is never overwritten.
    if (!address && m_error.isEmpty())
        m_error = QStringLiteral("%1 has no function %2").arg(m_name, QString::fromLatin1(name));
    return address;
}

} // namespace mirel::core
