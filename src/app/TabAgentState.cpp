#include "app/TabAgentState.h"

namespace orv {

void TabAgentState::enqueue(const QueuedMessage &message)
{
    queue.append(message);
}

std::optional<QueuedMessage> TabAgentState::dequeueNext()
{
    if (queuePaused || queue.isEmpty())
        return std::nullopt;
    return queue.takeFirst();
}

void TabAgentState::clearQueue()
{
    queue.clear();
    queuePaused = false;
    queuePauseReason.reset();
}

QList<ConversationTurn> TabAgentState::recentTurnsForPrompt() const
{
    return conversationTurns.mid(std::max<qsizetype>(0, conversationTurns.size() - maxTurnsForPrompt));
}

void TabAgentState::appendTurn(const ConversationTurn &turn)
{
    conversationTurns.append(turn);
    if (conversationTurns.size() > kMaxConversationTurns)
        conversationTurns.remove(0, conversationTurns.size() - kMaxConversationTurns);
}

void TabAgentState::clearConversation()
{
    conversationTurns.clear();
}

void TabAgentState::cancel()
{
    if (agentTask)
        agentTask->cancel();
    agentTask.reset();
    isAgentRunning = false;
    agentStatus = QStringLiteral("Cancelado");
    endTime = QDateTime::currentDateTimeUtc();
    runningPlan.reset();
    runningPlanRound = 0;
    planVerdict = PlanVerdict{PlanVerdict::Status::cancelled, {}, {}, {}};
}

void TabAgentState::dismissPlanPreview()
{
    isShowingPlanPreview = false;
    previewPlan.reset();
    pendingAgentMessage.reset();
}

} // namespace orv
