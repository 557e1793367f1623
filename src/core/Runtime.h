#pragma once

namespace mirel::core {

// Gives the process a private runtime folder (XDG_RUNTIME_DIR) when the session
// has none, as in CI or over ssh, so Qt does not warn about it on every start.
// Call before the Qt application object is created.
void ensureRuntimeFolder();

// A named step of a job that writes files ("backup-copied"). When the
// environment variable MIREL_STOP_AT names it, the process stops itself there
// (SIGSTOP), so that a test can kill it at exactly that step and check what
// the next start finds. Without the variable it does nothing.
void stopPoint(const char* step);

} // namespace mirel::core
