#include "ui/history/HistoryReplay.h"

#include "models/ApprovalMode.h"
#include "safety/CommandGuard.h"

namespace orv {

HistoryReplay::Action HistoryReplay::decide(const HistoryEntry &entry)
{
    if (entry.type == HistoryEntryType::agentPlan)
        return {Action::Kind::agentRequest, entry.userInput};
    if (entry.commands.isEmpty())
        return {};
    const QString &line = entry.commands.first();
    const CommandGuard::GuardResult answer = CommandGuard().evaluate(line, ApprovalMode::riskBased);
    if (answer.isBlocked)
        return {Action::Kind::refused, answer.blockReason.value_or(CommandGuard::blockedReason)};
    return {Action::Kind::shellLine, line};
}

} // namespace orv
