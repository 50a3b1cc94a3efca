#pragma once
// The sunburst's geometry without a window: ring sizes from the view's size, the ring
// segments of a folder's descendants (a segment of 0.3° or less is dropped together with
// its subtree, so no ring holds more than 1200 of them) and the hit test of a point.
// Angles are in degrees from straight up, growing clockwise on screen.
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <memory>

namespace orv {

class DiskNode;

struct ArcItem {
    std::shared_ptr<DiskNode> node;
    double innerRadius = 0;
    double outerRadius = 0;
    double startDegrees = 0;
    double endDegrees = 0;
};

namespace DiskSunburstLogic {

struct Rings {
    double ringWidth = 0;
    double innerBase = 0;
    // A view whose shorter side leaves no positive ring width draws nothing at all.
    bool drawable() const { return ringWidth > 0; }
};

Rings rings(const QSizeF &size, int maxDepth);

// The segments of the descendants of `node` within [startDegrees, startDegrees + sweep],
// from ring `depth` on, depth first (each segment followed by its subtree's).
QList<ArcItem> flattenArcs(const std::shared_ptr<DiskNode> &node, double startDegrees, double sweepDegrees,
                           int depth, int maxDepth, const Rings &rings);

// Degrees from straight up, clockwise, in [0, 360), of `point` around `center`.
double angleAt(const QPointF &point, const QPointF &center);

// The index of the first segment that holds the point (all bounds inclusive), or -1.
qsizetype hitTest(const QList<ArcItem> &arcs, const QPointF &point, const QPointF &center);

// Where the tooltip of a segment points: 18 points above the middle of the segment.
QPointF tooltipAnchor(const ArcItem &arc, const QPointF &center);

} // namespace DiskSunburstLogic

} // namespace orv
