#pragma once
#include <QDateTime>
#include <QString>

namespace orv {

// One recently visited folder; `name` is its last path component.
struct RecentDirectory {
    QString path;
    QString name;
    QDateTime visitedAt;
};

} // namespace orv
