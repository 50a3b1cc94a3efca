#pragma once
// Wires the tabs' agent sessions (AgentSessions, AgentSession) to the application: it
// gives the sessions their services (the live tab, its shell, the request context, the
// model router, the run's backends, the one dry-run confirmation of the application,
// the in-app notices), routes the views' decisions about the selected tab to its
// session, and keeps what belongs to no single tab: the dry-run slot, the page drivers
// of the embedded browser, routines, pin directives, the tab summary and the run report.
//
// A GUI-thread object.
#include "agent/AgentRunReport.h"
#include "agent/AgentSessionServices.h"
#include "agent/PinDirectiveParser.h"
#include "agent/RunOrchestration.h"
#include "ai/ConversationTitler.h"
#include "models/ApprovalMode.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/ExecutionPlan.h"
#include "models/FileAttachment.h"
#include "models/TerminalTab.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class AppState;
class BrowserAgent;
struct AgentFileMutation;
struct Routine;

class AgentOrchestrator : public QObject {
    Q_OBJECT
public:
    explicit AgentOrchestrator(AppState &app, QObject *parent = nullptr);
    ~AgentOrchestrator() override;

    // ---- Requests and queues ---------------------------------------------------------
    // For the active tab: starts the request when its agent is free, else queues it.
    void submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments = {});
    void submitOrEnqueue(const QUuid &tabId, const QString &text, const QList<FileAttachment> &attachments = {});
    // A stored routine as a request: on the active tab when it can run the agent, else on
    // the first tab that can; `renderPrompt` turns the chosen tab's folder into the text.
    void startRoutine(const std::function<QString(const QString &folder)> &renderPrompt);
    // The routine's request text for that folder.
    void startRoutine(const Routine &routine);
    void removeQueued(const QUuid &id, const QUuid &tabId);
    void updateQueued(const QUuid &id, const QUuid &tabId, const QString &text);
    void moveQueued(const QUuid &id, const QUuid &relativeTo, RunOrchestration::QueueMovePosition position,
                    const QUuid &tabId);
    void pauseQueue(const QUuid &tabId, const QString &reason);
    void resumeQueue(const QUuid &tabId);
    void discardQueue(const QUuid &tabId);
    void advanceQueueIfPossible(const QUuid &tabId);

    // ---- The plan preview ------------------------------------------------------------
    // The tab whose preview waits: the active tab's, else the first in tab order.
    std::optional<TerminalTab> tabWithPendingPreview() const;
    ApprovalMode previewApprovalMode() const;
    void approvePlanPreview();
    void dismissPlanPreview();
    // Selects the tab; true when it shows a preview (the view then brings it forward).
    bool revealPendingApproval(const QUuid &tabId);
    // Runs an approved envelope in `tab` when it is the one that tab previews; an
    // envelope of another tab is refused with a message on `tab`.
    void executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab);

    // ---- The browser agent -------------------------------------------------------------
    // The embedded browser attaches the page driver of a tab's web view when it is made
    // and detaches it (null) when it goes; held weakly.
    void setBrowserAgent(const QUuid &tabId, const std::shared_ptr<BrowserAgent> &agent);
    // Detaches the tab's driver only when it is `agent` (or already gone): a pane that
    // closes after a newer one attached leaves the newer one in place.
    void clearBrowserAgent(const QUuid &tabId, const BrowserAgent *agent);

    // ---- Stopping and the user's replies ---------------------------------------------
    void cancelAgent();
    void cancelAllAgents();
    void respondToToolInstall(ToolInstallResponse response);
    void respondToSudo(const SudoPasswordResponse &response);
    void approveDryRun();
    void cancelDryRun();

    // ---- Between runs -----------------------------------------------------------------
    QString applyPinDirective(const PinDirective &directive);
    // The active tab is idle, its queue empty, and it holds at least two turns.
    bool canSummarizeActiveTab() const;
    // Condenses the active tab's turns into one "Resumo da sessão" turn, in the background.
    void summarizeActiveTabConversation();

    // ---- The run report and context --------------------------------------------------
    AgentRunReport::Snapshot makeAgentRunSnapshot() const;
    QString runReportMarkdown() const { return AgentRunReport::markdown(makeAgentRunSnapshot()); }

Q_SIGNALS:
    // A run's file step finished with affected paths; file views refresh on it.
    void agentFileMutated(const AgentFileMutation &mutation, const QUuid &tabId);
    void planPreviewFocusRequested(const QUuid &tabId);

private:
    AppState &m_app;
};

} // namespace orv
