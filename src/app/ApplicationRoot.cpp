/*
 * Builds the services the application runs on and hands them to the application state and to the
 * agent runs. Construction ends in the constructor taking Parts, which fills in the missing
 * services it can supply and writes their addresses back into m_parts, so later methods read that
 * one place. The application's own path first makes OwnStores, points Parts into it, then adds the
 * Finder publisher and Quick Assist. stateServices() copies the result for a new state, whose
 * agent services come back through agentServices() and executorServices(). The wire methods need
 * that state to exist.
 */
#include "app/ApplicationRoot.h"

#include "agent/AgentSessionServices.h"
#include "ai/ProviderAvailabilityService.h"
#include "app/AgentWiring.h"
#include "app/AgentSessions.h"
#include "app/DiskState.h"
#include "app/AreaServices.h"
#include "app/ContentStores.h"
#include "app/DesktopServices.h"
#include "app/DockPresenter.h"
#include "app/EditorState.h"
#include "app/GitState.h"
#include "app/HistoryState.h"
#include "app/PanelState.h"
#include "app/WorkspaceState.h"
#include "config/ConfigStore.h"
#include "config/KeychainSecretStore.h"
#include "config/DismissedInsightsStore.h"
#include "config/McpSettings.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/RoutineStore.h"
#include "config/SettingsOpener.h"
#include "config/SharedDefaults.h"
#include "config/SkillStore.h"
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "git/GitContextBuilder.h"
#include "mcp/MCPManager.h"
#include "media/FileAnalysisJobController.h"
#include "memory/HistoryAnalyzer.h"
#include "ai/LLMSession.h"
#include "integration/FinderStatusPublisher.h"
#include "integration/UpdaterService.h"
#include "memory/MemoryStore.h"
#include "memory/SystemProfileService.h"
#include "platform/AppPaths.h"
#include "platform/PathProbe.h"
#include "platform/TimerSource.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/SelectionCapture.h"
#include "safety/SessionSecretValues.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalBlockArchive.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/EditorAIBridge.h"
#include "tools/RecursiveInventory.h"
#include "tools/ToolNotices.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"
#include "utils/SessionLogger.h"
#include "whatsapp/WhatsAppDeliveryOrchestrator.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Names only the four required members. The recents, workspaces, archive, run log, undo and skills
// that a root given Parts passes in stay at their defaults here; the helpers below read them out
// of the finished stores instead.
ContentStores::Services contentServices(OrvPersistence &persistence, ConfigStore &config, SharedDefaults &defaults)
{
    ContentStores::Services services{persistence, config, defaults, AppPaths::homeDirectory()};
    return services;
}

} // namespace

// Made in this order: the settings read the persistence and the secrets, and the
// secrets' first start reads the persistence's scrambling key.
struct ApplicationRoot::OwnStores {
    // First member, so it is destroyed last: the persistence, the shared defaults and the desktop
    // services are all handed a reference to it.
    StoreWriter writer;
    OrvPersistence persistence{AppPaths::baseDirectory(), writer};
    KeychainSecretStore secrets{persistence};
    ConfigStore config{persistence, secrets};
    SharedDefaults sharedDefaults{AppPaths::groupContainerDirectory(), writer};
    // Loaded here, on the GUI thread, before any view or agent run looks at them; the
    // starter routines are written on the first run.
    ContentStores contents{contentServices(persistence, config, sharedDefaults)};
    DesktopServices desktop{DesktopServices::Parts{config, writer, persistence.baseDirectory()}};
};

namespace {

AppState::Services applicationStateServices(ApplicationRoot::OwnStores &own)
{
    ContentStores &contents = own.contents;
    // The third member is left empty. The script folder hangs off the base folder: a base of
    // "/data/orv" gives "/data/orv/shell-integration".
    TerminalSession::Services sessions{&contents.blocks(), &own.config, {},
                                       own.persistence.baseDirectory() + u"/shell-integration"_s};
    AppState::Services services{own.config,           own.persistence,         contents.workspaces(),
                                contents.recents(),   own.sharedDefaults,      SessionLogger::shared(),
                                own.desktop.dock(),   sessions,                AppPaths::homeDirectory()};
    services.contents = &contents;
    services.desktop = &own.desktop;
    services.probe = &own.desktop.pathProbe();
    return services;
}

// Sets contents and, through the state's services, desktop, so the constructor taking Parts makes
// neither again. memory stays null, which makes that constructor build the root's own memory store
// in the base folder.
ApplicationRoot::Parts applicationParts(ApplicationRoot::OwnStores &own, BrowserPaneControl *browserPanes)
{
    ContentStores &contents = own.contents;
    // The one place that reaches the application's own instances.
    ApplicationRoot::Parts parts{applicationStateServices(own), own.writer,          SessionLogger::shared(),
                                 CrashLog::shared(),         contents.executionLog(), contents.rollback(),
                                 own.desktop.sudo(),         own.desktop.mcp()};
    parts.skills = &contents.skills();
    parts.state.providerAvailability = &own.desktop.providerAvailability();
    parts.browserPanes = browserPanes;
    parts.contents = &contents;
    return parts;
}

} // namespace

// The stores must exist before Parts can refer to them, hence the extra step through the private
// constructor.
ApplicationRoot::ApplicationRoot(BrowserPaneControl *browserPanes)
    : ApplicationRoot(std::make_unique<OwnStores>(), browserPanes)
{
}

// Parts is filled with references into *own before ownership moves. Moving the unique_ptr does not
// move the object it points to, so those references stay valid.
ApplicationRoot::ApplicationRoot(std::unique_ptr<OwnStores> own, BrowserPaneControl *browserPanes)
    : ApplicationRoot(applicationParts(*own, browserPanes))
{
    // A delegating constructor cannot initialise members itself, so m_own is still null while the
    // constructor taking Parts runs; nothing there may use it.
    m_own = std::move(own);
    // Only the application publishes into the shared group folder; a test root does not.
    m_finderPublisher = std::make_unique<FinderStatusPublisher>(FinderStatusPublisher::Services{
        m_parts.state.config,
        [&projects = m_parts.contents->projects()] {
            // Collected afresh on each call, so projects added or removed later are seen. Order is
            // kept and repeated paths are not merged.
            QStringList roots;
            for (const WorkspaceProject &project : projects.projects())
                roots << project.path;
            return roots;
        },
        [&recents = m_parts.state.recents] {
            QStringList folders;
            for (const RecentDirectory &recent : recents.recents())
                folders << recent.path;
            return folders;
        }});
    // Must be set before stateServices() is called, since that copies m_parts.state and a state
    // made earlier would not get the publisher.
    m_parts.state.finderPublisher = m_finderPublisher.get();
    // Quick Assist reads and writes the desktop and the application's clipboard history:
    // a test root has none.
    AreaServices &areas = *m_parts.state.areas;
    ClipboardHistoryStore &clipboard = m_parts.contents->clipboard();
    // Tracker, capture, service: each later one is built from the one before, and the member order
    // destroys them in reverse. In a root built from Parts all three stay null, so quickAssist()
    // must not be called there.
    m_frontmostTracker = std::make_unique<FrontmostAppTracker>();
    m_selectionCapture = std::make_unique<SelectionCapture>(
        *m_frontmostTracker, m_parts.state.desktop->accessibility(), QuickAssistService::desktopCaptureServices(clipboard));
    m_quickAssist = std::make_unique<QuickAssistService>(QuickAssistService::Services{
        m_parts.state.config, *m_parts.state.llm, areas.quickAssistProfiles(), areas.quickAssistOutcomes(),
        areas.quickAssistRecents(), areas.quickAssistMetrics(),
        QuickAssistService::desktopPlatform(*m_selectionCapture, m_parts.state.config, clipboard,
                                            ScreenOCR::makeRecogniserPool())});
}

// Each block below follows one pattern: a service the caller brought is kept, otherwise the root
// makes and owns one and stores its address in m_parts. The blocks are ordered by need, so moving
// one up can dereference a pointer that is still null.
ApplicationRoot::ApplicationRoot(Parts parts)
    : m_parts(std::move(parts)),
      m_inventory(std::make_unique<RecursiveInventoryStore>(RecursiveInventoryStore::kSharedTimeToLive)),
      m_toolNotices(std::make_unique<ToolNotices>()), m_editorBridge(std::make_unique<EditorAIBridge>()),
      m_gitTabModels(std::make_unique<GitTabModels>()), m_settingsOpener(std::make_unique<SettingsOpener>())
{
    // The new stores are given the state's recents, workspaces and archive and the parts' run log
    // and undo, so that both sides work on the same objects rather than on second copies over the
    // same folder.
    if (!m_parts.contents) {
        const AppState::Services &state = m_parts.state;
        m_contents = std::make_unique<ContentStores>(ContentStores::Services{
            state.persistence, state.config, state.sharedDefaults, state.homeDirectory, &state.recents,
            &state.workspaces, state.sessions.archive, &m_parts.executionLog, &m_parts.rollback, m_parts.skills});
        m_parts.contents = m_contents.get();
    }
    // Overwrites whatever the caller put in the state: the contents in Parts decide, and both
    // pointers agree from here on.
    m_parts.state.contents = m_parts.contents;
    if (!m_parts.state.settingsOpener)
        m_parts.state.settingsOpener = m_settingsOpener.get();
    const QString base = m_parts.state.persistence.baseDirectory();
    if (!m_parts.state.desktop) {
        // Here the sudo and MCP managers go from the parts into the desktop services; in the
        // application's root they are taken out of them.
        m_desktop = std::make_unique<DesktopServices>(
            DesktopServices::Parts{m_parts.state.config, m_parts.storeWriter, base,
                                   &m_parts.sudo, &m_parts.mcp});
        m_parts.state.desktop = m_desktop.get();
    }
    m_dismissedInsights = std::make_unique<DismissedInsightsStore>(base, m_parts.storeWriter);
    // The dismissed insights are passed by reference, so they are made first. A null timers
    // pointer falls back to the system's source.
    m_historyAnalyzer = std::make_unique<HistoryAnalyzer>(
        base, m_parts.storeWriter, *m_dismissedInsights, m_parts.timers ? *m_parts.timers : TimerSource::system());
    m_systemProfile = std::make_unique<SystemProfileService>(base, m_parts.storeWriter, m_parts.systemProfileCollector);
    // Must be settled before the areas below, which receive this pointer, and before any run:
    // executorServices() dereferences it without a test.
    if (!m_parts.memory) {
        m_memory = std::make_unique<MemoryStore>(base, m_parts.storeWriter);
        m_parts.memory = m_memory.get();
    }
    if (!m_parts.state.updater) {
        m_updater = std::make_unique<UpdaterService>(m_parts.state.config, UpdaterService::buildOptions());
        m_parts.state.updater = m_updater.get();
    }
    if (!m_parts.state.sessionSecrets) {
        m_sessionSecrets = std::make_unique<SessionSecretValues>();
        m_parts.state.sessionSecrets = m_sessionSecrets.get();
    }
    // Needs the contents settled above for their file operations. A disk state brought by the
    // caller is not given them here.
    if (!m_parts.state.disk) {
        m_disk = std::make_unique<DiskState>();
        m_disk->setFileOperationCenter(&m_parts.contents->fileOperations());
        m_parts.state.disk = m_disk.get();
    }
    if (!m_parts.state.llm) {
        m_llm = std::make_unique<LLMSession>(LLMSession::Configuration{});
        m_parts.state.llm = m_llm.get();
    }
    // Comes last because it dereferences the model session and takes the memories, the analyzer
    // and the profile. The null is the rules loader, which makes the areas create their own; the
    // memories are not null, so no second store is opened.
    if (!m_parts.state.areas) {
        m_areas = std::make_unique<AreaServices>(
            m_parts.state.config, *m_parts.state.llm, base, m_parts.state.persistence.writer(),
            AreaServices::Memory{m_parts.memory, nullptr, m_historyAnalyzer.get(),
                                 m_systemProfile.get()});
        m_parts.state.areas = m_areas.get();
    }
}

// Defined here, where the types held by unique_ptr are complete; the header only declares them.
ApplicationRoot::~ApplicationRoot() = default;

// Works on a copy, so m_parts is unchanged and can serve another state. The notices, editor bridge
// and git tab models replace any the caller set. The agentServices callback holds this root by
// plain pointer, so the root must outlive its use.
AppState::Services ApplicationRoot::stateServices(std::shared_ptr<const TabKindRegistry> tabKinds) const
{
    AppState::Services services = m_parts.state;
    services.tabKinds = std::move(tabKinds);
    services.agentServices = [this](AppState &state) { return agentServices(state); };
    services.toolNotices = m_toolNotices.get();
    services.editorBridge = m_editorBridge.get();
    services.gitTabModels = m_gitTabModels.get();
    return services;
}

ExecutorServices ApplicationRoot::executorServices(std::function<void(const QString &)> gitRepositoryChanged) const
{
    ExecutorServices services = ExecutorServices::application(
        {m_parts.sessionLogger, m_parts.crashLog, m_parts.executionLog, m_parts.rollback, m_parts.sudo, m_parts.mcp,
         *m_parts.memory, m_parts.skills, m_inventory.get(), m_parts.state.sessionSecrets,
         m_parts.browserPanes, std::move(gitRepositoryChanged), m_toolNotices.get(), m_editorBridge.get()});
    // Only whether a pending block exists is reported; its text is dropped.
    services.pendingWhatsApp = [](const QString &userMessage, const QList<ConversationTurn> &priorTurns,
                                  const QString &contextExtra) {
        return WhatsAppDeliveryOrchestrator::buildPendingContextBlock(userMessage, priorTurns, contextExtra).has_value();
    };
    return services;
}

AgentSessionServices ApplicationRoot::agentServices(AppState &state) const
{
    AgentBackends backends;
    // A plan's git step reloads the git tabs that show its repository (the state's git
    // part is made after its sessions: reached when a run starts).
    const QPointer<AppState> app(&state);
    // A factory rather than a finished value: each call builds a new ExecutorServices over the
    // same shared stores. The state is held weakly, so if it is gone when a git step reports its
    // folder, the reload is skipped.
    backends.executorServices = [this, app] {
        return executorServices([app](const QString &folder) {
            if (app)
                app->git().reloadRepository(folder);
        });
    };
    // The planning tools keep their undo and inventories where the runs' tools do.
    backends.planningTools.rollbackStore = &m_parts.rollback;
    backends.planningTools.inventoryStore = m_inventory.get();
    backends.planningTools.editors = m_editorBridge.get();
    backends.mcp = &m_parts.mcp;
    backends.memory = m_parts.memory;
    backends.skills = m_parts.skills;
    return agentSessionServices(state, backends);
}

void ApplicationRoot::wireHistoryAnalysis(AppState &state) const
{
    HistoryAnalyzer &analyzer = *m_historyAnalyzer;
    HistoryState &history = state.history();
    // The analyzer belongs to the root and can outlast the history, so the provider holds it
    // weakly and answers with an empty list once it is gone.
    analyzer.setHistoryProvider([history = QPointer<HistoryState>(&history)] {
        return history ? history->entries() : QList<HistoryEntry>();
    });
    // The history was read when the state was made; the first analysis waits until the
    // start-up work is done.
    if (!history.entries().isEmpty())
        analyzer.scheduleAnalysis(history.entries(), 5000);
    // The analyzer is the context object, so Qt drops the connection when it or the history is
    // destroyed. Each append passes the whole history, not just the new entry. Call this method
    // once per state: a second call would connect again and schedule twice per append.
    QObject::connect(&history, &HistoryState::entryAppended, &analyzer,
                     [&analyzer, &history] { analyzer.scheduleAnalysis(history.entries(), 3000); });
}

void ApplicationRoot::startClipboardHistory(AppState &state) const
{
    ClipboardHistoryStore &clipboard = m_parts.contents->clipboard();
    WorkspaceState *workspaces = &state.workspaces();
    // Set before recording starts, so that the first recorded item can already be stamped with a
    // workspace.
    clipboard.setWorkspaceProvider([workspaces] { return workspaces->activeWorkspaceId(); });
    clipboard.startIfEnabled();
}

void ApplicationRoot::startQuickAssist() const
{
    // Null in a root built from Parts, where this call does nothing.
    if (m_frontmostTracker)
        m_frontmostTracker->start();
}

void ApplicationRoot::wireFileAnalysis(AppState &state) const
{
    QObject::connect(&state.areas().fileAnalyses(), &FileAnalysisJobController::openFileRequested, &state,
                     &AppState::openFileInEditorRequested);
}

QList<StartupHook> ApplicationRoot::requiredHooks(const AppState &state) const
{
    // The hooks are tests run later, not results taken now. They refer to the state and this root,
    // so both must be alive when they are evaluated.
    QList<StartupHook> hooks;
    // What the state and its sessions are made with is checked by the start-up test; these
    // are the listeners the shell connects once its window exists.
    hooks.append({u"settings opener"_s, [&state] { return state.settingsOpener().hasOpenInApp(); }});
    hooks.append({u"undo manual restore"_s, [this] { return m_parts.rollback.hasManualRestoreListener(); }});
    return hooks;
}

bool ApplicationRoot::checkStartup(AppState &state, const QList<StartupHook> &more) const
{
    // The caller's hooks are added after the required ones: one extra hook makes three to check.
    return runStartupCheck(requiredHooks(state) + more, state.panels());
}

} // namespace orv
