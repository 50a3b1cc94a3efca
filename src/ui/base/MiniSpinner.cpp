#include "ui/base/MiniSpinner.h"

#include "ui/base/OrvTheme.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace orv {

namespace {
constexpr int kTicks = 12;
} // namespace

MiniSpinner::MiniSpinner(QWidget *parent, int size) : QWidget(parent)
{
    setFixedSize(size, size);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kTicks;
        update();
    });
}

void MiniSpinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void MiniSpinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void MiniSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal scale = width() / 10.0;
    const QColor base = OrvTheme::textSecondary();
    for (int i = 0; i < kTicks; ++i) {
        const qreal angle = (i * 30.0) * M_PI / 180.0;
        const int age = (m_step - i + kTicks) % kTicks;
        painter.setPen(QPen(withAlpha(base, 1.0 - age / 13.0), 1.2 * scale, Qt::SolidLine, Qt::RoundCap));
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * 2.2 * scale, centre + direction * 4.6 * scale);
    }
}

} // namespace orv
