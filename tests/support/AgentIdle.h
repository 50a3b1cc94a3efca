#pragma once
// Waits until no agent session of the application has a generation, run or summary on
// its way (AgentSessionIdle.h), sessions made meanwhile included.
#include "app/AgentSessions.h"
#include "support/AgentSessionIdle.h"

#include <algorithm>

namespace orv::test {

// Every session of `sessions`, including those made while it waits.
inline bool waitUntilIdle(const AgentSessions &sessions, std::chrono::milliseconds patience = std::chrono::seconds(30))
{
    const auto idle = [&] {
        const auto all = sessions.all();
        return std::none_of(all.begin(), all.end(), [](const auto &s) { return s->isWorking(); });
    };
    return detail::waitUntil(idle,
                             [&](QEventLoop &loop, auto wake) {
                                 for (const auto &session : sessions.all())
                                     QObject::connect(session.get(), &AgentSession::workingChanged, &loop, wake);
                                 QObject::connect(&sessions, &AgentSessions::sessionAdded, &loop, wake);
                             },
                             patience);
}

} // namespace orv::test
