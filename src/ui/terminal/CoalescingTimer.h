#pragma once
// Turns a burst of requests into few actions: the first request after a quiet
// interval fires at once, later ones are merged into one firing at the end of
// the interval. Repaints after damage and pty resizes during a window drag use it.
#include "platform/DelayTimer.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace orv {

class TimerSource;

class CoalescingTimer final : public QObject {
    Q_OBJECT
public:
    // `timers`: the system's when none.
    explicit CoalescingTimer(std::chrono::milliseconds interval, QObject *parent = nullptr, TimerSource *timers = nullptr);

    void request();
    // The spacing of firings while requests keep coming; a request after a quiet
    // spell of the first interval still fires at once. From the next request on.
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    std::chrono::milliseconds interval() const { return m_interval; }
    bool isPending() const { return m_timer.isActive(); }

Q_SIGNALS:
    void triggered();

private:
    void fire();

    std::chrono::milliseconds m_quiet;
    std::chrono::milliseconds m_interval;
    DelayTimer m_timer;
    std::optional<std::chrono::milliseconds> m_lastFired;
};

} // namespace orv
