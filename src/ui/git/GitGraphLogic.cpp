/*
 * Computes the geometry, colours and texts of a commit graph without painting anything. Lanes and
 * rows map to the centre points of a grid defined by Metrics; edge paths join those points, and
 * node styles and branch lists come from the commit itself. The functions keep no state, and the
 * current time is passed in where it matters, so equal input gives equal output.
 */
#include "ui/git/GitGraphLogic.h"

#include "platform/DisplayFormat.h"

#include <algorithm>

namespace orv::GitGraphLogic {

qreal graphWidth(const Metrics &metrics, qint64 maxLaneCount)
{
    // Padding is added on both sides, and a graph with no lanes still gets the width of one. With
    // lanes of 16 and padding of 8, three lanes take 48 + 16 = 64.
    return metrics.laneWidth * qreal(std::max<qint64>(maxLaneCount, 1)) + 2 * metrics.graphPadding;
}

qreal laneX(const Metrics &metrics, int lane)
{
    // The centre of the lane: with the same metrics, lane 2 lies at 8 + 32 + 8 = 48.
    return metrics.graphPadding + lane * metrics.laneWidth + metrics.laneWidth / 2;
}

qreal rowY(const Metrics &metrics, int row)
{
    return row * metrics.rowHeight + metrics.rowHeight / 2;
}

QPainterPath edgePath(const Metrics &metrics, const GitGraphLine &line)
{
    const qreal x1 = laneX(metrics, line.fromLane);
    const qreal y1 = rowY(metrics, line.fromRow);
    const qreal x2 = laneX(metrics, line.toLane);
    const qreal y2 = rowY(metrics, line.toRow);
    QPainterPath path(QPointF(x1, y1));
    if (line.fromLane == line.toLane) {
        path.lineTo(x2, y2);
        return path;
    }
    // Height of the bend, for an edge running downwards. With rows of 30, neighbouring rows give
    // min(13.5, 36) = 13.5, and four rows apart give min(54, 36) = 36. Long edges thus bend near
    // one end and stay straight for the rest.
    const qreal d = std::min(0.45 * (y2 - y1), 1.2 * metrics.rowHeight);
    if (line.isMerge) {
        // Leaves the merge commit, swings into the parent's lane at once, runs down it.
        path.cubicTo(QPointF(x1, y1 + 0.55 * d), QPointF(x2, y1 + 0.85 * d), QPointF(x2, y1 + d));
        if (y1 + d < y2)
            path.lineTo(x2, y2);
    } else {
        // Runs down the child's lane and swings into the parent's just above it.
        if (y1 < y2 - d)
            path.lineTo(x1, y2 - d);
        path.cubicTo(QPointF(x1, y2 - 0.85 * d), QPointF(x2, y2 - 0.55 * d), QPointF(x2, y2));
    }
    return path;
}

Node node(const Metrics &metrics, const GitCommit &commit)
{
    const bool decorated = commit.isHead || !commit.branches.isEmpty();
    Node result;
    result.radius = decorated ? metrics.nodeRadius + 1 : metrics.nodeRadius;
    // Merging wins over decoration for the centre, but a decorated merge commit still has the
    // larger radius set above.
    if (commit.parentHashes.size() >= 2)
        result.center = Node::Center::mergeDot;
    else if (decorated)
        result.center = Node::Center::ring;
    return result;
}

QColor toColor(const GitLaneColor &color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

QColor laneColor(int lane)
{
    const auto &colors = GitGraphLine::laneColors();
    // In C++ the remainder of a negative number is negative, so 8 is added and the remainder taken
    // again: lane -1 gives 7, and lane 9 gives 1.
    return toColor(colors[std::size_t(((lane % 8) + 8) % 8)]);
}

QStringList localBranches(const GitCommit &commit)
{
    QStringList result;
    for (const QString &branch : commit.branches) {
        // The slash alone decides: "main" goes here, "origin/main" goes to remoteBranches. The two
        // lists split the commit's branches without overlap.
        if (!branch.contains(QLatin1Char('/')))
            result << branch;
    }
    return result;
}

QStringList remoteBranches(const GitCommit &commit)
{
    QStringList result;
    for (const QString &branch : commit.branches) {
        if (branch.contains(QLatin1Char('/')))
            result << branch;
    }
    return result;
}

bool hasMatchingRemote(const QString &local, const QStringList &branches)
{
    // The leading slash makes the match cover a whole path piece: "main" matches "origin/main" but
    // not "origin/domain".
    const QString suffix = QLatin1Char('/') + local;
    return std::any_of(branches.begin(), branches.end(), [&](const QString &branch) { return branch.endsWith(suffix); });
}

bool isLocalOnly(const GitCommit &commit)
{
    const QStringList locals = localBranches(commit);
    // True as soon as one local branch lacks a counterpart on this same commit; false when the
    // commit has no local branch.
    return std::any_of(locals.begin(), locals.end(),
                       [&](const QString &local) { return !hasMatchingRemote(local, commit.branches); });
}

qreal rowTintOpacity(int row, bool selected)
{
    if (selected)
        return 0.28;
    return row % 2 == 1 ? 0.14 : 0.08;
}

QString relativeDate(const QDateTime &date, const QDateTime &now)
{
    return DisplayFormat::relativeTime(date, now, DisplayFormat::Units::brief);
}

QString DangerousAction::confirmText() const
{
    return kind == Kind::hardReset ? QStringLiteral("Hard Reset") : QStringLiteral("Revert");
}

QString DangerousAction::warningMessage() const
{
    // Kinds other than hardReset take the revert text, the same split as in confirmText, so button
    // and warning agree.
    if (kind == Kind::hardReset)
        return QStringLiteral("Hard Reset para ") + shortHash +
               QStringLiteral(" vai APAGAR todas as mudanças não commitadas e remover commits posteriores. Essa ação é "
                              "IRREVERSÍVEL.");
    return QStringLiteral("Isso criará um novo commit que desfaz as mudanças do commit ") + shortHash +
           QStringLiteral(". Mudanças não commitadas podem ser perdidas.");
}

} // namespace orv::GitGraphLogic
