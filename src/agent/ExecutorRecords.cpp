/*
 * Holds the answers a waiting run needs, each accepted once. SudoContinuation stores the first
 * response in state shared by its copies and wakes the threads blocked in wait().
 * ToolInstallResolver stores callbacks instead: resolve() takes them out under the lock and calls
 * them after releasing it.
 */
#include "agent/ExecutorRecords.h"

#include <condition_variable>
#include <mutex>

namespace orv {

struct SudoContinuation::State {
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::optional<SudoPasswordResponse> response;
};

SudoContinuation::SudoContinuation() : d(std::make_shared<State>()) {}

bool SudoContinuation::resume(const SudoPasswordResponse &response) const
{
    {
        std::lock_guard guard(d->lock);
        // A stored response is never replaced: a refusal sent after a password returns false, and
        // wait() still gives the password.
        if (d->response)
            return false;
        d->response = response;
    }
    d->arrived.notify_all();
    return true;
}

SudoPasswordResponse SudoContinuation::wait() const
{
    std::unique_lock guard(d->lock);
    // The predicate lets wait() return at once when the answer came first, and sends spurious
    // wake-ups back to sleep. There is no time-out.
    d->arrived.wait(guard, [this] { return d->response.has_value(); });
    // Copied, not moved, so other copies of the continuation still find the response.
    return *d->response;
}

bool SudoContinuation::isResumed() const
{
    std::lock_guard guard(d->lock);
    return d->response.has_value();
}

struct ToolInstallResolver::Private {
    std::mutex lock;
    std::function<void(ToolInstallResponse)> continuation;
    std::function<void()> onResolved;
};

ToolInstallResolver::ToolInstallResolver() : d(std::make_unique<Private>()) {}
ToolInstallResolver::~ToolInstallResolver() = default;

void ToolInstallResolver::setContinuation(std::function<void(ToolInstallResponse)> continuation)
{
    std::lock_guard guard(d->lock);
    d->continuation = std::move(continuation);
}

void ToolInstallResolver::setOnResolved(std::function<void()> onResolved)
{
    std::lock_guard guard(d->lock);
    d->onResolved = std::move(onResolved);
}

void ToolInstallResolver::resolve(ToolInstallResponse response)
{
    std::function<void(ToolInstallResponse)> continuation;
    std::function<void()> onResolved;
    {
        std::lock_guard guard(d->lock);
        // Emptying both members under the lock makes a second or concurrent resolve() find no
        // continuation.
        continuation = std::exchange(d->continuation, nullptr);
        onResolved = std::exchange(d->onResolved, nullptr);
    }
    if (!continuation)
        return;
    // Called without the lock, so a callback may use this resolver again without deadlocking on
    // the mutex.
    continuation(response);
    if (onResolved)
        onResolved();
}

} // namespace orv
