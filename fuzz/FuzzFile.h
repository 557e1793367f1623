#pragma once
// A file of the fuzz input's bytes, for readers that take a path: one folder
// per process, made once; each input is written over the last one.

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace mirel::fuzz {

// The process's own folder under the temporary folder, removed at exit.
inline const QString& scratchFolder() {
    static const QString folder = [] {
        char name[] = "/tmp/mirel-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        std::atexit([] { QDir(scratchFolder()).removeRecursively(); });
        return QString::fromLocal8Bit(name);
    }();
    return folder;
}

inline QString scratchPath(const QString& name) { return scratchFolder() + QLatin1Char('/') + name; }

// Writes `bytes` as the file `name` of the scratch folder and returns its path.
inline QString writeScratch(const QString& name, std::string_view bytes) {
    const QString path = scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        std::abort();
    return path;
}

inline std::string_view asBytes(const std::uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace mirel::fuzz
