#pragma once
// Starting a program from a desktop entry's Exec line without a shell: the line is split
// into an argument list by the entry format's quoting rules and its field codes are
// filled in with the files to open, so a file name never becomes command text.
#include <QString>
#include <QStringList>

#include <expected>

namespace orv::DesktopEntryExec {

struct Entry {
    QString exec;     // the Exec value, with the string escapes (\s \n \t \r \\) undone
    QString name;     // Name, for %c
    QString icon;     // Icon, for %i
    QString location; // the entry's own path, for %k
};

// The [Desktop Entry] group's Exec, Name and Icon of the file; an error text when the
// file cannot be read or has no Exec line.
std::expected<Entry, QString> read(const QString &desktopFile);

// The argument list for `files`: %f/%u take the first file (as a path or a file URL),
// %F/%U all of them as separate arguments, %i gives "--icon" and the icon, %c the name,
// %k the entry's path, %% a percent sign; deprecated codes are dropped. A line without
// any file code gets the files appended. An error text for an empty line or an open quote.
std::expected<QStringList, QString> arguments(const Entry &entry, const QStringList &files);

// read + arguments + a detached start; the error text when any step fails.
std::expected<void, QString> launch(const QString &desktopFile, const QStringList &files);

} // namespace orv::DesktopEntryExec
