/*
 * Paints one borderless ellipse over the whole widget; the constructor fixes both sides to the
 * same diameter, which makes it a circle.
 */
#include "ui/base/StatusDot.h"

#include <QPainter>

namespace orv {

StatusDot::StatusDot(const QColor &color, int diameter, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(diameter, diameter);
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace orv
