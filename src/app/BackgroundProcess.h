#pragma once
// A command running in a shell that has no tab. Its id is also the id of its terminal
// session and of the tab it is opened in.
#include <QDateTime>
#include <QString>
#include <QUuid>

namespace orv {

struct BackgroundProcess {
    QUuid id;
    QString title; // the caller's title, else the command itself
    QString directory;
    QString command;
    QDateTime startedAt;

    bool operator==(const BackgroundProcess &) const = default;
};

} // namespace orv
