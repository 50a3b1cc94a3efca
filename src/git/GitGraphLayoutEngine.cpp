/*
 * Gives each commit a lane and draws an edge to each parent found in the list. Rows are walked in
 * order over a table of lanes, where a taken slot holds the hash of the commit expected there. A
 * commit uses the lane reserved for it or gets one, then passes it to its first parent where it
 * can; further parents are given lanes through findOrAssignLane. The reservations rely on children
 * coming before their parents.
 */
#include "git/GitGraphLayoutEngine.h"

#include "platform/Uuid.h"

#include <QHash>

#include <optional>
#include <vector>

namespace orv {

namespace {

using Lanes = std::vector<std::optional<QString>>;

int slotHolding(const Lanes &lanes, const QString &hash)
{
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i] && *lanes[i] == hash)
            return int(i);
    }
    return -1;
}

// The lowest free lane, else a new one, else the last lane taken over.
int placeAnywhere(Lanes &lanes, const QString &hash, int maxLanes)
{
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (!lanes[i]) {
            lanes[i] = hash;
            return int(i);
        }
    }
    if (int(lanes.size()) < maxLanes) {
        lanes.push_back(hash);
        return int(lanes.size()) - 1;
    }
    lanes[size_t(maxLanes - 1)] = hash;
    return maxLanes - 1;
}

int findOrAssignLane(Lanes &lanes, const QString &hash, int maxLanes)
{
    const int held = slotHolding(lanes, hash);
    return held >= 0 ? held : placeAnywhere(lanes, hash, maxLanes);
}

// Keeps a first-parent chain in one straight column by handing the child's lane to the parent,
// unless the parent already holds a lane through another child.
int reserveLaneForParent(Lanes &lanes, const QString &parent, const QString &child, int preferred, int maxLanes)
{
    const int held = slotHolding(lanes, parent);
    if (held >= 0)
        return held;
    if (preferred >= 0 && preferred < int(lanes.size())) {
        auto &slot = lanes[size_t(preferred)];
        if (!slot || *slot == child) {
            slot = parent;
            return preferred;
        }
    }
    return placeAnywhere(lanes, parent, maxLanes);
}

} // namespace

GitGraphLayoutEngine::Result GitGraphLayoutEngine::layout(const QList<GitCommit> &commits) const
{
    Result result;
    if (commits.isEmpty())
        return result;
    QHash<QString, int> rowOf;
    rowOf.reserve(commits.size());
    for (int row = 0; row < commits.size(); ++row)
        rowOf.insert(commits.at(row).id, row); // a later duplicate wins
    result.commits = commits;
    result.lines.reserve(commits.size());
    Lanes lanes;
    const auto &colors = GitGraphLine::laneColors();
    for (int row = 0; row < result.commits.size(); ++row) {
        GitCommit &commit = result.commits[row];
        // Take merge M with parents A and B, then B, whose parent is A, then A. M gets lane 0 and
        // passes it to A, and B gets lane 1. At B's row A already holds lane 0, so the edge bends
        // there and lane 1 is freed.
        const int lane = findOrAssignLane(lanes, commit.id, m_maxLanes);
        commit.lane = lane;
        bool moved = false;
        for (int k = 0; k < commit.parentHashes.size(); ++k) {
            const QString &parent = commit.parentHashes.at(k);
            const auto parentRow = rowOf.constFind(parent);
            if (parentRow == rowOf.constEnd())
                continue;
            int target = 0;
            int colorLane = 0;
            if (k == 0) {
                target = reserveLaneForParent(lanes, parent, commit.id, lane, m_maxLanes);
                moved = target != lane;
                colorLane = lane;
            } else {
                target = findOrAssignLane(lanes, parent, m_maxLanes);
                colorLane = target;
            }
            // Colours repeat after eight lanes, so lane 9 shares the colour of lane 1.
            result.lines.append(GitGraphLine{quickUuid(), lane, target, row, *parentRow,
                                             colors[size_t(colorLane % 8)], k > 0});
        }
        if (commit.parentHashes.isEmpty() || moved)
            lanes[size_t(lane)].reset();
    }
    // Freed slots stay in the vector, so its size is the peak width, not the lanes still in use.
    result.maxLaneCount = std::min(m_maxLanes, int(lanes.size()));
    return result;
}

} // namespace orv
