#pragma once
// The agent state of one tab: the request being planned, the plan waiting for approval,
// the run, the conversation that later requests continue and the queue of requests
// waiting their turn. A plain record that publishes nothing: TabAgentStates holds one per
// tab, whoever changes its fields directly ends with TabAgentStates::notifyChanged(), and
// views re-read it when AppState::tabStateVersion changes. Used on the GUI thread only;
// nothing of it is saved.
#include "app/SuggestedCommand.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"
#include "models/FileAttachment.h"
#include "models/PlanVerdict.h"
#include "models/QueuedMessage.h"
#include "models/RichOutput.h"
#include "models/StepResult.h"
#include "platform/Cancellation.h"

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
    bool isShowingPlanPreview = false;
    std::optional<PlanVerdict> planVerdict;
    qint64 amendmentCount = 0;
    std::optional<QString> originalObjective;
    bool isShowingToolInstall = false;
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

    void enqueue(const QueuedMessage &message);
    // None while the queue is paused or empty; otherwise removes and returns the first.
    std::optional<QueuedMessage> dequeueNext();
    void clearQueue();

    // The newest maxTurnsForPrompt turns, oldest first.
    QList<ConversationTurn> recentTurnsForPrompt() const;
    // Keeps only the newest 50 turns.
    void appendTurn(const ConversationTurn &turn);
    void clearConversation();

    // Stops whatever the agent does: cancels the task, marks the state cancelled and
    // stamps the end time. Harmless when nothing runs. The preview, the queue and the
    // conversation are left alone.
    void cancel();

    // Closes the plan preview; the callers clear what else belongs to their case.
    void dismissPlanPreview();
};

} // namespace orv
