#pragma once
// The composition root. main builds it once, before any window: it reaches each of the
// application's services once and hands them down by reference (the state's services, the
// agent runs' backends) through constructors, and it lists the listeners the shell must
// connect once its window exists, which the start-up check names when one is left unset.
// Nothing below app reaches a shared instance on its own. GUI thread.
#include "agent/ExecutorServices.h"
#include "app/AppState.h"
#include "app/StartupCheck.h"

#include <QList>

#include <functional>

#include <memory>

namespace orv {

class AreaServices;
class BrowserPaneControl;
class ContentStores;
class CrashLog;
class DesktopServices;
class DiskState;
class DismissedInsightsStore;
class HistoryAnalyzer;
class TimerSource;
class ExecutionLogStore;
class MCPManager;
class MemoryStore;
class RecursiveInventoryStore;
class RollbackStore;
class SessionSecretValues;
class SkillStore;
class SettingsOpener;
class StoreWriter;
class SudoManager;
class SystemProfileService;
struct SystemProfile;
class TabKindRegistry;
class UpdaterService;
class FinderStatusPublisher;
class FrontmostAppTracker;
class LLMSession;
class QuickAssistService;
class SelectionCapture;
struct EditorAIBridge;
struct GitTabModels;
class ToolNotices;
struct AgentSessionServices;

class ApplicationRoot {
public:
    // The stores and managers the areas share, built once.
    struct Parts {
        AppState::Services state;
        StoreWriter &storeWriter;
        SessionLogger &sessionLogger;
        CrashLog &crashLog;
        ExecutionLogStore &executionLog;
        RollbackStore &rollback;
        SudoManager &sudo;
        MCPManager &mcp;
        // None: the root's own, in the base folder.
        MemoryStore *memory = nullptr;
        // None: plans' skills are not stored (tests).
        SkillStore *skills = nullptr;
        // Where the history analysis takes its delays; the system's when none (tests set one).
        TimerSource *timers = nullptr;
        // How the machine's profile is collected; the real probes when unset (tests set one).
        std::function<SystemProfile()> systemProfileCollector = {};
        // The windows' browser panes, for the agent's browser tool; none: it finds no pane.
        BrowserPaneControl *browserPanes = nullptr;
        // The content stores; none: the root's own over the state's base folder, with the
        // state's recents, workspaces and block archive and these parts' run log, undo
        // and skills.
        ContentStores *contents = nullptr;
    };

    // Over the application's own stores under the base folder, which it makes here once
    // (the store writer, the persistence, the secrets, the settings, the widget's
    // defaults), with the browser panes the windows will show (built before the root, by
    // main).
    explicit ApplicationRoot(BrowserPaneControl *browserPanes = nullptr);
    // Over the given ones (tests).
    explicit ApplicationRoot(Parts parts);
    ~ApplicationRoot();

    ConfigStore &config() const { return m_parts.state.config; }
    OrvPersistence &persistence() const { return m_parts.state.persistence; }
    StoreWriter &storeWriter() const { return m_parts.storeWriter; }
    MCPManager &mcp() const { return m_parts.mcp; }
    // The desktop's services (the state's too): the application's, or the root's own over
    // the parts' settings and base folder when the parts bring none.
    DesktopServices &desktop() const { return *m_parts.state.desktop; }
    // The disk tabs' scan summaries: the state's and the disk kind of tab's.
    DiskState &diskState() const { return *m_parts.state.disk; }
    RollbackStore &rollback() const { return m_parts.rollback; }
    ContentStores &contents() const { return *m_parts.contents; }

    // The application state's services with the kinds of tab registered at start-up; the
    // state builds its agent sessions with agentServices(): the state's own hooks with this
    // root's backends (the runs, the planning tools, the MCP servers, the memory store).
    AppState::Services stateServices(std::shared_ptr<const TabKindRegistry> tabKinds) const;
    // The backends of one agent run over this root's stores and managers; a plan's git
    // step tells `gitRepositoryChanged` (GUI thread) which folder it changed.
    ExecutorServices executorServices(std::function<void(const QString &)> gitRepositoryChanged = {}) const;
    // The services of the agent sessions of `state`, which is being made.
    AgentSessionServices agentServices(AppState &state) const;
    // The clipboard history stamps the active saved workspace and records when it is on.
    void startClipboardHistory(AppState &state) const;
    // Where the views and the shell ask for the settings on a pane, handed to the state.
    SettingsOpener &settingsOpener() const { return *m_settingsOpener; }
    // The areas' shared services, handed to the state.
    AreaServices &areas() const { return *m_parts.state.areas; }
    // Quick Assist's session service over the areas' stores and this desktop's capture;
    // the application's root only.
    QuickAssistService &quickAssist() const { return *m_quickAssist; }
    // Quick Assist: the tracker of the program the user was in starts watching.
    void startQuickAssist() const;
    // A finished file analysis of one file opens in the state's editor.
    void wireFileAnalysis(AppState &state) const;
    // What the tools and the tab kinds reach the state's content through (made with the
    // root, handed to the state in stateServices(), which answers through them).
    const EditorAIBridge &editorBridge() const { return *m_editorBridge; }
    const GitTabModels &gitTabModels() const { return *m_gitTabModels; }
    ToolNotices &toolNotices() const { return *m_toolNotices; }

    // The analysis of the conversation history and the insights the user dismissed.
    HistoryAnalyzer &historyAnalyzer() const { return *m_historyAnalyzer; }
    // Feeds the analyzer (the areas' history insights) the state's history: an analysis 5 s after start when there is history, and one 3 s
    // after each appended entry.
    void wireHistoryAnalysis(AppState &state) const;

    // The machine's profile (system_profile.json), loaded when the root is made. Starting
    // collects nothing: a stale profile is collected when the personalisation pane or a
    // prompt that carries it asks (the areas hand it to both).
    SystemProfileService &systemProfile() const { return *m_systemProfile; }

    // The listeners the shell connects once its window exists (the settings opener's, the
    // desktop side of an undo): what only a running application can leave unset. What the
    // state and its sessions are made with comes through constructors (the start-up test
    // checks every member).
    QList<StartupHook> requiredHooks(const AppState &state) const;
    // Once the window is built: logs and shows each required hook left unset.
    bool checkStartup(AppState &state, const QList<StartupHook> &more = {}) const;

    // The stores the application's root makes itself; a test root has none.
    struct OwnStores;

private:
    ApplicationRoot(std::unique_ptr<OwnStores> own, BrowserPaneControl *browserPanes);

    // The application's own settings, persistence, content stores and desktop services;
    // first, so they outlive every member that holds them.
    std::unique_ptr<OwnStores> m_own;
    Parts m_parts;
    // The desktop's services, unless the parts brought their own; the members below
    // hold its services.
    std::unique_ptr<DesktopServices> m_desktop;
    // The content stores, unless the parts brought their own; before everything that
    // reads them.
    std::unique_ptr<ContentStores> m_contents;
    // The analyzer reads the dismissed keys: it goes first.
    std::unique_ptr<DismissedInsightsStore> m_dismissedInsights;
    std::unique_ptr<HistoryAnalyzer> m_historyAnalyzer;
    // The memories, unless the parts brought their own; before the areas and the runs that
    // read them.
    std::unique_ptr<MemoryStore> m_memory;
    std::unique_ptr<SystemProfileService> m_systemProfile;
    // The directory inventories the agent's tools took, for their later questions.
    std::unique_ptr<RecursiveInventoryStore> m_inventory;
    std::unique_ptr<UpdaterService> m_updater;
    // The run's one set of learned secret values, unless the parts brought their own.
    std::unique_ptr<SessionSecretValues> m_sessionSecrets;
    // The scan summaries, unless the parts brought their own.
    std::unique_ptr<DiskState> m_disk;
    std::unique_ptr<FinderStatusPublisher> m_finderPublisher;
    // The run's model session and the areas' services, unless the parts brought their own.
    std::unique_ptr<LLMSession> m_llm;
    std::unique_ptr<AreaServices> m_areas;
    // The capture reads the tracker; the service uses both.
    std::unique_ptr<FrontmostAppTracker> m_frontmostTracker;
    std::unique_ptr<SelectionCapture> m_selectionCapture;
    std::unique_ptr<QuickAssistService> m_quickAssist;
    std::unique_ptr<ToolNotices> m_toolNotices;
    std::unique_ptr<EditorAIBridge> m_editorBridge;
    std::unique_ptr<GitTabModels> m_gitTabModels;
    std::unique_ptr<SettingsOpener> m_settingsOpener;
};

} // namespace orv
