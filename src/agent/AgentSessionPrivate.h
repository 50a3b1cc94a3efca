#pragma once
// What a session keeps of the work it has under way; private to the session's files.
#include "agent/AgentSession.h"
#include "agent/PlanPreviewGenerator.h"
#include "models/AgentContextSnapshot.h"
#include "models/AgentInput.h"
#include "platform/Cancellation.h"

#include <memory>

namespace orv {

class AgentExecutor;
class BrowserAgentLoop;

// The run of one approved plan: the executor (alive until its thread has ended), the
// request, the tab as handed over and the envelope.
struct AgentSessionRun {
    std::shared_ptr<AgentExecutor> executor;
    QString request;
    TerminalTab tab;
    ApprovedPlanEnvelope envelope;
    quint64 ticket = 0; // the run's own; its progress is dropped once another one starts
};

// A plan generation's answer, carried back to the GUI thread.
struct AgentSession::Generated {
    TerminalTab tab;
    QString text;     // the request as typed (put back into the queue after a failure)
    AgentInput input; // what the model was asked
    AgentContextSnapshot snapshot;
    std::optional<QString> amendingObjective;
    std::expected<AgentPlan, PlanPreviewGenerator::Error> result =
        std::unexpected(PlanPreviewGenerator::Error(PlanPreviewGenerator::Failure{}));
    int continueAttempts = 0; // follow-ups: the counter after this answer
    // Worked out on the generating thread: the frozen plan and the guard's answers for
    // its commands, or why it did not freeze.
    std::optional<ApprovedPlanEnvelope> envelope = std::nullopt;
    QList<CommandGuard::GuardResult> guardResults = {};
    std::optional<QString> freezeError = std::nullopt;
    // A direct delivery's plan: how its run's end is read.
    std::function<DeliveryEnd(const QList<StepResult> &)> deliveryOutcome = {};
};

struct AgentSession::Private {
    // Cancels the current generation or run.
    std::optional<CancellationToken> task;
    // Raised whenever a generation or run starts, or the tab is cancelled while no run
    // is under way: an answer carrying an older ticket is stale and dropped.
    quint64 ticket = 0;
    std::optional<AgentSessionRun> run;
    // Executors whose threads may still be ending; joined when the session goes.
    QList<std::shared_ptr<AgentExecutor>> finishedExecutors;
    int generationsInFlight = 0;
    // A generation starts: its token cancels it, its ticket tells its answer from a stale one.
    std::pair<CancellationToken, quint64> beginGeneration()
    {
        CancellationToken token;
        task = token;
        ++generationsInFlight;
        return {token, ++ticket};
    }
    // The direct delivery waiting for approval or running, by its envelope: its run ends
    // as its sends went, not as the executor's summary says.
    struct DeliveryWatch {
        QUuid envelopeId;
        std::function<DeliveryEnd(const QList<StepResult> &)> outcome;
    };
    std::optional<DeliveryWatch> delivery;
    std::shared_ptr<BrowserAgentLoop> browserLoop;
    quint64 browserTicket = 0;
    bool browserAsking = false;
};

} // namespace orv
