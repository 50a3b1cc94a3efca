/*
 * Draws the bar between two mosaic panes and turns a left-button drag into requests for a new
 * ratio. The owner supplies axis, ratio and length through setSplit(); a press freezes the
 * starting ratio in `m_drag`, and each move emits a request computed from the total travel since
 * then. The bar does not store the requested ratio: it changes only when the owner calls
 * setSplit() again.
 */
#include "ui/tabs/MosaicDivider.h"

#include "ui/base/OrvTheme.h"

#include <QMouseEvent>
#include <QPainter>

namespace orv {

MosaicDivider::MosaicDivider(const QUuid &splitId, QWidget *parent) : QWidget(parent), m_splitId(splitId)
{
    setCursor(Qt::SplitHCursor);
}

void MosaicDivider::setSplit(MosaicAxis axis, double ratio, double length)
{
    // The constructor's cursor matches the default axis, so only a real change needs a new one.
    if (axis != m_axis)
        setCursor(axis == MosaicAxis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    m_axis = axis;
    m_ratio = ratio;
    m_length = length;
    update();
}

void MosaicDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(OrvTheme::border(), 0.6));
    p.setRenderHint(QPainter::Antialiasing);
    // A horizontal split puts its children side by side, so the bar and its grip stand upright.
    const QSizeF grip = m_axis == MosaicAxis::horizontal ? QSizeF(2, 24) : QSizeF(24, 2);
    QRectF r(QPointF(0, 0), grip);
    r.moveCenter(QRectF(rect()).center());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(OrvTheme::textSecondary(), 0.3));
    p.drawRoundedRect(r, 1, 1);
}

void MosaicDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    m_pressGlobal = event->globalPosition();
    m_drag.begin(m_ratio);
    event->accept();
}

void MosaicDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    // Screen coordinates: the bar itself moves while it is dragged, so travel measured
    // in its own coordinates would shrink with every step.
    const QPointF travel = event->globalPosition() - m_pressGlobal;
    const double along = m_axis == MosaicAxis::horizontal ? travel.x() : travel.y();
    // A press that has not moved yet asks for nothing. Once dragging, even a return to the
    // starting point is reported, so the original ratio can be restored.
    if (!m_dragging && travel.manhattanLength() < 1)
        return;
    m_dragging = true;
    Q_EMIT ratioChangeRequested(m_splitId, m_drag.ratioFor(along, m_length));
    event->accept();
}

void MosaicDivider::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_dragging = false;
    event->accept();
}

} // namespace orv

#include "moc_MosaicDivider.cpp"
