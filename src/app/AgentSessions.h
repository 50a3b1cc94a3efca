#pragma once
// The agent session of every tab, by tab id, the services they share, and the selected
// tab's session as the views read it. Reading never makes a session: a tab without one
// reads as idle, with empty fields. ensure() makes it on first use.
//
// Views that show the selected tab follow the active...() signals: each is one of the
// selected session's own signals, passed on only while that session is selected, so a
// change in another tab touches no view of the selected one. activeSessionChanged()
// says that the selected session is another one (or was made): read everything again.
// Views of every tab (the tab strip) follow sessionPhaseChanged/sessionStatusChanged.
//
// A GUI-thread object. The sessions are shared: a run's callbacks find theirs gone
// once the tab has closed.
#include "agent/AgentSession.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class BrowserAgent;
class TabListState;
struct AgentFileMutation;
struct PinDirective;
struct Routine;

// Progress of the selected tab's run, as the run badge shows it.
struct AgentRunProgress {
    qint64 finished = 0;
    qint64 total = 0;
    bool operator==(const AgentRunProgress &) const = default;
};

class AgentSessions : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Selects a tab the way the application does (a routine moves to the tab it runs on).
    using SelectTab = std::function<void(const QUuid &tabId)>;

    // `tabs` tells which tab is selected and which are open; `services` are what every
    // session uses, fixed for the sessions' life (their clock is `clock` unless they bring
    // one); the clock is the system clock when empty. Without `selectTab` a routine runs
    // on its tab unselected.
    explicit AgentSessions(const TabListState &tabs, AgentSessionServices services = {}, Clock clock = {},
                           SelectTab selectTab = {}, QObject *parent = nullptr);
    ~AgentSessions() override;

    // The services every session uses, as the sessions were made with them.
    const AgentSessionServices &services() const { return *m_services; }

    // ---- Any tab --------------------------------------------------------------------
    std::shared_ptr<AgentSession> find(const QUuid &tabId) const;
    std::shared_ptr<AgentSession> ensure(const QUuid &tabId);
    // Cancels the tab's run and forgets its session.
    void remove(const QUuid &tabId);
    QList<std::shared_ptr<AgentSession>> all() const;
    // Open tabs whose agent is busy.
    qint64 runningCount() const;
    // Stores the standardised, sorted, distinct paths for the tab's agent.
    void updateExplorerSelection(const QUuid &tabId, const QStringList &paths);

    // ---- Requests and queues ----------------------------------------------------------
    // For the selected tab: starts the request when its agent is free, else queues it.
    void submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments = {});
    void submitOrEnqueue(const QUuid &tabId, const QString &text, const QList<FileAttachment> &attachments = {});
    // A stored routine as a request: on the selected tab when it takes requests, else on
    // the first tab that does (which gets selected); `renderPrompt` turns that tab's
    // folder into the text. Without any tab nothing is asked.
    void startRoutine(const std::function<QString(const QString &folder)> &renderPrompt);
    // The routine's request text for that folder.
    void startRoutine(const Routine &routine);
    void removeQueued(const QUuid &id, const QUuid &tabId);
    void updateQueued(const QUuid &id, const QUuid &tabId, const QString &text);
    void moveQueued(const QUuid &id, const QUuid &relativeTo, RunOrchestration::QueueMovePosition position,
                    const QUuid &tabId);
    void resumeQueue(const QUuid &tabId);
    void discardQueue(const QUuid &tabId);

    // ---- The plan preview --------------------------------------------------------------
    // The tab whose preview waits: the selected tab's, else the first in tab order.
    std::optional<TerminalTab> tabWithPendingPreview() const;
    void approvePlanPreview();
    // The waiting preview's, else the selected tab's.
    void dismissPlanPreview();
    // Runs an approved envelope in `tab` when it is the one that tab previews; an
    // envelope of another tab is refused with a message on `tab`.
    void executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab);

    // ---- The selected tab -----------------------------------------------------------
    std::shared_ptr<AgentSession> activeSession() const;
    std::optional<QString> agentStatus() const;
    QList<StepResult> agentResults() const;
    std::optional<QString> errorMessage() const;
    std::optional<SuggestedCommand> suggestedCommand() const;
    bool isShowingSudoPrompt() const;
    // Seconds from the start of the run to its end, or to now while it runs.
    std::optional<double> agentElapsedTime() const;
    std::optional<AgentRunProgress> agentRunProgress() const;
    bool isAgentRunning() const;
    std::optional<RichOutput> lastRichOutput() const;
    std::optional<QDateTime> agentStartTime() const;
    std::optional<QUrl> browserURL() const;
    bool isShowingPlanPreview() const;
    std::optional<AgentPlan> previewPlan() const;
    std::optional<PlanVerdict> planVerdict() const;
    std::optional<AgentPlan> runningPlan() const;
    qint64 runningPlanRound() const;
    std::optional<QString> thinkingPhase() const;
    QStringList thinkingDetails() const;
    std::optional<QString> streamingText() const;
    bool isShowingToolInstall() const;

    // Writes to the selected tab's session (made on first use); dropped without one.
    void setAgentStatus(const std::optional<QString> &value);
    void setAgentResults(const QList<StepResult> &value);
    void setErrorMessage(const std::optional<QString> &value);
    void setSuggestedCommand(const std::optional<SuggestedCommand> &value);
    void openBrowser(const QUrl &url);
    void closeBrowser();
    void clearActiveTabConversation();
    // Stops the selected tab's run; requests still waiting are paused with a question.
    void cancelAgent();
    // Stops the runs of every tab (at termination, after the tabs were saved).
    void cancelAllAgents();
    void respondToToolInstall(ToolInstallResponse response);
    void respondToSudo(const SudoPasswordResponse &response);
    // A pin directive of the input bar, kept for the selected tab's project (or
    // globally); the confirmation line.
    QString applyPinDirective(const PinDirective &directive);
    // The selected tab is idle, its queue empty, and it holds at least two turns.
    bool canSummarizeActiveTab() const;
    // Condenses the selected tab's turns into one "Resumo da sessão" turn, in the background.
    void summarizeActiveTabConversation();
    // The selected tab's run report (its session's snapshot; a tab without one reads as
    // idle).
    AgentRunReport::Snapshot activeRunSnapshot() const;
    QString runReportMarkdown() const;

    // ---- The embedded browser's page drivers -----------------------------------------
    // The browser attaches the page driver of a tab's web view when it is made and
    // detaches it (null) when it goes; held weakly.
    void setBrowserAgent(const QUuid &tabId, const std::shared_ptr<BrowserAgent> &agent);
    // Detaches the tab's driver only when it is `agent` (or already gone): a pane that
    // closes after a newer one attached leaves the newer one in place.
    void clearBrowserAgent(const QUuid &tabId, const BrowserAgent *agent);
    // The tab's driver; none when no page of it is alive.
    std::shared_ptr<BrowserAgent> browserAgent(const QUuid &tabId) const;

    // ---- The dry-run confirmation: one for the application --------------------------
    // The plan of the tab whose confirmation waits; none when none does.
    std::optional<ExecutionPlan> pendingDryRunPlan() const;
    bool isShowingDryRunPreview() const;
    // The confirmation's buttons; nothing when none waits.
    void approveDryRun();
    void cancelDryRun();

    // Before the shells go: a waiting confirmation is answered `cancel` and every run,
    // generation and summary is stopped.
    void stopAll();

Q_SIGNALS:
    void sessionAdded(AgentSession *session);
    // A run's file step finished with affected paths; file views refresh on it.
    void agentFileMutated(const AgentFileMutation &mutation, const QUuid &tabId);
    // The number of busy tabs changed (the launcher badge).
    void runningCountChanged(qint64 count);
    // Any tab's phase or status line changed.
    void sessionPhaseChanged(const QUuid &tabId);
    void sessionStatusChanged(const QUuid &tabId);
    // A tab's dry-run confirmation opened or closed.
    void dryRunChanged();

    // The selected tab's session is another one, or it was just made.
    void activeSessionChanged();
    void activePhaseChanged(AgentPhase phase);
    void activeStatusChanged();
    void activeQueueChanged();
    void activeStreamAppended(const QString &chunk);
    void activeStreamReset();
    void activeThinkingChanged();
    void activePlanShown();
    void activeExecutionPlanChanged();
    void activeStepUpdated(int index);
    void activeResultsChanged();
    void activeConversationChanged();
    void activeQuestionChanged();
    void activeBrowserChanged();

private:
    void followSelection();
    QDateTime now() const;

    const TabListState &m_tabs;
    Clock m_clock;
    SelectTab m_selectTab;
    std::shared_ptr<AgentSessionServices> m_services;
    QHash<QUuid, std::shared_ptr<AgentSession>> m_sessions;
    qint64 m_runningCount = 0;
    AgentSession *m_followed = nullptr;
    QList<QMetaObject::Connection> m_followConnections;
    QHash<QUuid, std::weak_ptr<BrowserAgent>> m_browserAgents;
};

} // namespace orv
