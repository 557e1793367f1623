/*
 * Decides where the program keeps its own files and where it looks for the files it ships.
 * homeFolder tries, in order, the test override, MIREL_HOME, the executable's folder when that
 * folder is writable and not an installed bin folder, and finally mirel/ in the user's writable
 * generic data location. The environment folder and the data folder are created on the way. Two
 * process-wide overrides, held in function-local statics, are set by the set… functions and read
 * by homeFolder and executableFolder.
 */
#include "core/HomeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirel::core {
namespace {

// A function-local static shared by setHomeFolderOverride and homeFolder; empty means there is no
// override.
QString& overrideFolder() {
    static QString folder;
    return folder;
}

bool isWritableFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

QString& executableFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

void setExecutableFolder(const QString& folder) {
    // The path is made absolute against the working directory at the time of this call, so later
    // changes of that directory don't move it.
    executableFolderOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString executableFolder() {
    if (!executableFolderOverride().isEmpty())
        return executableFolderOverride();
    // applicationDirPath needs an application object. Before one exists, the /proc/self/exe link
    // gives the executable's path instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // The canonical path is empty when the link cannot be resolved, and the working directory is
    // used then.
    return self.canonicalFilePath().isEmpty() ? QDir::currentPath() : self.canonicalPath();
}

bool isInstalledBinFolder(const QString& folder) {
    const QDir bin(folder);
    if (bin.dirName() != QLatin1String("bin"))
        return false;
    QDir prefix = bin;
    // For /usr/bin: the name is "bin", cdUp reaches /usr, and /usr/share is a folder, so the
    // result is true.
    return prefix.cdUp() && QFileInfo(prefix.filePath(QStringLiteral("share"))).isDir();
}

QString homeFolder() {
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    const QString fromEnv = qEnvironmentVariable("MIREL_HOME");
    if (!fromEnv.isEmpty()) {
        QDir().mkpath(fromEnv);
        return QDir(fromEnv).absolutePath();
    }
    const QString exe = executableFolder();
    if (isWritableFolder(exe) && !isInstalledBinFolder(exe))
        return exe;
    const QString data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mirel");
    QDir().mkpath(data);
    return data;
}

QString homePath(const QString& relative) { return homeFolder() + QLatin1Char('/') + relative; }

QStringList dataFolders() {
    const QString exe = executableFolder();
    QStringList candidates{exe, QDir::cleanPath(exe + QStringLiteral("/../share/mirel"))};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << data + QStringLiteral("/mirel");
    QStringList folders;
    QStringList seen;
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        const QString canonical = info.canonicalFilePath();
        // Duplicates are detected by canonical path, so a folder reached through a link is listed
        // only once. Folders that don't exist are skipped before that check, and the list keeps
        // the absolute, unresolved form.
        if (!info.isDir() || seen.contains(canonical))
            continue;
        seen << canonical;
        folders << info.absoluteFilePath();
    }
    return folders;
}

QString findDataFile(const QString& relative) {
    for (const QString& folder : dataFolders()) {
        const QString path = folder + QLatin1Char('/') + relative;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

void setHomeFolderOverride(const QString& folder) {
    overrideFolder() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

} // namespace mirel::core
