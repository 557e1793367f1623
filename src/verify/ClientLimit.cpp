#include "verify/ClientLimit.h"

namespace mirel::verify {

namespace {
constexpr std::int64_t kWindowMs = 60 * 1000;
}

bool ClientLimit::admit(const QString& client, std::int64_t nowMs, int* retryAfterSeconds) {
    if (m_perMinute <= 0)
        return true;
    const std::lock_guard lock(m_mutex);
    if (m_windows.size() >= kPruneAt) {
        m_windows.removeIf([nowMs](const auto& entry) { return nowMs - entry.value().startMs >= kWindowMs; });
        // Still full of clients inside their window: a flood of addresses.
        // Forgetting them is safer than growing without end.
        if (m_windows.size() >= kPruneAt)
            m_windows.clear();
    }
    Window& window = m_windows[client];
    if (window.requests == 0 || nowMs - window.startMs >= kWindowMs) {
        window.startMs = nowMs;
        window.requests = 0;
    }
    if (window.requests >= m_perMinute) {
        if (retryAfterSeconds)
            *retryAfterSeconds = static_cast<int>((window.startMs + kWindowMs - nowMs + 999) / 1000);
        return false;
    }
    ++window.requests;
    return true;
}

} // namespace mirel::verify
