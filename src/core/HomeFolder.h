#pragma once
// The application's home folder: where system.ini, dbno.csh, 模板/ and db/ live;
// and the folders of the files the program ships (default templates, the
// operator's guide).

#include <QString>
#include <QStringList>

namespace mirel::core {

// The folder of the executable, as the program has always kept its files there.
// An installed program (binaries in a prefix's bin/, such as /usr/bin) and a
// program whose folder is not writable keep the same layout in the user's data
// folder instead ($XDG_DATA_HOME/mirel, by default ~/.local/share/mirel),
// created on first use: a system folder is never written, not even by root. The
// environment variable MIREL_HOME, when set, names the folder before all that
// (portable installs and tests). Absolute path, no trailing separator.
QString homeFolder();

// homeFolder() joined with a relative name, e.g. homePath("system.ini").
QString homePath(const QString& relative);

// The folder of the running executable (absolute, no trailing separator),
// available before any QCoreApplication exists; the folder set below in its
// place when one is.
QString executableFolder();

// Makes `folder` the executable's folder for the rest of the process: a program
// started by another in its place (mirel-cli's lean start hands most command
// lines to the full program, which lies elsewhere) keeps its files where that
// one lies. An empty folder restores the running executable's.
void setExecutableFolder(const QString& folder);

// True for the binaries' folder of an installed program: a folder named "bin"
// whose parent holds "share" (/usr/bin, /usr/local/bin, /opt/mirel/bin).
bool isInstalledBinFolder(const QString& folder);

// The folders that may hold the files the program ships, in the order they are
// searched: the executable's folder (a build tree or a copy carried around),
// the installed prefix's share/mirel, then mirel/ in each XDG data folder
// ($XDG_DATA_HOME, $XDG_DATA_DIRS). Existing folders only, each once.
QStringList dataFolders();

// The first of dataFolders() that holds `relative` ("help/index.html"), joined
// with it; empty when none does.
QString findDataFile(const QString& relative);

// Replaces the home folder for the rest of the process (tests); an empty path
// restores the normal lookup.
void setHomeFolderOverride(const QString& folder);

} // namespace mirel::core
