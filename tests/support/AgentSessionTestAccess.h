#pragma once
// Puts a tab's agent session into a phase and state for a view test, as if the road had
// brought it there, and emits every aspect signal so that the views follow.
#include "agent/AgentSession.h"
#include "agent/AgentSessionServices.h"

#include <functional>
#include <optional>

namespace orv {

class AgentSessionTestAccess {
public:
    static void set(AgentSession &session, const std::function<void(AgentSessionState &)> &edit,
                    std::optional<AgentPhase> phase = std::nullopt)
    {
        edit(session.m_state);
        if (phase && *phase != session.m_phase) {
            session.m_phase = *phase;
            Q_EMIT session.phaseChanged(*phase);
        }
        Q_EMIT session.statusChanged();
        Q_EMIT session.queueChanged();
        Q_EMIT session.planShown();
        Q_EMIT session.executionPlanChanged();
        Q_EMIT session.resultsChanged();
        Q_EMIT session.conversationChanged();
        Q_EMIT session.questionChanged();
        Q_EMIT session.browserChanged();
        Q_EMIT session.selectionChanged();
        Q_EMIT session.thinkingChanged();
        Q_EMIT session.streamReset();
    }

    // A step update as a run posts it.
    static void applyStep(AgentSession &session, const ExecutionStep &step) { session.applyExecutionStep(step); }

    // The session's services, as its runs reach them (the tab's browser agent, ...).
    static const AgentSessionServices &services(const AgentSession &session) { return session.services(); }

    // A question of the run for the dry-run confirmation, as the page requests ask it.
    static void askDryRun(AgentSession &session, const ExecutionPlan &plan, std::function<void(DryRunDecision)> answer)
    {
        session.askDryRun(plan, std::move(answer));
    }

    // A run's sudo question as it arrives from the run's thread.
    static void askSudo(AgentSession &session, const SudoPasswordRequest &request) { session.applySudoNeeded(request); }

    static void setPhase(AgentSession &session, AgentPhase phase)
    {
        set(session, [](AgentSessionState &) {}, phase);
    }
};

} // namespace orv
