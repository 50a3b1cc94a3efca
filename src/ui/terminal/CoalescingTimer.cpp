/*
 * Fires at once after a quiet spell; otherwise starts the delay once for the rest of the interval,
 * and requests made while it runs share that firing.
 */
#include "ui/terminal/CoalescingTimer.h"

#include "platform/TimerSource.h"

#include <algorithm>

namespace orv {

CoalescingTimer::CoalescingTimer(std::chrono::milliseconds interval, QObject *parent, TimerSource *timers)
    : QObject(parent), m_quiet(interval), m_interval(interval), m_timer(this, [this] { fire(); }, timers)
{
}

void CoalescingTimer::request()
{
    if (m_timer.isActive())
        return;
    const std::chrono::milliseconds since = m_lastFired ? m_timer.source().now() - *m_lastFired : m_interval;
    if (since >= m_quiet) {
        fire();
        return;
    }
    // With an interval of 100 ms and 30 ms gone, this waits 70. A shortened interval may already
    // be over, hence the zero.
    m_timer.start(std::max(m_interval - since, std::chrono::milliseconds(0)));
}

void CoalescingTimer::fire()
{
    m_lastFired = m_timer.source().now();
    Q_EMIT triggered();
}

} // namespace orv

#include "moc_CoalescingTimer.cpp"
