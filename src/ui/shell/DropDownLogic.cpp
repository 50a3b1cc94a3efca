/*
 * Stateless arithmetic for the panel's frames and the heights of its panes.
 */
#include "ui/shell/DropDownLogic.h"

#include <algorithm>

namespace orv::DropDownLogic {

ShowFrames showFrames(const QRectF &available)
{
    // On a 1920 x 1080 area at the origin: 1632 x 486 at x 144, sliding from y -486 to 0.
    const double w = available.width() * kWidthShare;
    const double h = available.height() * kHeightShare;
    const double x = available.left() + (available.width() - w) / 2;
    return {QRectF(x, available.top() - h, w, h), QRectF(x, available.top(), w, h)};
}

QRectF hiddenFrame(const QRectF &current, const QRectF &available)
{
    return QRectF(current.x(), available.top() - current.height(), current.width(), current.height());
}

double draggedRatio(double startRatio, double translation, double height)
{
    // Keeps a height of 0 from dividing by zero.
    const double area = std::max(height, 1.0);
    return std::clamp(startRatio + translation / area, kMinRatio, kMaxRatio);
}

Heights heights(double areaHeight, double ratio, bool resultsShown)
{
    const double area = std::max(areaHeight, 1.0);
    if (!resultsShown)
        return {area, 0};
    // The splitter's height comes off the results' share, not the content's.
    return {area * ratio, std::max(area * (1 - ratio) - kSplitterHeight, kMinResultsHeight)};
}

} // namespace orv::DropDownLogic
