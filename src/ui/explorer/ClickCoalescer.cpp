/*
 * Drops repeat clicks by item id and elapsed time, using a clock that can be replaced.
 */
#include "ui/explorer/ClickCoalescer.h"

#include <chrono>

namespace orv {

ClickCoalescer::ClickCoalescer(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            using namespace std::chrono;
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
    }
}

bool ClickCoalescer::shouldHandle(const QString &id)
{
    const double now = m_clock();
    if (m_lastId && *m_lastId == id && now - m_lastTime < m_window)
        return false;
    // Only handled clicks are stored: at 0.00, 0.15 and 0.25 s, the first and third pass.
    m_lastId = id;
    m_lastTime = now;
    return true;
}

} // namespace orv
