/*
 * Turns a tree of nodes into a flat list of ring segments and finds the segment under a point,
 * with functions that keep no state. Ring sizes come from rings() and go into flattenArcs(), whose
 * list then serves hitTest() and tooltipAnchor(). Building and lookup share one angle convention,
 * so a segment around 90 degrees is found by a point to the right of the centre.
 */
#include "ui/disk/DiskSunburstLogic.h"

#include "disk/DiskNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::DiskSunburstLogic {

namespace {

constexpr double kMinimumSweep = 0.3;

void flattenInto(QList<ArcItem> &out, const DiskNode &node, double start, double sweep, int depth, int maxDepth,
                 const Rings &rings)
{
    // The size test also keeps the division below from dividing by zero.
    if (depth >= maxDepth || node.size < 1 || node.children().empty())
        return;
    // Children are laid largest first; a child of 0.3° or less and every smaller one after
    // it draw nothing, so only the ones above the cut are sorted. Equal sizes share one
    // fate, which keeps the result that of a stable sort of every child.
    const double perByte = sweep / double(node.size);
    // Points into the node's own child list, which must not change until this call returns.
    std::vector<const std::shared_ptr<DiskNode> *> kept;
    for (const auto &child : node.children()) {
        if (double(child->size) * perByte > kMinimumSweep)
            kept.push_back(&child);
    }
    std::stable_sort(kept.begin(), kept.end(), [](auto a, auto b) { return (*a)->size > (*b)->size; });
    const double inner = rings.innerBase + depth * rings.ringWidth;
    const double outer = inner + rings.ringWidth;
    double running = start;
    for (const auto *child : kept) {
        const double childSweep = double((*child)->size) * perByte;
        out.append({*child, inner, outer, running, running + childSweep});
        if ((*child)->isDirectory)
            flattenInto(out, **child, running, childSweep, depth + 1, maxDepth, rings);
        running += childSweep;
    }
}

} // namespace

Rings rings(const QSizeF &size, int maxDepth)
{
    Rings r;
    // For a 500 x 400 view and maxDepth 4 this is (200 - 10) / 5 = 38, with innerBase 22.8; the
    // outermost ring then ends at 22.8 + 4 * 38 = 174.8, inside the half side of 200.
    r.ringWidth = (std::min(size.width(), size.height()) * 0.5 - 10) / double(maxDepth + 1);
    r.innerBase = 0.6 * r.ringWidth;
    return r;
}

QList<ArcItem> flattenArcs(const std::shared_ptr<DiskNode> &node, double startDegrees, double sweepDegrees,
                           int depth, int maxDepth, const Rings &rings)
{
    QList<ArcItem> out;
    if (node && rings.drawable())
        flattenInto(out, *node, startDegrees, sweepDegrees, depth, maxDepth, rings);
    return out;
}

double angleAt(const QPointF &point, const QPointF &center)
{
    const double dx = point.x() - center.x();
    const double dy = point.y() - center.y();
    // atan2 is 0 towards the right, which becomes 90. Up and left at equal distances gives -135,
    // then -45, and the wrap below makes it 315.
    double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi + 90.0;
    if (angle < 0)
        angle += 360.0;
    if (angle >= 360.0)
        angle -= 360.0;
    return angle;
}

qsizetype hitTest(const QList<ArcItem> &arcs, const QPointF &point, const QPointF &center)
{
    const double angle = angleAt(point, center);
    const double distance = std::hypot(point.x() - center.x(), point.y() - center.y());
    // A point on the edge between two rings matches both segments; the parent wins because it
    // precedes its children in the list.
    for (qsizetype i = 0; i < arcs.size(); ++i) {
        const ArcItem &a = arcs[i];
        if (a.innerRadius <= distance && distance <= a.outerRadius && a.startDegrees <= angle
            && angle <= a.endDegrees)
            return i;
    }
    return -1;
}

QPointF tooltipAnchor(const ArcItem &arc, const QPointF &center)
{
    const double r = (arc.innerRadius + arc.outerRadius) / 2.0;
    // Taking off 90 returns to the angles cos and sin expect: a segment from 0 to 180 has its
    // middle at 90, so theta is 0 and the anchor lies to the right.
    const double theta = ((arc.startDegrees + arc.endDegrees) / 2.0 - 90.0) * std::numbers::pi / 180.0;
    return {center.x() + r * std::cos(theta), center.y() + r * std::sin(theta) - 18.0};
}

} // namespace orv::DiskSunburstLogic
