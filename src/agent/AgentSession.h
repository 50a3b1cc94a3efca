#pragma once
// The agent of one tab: its phase (AgentPhase), the request being planned, the plan
// waiting for approval, the run, the follow-up chain, the conversation that later
// requests continue and the queue of requests waiting their turn.
//
// Every request enters through submit(); the phase decides whether it starts or waits.
// Every plan, follow-up plans included, is frozen into its own envelope and passes the
// same approval decision (ApprovalDecision) before anything runs. The phase moves only
// through transition(): the session raises an event, the table answers with the next
// phase and the effects, and the session carries them out.
//
// Views read it through state() and the accessors, and follow the signals of the
// aspects they show; each signal is emitted once per change of its aspect, after the
// change. Nothing of it is saved.
//
// A GUI-thread object. Plan generation runs on the global thread pool, a run on a
// thread of its own; their answers come back queued, and an answer of a generation or
// run that was cancelled or superseded meanwhile is dropped.
#include "agent/AgentPhase.h"
#include "agent/AgentSessionServices.h"
#include "agent/ExecutorRecords.h"
#include "agent/PinDirectiveParser.h"
#include "agent/RunOrchestration.h"
#include "agent/SuggestedCommand.h"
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
#include "safety/CommandGuard.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class BrowserAgent;
class RunLog;
namespace AgentRunReport {
struct Snapshot;
}
struct PromptEnvironment;
struct BrowserAction;

// What a session shows and keeps, read-only for everyone but the session.
struct AgentSessionState {
    std::optional<QString> agentStatus;
    std::optional<SuggestedCommand> suggestedCommand;
    QList<StepResult> agentResults;
    std::optional<QString> errorMessage;
    // The request whose preview is being generated or waits for approval.
    std::optional<QString> pendingAgentMessage;
    std::optional<AgentPlan> lastGeneratedPlan;
    std::optional<AgentPlan> previewPlan;
    // The frozen plan that approving the preview would run.
    std::optional<ApprovedPlanEnvelope> previewEnvelope;
    // The envelope last handed to the executor.
    std::optional<ApprovedPlanEnvelope> lastApprovedEnvelope;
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
    std::optional<SudoPasswordRequest> pendingSudoRequest;
    // The plan whose dry-run confirmation waits for the user.
    std::optional<ExecutionPlan> pendingDryRunPlan;
    std::optional<RichOutput> lastRichOutput;
    // While set, the tab's requests go to the browser agent.
    std::optional<QUrl> browserURL;
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime; // none while it runs
    std::optional<AgentPlan> runningPlan;
    qint64 runningPlanRound = 0;
    QString runningUserMessage;
    // The running request was written by the application (the amended plan's request
    // after a failure), not by the user.
    bool runningMessageIsAutomatic = false;
    // The steps of earlier rounds of this objective that failed or were blocked: they
    // stay in view, with their error, while later rounds run and after.
    QList<StepResult> earlierFailures;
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
        // The rich output of the latest plan of the chain that brought one.
        std::optional<RichOutput> latestRichOutput;
        // Rounds whose plan called MCP tools; their results go back to the model.
        int mcpRounds = 0;
        // The MCP results of the last round, for the next follow-up request.
        QList<StepResult> mcpResults;
        // The run log of the last round: the chain's own end is written there too.
        std::shared_ptr<RunLog> log;
        // How the run an amended plan would follow ended, shown again when that plan
        // is dismissed.
        struct RunEnd {
            std::optional<QString> status;
            std::optional<PlanVerdict> verdict;
            std::optional<ExecutionPlan> executionPlan;
            QList<StepResult> results;
            QList<StepResult> earlierFailures;
            std::optional<QDateTime> startTime;
            std::optional<QDateTime> endTime;
        };
        std::optional<RunEnd> amendedRun;
    };
    FollowUpChain followUp;
};

class AgentSession : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxConversationTurns = 50;
    // How many of the newest turns are offered to the prompt budget.
    static constexpr qsizetype maxTurnsForPrompt = 20;

    // The conversation part of the next prompt, sized to the model's context window.
    struct PromptContext {
        QList<ConversationTurn> turns;
        QList<PriorRequest> priorRequests;
    };

    // `services` is shared by the sessions of all tabs and may be filled in later, but
    // before the first request.
    AgentSession(const QUuid &tabId, std::shared_ptr<const AgentSessionServices> services,
                 QObject *parent = nullptr);
    ~AgentSession() override;

    // ---- Reading ----------------------------------------------------------------------
    const QUuid &tabId() const { return m_tabId; }
    AgentPhase phase() const { return m_phase; }
    const AgentSessionState &state() const { return m_state; }
    // Busy: planning, running, waiting on a question of the run, or following up.
    bool isAgentRunning() const { return isBusy(m_phase); }
    bool isShowingPlanPreview() const { return m_phase == AgentPhase::awaitingApproval; }
    // The open questions are the phase's; their requests are in state().
    bool isShowingSudoPrompt() const { return m_phase == AgentPhase::awaitingSudo; }
    bool isShowingToolInstall() const { return m_phase == AgentPhase::awaitingToolInstall; }
    // The newest maxTurnsForPrompt turns, oldest first.
    QList<ConversationTurn> recentTurnsForPrompt() const;
    // `systemPromptTokens`: the estimate of the tab kind's system message.
    PromptContext promptContext(int contextWindow, qint64 systemPromptTokens, int otherTokens,
                                const std::optional<QString> &projectRules) const;
    // Whether the last run changed files (a file step got past running, or a file
    // change was announced).
    bool changedFiles() const;
    // A generation, run or summary of this session is still on its way.
    bool isWorking() const;

    // ---- Requests and the queue ------------------------------------------------------
    // Starts the request when the tab is free, else queues it.
    void submit(const TerminalTab &tab, const QString &text, const QList<FileAttachment> &attachments = {});
    void removeQueued(const QUuid &id);
    void updateQueued(const QUuid &id, const QString &text);
    void moveQueued(const QUuid &id, const QUuid &relativeTo, RunOrchestration::QueueMovePosition position);
    // Holds the waiting requests with a question; nothing when none wait.
    void pauseQueue(const QString &reason);
    void resumeQueue();
    void discardQueue();
    // Starts the first queued request when the tab is free and the queue not paused.
    void advanceQueue();

    // ---- The plan preview ------------------------------------------------------------
    // Runs the previewed plan; a manual-only tab never runs one.
    void approvePreview();
    void dismissPreview();
    // Runs `envelope` as the approval of the waiting preview; an envelope of another tab
    // is refused with a message, and nothing runs without a waiting preview.
    void executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab);

    // ---- Stopping and the user's replies ---------------------------------------------
    // Stops whatever runs; waiting requests are held with `pauseReason` ("%1": their
    // number). An open question of the run is answered for the user (no password, skip).
    void cancel(const QString &pauseReason = QStringLiteral("Execução cancelada. %1 item(ns) aguardando."));
    void respondToToolInstall(ToolInstallResponse response);
    void respondToSudo(const SudoPasswordResponse &response);
    // The tab's dry-run confirmation is shown (pendingDryRunPlan) and waits.
    bool isShowingDryRunPreview() const { return m_state.pendingDryRunPlan.has_value(); }
    // The confirmation's two buttons; nothing without a waiting confirmation.
    void answerDryRun(DryRunDecision decision);

    // ---- Writes of the views ---------------------------------------------------------
    void setAgentStatus(const std::optional<QString> &status);
    void setAgentResults(const QList<StepResult> &results);
    void setErrorMessage(const std::optional<QString> &message);
    void setSuggestedCommand(const std::optional<SuggestedCommand> &command);
    void setExplorerSelection(const QStringList &paths);
    void openBrowser(const QUrl &url);
    void closeBrowser();
    void clearConversation();
    // Keeps only the newest 50 turns.
    void appendTurn(const ConversationTurn &turn);
    // "/resumir": the turns that `summarised` held, replaced by one summary turn, when
    // the conversation still starts with them. Empty text leaves them.
    void replaceWithSummary(const QList<ConversationTurn> &summarised, const QString &summary);

    // ---- Between runs ----------------------------------------------------------------
    // Idle, nothing queued, and at least two turns to condense.
    bool canSummarize() const;
    // "/resumir": the turns so far condensed by the tab's own model into one "Resumo da
    // sessão" turn, in the background; the status line says how it went. Only while
    // canSummarize().
    void summarizeConversation();
    // "/fixar", "/fixar-global", "lembre que ...": the directive becomes a pinned memory
    // of the project of `tab` (its folder) or a global one, and the confirmation for the
    // status line comes back, whatever the store made of it. `tab` none: no tab is
    // selected.
    static QString applyPinDirective(const PinDirective &directive, const std::optional<TerminalTab> &tab,
                                     const AgentSessionServices &services);
    // What the run report ("Copiar relatório") tells of the tab and its agent, now.
    AgentRunReport::Snapshot runSnapshot() const;
    // The part of the report that needs no session: the application and `tab` (none: no
    // tab is selected), with the context a request of `request` would carry.
    static AgentRunReport::Snapshot tabSnapshot(const std::optional<TerminalTab> &tab,
                                                const AgentSessionServices &services, const QString &request = {});
    // Streamed text of the thinking card: appends a chunk, or replaces the whole text.
    void appendStream(const QString &chunk);
    void setStream(const std::optional<QString> &text);
    // The tool phase of a plan request failed and the plain request goes on.
    void reportFallback(const QString &status, const QString &phase, const QStringList &lines);
    // Whether `ticket` is still the current generation's or run's.
    bool isCurrentTicket(quint64 ticket) const;

Q_SIGNALS:
    void phaseChanged(AgentPhase phase);
    // agentStatus, errorMessage, suggestedCommand, start and end times.
    void statusChanged();
    void queueChanged();
    void streamAppended(const QString &chunk);
    void streamReset();
    void thinkingChanged();
    // The preview plan was shown or closed (previewPlan, guard results, risk, round).
    void planShown();
    // The execution plan as a whole was replaced or cleared.
    void executionPlanChanged();
    // One step of the execution plan was replaced in place, at `index`.
    void stepUpdated(int index);
    // agentResults, the running plan, the verdict and the rich output.
    void resultsChanged();
    void conversationChanged();
    // The sudo or missing-tool question opened or closed.
    void questionChanged();
    void browserChanged();
    void selectionChanged();
    // A file step of the run finished with affected paths.
    void fileMutated(const AgentFileMutation &mutation);
    // The dry-run confirmation opened or closed.
    void dryRunChanged();
    // isWorking() turned true (a generation, run or summary set out) or false (the last
    // one came back).
    void workingChanged(bool working);

private:
    friend class AgentSessionTestAccess;
    struct Private;
    struct Generated;

    // What the effects of one event act on: the request, its tab, its plan.
    struct EffectArgs;
    // Moves the phase by `kind` and returns the effects to carry out.
    AgentEffects raise(AgentEventKind kind);
    // The event of `kind` with the session's queue and chain as they stand.
    AgentEvent event(AgentEventKind kind) const;
    // As raise(), for an event with its own facts: none when the table refused it.
    std::optional<AgentEffects> offer(const AgentEvent &event);
    // Carries out every effect of a transition, in the table's order; the only place
    // where an effect is done.
    void apply(AgentEffects effects, const EffectArgs &args);
    QDateTime now() const;
    // Emits workingChanged() when isWorking() is no longer what it last said.
    void noteWork();
    const AgentSessionServices &services() const { return *m_services; }
    // The prompts' environment with the tab kinds of the services.
    PromptEnvironment promptEnvironment() const;
    MCPCallRisk::ReadOnlyHints mcpReadOnlyHints() const;

    void route(const TerminalTab &tab, const QString &text);
    void startPlanning(const TerminalTab &tab, const QString &text, const std::optional<QString> &amendingObjective);
    void onPlanGenerated(const Generated &generated);
    void decide(const TerminalTab &tab, const ApprovedPlanEnvelope &envelope,
                const QList<CommandGuard::GuardResult> &guardResults, const QString &userMessage,
                const std::optional<QString> &amendingObjective, qint64 round);
    // Checks the envelope against the live tab and starts the run; false when refused.
    bool handOff(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab);
    void startRun(const QString &userMessage, const TerminalTab &tab, const ApprovedPlanEnvelope &envelope);
    // The run's end as the executor reports it: a plan that left a WhatsApp send undone
    // may first bring the delivery's plan.
    void finishRun(const QString &summary, const std::optional<RichOutput> &richOutput);
    // `delivery`: the sends a plan left undone, as the chain's next round. `settled`: the
    // summary is the request's last word (a delivery's report): no round follows.
    void completeRun(const QString &summary, const std::optional<RichOutput> &richOutput,
                     const DeliveryProposal &delivery = {}, bool settled = false);
    void failRun(const QString &error);
    // The delivery's send calls as the chain's next round, for approval.
    void proposeDelivery(const TerminalTab &tab, const DeliveryProposal &delivery);
    void requestFollowUp(const TerminalTab &tab);
    void onFollowUpGenerated(const Generated &generated);
    enum class ChainEnd { done, noProgress };
    // `answer`: the follow-up plan without work that ended the chain, for the run log.
    void endChain(const QString &summary, ChainEnd how = ChainEnd::done,
                  const std::optional<AgentPlan> &answer = std::nullopt);
    // endChain() without its event: the summary, verdict, run log and queue of the end.
    void writeChainEnd(const QString &summary, ChainEnd how, const std::optional<AgentPlan> &answer);
    // Keeps the failed steps of the round that just ended in view for the next rounds.
    void keepEarlierFailures();
    // The verdict and summary a chain ends with, given every result of its rounds.
    void settleChain(const QList<StepResult> &chainResults);
    void afterRest();
    void reconcileQueueAfterSuccess(const QString &userMessage);
    void executeBrowserAgent(const QString &message, const TerminalTab &tab, std::shared_ptr<BrowserAgent> driver);
    void askBrowserApproval(const TerminalTab &tab, const QString &message, const BrowserAction &action,
                            std::function<void(bool approved)> answer);
    // Opens the dry-run confirmation of `plan`; answered `cancel` at once while one
    // waits, here or in another tab.
    void askDryRun(const ExecutionPlan &plan, std::function<void(DryRunDecision)> answer);
    void endBrowserRun();
    void cancelTask();
    void closePreview();

    // Run progress, posted by the run's thread.
    void applyStep(const StepResult &result);
    void applyExecutionStep(const ExecutionStep &step);
    void applyToolMissing(const ToolInstallRequest &request);
    void applySudoNeeded(const SudoPasswordRequest &request);

    QUuid m_tabId;
    std::shared_ptr<const AgentSessionServices> m_services;
    AgentPhase m_phase = AgentPhase::idle;
    AgentSessionState m_state;
    std::unique_ptr<Private> d;
};

} // namespace orv
