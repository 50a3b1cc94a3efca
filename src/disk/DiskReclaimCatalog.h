#pragma once
// The fixed knowledge behind the reclaim suggestions: known places under the home
// folder whose space can be given back. The sixteen rows of the original catalogue come
// first (their places do not exist on Linux, so they never match here), then the rows
// marked `linuxPlace` with the same tools' places on Linux. Pure functions over the file
// system's read side.
#include "disk/DiskReclaimFinding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct DiskReclaimKind {
    QString id;
    QString title;
    QString reason;
    DiskReclaimSafety safety = DiskReclaimSafety::safe;
    QString homeRelative; // may end in a "*" pattern
    bool linuxPlace = false;
    DiskReclaimAction action = DiskReclaimAction::moveToTrash;

    bool operator==(const DiskReclaimKind &) const = default;
};

namespace DiskReclaimCatalog {

const QList<DiskReclaimKind> &kinds();
// The existing locations that the row covers under `home` (absolute paths), in
// listing order for a pattern row; a link counts when its target exists.
QStringList expand(const DiskReclaimKind &kind, const QString &home);
// The first row whose locations hold `path` (itself or below it), compared in
// standardised form; none when no row does.
std::optional<DiskReclaimKind> match(const QString &path, const QString &home);

} // namespace DiskReclaimCatalog

} // namespace orv
