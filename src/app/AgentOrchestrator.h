#pragma once
// The road of every agent request of every tab, from the tab's queue through the plan
// preview (or straight through where the tab's approval mode allows it) to the run,
// its callbacks, its completion with the conversation turn, amended plans, the chain
// of follow-up rounds and cancellation. It works on the tabs' TabAgentState records
// (AppState::agents()) and ends every change with AppState::notifyTabStateChanged().
//
// Every request enters through submitOrEnqueue() on the tab it belongs to; a tab never
// has two runs. Every plan, follow-up plans included, is frozen into its own envelope
// and passes the same approval decision (ApprovalDecision) before anything runs.
//
// A GUI-thread object. Plan generation runs on a worker of the global thread pool and
// its answer comes back queued to this object; an answer whose tab was cancelled,
// closed or moved on meanwhile is dropped.
#include "agent/ExecutorRecords.h"
#include "agent/AgentRunReport.h"
#include "agent/ExecutorServices.h"
#include "agent/PinDirectiveParser.h"
#include "agent/RunOrchestration.h"
#include "ai/ModelRouter.h"
#include "models/ApprovalMode.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/ExecutionPlan.h"
#include "models/FileAttachment.h"
#include "models/RichOutput.h"
#include "models/TerminalTab.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class AgentExecutor;
class AppState;
class BrowserAgent;
class CancellationToken;
class TabAgentState;
struct AgentFileMutation;
struct PromptEnvironment;

// One finished request, as the conversation history keeps it.
struct AgentHistoryStep {
    QString command;
    QString stdoutText; // first 2000 characters
    QString stderrText; // first 1000 characters
    qint32 exitCode = 0;
    QString risk; // raw RiskLevel
};
struct AgentHistoryEntry {
    QUuid id;
    QDateTime timestamp;
    QString userInput;
    QStringList commands;
    QString summary;
    QList<AgentHistoryStep> stepOutputs;
    QUuid tabId;
    QString tabTitle;
};

class AgentOrchestrator : public QObject {
    Q_OBJECT
public:
    // What the road needs of the rest of the application. Empty hooks do nothing.
    struct Services {
        // The model router of a request; the agent router over the settings when empty.
        std::function<ModelRouter()> router;
        // The backends of a run; ExecutorServices::shared() when empty.
        std::function<ExecutorServices()> executorServices;
        // The in-app notifications of a tab ("approval:" + tab id; review ready).
        std::function<void(const QUuid &tabId, const QString &title)> postApprovalPending;
        std::function<void(const QUuid &tabId)> removeApprovalNotifications;
        std::function<void(const QUuid &tabId, const QString &title)> postReviewReady;
        std::function<void(const AgentHistoryEntry &)> appendHistory;
    };

    AgentOrchestrator(AppState &app, Services services, QObject *parent = nullptr);
    ~AgentOrchestrator() override;
    // Replaces the services; for the application's start-up wiring and for tests.
    void setServices(Services services);

    // ---- The tab's queue -------------------------------------------------------------
    // For the active tab: starts the request when its agent is idle, else queues it.
    void submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments = {});
    // The same for a named tab (notification actions, replays of a tab's history).
    void submitOrEnqueue(const QUuid &tabId, const QString &text, const QList<FileAttachment> &attachments = {});
    // A stored routine as a request: on the active tab when it can run the agent, else on
    // the first tab that can; `renderPrompt` turns the chosen tab's folder into the text.
    void startRoutine(const std::function<QString(const QString &folder)> &renderPrompt);
    void removeQueued(const QUuid &id, const QUuid &tabId);
    void updateQueued(const QUuid &id, const QUuid &tabId, const QString &text);
    void moveQueued(const QUuid &id, const QUuid &relativeTo, RunOrchestration::QueueMovePosition position,
                    const QUuid &tabId);
    void pauseQueue(const QUuid &tabId, const QString &reason);
    void resumeQueue(const QUuid &tabId);
    void discardQueue(const QUuid &tabId);
    void advanceQueueIfPossible(const QUuid &tabId);
    void reconcileQueueAfterSuccess(const QString &userMessage, const QUuid &tabId);

    // ---- The plan preview ------------------------------------------------------------
    // The tab whose preview waits: the active tab's, else the first in tab order.
    std::optional<TerminalTab> tabWithPendingPreview() const;
    ApprovalMode previewApprovalMode() const;
    void approvePlanPreview();
    void dismissPlanPreview();
    // Selects the tab; true when it shows a preview (the view then brings it forward).
    bool revealPendingApproval(const QUuid &tabId);

    // ---- Runs ------------------------------------------------------------------------
    // Checks the envelope against the live tab, records the plan version and starts the run.
    void executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab);
    // Whether the run left changes to review in the git working tree at `directory`.
    static bool hasReviewableChanges(const TabAgentState &state, const QString &directory);

    // ---- The browser agent -------------------------------------------------------------
    // The embedded browser attaches the page driver of a tab's web view when it is made
    // and detaches it (null) when it goes; held weakly. While one is attached, requests
    // of a tab with a page open go to the browser-agent loop, else to the plan preview.
    void setBrowserAgent(const QUuid &tabId, const std::shared_ptr<BrowserAgent> &agent);

    // ---- Stopping and the user's replies ---------------------------------------------
    void cancelAgent();
    void cancelAllAgents();
    void respondToToolInstall(ToolInstallResponse response);
    void respondToSudo(const SudoPasswordResponse &response);
    // The one dry-run confirmation of the application. A second request while one waits
    // is answered `cancel` at once, so no run waits for ever.
    void requestDryRunApproval(const ExecutionPlan &plan, std::function<void(DryRunDecision)> answer);
    void approveDryRun();
    void cancelDryRun();
    std::optional<ExecutionPlan> pendingDryRunPlan() const { return m_pendingDryRunPlan; }
    bool isShowingDryRunPreview() const { return m_pendingDryRunPlan.has_value(); }

    // ---- Between runs -----------------------------------------------------------------
    // "/fixar" and its kin: a pinned memory of the active tab's project (or global);
    // returns the confirmation line for the status line.
    QString applyPinDirective(const PinDirective &directive);
    // The active tab is idle, its queue empty, and it holds at least two turns.
    bool canSummarizeActiveTab() const;
    // Condenses the active tab's turns into one "Resumo da sessão" turn, in the background.
    void summarizeActiveTabConversation();

    // ---- The run report --------------------------------------------------------------
    // What the report of the active tab's run shows; changes nothing.
    AgentRunReport::Snapshot makeAgentRunSnapshot() const;
    // The Markdown report the copy buttons put on the clipboard.
    QString runReportMarkdown() const { return AgentRunReport::markdown(makeAgentRunSnapshot()); }

    // ---- Context ---------------------------------------------------------------------
    // The context text of a request made in `tab`, packed to 6000 characters.
    QString buildFullAgentContext(const TerminalTab &tab, const QString &userMessage) const;

    // Waits (processing events) until no run or generation of this object is in flight;
    // for orderly shutdown and tests. True when none is left.
    bool waitForIdle(int milliseconds);

Q_SIGNALS:
    // A run's file step finished with affected paths; file views refresh on it.
    void agentFileMutated(const AgentFileMutation &mutation, const QUuid &tabId);
    // The dry-run preview opened or closed.
    void dryRunPreviewChanged();
    // The plan preview of a tab should come into view.
    void planPreviewFocusRequested(const QUuid &tabId);

private:
    void answerDryRun(DryRunDecision decision);
    struct Private;
    struct GeneratedPlan;
    std::unique_ptr<Private> d;
    std::optional<ExecutionPlan> m_pendingDryRunPlan;

    void onPlanGenerated(const GeneratedPlan &generated);
    void onFollowUpGenerated(const GeneratedPlan &generated);
    void decide(const TerminalTab &tab, const ApprovedPlanEnvelope &envelope, const QString &userMessage,
                const std::optional<QString> &amendingObjective, qint64 round);

    void startAgentExecution(const TerminalTab &tab, const QString &text, const QList<FileAttachment> &attachments);
    void routeAgentExecution(const QString &text, const TerminalTab &tab);
    std::shared_ptr<BrowserAgent> browserAgentFor(const TerminalTab &tab) const;
    void executeBrowserAgent(const QString &message, const TerminalTab &tab, std::shared_ptr<BrowserAgent> driver);
    void askBrowserApproval(const TerminalTab &tab, const QString &message, const BrowserAction &action,
                            std::function<void(bool approved)> answer);
    void endBrowserRun(const QUuid &tabId);
    void showPlanPreview(const QString &text, const TerminalTab &tab, const std::optional<QString> &amendingObjective);
    void requestFollowUp(const TerminalTab &tab);
    void executeAgent(const QString &userMessage, const TerminalTab &tab, const ApprovedPlanEnvelope &envelope);
    void completeRun(const QUuid &tabId, const QString &summary, const std::optional<RichOutput> &richOutput);
    void failRun(const QUuid &tabId, const QString &error);
    void proposeAmendmentAfterFailure(const TerminalTab &tab);
    void endChain(TabAgentState &state, const QUuid &tabId, const QString &summary);
    void refresh();
};

} // namespace orv
