#pragma once
// Applications as the desktop knows them: the .desktop files of the XDG data folders
// (the freedesktop .desktop format, version 1.5), found by a name a person would use, and started
// from their Exec line without a shell.
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::DesktopEntries {

struct Application {
    QString id;       // "org.gnome.Nautilus.desktop"
    QString filePath;
    QString name;     // Name=
    QString exec;     // Exec=, as written
    bool terminal = false;
};

// $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
QStringList searchFolders();

// The application whose id (with or without ".desktop", or its last dotted part),
// Name or localized Name equals `name`, ignoring case; hidden entries and entries of
// another type are skipped; the first folder wins.
std::optional<Application> find(const QString &name);

// The program and arguments of an Exec line with its field codes applied (no files
// are passed); nothing when the line is malformed.
std::optional<QStringList> commandLine(const Application &app);

// Starts the application detached from us; the error is for the user.
std::optional<QString> launch(const Application &app);

} // namespace orv::DesktopEntries
