#pragma once
// The agent sink of the running application: every decision of the agent views goes to
// the run orchestration of the application state (AppState::agentRuns()). GUI thread.
#include "ui/agent/AgentRequestSink.h"

namespace orv {

class AppState;

class AgentRunSink final : public AgentRequestSink {
public:
    explicit AgentRunSink(AppState &state) : m_state(state) {}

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
    AppState &m_state;
};

} // namespace orv
