#pragma once
// The pane's click guard: a second single click on the same item within 0.2 s of the
// last one let through is dropped, so the two click paths of an item (its own tap and
// the multi-drag handle's) never handle one click twice. Time is the monotonic clock,
// which does not jump when the wall clock is set. GUI thread; plain object.
#include <QString>

#include <functional>
#include <optional>

namespace orv {

class ClickCoalescer {
public:
    // Seconds since an arbitrary fixed start.
    using Clock = std::function<double()>;

    explicit ClickCoalescer(Clock clock = {});

    // True: handle this click (it is remembered); false: a repeat, nothing changes.
    bool shouldHandle(const QString &id);

    double window() const { return m_window; }

private:
    Clock m_clock;
    std::optional<QString> m_lastId;
    double m_lastTime = 0;
    double m_window = 0.2;
};

} // namespace orv
