/*
 * Splits a replay into a choice, decide, and a switch that carries it out, so the choice can be
 * checked without an agent or a gate.
 */
#include "ui/history/HistoryReplay.h"

#include "app/AgentSessions.h"
#include "ui/search/RecordedCommandGate.h"

namespace orv {

HistoryReplay::Action HistoryReplay::decide(const HistoryEntry &entry)
{
    if (entry.type == HistoryEntryType::agentPlan)
        return {Action::Kind::agentRequest, entry.userInput};
    if (entry.commands.isEmpty())
        return {};
    // Later commands are dropped: of "cd a" and "ls" only "cd a" goes to the gate.
    return {Action::Kind::shellLine, entry.commands.first()};
}

void HistoryReplay::replay(const HistoryEntry &entry, AgentSessions &agents, const RecordedCommandGate &gate)
{
    const Action action = decide(entry);
    switch (action.kind) {
    case Action::Kind::nothing:
        return;
    case Action::Kind::agentRequest:
        agents.submitOrEnqueue(action.text);
        return;
    case Action::Kind::shellLine:
        gate.run(action.text);
        return;
    }
}

} // namespace orv
