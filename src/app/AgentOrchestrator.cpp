/*
 * Turns calls from the views into calls on the agent session of one tab. Calls that name a tab go
 * to that tab's session, and the others work on the selected tab or on the tab whose plan preview
 * waits. No run state is held here: every method reads the tabs and sessions afresh through the
 * application state. Sessions are reached in two ways, ensure(), which makes a missing one, and
 * find() or activeSession(), whose null result turns the call into a no-op or a fallback. File
 * changes travel the other way, from each session out through a signal of this object.
 */
#include "app/AgentOrchestrator.h"

#include "app/GitState.h"

#include "agent/AgentModelRouter.h"
#include "agent/GlobalContextBuilder.h"
#include "agent/ProfessionalScenarioRouter.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptEnvironment.h"
#include "agent/TabKindRegistry.h"
#include "ai/ConversationTitleStore.h"
#include "agent/RequestContext.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/EditorState.h"
#include "app/HistoryState.h"
#include "app/TabListState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/McpSettings.h"
#include "mcp/MCPManager.h"
#include "memory/MemoryStore.h"
#include "models/Routine.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "whatsapp/WhatsAppDeliveryOrchestrator.h"
#include "whatsapp/WhatsAppSummaryBuilder.h"
#include "mcp/WhatsAppMessageChunker.h"

#include <QCoreApplication>

namespace orv {

AgentOrchestrator::AgentOrchestrator(AppState &app, QObject *parent) : QObject(parent), m_app(app)
{
    // The relay is set up as each session is announced, so this object has to exist before the
    // first session is made; earlier ones would not be relayed.
    connect(&app.agents(), &AgentSessions::sessionAdded, this, [this](AgentSession *session) {
        // The id is copied out now so that the inner lambda carries a value and does not have to
        // reach back into the session.
        const QUuid tabId = session->tabId();
        connect(session, &AgentSession::fileMutated, this,
                [this, tabId](const AgentFileMutation &mutation) { Q_EMIT agentFileMutated(mutation, tabId); });
    });
}

// Needs the application state and its sessions to be still alive, so this object has to be
// destroyed before them.
AgentOrchestrator::~AgentOrchestrator()
{
    // While the shells live: no run may wait on a confirmation, and every run stops.
    m_app.agents().stopAll();
}

// ---- Requests and queues ----------------------------------------------------------------

void AgentOrchestrator::submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments)
{
    // With no tab selected the text and its attachments are dropped without a message.
    if (const auto id = m_app.activeTabId())
        submitOrEnqueue(*id, text, attachments);
}

void AgentOrchestrator::submitOrEnqueue(const QUuid &tabId, const QString &text,
                                        const QList<FileAttachment> &attachments)
{
    // The tab is looked up before ensure(), so an unknown id does not leave a session behind for a
    // tab that does not exist.
    const std::optional<TerminalTab> tab = m_app.tabList().tab(tabId);
    if (tab)
        m_app.agents().ensure(tabId)->submit(*tab, text, attachments);
}

void AgentOrchestrator::startRoutine(const std::function<QString(const QString &folder)> &renderPrompt)
{
    // Picks the tab first and renders the text afterwards, because the prompt depends on the
    // chosen tab's folder. A selected tab that takes requests is kept, even when others before it
    // in the list do too.
    const auto active = m_app.activeTab();
    const TabKindRegistry &kinds = m_app.tabKinds();
    if (!active || !kinds.kind(active->tabMode).takesRequests) {
        for (const TerminalTab &tab : m_app.tabs()) {
            if (kinds.kind(tab.tabMode).takesRequests) {
                m_app.selectTab(tab.id);
                break;
            }
        }
    }
    // Read again because the loop may have changed the selection. If no tab takes requests, this
    // is still the tab that was selected before, and the request goes to it. Without a tab the
    // default directory stands in for the folder, but the submit below still needs a selected tab.
    const auto chosen = m_app.activeTab();
    const QString folder = chosen ? chosen->currentDirectory : m_app.configStore().get(Settings::defaultDirectory);
    submitOrEnqueue(renderPrompt(folder));
}

void AgentOrchestrator::startRoutine(const Routine &routine)
{
    startRoutine([routine](const QString &folder) { return routine.prompt(folder); });
}

void AgentOrchestrator::removeQueued(const QUuid &id, const QUuid &tabId)
{
    // Removing, resuming and discarding go through ensure(), so they make a session for a tab that
    // has none. Updating, moving, pausing and advancing use find() and do nothing there.
    m_app.agents().ensure(tabId)->removeQueued(id);
}

void AgentOrchestrator::updateQueued(const QUuid &id, const QUuid &tabId, const QString &text)
{
    if (const auto session = m_app.agents().find(tabId))
        session->updateQueued(id, text);
}

void AgentOrchestrator::moveQueued(const QUuid &id, const QUuid &relativeTo,
                                   RunOrchestration::QueueMovePosition position, const QUuid &tabId)
{
    if (const auto session = m_app.agents().find(tabId))
        session->moveQueued(id, relativeTo, position);
}

void AgentOrchestrator::pauseQueue(const QUuid &tabId, const QString &reason)
{
    if (const auto session = m_app.agents().find(tabId))
        session->pauseQueue(reason);
}

void AgentOrchestrator::resumeQueue(const QUuid &tabId)
{
    m_app.agents().ensure(tabId)->resumeQueue();
}

void AgentOrchestrator::discardQueue(const QUuid &tabId)
{
    m_app.agents().ensure(tabId)->discardQueue();
}

void AgentOrchestrator::advanceQueueIfPossible(const QUuid &tabId)
{
    // Only asks; whether the next queued request may start is decided inside the session.
    if (const auto session = m_app.agents().find(tabId))
        session->advanceQueue();
}

// ---- Plan preview -----------------------------------------------------------------------

std::optional<TerminalTab> AgentOrchestrator::tabWithPendingPreview() const
{
    const auto showing = [this](const QUuid &id) {
        const auto session = m_app.agents().find(id);
        return session && session->isShowingPlanPreview();
    };
    // The selected tab wins over earlier ones in the list. With previews on tabs 1 and 3 and tab 3
    // selected, tab 3 is returned; with tab 2 selected, tab 1 is.
    if (const auto active = m_app.activeTab(); active && showing(active->id))
        return active;
    for (const TerminalTab &tab : m_app.tabs()) {
        if (showing(tab.id))
            return tab;
    }
    return std::nullopt;
}

ApprovalMode AgentOrchestrator::previewApprovalMode() const
{
    // The mode comes from the tab that owns the preview, which need not be the selected one.
    // Without any tab the strictest answer, asking every time, is given.
    if (const auto tab = tabWithPendingPreview())
        return tab->approvalMode;
    if (const auto active = m_app.activeTab())
        return active->approvalMode;
    return ApprovalMode::alwaysAsk;
}

bool AgentOrchestrator::revealPendingApproval(const QUuid &tabId)
{
    // The selection moves before the check, so it has changed even when the result is false.
    m_app.selectTab(tabId);
    const auto session = m_app.agents().find(tabId);
    if (!session || !session->isShowingPlanPreview())
        return false;
    Q_EMIT planPreviewFocusRequested(tabId);
    return true;
}

void AgentOrchestrator::approvePlanPreview()
{
    // Acts on the same tab that tabWithPendingPreview() reports to the views, so approval can
    // reach a tab in the background.
    if (const auto tab = tabWithPendingPreview())
        m_app.agents().ensure(tab->id)->approvePreview();
}

void AgentOrchestrator::dismissPlanPreview()
{
    const auto pending = tabWithPendingPreview();
    // With no preview waiting, the dismissal still goes to the selected tab's session, unlike
    // approval, which then does nothing.
    const auto tab = pending ? pending : m_app.activeTab();
    if (tab)
        m_app.agents().ensure(tab->id)->dismissPreview();
}

void AgentOrchestrator::executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab)
{
    m_app.agents().ensure(tab.id)->executeApprovedPlan(envelope, tab);
}

void AgentOrchestrator::setBrowserAgent(const QUuid &tabId, const std::shared_ptr<BrowserAgent> &agent)
{
    m_app.agents().setBrowserAgent(tabId, agent);
}

void AgentOrchestrator::clearBrowserAgent(const QUuid &tabId, const BrowserAgent *agent)
{
    m_app.agents().clearBrowserAgent(tabId, agent);
}

// ---- Stopping and the user's replies ----------------------------------------------------

void AgentOrchestrator::cancelAgent()
{
    m_app.agents().cancelAgent();
}

void AgentOrchestrator::cancelAllAgents()
{
    m_app.agents().cancelAllAgents();
}

void AgentOrchestrator::respondToToolInstall(ToolInstallResponse response)
{
    // Replies go to the tab selected at the moment of the call. They never make a session, since
    // one that does not exist cannot be waiting for an answer.
    if (const auto session = m_app.agents().activeSession())
        session->respondToToolInstall(response);
}

void AgentOrchestrator::respondToSudo(const SudoPasswordResponse &response)
{
    if (const auto session = m_app.agents().activeSession())
        session->respondToSudo(response);
}

void AgentOrchestrator::approveDryRun()
{
    // Not tied to the selected tab: AgentSessions looks through all sessions for the one that
    // shows the confirmation.
    m_app.agents().approveDryRun();
}

void AgentOrchestrator::cancelDryRun()
{
    m_app.agents().cancelDryRun();
}

// ---- Between runs -----------------------------------------------------------------------

QString AgentOrchestrator::applyPinDirective(const PinDirective &directive)
{
    // Works from the tab and the shared services alone, so a directive can be applied to a tab
    // that has no session yet.
    return AgentSession::applyPinDirective(directive, m_app.activeTab(), m_app.agents().services());
}

bool AgentOrchestrator::canSummarizeActiveTab() const
{
    const auto session = m_app.agents().activeSession();
    return session && session->canSummarize();
}

void AgentOrchestrator::summarizeActiveTabConversation()
{
    if (const auto session = m_app.agents().activeSession())
        session->summarizeConversation();
}

AgentRunReport::Snapshot AgentOrchestrator::makeAgentRunSnapshot() const
{
    if (const auto session = m_app.agents().activeSession())
        return session->runSnapshot();
    // A tab that has not had a session still gets a report, built from the tab itself. The tab
    // passed here may be empty when nothing is selected.
    return AgentSession::tabSnapshot(m_app.activeTab(), m_app.agents().services());
}

} // namespace orv
