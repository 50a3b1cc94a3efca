#include "ui/disk/TreemapLayout.h"

#include "disk/DiskNode.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace orv::TreemapLayout {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The worst aspect ratio of a row laid across `side`: over its members of positive
// length, the larger of thickness/length and length/thickness. With thickness t and
// area a that is max(t²/a, a/t²), so the smallest and largest positive areas decide it.
double worstRatio(double total, double side, double minPositive, double maxArea)
{
    if (total <= 0)
        return kInfinity;
    const double thickness = total / side;
    if (thickness <= 0)
        return kInfinity;
    if (maxArea <= 0)
        return 0;
    const double t2 = thickness * thickness;
    return std::max(t2 / minPositive, maxArea / t2);
}

// Hands each placed rectangle to `emit(index, rect)` in placement order.
template<typename Emit>
void layout(const std::vector<double> &areas, const QRectF &bounds, Emit &&emit)
{
    double minX = bounds.x();
    double minY = bounds.y();
    double width = bounds.width();
    double height = bounds.height();
    const qsizetype count = qsizetype(areas.size());
    qsizetype next = 0;
    while (next < count) {
        const bool column = height <= width;
        const double side = column ? height : width;
        if (side <= 0)
            break;
        // Grow the row while its worst ratio does not get worse.
        qsizetype rowCount = 0;
        double rowTotal = 0;
        double rowWorst = kInfinity;
        double rowMin = kInfinity; // smallest positive area in the row
        double rowMax = 0;
        while (next + rowCount < count) {
            const double area = areas[size_t(next + rowCount)];
            const double candidateTotal = rowTotal + area;
            const double candidateMin = area > 0 ? std::min(rowMin, area) : rowMin;
            const double candidateMax = std::max(rowMax, area);
            const double candidateWorst = worstRatio(candidateTotal, side, candidateMin, candidateMax);
            if (rowCount > 0 && !(candidateWorst <= rowWorst))
                break;
            ++rowCount;
            rowTotal = candidateTotal;
            rowWorst = candidateWorst;
            rowMin = candidateMin;
            rowMax = candidateMax;
        }
        const double thickness = rowTotal / side;
        double offset = 0;
        for (qsizetype i = next; i < next + rowCount; ++i) {
            const double length = thickness > 0 ? areas[size_t(i)] / thickness : 0;
            if (column)
                emit(i, QRectF(minX, minY + offset, thickness, length));
            else
                emit(i, QRectF(minX + offset, minY, length, thickness));
            offset += length;
        }
        if (column) {
            minX += thickness;
            width -= thickness;
        } else {
            minY += thickness;
            height -= thickness;
        }
        next += rowCount;
    }
}

template<typename Sizes, typename SizeOf>
std::vector<double> scaledAreas(const Sizes &sizes, SizeOf sizeOf, qint64 parentSize, const QRectF &bounds)
{
    const double scale = bounds.width() * bounds.height() / double(parentSize);
    std::vector<double> areas;
    areas.reserve(size_t(sizes.size()));
    for (const auto &entry : sizes) {
        const double area = scale * double(sizeOf(entry));
        areas.push_back(area > 0 ? area : 0);
    }
    return areas;
}

bool degenerate(qsizetype count, qint64 parentSize, const QRectF &bounds)
{
    return count == 0 || parentSize < 1 || !(bounds.width() > 0) || !(bounds.height() > 0);
}

} // namespace

QList<QRectF> squarifySizes(const QList<qint64> &sizes, qint64 parentSize, const QRectF &bounds)
{
    if (degenerate(sizes.size(), parentSize, bounds))
        return {};
    QList<QRectF> rects;
    rects.reserve(sizes.size());
    layout(scaledAreas(sizes, [](qint64 size) { return size; }, parentSize, bounds), bounds,
           [&](qsizetype, const QRectF &rect) { rects.append(rect); });
    return rects;
}

QList<TreemapRect> squarify(const std::vector<std::shared_ptr<DiskNode>> &children, qint64 parentSize,
                            const QRectF &bounds)
{
    // Straight from the nodes into the result: large folders make these lists big, and
    // every extra copy costs fresh pages.
    if (degenerate(qsizetype(children.size()), parentSize, bounds))
        return {};
    QList<TreemapRect> out;
    out.reserve(qsizetype(children.size()));
    layout(scaledAreas(children, [](const std::shared_ptr<DiskNode> &child) { return child->size; }, parentSize,
                       bounds),
           bounds, [&](qsizetype i, const QRectF &rect) { out.emplaceBack(TreemapRect{children[size_t(i)], rect}); });
    return out;
}

} // namespace orv::TreemapLayout
