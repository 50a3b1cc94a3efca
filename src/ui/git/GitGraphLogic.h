#pragma once
// The geometry and the rules of the commit graph: the graph column's width, where a lane
// and a row sit, the path of an edge, how a node is drawn, which refs decorate a row and
// how, the row tints, and the two actions that ask first. Pure (QtGui paths).
#include "git/GitRecords.h"

#include <QColor>
#include <QDateTime>
#include <QPainterPath>
#include <QString>
#include <QStringList>

namespace orv::GitGraphLogic {

struct Metrics {
    qreal rowHeight = 32;
    qreal laneWidth = 20;
    qreal nodeRadius = 6;
    qreal graphPadding = 14;
};

qreal graphWidth(const Metrics &metrics, qint64 maxLaneCount);
qreal laneX(const Metrics &metrics, int lane);
qreal rowY(const Metrics &metrics, int row);
QPainterPath edgePath(const Metrics &metrics, const GitGraphLine &line);

struct Node {
    qreal radius = 6;
    enum class Center { none, mergeDot, ring } center = Center::none;
    bool operator==(const Node &) const = default;
};
Node node(const Metrics &metrics, const GitCommit &commit);

QColor laneColor(int lane);
QColor toColor(const GitLaneColor &color);

// Entries of `branches` without "/" (local) and with it (remote), in order.
QStringList localBranches(const GitCommit &commit);
QStringList remoteBranches(const GitCommit &commit);
bool hasMatchingRemote(const QString &local, const QStringList &branches);
bool isLocalOnly(const GitCommit &commit);

// Row tint: the lane colour at 0.28 selected, 0.14 on odd rows, 0.08 on even ones.
qreal rowTintOpacity(int row, bool selected);

// A date relative to `now` in short Portuguese units ("há 5 min", "há 3 dias").
QString relativeDate(const QDateTime &date, const QDateTime &now);

// An action of the graph's menu that asks before it runs.
struct DangerousAction {
    enum class Kind { hardReset, revert };
    Kind kind = Kind::revert;
    QString hash;
    QString shortHash;
    QString confirmText() const;
    QString warningMessage() const;
    bool operator==(const DangerousAction &) const = default;
};

} // namespace orv::GitGraphLogic
