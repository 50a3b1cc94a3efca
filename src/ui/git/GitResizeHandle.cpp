/*
 * Draws a thin strip and turns left-button drags on it into signals. A press stores the start
 * point, the first move of at least one pixel emits dragStarted, and that move and the later ones
 * emit the whole translation from the start, not a step from the last move. A release clears both
 * flags, so a plain click emits nothing.
 */
#include "ui/git/GitResizeHandle.h"

#include "ui/base/OrvTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orv {

GitResizeHandle::GitResizeHandle(Qt::Orientation resizes, Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    if (resizes == Qt::Horizontal) {
        setFixedWidth(8);
        setCursor(Qt::SizeHorCursor);
    } else {
        setFixedHeight(8);
        setCursor(Qt::SizeVerCursor);
    }
}

void GitResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    switch (m_look) {
    case Look::vertical: break;
    case Look::verticalLine: painter.fillRect(QRect(width() / 2, 0, 1, height()), OrvTheme::border()); break;
    case Look::horizontalGrip: {
        painter.fillRect(rect(), withAlpha(OrvTheme::border(), 0.5));
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath grip;
        grip.addRoundedRect(QRectF(width() / 2.0 - 20, height() / 2.0 - 1.5, 40, 3), 1.5, 1.5);
        painter.fillPath(grip, withAlpha(OrvTheme::textSecondary(), 0.3));
        break;
    }
    }
}

void GitResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_moving = false;
    m_start = event->globalPosition().toPoint();
}

void GitResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Measured in global coordinates, because the strip itself moves while its neighbours resize
    // and local positions would shift under the pointer.
    const QPoint translation = event->globalPosition().toPoint() - m_start;
    if (!m_moving) {
        if (translation.manhattanLength() < 1)
            return;
        m_moving = true;
        Q_EMIT dragStarted();
    }
    // The move that starts the drag also gets here, so its translation follows dragStarted at
    // once.
    Q_EMIT dragged(translation);
}

void GitResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    m_moving = false;
}

} // namespace orv

#include "moc_GitResizeHandle.cpp"
