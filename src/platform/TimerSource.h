#pragma once
// Where code that waits before doing something takes its timers, so that a test can move
// the time on at once instead of sleeping, and can tell "not yet" from "never" without a
// fixed wait. The system's source is QTimer's; tests use a manual one
// (tests/support/ManualTimerSource.h). Called on the thread of `context`.
#include <QObject>

#include <chrono>
#include <functional>

namespace orv {

class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Calls `work` once after `delay` on `context`'s thread, unless `context` is gone by then.
    virtual void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) = 0;
    // A monotonic time on the same clock as the timers, for measuring spans between calls.
    virtual std::chrono::milliseconds now() const = 0;

    // QTimer::singleShot; one for the process.
    static TimerSource &system();
};

} // namespace orv
