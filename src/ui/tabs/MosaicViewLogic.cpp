/*
 * Edits the layout tree and computes its geometry, working on values alone. Each edit takes the
 * whole tree and returns a new one, leaving its input untouched. frames walks the tree from the
 * outer bounds inwards, cutting every split into first child, divider and second child, and
 * MosaicDividerDrag turns pointer travel into a ratio that setRatio can store.
 */
#include "ui/tabs/MosaicViewLogic.h"

#include "ui/base/DividerRatio.h"

#include <algorithm>

namespace orv {

std::optional<MosaicNode> MosaicViewLogic::splitPane(const MosaicNode &whole, const QUuid &paneId, MosaicAxis axis,
                                                     const QString &tabDirectory)
{
    const std::optional<MosaicNode> pane = whole.findPane(paneId);
    if (!pane)
        return std::nullopt;
    const PaneContent content = pane->content().isTerminal() ? PaneContent::terminal(QUuid::createUuid())
                                                             : PaneContent::explorer(tabDirectory);
    // The old pane is nested with its id unchanged, which lets MosaicView keep its widget; the
    // split and the new pane get ids of their own.
    const MosaicNode split = MosaicNode::split(QUuid::createUuid(), axis, 0.5, *pane,
                                               MosaicNode::pane(QUuid::createUuid(), content));
    return whole.replacingPane(paneId, split);
}

std::optional<MosaicNode> MosaicViewLogic::closePane(const MosaicNode &whole, const QUuid &paneId)
{
    if (whole.paneCount() < 2)
        return std::nullopt;
    return whole.removingPane(paneId);
}

MosaicNode MosaicViewLogic::changeContent(const MosaicNode &whole, const QUuid &paneId, const PaneContent &content)
{
    return whole.replacingPane(paneId, MosaicNode::pane(paneId, content));
}

MosaicNode MosaicViewLogic::setRatio(const MosaicNode &whole, const QUuid &splitId, double ratio)
{
    // No range is applied at this point; the 0.15 to 0.85 limits come from
    // MosaicDividerDrag::ratioFor.
    return whole.updatingRatio(splitId, ratio);
}

namespace {
void place(const MosaicNode &node, const QRectF &r, MosaicFrames &out)
{
    if (node.isPane()) {
        out.panes.append({node.id(), r});
        return;
    }
    const bool horizontal = node.axis() == MosaicAxis::horizontal;
    const double length = std::max(0.0, horizontal ? r.width() : r.height());
    // Length 1006 at ratio 0.5 gives 503, 6 and 497. Length 4 gives 2, 2 and 0, as the divider
    // takes no more than what is left.
    const double first = std::clamp(length * node.ratio(), 0.0, length);
    const double divider = std::min(MosaicViewLogic::kDividerThickness, length - first);
    const double second = std::max(0.0, length - first - divider);

    QRectF firstRect = r, dividerRect = r, secondRect = r;
    if (horizontal) {
        firstRect.setWidth(first);
        // setLeft keeps the right edge and so changes the width, which is why setWidth must follow
        // it.
        dividerRect.setLeft(r.left() + first);
        dividerRect.setWidth(divider);
        secondRect.setLeft(r.left() + first + divider);
        secondRect.setWidth(second);
    } else {
        firstRect.setHeight(first);
        dividerRect.setTop(r.top() + first);
        dividerRect.setHeight(divider);
        secondRect.setTop(r.top() + first + divider);
        secondRect.setHeight(second);
    }
    out.dividers.append({node.id(), node.axis(), node.ratio(), length, dividerRect});
    place(node.first(), firstRect, out);
    place(node.second(), secondRect, out);
}
} // namespace

MosaicFrames MosaicViewLogic::frames(const MosaicNode &layout, const QRectF &bounds)
{
    MosaicFrames out;
    place(layout, bounds, out);
    return out;
}

double MosaicDividerDrag::ratioFor(double translation, double length) const
{
    if (length <= 0) // a collapsed split leaves its stored ratio as it is
        return m_start;
    // From 0.5 on a length of 1000, a travel of 100 gives 0.6; a travel of 400 would give 0.9 and
    // is held at 0.85.
    return draggedRatio(m_start, translation, length, MosaicViewLogic::kMinRatio, MosaicViewLogic::kMaxRatio);
}

} // namespace orv
