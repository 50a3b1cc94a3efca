/*
 * Implements the timer interface with Qt's single-shot timer and the steady clock, behind one
 * shared object.
 */
#include "platform/TimerSource.h"

#include <QTimer>

namespace orv {

namespace {

class SystemTimers final : public TimerSource {
public:
    void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) override
    {
        QTimer::singleShot(delay, context, std::move(work));
    }
    std::chrono::milliseconds now() const override
    {
        // Only differences mean anything: the steady clock's starting point is unspecified, and
        // changes to the wall clock do not move it.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace

TimerSource &TimerSource::system()
{
    static SystemTimers timers;
    return timers;
}

} // namespace orv
