#pragma once
// The agent sink the application uses until the run orchestration implements it: stop
// and dismissal act on the per-tab state (the run's task is cancelled, the preview
// closed and its inbox entry withdrawn); a request, an approval or a dry-run answer
// cannot run yet and says so on the status line; the report holds what the tab state
// knows of the run. GUI thread.
#include "ui/agent/AgentRequestSink.h"

namespace orv {

class AppState;

class StandInAgentSink final : public AgentRequestSink {
public:
    static constexpr char kNotAvailable[] = "O agente ainda não executa pedidos nesta versão.";

    explicit StandInAgentSink(AppState &state) : m_state(state) {}

    void submitOrEnqueue(const QString &request, const QList<FileAttachment> &attachments) override;
    void approvePreview() override;
    void dismissPreview() override;
    void cancel() override;
    std::optional<ExecutionPlan> pendingDryRunPlan() const override { return std::nullopt; }
    void approveDryRun() override;
    void cancelDryRun() override;
    void summarizeConversation() override;
    bool canSummarize() const override;
    QString runReportMarkdown() const override;

private:
    AppState &m_state;
};

} // namespace orv
