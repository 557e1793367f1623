#pragma once
// How many requests each client address may make: at most `perMinute` in any
// minute-long window that starts with its first request (0: no limit). Shared
// by the service's worker threads.

#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>

namespace mirel::verify {

class ClientLimit {
public:
    explicit ClientLimit(int perMinute) : m_perMinute(perMinute) {}

    // Whether a request of `client` at `nowMs` (a steady clock's
    // milliseconds) is within the limit; counts it. When it is not,
    // `retryAfterSeconds` says when its window ends.
    bool admit(const QString& client, std::int64_t nowMs, int* retryAfterSeconds = nullptr);

private:
    struct Window {
        std::int64_t startMs = 0;
        int requests = 0;
    };
    // Ended windows are dropped once the table holds this many clients.
    static constexpr qsizetype kPruneAt = 65536;

    int m_perMinute;
    std::mutex m_mutex;
    QHash<QString, Window> m_windows;
};

} // namespace mirel::verify
