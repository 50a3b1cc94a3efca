/*
 * Manages a tab's message queue, its bounded conversation, the context built from it for a prompt,
 * and the state of a plan being previewed or run. Turns are appended oldest first, and the prompt
 * methods rely on that order to separate recent turns from older ones. Cancelling ends the run and
 * also answers any prompt still waiting for the user.
 */
#include "app/TabAgentState.h"

#include "ai/ContextEstimator.h"

namespace orv {

void TabAgentState::enqueue(const QueuedMessage &message)
{
    queue.append(message);
}

std::optional<QueuedMessage> TabAgentState::dequeueNext()
{
    // A paused queue answers like an empty one, but its messages stay for later.
    if (queuePaused || queue.isEmpty())
        return std::nullopt;
    return queue.takeFirst();
}

void TabAgentState::clearQueue()
{
    queue.clear();
    // Clearing also lifts the pause, so messages queued afterwards can be taken at once.
    queuePaused = false;
    queuePauseReason.reset();
}

QList<ConversationTurn> TabAgentState::recentTurnsForPrompt() const
{
    // With 12 turns and a limit of 10 this starts at index 2; with fewer turns than the limit it
    // starts at 0.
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

TabAgentState::PromptContext TabAgentState::promptContext(int contextWindow, TabMode tabMode, int otherTokens,
                                                          const std::optional<QString> &projectRules) const
{
    // Turns before this index go out only as short prior requests, while those from it on compete
    // for a place in full.
    const qsizetype split = std::max<qsizetype>(0, conversationTurns.size() - maxTurnsForPrompt);
    const QList<ConversationTurn> recent = conversationTurns.mid(split);
    const QList<ConversationTurn> older = conversationTurns.first(split);
    const auto lastPrior = [](const QList<ConversationTurn> &turns) {
        QList<PriorRequest> out;
        for (const ConversationTurn &turn : turns.mid(std::max<qsizetype>(0, turns.size() - 15)))
            out.append(PriorRequest::of(turn));
        return out;
    };
    // The short form of the older turns uses up budget too, so its estimate is added to the other
    // tokens before the recent turns are fitted.
    const qint64 estimate = ContextEstimator::priorRequestTokens(lastPrior(older));
    const ContextEstimator::Fit fit =
        ContextEstimator::fitToBudget(recent, contextWindow, tabMode, otherTokens + estimate, projectRules);
    // Turns that did not fit join the end of the older ones, and the last 15 are kept: 20 older
    // and 3 dropped give the final 12 older plus those 3.
    return {fit.kept, lastPrior(older + fit.dropped)};
}

void TabAgentState::updateExecutionStep(const ExecutionStep &step)
{
    if (!executionPlan)
        return;
    // The step with the same id is replaced whole; an unknown id changes nothing and is not added.
    for (ExecutionStep &existing : executionPlan->steps) {
        if (existing.id == step.id) {
            existing = step;
            return;
        }
    }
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
    followUp = {};
    if (executionPlan) {
        for (ExecutionStep &step : executionPlan->steps) {
            // Steps in other states keep their status and verification, so results already reached
            // survive the cancel.
            if (step.status == ExecutionStepStatus::planned || step.status == ExecutionStepStatus::approved
                || step.status == ExecutionStepStatus::running) {
                step.status = ExecutionStepStatus::cancelled;
                step.verification = StepVerification{StepVerification::Status::skipped,
                                                      QStringLiteral("Execução cancelada pelo usuário."), {}};
            }
        }
    }
    if (pendingToolInstall) {
        // The resolver is copied and the request cleared before the call, so code run by it finds
        // no pending install, and a new request it makes is not wiped afterwards.
        const auto resolver = pendingToolInstall->resolver;
        isShowingToolInstall = false;
        pendingToolInstall.reset();
        if (resolver)
            resolver->resolve(ToolInstallResponse::skip);
    }
    if (pendingSudoRequest) {
        // Same order as above; the waiting side resumes with no password instead of staying
        // suspended.
        const SudoContinuation continuation = pendingSudoRequest->continuation;
        isShowingSudoPrompt = false;
        pendingSudoRequest.reset();
        continuation.resume(SudoPasswordResponse{std::nullopt, false});
    }
}

void TabAgentState::dismissPlanPreview()
{
    // Drops the preview and the message held with it; executionPlan and runningPlan are left as
    // they are.
    isShowingPlanPreview = false;
    previewPlan.reset();
    previewEnvelope.reset();
    previewGuardResults.clear();
    previewRisk.reset();
    previewRiskReason.clear();
    previewRound = 0;
    pendingAgentMessage.reset();
}

} // namespace orv
