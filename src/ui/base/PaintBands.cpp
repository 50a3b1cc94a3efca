#include "ui/base/PaintBands.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <cmath>

namespace orv {

namespace {

// A band of this many device rows stays below the engine's threshold (96 spans in one
// call) for paths with up to five spans a row: a rounded outline's fill and its stroke.
constexpr int kBandDeviceRows = 16;
// An image band is drawn whole each time, so fewer, taller bands cost less; this many rows
// stay below the threshold for up to two spans a row (a frame's two sides).
constexpr int kImageBandDeviceRows = 40;

bool isWhole(qreal value)
{
    return value == std::floor(value);
}

// The integer scale of a transform that only scales by whole factors and moves by whole
// pixels; 0 for any other.
int alignedScale(const QTransform &transform)
{
    const qreal scale = transform.m22();
    const bool aligned = transform.type() <= QTransform::TxScale && scale >= 1 && isWhole(scale)
        && transform.m11() == scale && isWhole(transform.dx()) && isWhole(transform.dy());
    return aligned ? int(scale) : 0;
}

} // namespace

void paintInRowBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint)
{
    const int scale = alignedScale(painter.deviceTransform());
    const int rows = scale ? qMax(1, kBandDeviceRows / scale) : 0;
    const QRect bounds = area.toAlignedRect().adjusted(-1, -1, 1, 1); // strokes straddle the outline
    if (!scale || bounds.height() <= rows) {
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

void paintInImageBands(QPainter &painter, const QRect &area, const std::function<void(QPainter &)> &paint)
{
    const int scale = alignedScale(painter.deviceTransform());
    const int rows = scale ? qMax(1, kImageBandDeviceRows / scale) : 0;
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    if (!scale || !raster || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || area.height() <= rows
        || area.width() <= 0) {
        paint(painter);
        return;
    }
    const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect() : QRectF(area);
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const int height = qMin(rows, area.bottom() + 1 - top);
        if (!visible.intersects(QRectF(area.left(), top, area.width(), height)))
            continue;
        QImage band(area.width() * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(scale);
        band.fill(Qt::transparent);
        {
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(painter.renderHints());
            bandPainter.setFont(painter.font());
            bandPainter.setPen(painter.pen());
            bandPainter.setBrush(painter.brush());
            bandPainter.setLayoutDirection(painter.layoutDirection());
            bandPainter.translate(-area.left(), -top);
            paint(bandPainter);
        }
        painter.drawImage(QPoint(area.left(), top), band);
    }
}

} // namespace orv
