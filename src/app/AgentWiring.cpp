/*
 * Gives the tabs' agent sessions their hooks into the application state and writes the context
 * text that goes with a request. agentSessionServices() fills one struct of lambdas that hold
 * pointers to the state's parts and look things up when called, so the state and the backends must
 * outlive the sessions. Its request hook leads to buildFullAgentContext(), which collects the
 * sources, has RequestContext assemble them, then appends the blocks that come last. The history
 * hook is the one that keeps something between calls, a titler made when first needed.
 */
#include "app/AgentWiring.h"

#include "agent/AgentModelRouter.h"
#include "agent/GlobalContextBuilder.h"
#include "agent/ProfessionalScenarioRouter.h"
#include "agent/PromptEnvironment.h"
#include "agent/RequestContext.h"
#include "agent/TabKindRegistry.h"
#include "ai/ConversationTitleStore.h"
#include "ai/ConversationTitler.h"
#include "app/AgentNotificationCenter.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/AreaServices.h"
#include "app/ContentStores.h"
#include "app/EditorState.h"
#include "app/GitState.h"
#include "app/HistoryState.h"
#include "app/TabListState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/McpSettings.h"
#include "mcp/MCPManager.h"
#include "mcp/WhatsAppMessageChunker.h"
#include "memory/MemoryStore.h"
#include "platform/PathProbe.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "whatsapp/WhatsAppDeliveryOrchestrator.h"
#include "whatsapp/WhatsAppSummaryBuilder.h"

#include <QPointer>

namespace orv {

namespace {

// How many of the tab's last failed commands a request's context carries.
constexpr int kContextFailedBlocks = 2;

// A finished request joins the conversation history, and its tab's conversation may
// get a title (asked over the sessions' own router, made on the first run).
std::function<void(const HistoryEntry &)> historyHook(AppState &state)
{
    // std::function needs a copyable callable and a unique_ptr is not one. The shared holder also
    // lets every copy of the hook use the same titler once one copy has made it.
    auto titler = std::make_shared<std::unique_ptr<ConversationTitler>>();
    return [&state, titler](const HistoryEntry &entry) {
        HistoryState &history = state.history();
        history.append(entry);
        // An entry without a tab, or of another type than agentPlan, is stored in the history but
        // never leads to a title.
        if (!entry.tabId || entry.type != HistoryEntryType::agentPlan)
            return;
        QList<ConversationTitler::Entry> entries;
        entries.reserve(history.entries().size());
        // Entries of all tabs are passed on, so each carries its tab id and whether it is an agent
        // plan.
        for (const HistoryEntry &e : history.entries())
            entries.append({e.tabId, e.type == HistoryEntryType::agentPlan, e.userInput});
        // Cannot be made earlier: AppState calls agentSessionServices() while it is still
        // constructing the AgentSessions that agents() returns.
        if (!*titler) {
            *titler = std::make_unique<ConversationTitler>(state.configStore(), state.areas().conversationTitles(),
                                                           state.agents().services().router());
        }
        (*titler)->updateTitleIfNeeded(*entry.tabId, entries);
    };
}

} // namespace

// AppState's constructor runs this before its sessions and editors exist. Code that runs directly
// here may use only parts made earlier; agents() and editors() may be reached only inside a hook,
// which runs later.
AgentSessionServices agentSessionServices(AppState &state, const AgentBackends &backends)
{
    AgentSessionServices s;
    AppState *app = &state;
    // Looked up by id on each call, so a run gets the tab as it is now and not the copy it started
    // with.
    s.liveTab = [app](const QUuid &tabId) { return app->tabList().tab(tabId); };
    s.terminal = [app](const TerminalTab &tab, const QString &folder) {
        return app->sessionManager().session(app->tabList().effectiveSessionId(tab), folder);
    };
    // The manager's pointer is copied because `backends` is a reference that may be a temporary,
    // as with the default argument.
    s.requestContext = [app, mcp = backends.mcp](const TerminalTab &tab, const QString &request) {
        return buildFullAgentContext(*app, tab, request, mcp);
    };
    s.personalization = state.areas().personalization();
    // This and the personalization must be set before the router hook below, which captures copies
    // of both; set afterwards, they would not reach it.
    s.prompts = PromptStores{&state.configStore(), backends.skills, state.areas().agentScratch()};
    // Each call builds a new environment and router, so nothing built here is shared between
    // callers.
    s.router = [app, tools = backends.planningTools, personalization = s.personalization, prompts = s.prompts] {
        PromptEnvironment environment = PromptEnvironment::standard(personalization, prompts);
        environment.tabKinds = app->sharedTabKinds();
        return makeAgentModelRouter(app->configStore(), app->llm(), environment, {}, tools);
    };
    s.executorServices = backends.executorServices;
    // Read on every call, so a changed setting counts from the next question on.
    s.writablePaths = [app] { return app->configStore().get(Settings::autonomyWritablePaths); };
    s.tabKinds = state.sharedTabKinds();

    s.browserAgent = [app](const QUuid &tabId) { return app->agents().browserAgent(tabId); };
    AgentNotificationCenter *inbox = &state.notifications();
    s.postApprovalPending = [inbox](const QUuid &tabId, const QString &title) {
        inbox->postApprovalPending(tabId, title);
    };
    s.removeApprovalNotifications = [inbox](const QUuid &tabId) {
        inbox->remove(AgentNotificationCenter::approvalId(tabId));
    };
    // Whether the folder holds a ".git" is asked of the path probe, never on this thread.
    s.postReviewReady = [inbox, probe = &state.pathProbe()](const QUuid &tabId, const QString &title,
                                                            const QString &folder) {
        // The answer arrives in a callback, so the tab id, title and folder are captured by value.
        probe->check({folder}, inbox, [inbox, tabId, title, folder](const PathProbe::FactsByPath &facts) {
            if (facts.value(folder).hasGitEntry)
                inbox->postReviewReady(tabId, title);
        });
    };
    s.appendHistory = historyHook(state);
    // openTerminal is the one kind handled here; any other request passes without effect. The new
    // tab takes the request's folder, and the id of the asking tab is not used.
    s.performAction = [app](const QUuid &, const AgentActionRequest &request) {
        if (request.kind == AgentActionRequest::Kind::openTerminal)
            app->openTab(TabMode::terminal, request.folder, false);
    };
    s.gitBranch = [](const TerminalTab &tab) { return GitState::currentBranch(tab.currentDirectory); };

    // Without a manager these three hooks stay empty functions, and calling an empty std::function
    // throws, so a caller has to test them first.
    if (MCPManager *mcp = backends.mcp) {
        ConfigStore *config = &state.configStore();
        s.mcpToolsContext = [mcp, config](const QString &request) {
            return mcp->buildToolsContext(request, config->get(Settings::mcpServers));
        };
        s.mcpReadOnlyHints = [mcp] { return mcp->readOnlyHints(); };
        // Copies the router hook, so it must come after s.router is set. Each delivery calls it
        // for a router to summarize with, using the provider and model of the request's tab.
        s.directDelivery = [mcp, router = s.router](const TerminalTab &tab, const QString &request,
                                                    const QString &contextExtra,
                                                    const QList<ConversationTurn> &priorTurns, bool afterPlan,
                                                    std::function<void(DeliveryProposal)> answer) {
            using namespace WhatsAppDeliveryOrchestrator;
            planDirectDelivery(*mcp, afterPlan ? DeliveryPhase::fallback : DeliveryPhase::immediate, request,
                               contextExtra, priorTurns, modelSummarizer(router(), tab.provider, tab.model),
                               std::move(answer));
        };
    }
    if (MemoryStore *memory = backends.memory) {
        s.pinMemory = [memory](const QString &text, const std::optional<QString> &projectPath) {
            (void)memory->add(text, MemoryCategory::preference, MemorySource::explicit_, true, projectPath);
        };
    }
    return s;
}

QString buildFullAgentContext(const AppState &state, const TerminalTab &tab, const QString &userMessage,
                              const MCPManager *mcp)
{
    RequestContext::Sources sources;
    sources.userMessage = userMessage;
    sources.tabMode = tab.tabMode;
    // find() and not ensure(): describing a tab must not make a session for it. Without one, the
    // explorer selection is empty and no pending delivery is looked for.
    const auto agent = state.agents().find(tab.id);
    // The tab's own block, as its kind registered it.
    if (const auto &context = state.tabKinds().kind(tab.tabMode).context) {
        // value() gives a null id for a tab without a focused pane; it becomes nullopt below, so
        // the kind never receives a null id as a pane.
        const QUuid pane = state.tabList().focusedMosaicPaneIds().value(tab.id);
        sources.modeContext = context({tab, pane.isNull() ? std::nullopt : std::optional(pane), userMessage,
                                       agent ? agent->state().explorerSelectionPaths : QStringList()});
    }
    // Open editors are described from their buffers (unsaved edits included).
    GlobalContextServices editorServices;
    editorServices.kinds = state.sharedTabKinds();
    EditorState &editors = state.editors();
    editorServices.editorBlock = [&editors](const TerminalTab &t, const QString &label, int maxBytes) {
        return editors.promptBlock(t, label, maxBytes);
    };
    editorServices.editorFullText = [&editors](const TerminalTab &t) { return editors.fullTextForShare(t); };
    editorServices.deliveryIntent = [](const QString &request) {
        return toRaw(WhatsAppSummaryBuilder::deliveryIntent(request));
    };
    editorServices.cleanRecipientName = &WhatsAppSummaryBuilder::cleanRecipientName;
    editorServices.chunks = &WhatsAppMessageChunker::chunks;
    // The active tab id and the browser address belong to the selected tab, which need not be
    // `tab`.
    sources.globalContext = GlobalContextBuilder::globalContext(userMessage, tab, state.activeTabId(), state.tabs(),
                                                                state.agents().browserURL(), editorServices);
    // Only the tab's own registered shell: asking must not start one.
    if (const auto shell = state.sessionManager().find(tab.id)) {
        for (const TerminalBlock &block : shell->blockRecorder()->blocks()) {
            // A block without an exit code is not counted as failed.
            if (block.exitCode && *block.exitCode != 0)
                sources.failedBlocks.append(block);
        }
        // Keeps the last two failures in their order. Of five, mid(3) leaves the fourth and fifth;
        // with one, 1 - 2 = -1 is raised to 0 and that one stays.
        sources.failedBlocks =
            sources.failedBlocks.mid(std::max<qsizetype>(0, sources.failedBlocks.size() - kContextFailedBlocks));
    }
    sources.secrets = &state.sessionSecrets();
    // Every source has to be set by now. The pending delivery block comes later because it takes
    // the assembled text as input.
    QString context = RequestContext::assemble(sources);
    // An earlier WhatsApp send that did not finish is put before the model again.
    if (agent) {
        if (const auto pending = WhatsAppDeliveryOrchestrator::buildPendingContextBlock(
                userMessage, agent->state().conversationTurns, context))
            context += QStringLiteral("\n\n") + *pending;
    }
    // The built-in scenarios that fit the request, with the MCP tools at hand.
    QList<ProfessionalScenarioRouter::AvailableTool> tools;
    // Without a manager the tool list stays empty, and the scenarios are still matched against the
    // request and the tab's mode.
    if (mcp) {
        for (const MCPTool &tool : mcp->availableTools())
            tools.append({tool.serverName, tool.name});
    }
    const QString scenarios = ProfessionalScenarioRouter::buildScenarioBlock(userMessage, tab.tabMode, tools);
    if (!scenarios.isEmpty())
        context += QStringLiteral("\n\n") + scenarios;
    return context;
}

} // namespace orv
