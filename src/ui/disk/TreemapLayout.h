#pragma once
// The squarified treemap of one folder's children: rows of rectangles laid along the
// shorter side of what is left, each row grown while its worst aspect ratio does not
// get worse. Areas are the children's shares of the parent's own size, so children
// that add up to less than the parent leave the far end of the bounds empty. Pure.
#include <QList>
#include <QRectF>

#include <memory>
#include <vector>

namespace orv {

class DiskNode;

struct TreemapRect {
    std::shared_ptr<DiskNode> node;
    QRectF rect; // the treemap's own coordinates, y downwards
};

namespace TreemapLayout {

// One rectangle per size, in placement order; children left over once the remaining
// rectangle has no positive side get none, so the result may be shorter than `sizes`.
QList<QRectF> squarifySizes(const QList<qint64> &sizes, qint64 parentSize, const QRectF &bounds);

// The same over nodes (only their sizes are read).
QList<TreemapRect> squarify(const std::vector<std::shared_ptr<DiskNode>> &children, qint64 parentSize,
                            const QRectF &bounds);

} // namespace TreemapLayout

} // namespace orv
