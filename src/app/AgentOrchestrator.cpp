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

namespace {

constexpr int kFailedBlocks = 2;

} // namespace

AgentOrchestrator::AgentOrchestrator(AppState &app, QObject *parent) : QObject(parent), m_app(app)
{
    setServices({});
    connect(&app.agents(), &AgentSessions::sessionAdded, this, [this](AgentSession *session) {
        const QUuid tabId = session->tabId();
        connect(session, &AgentSession::fileMutated, this,
                [this, tabId](const AgentFileMutation &mutation) { Q_EMIT agentFileMutated(mutation, tabId); });
    });
}

AgentOrchestrator::~AgentOrchestrator()
{
    // While the shells live: no run may wait on a confirmation, and every run stops.
    m_app.agents().stopAll();
}

AgentOrchestrator::Services AgentOrchestrator::completed(Services s)
{
    AppState &app = m_app;
    if (!s.liveTab)
        s.liveTab = [&app](const QUuid &tabId) { return app.tabList().tab(tabId); };
    if (!s.gitBranch)
        s.gitBranch = [](const TerminalTab &tab) { return GitState::currentBranch(tab.currentDirectory); };
    if (!s.terminal) {
        s.terminal = [&app](const TerminalTab &tab, const QString &folder) {
            return app.sessionManager().session(app.tabList().effectiveSessionId(tab), folder);
        };
    }
    if (!s.requestContext)
        s.requestContext = [this](const TerminalTab &tab, const QString &request) {
            return buildFullAgentContext(tab, request);
        };
    if (!s.router) {
        s.router = [&app] {
            PromptEnvironment environment = PromptEnvironment::standard();
            environment.tabKinds = app.sharedTabKinds();
            return makeAgentModelRouter(app.configStore(), app.llm(), environment);
        };
    }
    if (!s.tabKinds)
        s.tabKinds = app.sharedTabKinds();
    if (!s.writablePaths)
        s.writablePaths = [&app] { return app.configStore().get(Settings::autonomyWritablePaths); };
    if (!s.browserAgent)
        s.browserAgent = [this](const QUuid &tabId) { return m_browserAgents.value(tabId).lock(); };
    if (!s.appendHistory)
        s.appendHistory = [this](const HistoryEntry &entry) { appendHistory(entry); };
    if (!s.pinMemory) {
        s.pinMemory = [](const QString &text, const std::optional<QString> &projectPath) {
            (void)MemoryStore::shared().add(text, MemoryCategory::preference, MemorySource::explicit_, true,
                                            projectPath);
        };
    }
    if (!s.performAction) {
        s.performAction = [&app](const QUuid &, const AgentActionRequest &request) {
            if (request.kind == AgentActionRequest::Kind::openTerminal)
                app.createTab(request.folder, false);
        };
    }
    return s;
}

void AgentOrchestrator::setServices(Services services)
{
    m_app.agents().setServices(completed(std::move(services)));
}

// ---- Requests and queues ----------------------------------------------------------------

void AgentOrchestrator::submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments)
{
    if (const auto id = m_app.activeTabId())
        submitOrEnqueue(*id, text, attachments);
}

void AgentOrchestrator::submitOrEnqueue(const QUuid &tabId, const QString &text,
                                        const QList<FileAttachment> &attachments)
{
    const std::optional<TerminalTab> tab = m_app.tabList().tab(tabId);
    if (tab)
        m_app.agents().ensure(tabId)->submit(*tab, text, attachments);
}

void AgentOrchestrator::startRoutine(const std::function<QString(const QString &folder)> &renderPrompt)
{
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
    if (const auto tab = tabWithPendingPreview())
        return tab->approvalMode;
    if (const auto active = m_app.activeTab())
        return active->approvalMode;
    return ApprovalMode::alwaysAsk;
}

bool AgentOrchestrator::revealPendingApproval(const QUuid &tabId)
{
    m_app.selectTab(tabId);
    const auto session = m_app.agents().find(tabId);
    if (!session || !session->isShowingPlanPreview())
        return false;
    Q_EMIT planPreviewFocusRequested(tabId);
    return true;
}

void AgentOrchestrator::approvePlanPreview()
{
    if (const auto tab = tabWithPendingPreview())
        m_app.agents().ensure(tab->id)->approvePreview();
}

void AgentOrchestrator::dismissPlanPreview()
{
    const auto pending = tabWithPendingPreview();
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
    if (agent)
        m_browserAgents.insert(tabId, agent);
    else
        m_browserAgents.remove(tabId);
}

void AgentOrchestrator::clearBrowserAgent(const QUuid &tabId, const BrowserAgent *agent)
{
    const auto it = m_browserAgents.constFind(tabId);
    if (it == m_browserAgents.cend())
        return;
    const std::shared_ptr<BrowserAgent> current = it->lock();
    if (!current || current.get() == agent)
        m_browserAgents.remove(tabId);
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
    m_app.agents().approveDryRun();
}

void AgentOrchestrator::cancelDryRun()
{
    m_app.agents().cancelDryRun();
}

// ---- Between runs -----------------------------------------------------------------------

QString AgentOrchestrator::applyPinDirective(const PinDirective &directive)
{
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

void AgentOrchestrator::appendHistory(const HistoryEntry &entry)
{
    HistoryState &history = m_app.history();
    history.append(entry);
    if (!entry.tabId || entry.type != HistoryEntryType::agentPlan)
        return;
    QList<ConversationTitler::Entry> entries;
    entries.reserve(history.entries().size());
    for (const HistoryEntry &e : history.entries())
        entries.append({e.tabId, e.type == HistoryEntryType::agentPlan, e.userInput});
    if (!m_titler) {
        m_titler = std::make_unique<ConversationTitler>(m_app.configStore(), ConversationTitleStore::shared(),
                                                        m_app.agents().services().router());
    }
    m_titler->updateTitleIfNeeded(*entry.tabId, entries);
}

// ---- Context and report -----------------------------------------------------------------

QString AgentOrchestrator::buildFullAgentContext(const TerminalTab &tab, const QString &userMessage) const
{
    RequestContext::Sources sources;
    sources.userMessage = userMessage;
    sources.tabMode = tab.tabMode;
    // The tab's own block, as its kind registered it.
    if (const auto &context = m_app.tabKinds().kind(tab.tabMode).context) {
        const QUuid pane = m_app.tabList().focusedMosaicPaneIds().value(tab.id);
        const auto session = m_app.agents().find(tab.id);
        sources.modeContext = context({tab, pane.isNull() ? std::nullopt : std::optional(pane), userMessage,
                                       session ? session->state().explorerSelectionPaths : QStringList()});
    }
    // Open editors are described from their buffers (unsaved edits included).
    GlobalContextServices editorServices;
    EditorState &editors = m_app.editors();
    editorServices.editorBlock = [&editors](const TerminalTab &t, const QString &label, int maxBytes) {
        return editors.promptBlock(t, label, maxBytes);
    };
    editorServices.editorFullText = [&editors](const TerminalTab &t) { return editors.fullTextForShare(t); };
    editorServices.deliveryIntent = [](const QString &request) {
        return toRaw(WhatsAppSummaryBuilder::deliveryIntent(request));
    };
    editorServices.cleanRecipientName = &WhatsAppSummaryBuilder::cleanRecipientName;
    editorServices.chunks = &WhatsAppMessageChunker::chunks;
    sources.globalContext = GlobalContextBuilder::globalContext(userMessage, tab, m_app.activeTabId(), m_app.tabs(),
                                                                m_app.agents().browserURL(), editorServices);
    // Only the tab's own registered shell: asking must not start one.
    if (const auto session = m_app.sessionManager().find(tab.id)) {
        for (const TerminalBlock &block : session->blockRecorder()->blocks()) {
            if (block.exitCode && *block.exitCode != 0)
                sources.failedBlocks.append(block);
        }
        sources.failedBlocks =
            sources.failedBlocks.mid(std::max<qsizetype>(0, sources.failedBlocks.size() - kFailedBlocks));
    }
    sources.secrets = &m_app.sessionSecrets();
    QString context = RequestContext::assemble(sources);
    // An earlier WhatsApp send that did not finish is put before the model again.
    if (const auto session = m_app.agents().find(tab.id)) {
        if (const auto pending = WhatsAppDeliveryOrchestrator::buildPendingContextBlock(
                userMessage, session->state().conversationTurns, context))
            context += QStringLiteral("\n\n") + *pending;
    }
    // The built-in scenarios that fit the request, with the MCP tools at hand.
    QList<ProfessionalScenarioRouter::AvailableTool> tools;
    for (const MCPTool &tool : MCPManager::shared().availableTools())
        tools.append({tool.serverName, tool.name});
    const QString scenarios = ProfessionalScenarioRouter::buildScenarioBlock(userMessage, tab.tabMode, tools);
    if (!scenarios.isEmpty())
        context += QStringLiteral("\n\n") + scenarios;
    return context;
}

AgentRunReport::Snapshot AgentOrchestrator::makeAgentRunSnapshot() const
{
    if (const auto session = m_app.agents().activeSession())
        return session->runSnapshot();
    return AgentSession::tabSnapshot(m_app.activeTab(), m_app.agents().services());
}

} // namespace orv
