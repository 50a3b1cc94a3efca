#pragma once
// The agent state of one tab: the request being planned, the plan waiting for approval,
// the run, the conversation that later requests continue and the queue of requests
// waiting their turn. A plain record that publishes nothing: TabAgentStates holds one per
// tab, whoever changes its fields directly ends with TabAgentStates::notifyChanged(), and
// views re-read it when AppState::tabStateVersion changes. Used on the GUI thread only;
// nothing of it is saved.
#include "agent/ExecutorRecords.h"
#include "app/SuggestedCommand.h"
#include "models/AgentFileMutation.h"
#include "models/AgentPlan.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/ConversationTurn.h"
#include "models/ExecutionPlan.h"
#include "models/FileAttachment.h"
#include "models/PlanAmendment.h"
#include "models/PlanVerdict.h"
#include "models/PriorRequest.h"
#include "models/QueuedMessage.h"
#include "models/RichOutput.h"
#include "models/StepResult.h"
#include "models/TabMode.h"
#include "models/VersionedPlan.h"
#include "platform/Cancellation.h"
#include "safety/CommandGuard.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace orv {

class TabAgentState {
public:
    static constexpr qsizetype kMaxConversationTurns = 50;
    // How many of the newest turns are offered to the prompt budget.
    static constexpr qsizetype maxTurnsForPrompt = 20;

    // A request is being planned, or an approved plan or browser request runs; while
    // true, new requests of the tab wait in `queue`. Counted by the dock badge.
    bool isAgentRunning = false;
    std::optional<QString> agentStatus;
    std::optional<SuggestedCommand> suggestedCommand;
    QList<StepResult> agentResults;
    // Cancels the current preview generation or run.
    std::optional<CancellationToken> agentTask;
    std::optional<QString> errorMessage;
    std::optional<QString> pendingAgentMessage;
    std::optional<AgentPlan> lastGeneratedPlan;
    std::optional<AgentPlan> previewPlan;
    // The frozen plan that approving the preview would run.
    std::optional<ApprovedPlanEnvelope> previewEnvelope;
    // The envelope last handed to the executor.
    std::optional<ApprovedPlanEnvelope> lastApprovedEnvelope;
    bool isShowingPlanPreview = false;
    // The guard's answer for each command of the previewed plan, in command order.
    QList<CommandGuard::GuardResult> previewGuardResults;
    // The risk the approval decision used: the one every risk badge of the preview shows.
    std::optional<RiskLevel> previewRisk;
    // Why: the reason of the step that set previewRisk, shown beside the badge.
    QString previewRiskReason;
    // The follow-up round of the previewed plan; 0 for a request's first plan.
    qint64 previewRound = 0;
    // The steps of the previewed or running plan, replaced one by one as they progress.
    std::optional<ExecutionPlan> executionPlan;
    std::optional<PlanVerdict> planVerdict;
    std::optional<AgentFileMutation> latestFileMutation;
    std::optional<VersionedPlan> versionedPlan;
    std::optional<PlanAmendment> pendingAmendment;
    qint64 amendmentCount = 0;
    std::optional<QString> originalObjective;
    std::optional<ToolInstallRequest> pendingToolInstall;
    bool isShowingToolInstall = false;
    std::optional<SudoPasswordRequest> pendingSudoRequest;
    bool isShowingSudoPrompt = false;
    std::optional<RichOutput> lastRichOutput;
    // While set, the tab's requests go to the browser agent.
    std::optional<QUrl> browserURL;
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime; // none while it runs
    std::optional<AgentPlan> runningPlan;
    qint64 runningPlanRound = 0;
    QString runningUserMessage;
    std::optional<QString> thinkingPhase;
    QStringList thinkingDetails;
    std::optional<QString> streamingText;
    QList<FileAttachment> fileAttachments;
    QStringList explorerSelectionPaths;
    QList<ConversationTurn> conversationTurns; // oldest first, at most 50
    QList<QueuedMessage> queue;                // first to run first
    bool queuePaused = false;
    std::optional<QString> queuePauseReason;

    // The chain of follow-up rounds of the current objective: each round's plan is
    // frozen into its own envelope and approved like a first plan.
    struct FollowUpChain {
        bool active = false;
        QString request;                    // the request that started the chain
        qint64 round = 0;                   // rounds run so far
        QList<StepResult> results;          // every step result of the chain, in order
        std::optional<QList<SuccessCriterion>> criteria; // the first plan's
        int continueAttempts = 0;
        std::optional<AgentPlan> lastPlan;  // the plan of the last round that ran
    };
    FollowUpChain followUp;

    // The conversation part of the next prompt, sized to the model's context window.
    struct PromptContext {
        QList<ConversationTurn> turns;
        QList<PriorRequest> priorRequests;
    };

    void enqueue(const QueuedMessage &message);
    // None while the queue is paused or empty; otherwise removes and returns the first.
    std::optional<QueuedMessage> dequeueNext();
    void clearQueue();

    // The newest maxTurnsForPrompt turns, oldest first.
    QList<ConversationTurn> recentTurnsForPrompt() const;
    // Keeps only the newest 50 turns.
    void appendTurn(const ConversationTurn &turn);
    void clearConversation();
    PromptContext promptContext(int contextWindow, TabMode tabMode, int otherTokens,
                                const std::optional<QString> &projectRules) const;

    void setExecutionPlan(const ExecutionPlan &plan) { executionPlan = plan; }
    // Replaces the plan's step with the same id; a step the plan does not hold is not added.
    void updateExecutionStep(const ExecutionStep &step);

    // Stops whatever the agent does: cancels the task, marks the state cancelled and
    // stamps the end time, marks unfinished steps cancelled and answers a pending sudo
    // or missing-tool question (no password; skip) so that no run stays suspended.
    // Harmless when nothing runs. The preview, the queue and the conversation are left
    // alone.
    void cancel();

    // Closes the plan preview; the callers clear what else belongs to their case.
    void dismissPlanPreview();
};

} // namespace orv
