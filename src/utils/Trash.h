#pragma once
// The user's Trash in the freedesktop layout (version 1.0 of the trash format): the home trash
// $XDG_DATA_HOME/Trash, and on other volumes $topdir/.Trash/$uid or
// $topdir/.Trash-$uid. Each trashed item lives in files/ with an
// info/<name>.trashinfo that records where it came from, so that undo can put it
// back. Blocking and thread-safe; nothing here asks the user anything.
#include "utils/SafeFileOps.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orv::Trash {

struct TrashedItem {
    QString trashedPath;  // the item inside files/
    QString infoPath;     // its .trashinfo
    QString originalPath; // absolute
    QDateTime deletedAt;  // local time, as the file records it
};

// $XDG_DATA_HOME/Trash (not created).
QString homeTrashDirectory();

// Moves the item into the trash of its volume; the result is where it now lies.
std::expected<QString, SafeFileOps::Failure> moveToTrash(const QString &path);

// Every item trashed from `originalPath` in the trash that serves that path, newest first.
QList<TrashedItem> findTrashed(const QString &originalPath);

// Moves a trashed item back to `originalPath` without replacing anything there, and
// removes its .trashinfo.
SafeFileOps::Outcome restore(const TrashedItem &item);

// The trashed item at `trashedPath` (inside some trash's files/), read from its info.
std::optional<TrashedItem> itemAt(const QString &trashedPath);

// Removes everything in the home trash (files/, info/, directorysizes).
SafeFileOps::Outcome emptyHomeTrash();

} // namespace orv::Trash
