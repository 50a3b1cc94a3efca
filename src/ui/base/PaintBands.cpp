#include "ui/base/PaintBands.h"

#include <QPainter>
#include <QRect>
#include <QTransform>

#include <cmath>

namespace orv {

namespace {

// A band of this many device rows stays below the engine's threshold (96 spans in one
// call) for paths with up to five spans a row: a rounded outline's fill and its stroke.
constexpr int kBandDeviceRows = 16;

bool isWhole(qreal value)
{
    return value == std::floor(value);
}

} // namespace

void paintInRowBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint)
{
    const QTransform transform = painter.deviceTransform();
    const qreal scale = transform.m22();
    const bool aligned = transform.type() <= QTransform::TxScale && scale >= 1 && isWhole(scale)
        && isWhole(transform.m11()) && isWhole(transform.dx()) && isWhole(transform.dy());
    const int rows = aligned ? qMax(1, int(kBandDeviceRows / scale)) : 0;
    const QRect bounds = area.toAlignedRect().adjusted(-1, -1, 1, 1); // strokes straddle the outline
    if (!aligned || bounds.height() <= rows) {
        paint();
        return;
    }
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        painter.save();
        painter.setClipRect(QRect(bounds.left(), top, bounds.width(), qMin(rows, bounds.bottom() + 1 - top)),
                            Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

} // namespace orv
