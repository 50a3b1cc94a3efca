#include "ui/terminal/CoalescingTimer.h"

namespace orv {

CoalescingTimer::CoalescingTimer(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_quiet(interval), m_interval(interval)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CoalescingTimer::fire);
}

void CoalescingTimer::request()
{
    if (m_timer.isActive())
        return;
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : m_interval.count();
    if (since >= m_quiet.count()) {
        fire();
        return;
    }
    m_timer.start(std::chrono::milliseconds(m_interval.count() - since));
}

void CoalescingTimer::fire()
{
    m_sinceLast.start();
    Q_EMIT triggered();
}

} // namespace orv
