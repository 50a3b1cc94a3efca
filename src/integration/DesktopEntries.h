#pragma once
// The desktop's application entries (.desktop files in the XDG applications folders):
// finding one by its id, reading its keys, and starting its program on a file. Any
// thread; nothing here waits for the started program.
#include <QString>

namespace orv::DesktopEntries {

// The file of a desktop id ("org.gnome.TextEditor.desktop"), the first applications
// folder winning; empty when none has it.
QString locate(const QString &id);
// The id of a .desktop file: its name, with the folders below an applications folder
// joined by "-" as the XDG lookup does.
QString idOf(const QString &desktopFile);
// A key of the [Desktop Entry] group, its pt_BR (then pt) form first when `localized`;
// empty when missing or unreadable.
QString value(const QString &desktopFile, const QString &key, bool localized = false);
// The entry's Name, else the file's base name.
QString displayName(const QString &desktopFile);
// A path as one quoted argument of an Exec line.
QString quotedExecArgument(const QString &path);
// Starts the entry's program on `path` (through gio, else gtk-launch), detached. The
// path is made absolute first, so a name that begins with "-" never reads as an option.
bool launch(const QString &desktopFile, const QString &path);

} // namespace orv::DesktopEntries
