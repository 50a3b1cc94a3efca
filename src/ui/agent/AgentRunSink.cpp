#include "ui/agent/AgentRunSink.h"

#include "app/AgentOrchestrator.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"

namespace orv {

void AgentRunSink::submitOrEnqueue(const QString &request, const QList<FileAttachment> &attachments)
{
    m_state.agentRuns().submitOrEnqueue(request, attachments);
}

void AgentRunSink::approvePreview()
{
    m_state.agentRuns().approvePlanPreview();
}

void AgentRunSink::dismissPreview()
{
    m_state.agentRuns().dismissPlanPreview();
}

void AgentRunSink::cancel()
{
    m_state.agentRuns().cancelAgent();
}

std::optional<ExecutionPlan> AgentRunSink::pendingDryRunPlan() const
{
    return m_state.agents().pendingDryRunPlan();
}

void AgentRunSink::approveDryRun()
{
    m_state.agentRuns().approveDryRun();
}

void AgentRunSink::cancelDryRun()
{
    m_state.agentRuns().cancelDryRun();
}

void AgentRunSink::summarizeConversation()
{
    m_state.agentRuns().summarizeActiveTabConversation();
}

bool AgentRunSink::canSummarize() const
{
    return m_state.agentRuns().canSummarizeActiveTab();
}

QString AgentRunSink::runReportMarkdown() const
{
    return m_state.agentRuns().runReportMarkdown();
}

} // namespace orv
