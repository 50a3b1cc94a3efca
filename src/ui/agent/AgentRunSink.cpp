/*
 * Forwards the agent views' decisions to the one AgentSessions object given at construction and
 * keeps no state of its own, so a question such as the pending dry-run plan is answered from the
 * sessions at each call. The sink does not own that object, which must outlive it.
 */
#include "ui/agent/AgentRunSink.h"

#include "app/AgentSessions.h"

namespace orv {

void AgentRunSink::submitOrEnqueue(const QString &request, const QList<FileAttachment> &attachments)
{
    m_agents.submitOrEnqueue(request, attachments);
}

void AgentRunSink::approvePreview()
{
    m_agents.approvePlanPreview();
}

void AgentRunSink::dismissPreview()
{
    m_agents.dismissPlanPreview();
}

void AgentRunSink::cancel()
{
    m_agents.cancelAgent();
}

std::optional<ExecutionPlan> AgentRunSink::pendingDryRunPlan() const
{
    return m_agents.pendingDryRunPlan();
}

void AgentRunSink::approveDryRun()
{
    m_agents.approveDryRun();
}

void AgentRunSink::cancelDryRun()
{
    m_agents.cancelDryRun();
}

void AgentRunSink::summarizeConversation()
{
    m_agents.summarizeActiveTabConversation();
}

bool AgentRunSink::canSummarize() const
{
    return m_agents.canSummarizeActiveTab();
}

QString AgentRunSink::runReportMarkdown() const
{
    return m_agents.runReportMarkdown();
}

} // namespace orv
