#pragma once
// How the explorer hands files to the desktop: opening with the default application
// and showing an item in the desktop's file manager (both DesktopOpener's, which never
// wait), and the rule that keeps a double click from launching programs: executables
// and .desktop entries are never opened that way. GUI thread.
#include <QString>
#include <QStringList>

namespace orv::ExplorerOpener {

enum class OpenKind {
    document,     // opened by its default application
    executable,   // a program or script with an execute bit: never launched from a click
    desktopEntry, // a .desktop launcher: never launched from a click
    brokenLink,   // a symbolic link whose target is gone: nothing to open
};

OpenKind classify(const QString &path);
// The text of the notice shown instead of launching `path`.
QString refusalText(const QString &path, OpenKind kind);

void openWithDefaultApplication(const QString &path);
// Opens an application's .desktop entry (FileInfo::applications) on the file.
bool openWithApplication(const QString &desktopFile, const QString &path);
void reveal(const QStringList &paths);
inline void reveal(const QString &path) { reveal(QStringList{path}); }

} // namespace orv::ExplorerOpener
