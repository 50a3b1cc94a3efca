#pragma once
// What sending a history entry again does: an agent entry becomes a new request for
// the active tab's agent (through the tab's queue); a shell entry's first command goes
// through the recorded-command gate, as a search result or a palette row does; a shell
// entry without commands does nothing. GUI thread.
#include "models/HistoryEntry.h"

#include <QString>

namespace orv {

class AgentSessions;
class RecordedCommandGate;

namespace HistoryReplay {

struct Action {
    enum class Kind { nothing, agentRequest, shellLine };
    Kind kind = Kind::nothing;
    QString text; // the request or the line
};

Action decide(const HistoryEntry &entry);

// Acts on decide(entry): the request to the agent, the line through `gate`.
void replay(const HistoryEntry &entry, AgentSessions &agents, const RecordedCommandGate &gate);

} // namespace HistoryReplay

} // namespace orv
