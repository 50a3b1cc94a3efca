#pragma once
// Waits until an agent session has no generation, run or summary on its way, woken by
// the session's own workingChanged() rather than by polling; `patience` only bounds a
// test that would otherwise hang. The caller's thread must be the session's (GUI) thread.
#include "agent/AgentSession.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>

namespace orv::test {

namespace detail {

// Runs the event loop until `idle()` holds, waking on each of `wakers`' signals.
template <typename Idle, typename Connect>
bool waitUntil(Idle idle, Connect connectWakers, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    while (!idle()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        const auto wake = [&loop] { loop.quit(); };
        connectWakers(loop, wake);
        QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace detail

inline bool waitUntilIdle(const AgentSession &session, std::chrono::milliseconds patience = std::chrono::seconds(30))
{
    return detail::waitUntil([&] { return !session.isWorking(); },
                             [&](QEventLoop &loop, auto wake) {
                                 QObject::connect(&session, &AgentSession::workingChanged, &loop, wake);
                             },
                             patience);
}

} // namespace orv::test
