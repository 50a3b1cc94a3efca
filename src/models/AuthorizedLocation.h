#pragma once
// One folder the user granted through the system file panel, kept as a bookmark: the
// base64 text of {path, device, inode}, stale once the path is gone or names another
// inode.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

namespace orv {

struct AuthorizedLocation {
    QUuid id;
    QString path;
    QByteArray bookmark;
    QDateTime addedAt;
    bool operator==(const AuthorizedLocation &) const = default;
};

} // namespace orv
