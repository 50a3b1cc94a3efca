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

QList<QRectF> layout(const std::vector<double> &areas, const QRectF &bounds)
{
    QList<QRectF> rects;
    rects.reserve(qsizetype(areas.size()));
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
                rects.append(QRectF(minX, minY + offset, thickness, length));
            else
                rects.append(QRectF(minX + offset, minY, length, thickness));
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
    return rects;
}

std::vector<double> scaledAreas(const QList<qint64> &sizes, qint64 parentSize, const QRectF &bounds)
{
    const double scale = bounds.width() * bounds.height() / double(parentSize);
    std::vector<double> areas;
    areas.reserve(size_t(sizes.size()));
    for (qint64 size : sizes) {
        const double area = scale * double(size);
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
    return layout(scaledAreas(sizes, parentSize, bounds), bounds);
}

QList<TreemapRect> squarify(const std::vector<std::shared_ptr<DiskNode>> &children, qint64 parentSize,
                            const QRectF &bounds)
{
    QList<qint64> sizes;
    sizes.reserve(qsizetype(children.size()));
    for (const auto &child : children)
        sizes.append(child->size);
    const QList<QRectF> rects = squarifySizes(sizes, parentSize, bounds);
    QList<TreemapRect> out;
    out.reserve(rects.size());
    for (qsizetype i = 0; i < rects.size(); ++i)
        out.append({children[size_t(i)], rects[i]});
    return out;
}

} // namespace orv::TreemapLayout
