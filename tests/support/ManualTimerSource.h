#pragma once
// A timer source whose time moves only when the test says: advance(d) fires, in order of
// their due times, the timers due by then (and those they start that fall due in the
// same span), on the calling thread. A timer whose context is gone is dropped.
#include "platform/TimerSource.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace orv::test {

class ManualTimerSource final : public TimerSource {
public:
    void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) override
    {
        m_timers.push_back({m_now + delay, m_sequence++, context, std::move(work)});
    }

    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds until = m_now + by;
        for (;;) {
            const auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_timers.end() || next->due > until)
                break;
            Timer timer = std::move(*next);
            m_timers.erase(next);
            m_now = timer.due;
            if (timer.context)
                timer.work();
        }
        m_now = until;
    }

    // Timers started and not fired yet.
    std::size_t pending() const { return m_timers.size(); }
    std::chrono::milliseconds now() const override { return m_now; }

private:
    struct Timer {
        std::chrono::milliseconds due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::vector<Timer> m_timers;
    std::chrono::milliseconds m_now{0};
    quint64 m_sequence = 0;
};

} // namespace orv::test
