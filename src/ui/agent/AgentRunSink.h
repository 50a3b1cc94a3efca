#pragma once
// The agent sink of the running application: every decision of the agent views goes to
// the tabs' agent sessions (AgentSessions). GUI thread.
#include "ui/agent/AgentRequestSink.h"

namespace orv {

class AgentSessions;

class AgentRunSink final : public AgentRequestSink {
public:
    explicit AgentRunSink(AgentSessions &agents) : m_agents(agents) {}

    void submitOrEnqueue(const QString &request, const QList<FileAttachment> &attachments) override;
    void approvePreview() override;
    void dismissPreview() override;
    void cancel() override;
    std::optional<ExecutionPlan> pendingDryRunPlan() const override;
    void approveDryRun() override;
    void cancelDryRun() override;
    void summarizeConversation() override;
    bool canSummarize() const override;
    QString runReportMarkdown() const override;

private:
    AgentSessions &m_agents;
};

} // namespace orv
