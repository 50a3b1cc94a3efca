/*
 * Builds a restartable timer from single shots of a TimerSource, which are never withdrawn: a shot
 * that is out of date finds a newer ticket, or no state at all, and does nothing. The timer owns
 * the state and pending shots hold it weakly. The state has no lock, so use the timer on its
 * context's thread.
 */
#include "platform/DelayTimer.h"

#include "platform/TimerSource.h"

namespace orv {

struct DelayTimer::State {
    // Not owned: the source must outlive the timer.
    TimerSource *source;
    QObject *context;
    std::function<void()> onTimeout;
    std::chrono::milliseconds interval{0};
    bool repeating = false;
    bool active = false;
    // Each start gets its own ticket; a firing with an older one belongs to a start since undone.
    quint64 ticket = 0;

    static void arm(const std::shared_ptr<State> &state)
    {
        // Two starts in a row take tickets 1 and 2; the first shot still carries 1 and is dropped.
        const quint64 ticket = ++state->ticket;
        state->active = true;
        state->source->singleShot(state->interval, state->context, [weak = std::weak_ptr<State>(state), ticket] {
            const std::shared_ptr<State> self = weak.lock();
            if (!self || !self->active || self->ticket != ticket)
                return;
            // Comes before the callback, so that a stop() or start() made inside it has the last
            // word.
            if (self->repeating)
                arm(self);
            else
                self->active = false;
            self->onTimeout(); // may end the timer: `self` keeps the state until it returns
        });
    }
};

DelayTimer::DelayTimer(QObject *context, std::function<void()> onTimeout, TimerSource *source)
    : d(std::make_shared<State>(State{source ? source : &TimerSource::system(), context, std::move(onTimeout)}))
{
}

DelayTimer::~DelayTimer() = default;

void DelayTimer::setInterval(std::chrono::milliseconds interval)
{
    // A shot already pending keeps its old wait; the new interval counts from the next arming.
    d->interval = interval;
}

std::chrono::milliseconds DelayTimer::interval() const
{
    return d->interval;
}

void DelayTimer::setRepeating(bool repeating)
{
    d->repeating = repeating;
}

void DelayTimer::start()
{
    State::arm(d);
}

void DelayTimer::start(std::chrono::milliseconds interval)
{
    d->interval = interval;
    State::arm(d);
}

void DelayTimer::stop()
{
    d->active = false;
    ++d->ticket;
}

bool DelayTimer::isActive() const
{
    return d->active;
}

TimerSource &DelayTimer::source() const
{
    return *d->source;
}

} // namespace orv
