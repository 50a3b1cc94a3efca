#include "platform/Cancellation.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace orv {

struct CancellationToken::Registration::State {
    std::mutex lock;
    std::condition_variable callbackDone;
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::uint64_t runningId = 0; // the callback being run by cancel(), 0 for none
    std::thread::id runningOn;
};

CancellationToken::CancellationToken() : d(std::make_shared<Registration::State>()) {}

void CancellationToken::cancel()
{
    std::unique_lock guard(d->lock);
    if (d->cancelled)
        return;
    d->cancelled = true;
    d->runningOn = std::this_thread::get_id();
    // One at a time and outside the lock: a callback may take other locks, or drop
    // another registration of this token.
    while (!d->callbacks.empty()) {
        auto first = d->callbacks.begin();
        d->runningId = first->first;
        std::function<void()> callback = std::move(first->second);
        d->callbacks.erase(first);
        guard.unlock();
        callback();
        guard.lock();
        d->runningId = 0;
        d->callbackDone.notify_all();
    }
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard guard(d->lock);
    return d->cancelled;
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard guard(d->lock);
        if (!d->cancelled) {
            const std::uint64_t id = d->nextId++;
            d->callbacks.emplace(id, std::move(callback));
            return Registration(d, id);
        }
    }
    callback();
    return {};
}

CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0))
{
}

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration()
{
    reset();
}

void CancellationToken::Registration::reset()
{
    if (!m_state)
        return;
    std::unique_lock guard(m_state->lock);
    if (m_state->callbacks.erase(m_id) == 0 && m_state->runningId == m_id &&
        m_state->runningOn != std::this_thread::get_id()) {
        m_state->callbackDone.wait(guard, [&] { return m_state->runningId != m_id; });
    }
    guard.unlock();
    m_state.reset();
    m_id = 0;
}

} // namespace orv
