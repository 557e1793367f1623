/*
 * Sets XDG_RUNTIME_DIR to a per-user folder when it is unset, and stops the process at a step
 * named by MIREL_STOP_AT.
 */
#include "core/Runtime.h"

#include <QByteArray>
#include <QtGlobal>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mirel::core {

void ensureRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/runtime-" + std::to_string(getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // mkdir fails when the folder already exists, so the folder is accepted only as a directory
    // this user owns.
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()) {
        ::chmod(folder.c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray(folder.c_str()));
    }
}

void stopPoint(const char* step) {
    // Read once, on the first call.
    static const QByteArray wanted = qgetenv("MIREL_STOP_AT");
    if (!wanted.isEmpty() && wanted == step)
        ::raise(SIGSTOP);
}

} // namespace mirel::core
