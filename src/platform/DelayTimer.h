#pragma once
// A timer in the manner of QTimer whose time comes from a TimerSource, so that a test can
// drive it: start() arms it (again), stop() disarms it, and a firing left over from an
// earlier start is dropped. It fires on the thread of `context`, never once the timer or
// its context is gone.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace orv {

class TimerSource;

class DelayTimer {
public:
    // `source`: the system's when none.
    DelayTimer(QObject *context, std::function<void()> onTimeout, TimerSource *source = nullptr);
    ~DelayTimer();
    DelayTimer(const DelayTimer &) = delete;
    DelayTimer &operator=(const DelayTimer &) = delete;

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const;
    // Repeating: fires every interval until stopped; otherwise once a start.
    void setRepeating(bool repeating);

    void start();
    // Sets the interval, then starts.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const;

    TimerSource &source() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace orv
