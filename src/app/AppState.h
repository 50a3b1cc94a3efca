#pragma once
// The place where the state of the application's areas is made and wired together.
// Each area keeps its own state in its own object, with its own signals, and views
// connect to that object:
// - tabList(): the tabs in strip order, the selected tab and the marks kept per tab
//   (TabListState);
// - panels(): which panels and sheets show, the status line, the pending reveal
//   (PanelState);
// - background(): the commands running in shells without a tab (BackgroundProcessState);
// - workspaces(): the active saved workspace (WorkspaceState);
// - agents(): the agent session of every tab and the selected tab's (AgentSessions),
//   with typed signals per aspect, their requests, queues, previews and reports; their
//   services are built in one piece (agentSessionServices, AgentWiring);
// - notifications(): the in-app inbox of what waits for the user (AgentNotificationCenter).
// - editors(): the open buffer of every editor tab and the editor's hooks (EditorState).
// - history(): the conversation history, every shell line and agent run (HistoryState).
// A new subsystem adds its own state object beside these and is wired here; it does not
// add members to this class.
//
// What stays here are the operations that join several areas with the shells, the
// stores and the settings (open, close, run, resume), which views reach through the
// narrower TabOperations (tabOperations()), and the after-change tail: every
// operation that changes the tabs, the selection, a tab's marks or the background
// processes ends with notifyTabsChanged() exactly once (tabListRevision + 1 and
// tabListChanged(), the widget's tab list, the dock badge); views that draw the tab list
// as a whole follow tabListChanged(). A tab's agent has its own signals (agents()) and
// runs no tail; the dock badge follows their count of busy tabs. No operation reports an
// error: an unknown id or an index out of range leaves everything as it was. None saves
// the tab arrangement except saveSession() and the two callers of it
// (applyDefaultApprovalModeToAllTabs, resumeWorkspace).
//
// Creating it performs the start-up wiring: the saved tabs are restored (or one
// explorer tab opened at the home folder) and the refresh of the providers queued.
// Whether a folder exists is asked of the path probe, off this thread: at start-up,
// before any window shows, the wait is bounded by probePatience; revealInExplorer and
// resumeWorkspace finish when the answers arrive (or the patience runs out). A folder
// whose check gives no answer in time (a hung mount) counts as present, so no tab is
// dropped for it.
//
// A GUI-thread object: every member is read and written on the thread it lives on.
//
// Notifications between parts of the application are signals of this object:
// - dismissWelcomeOverlayRequested(): emitted here when a tab is opened to run a
//   command or a background process is brought into a tab; the root view hides its
//   welcome overlay.
// - focusInputBarRequested(), workspaceOpenTerminalRequested(path),
//   workspaceOpenExplorerRequested(path), showWhatsNewRequested(): emitted by their
//   posters (drop-down window and Ctrl+L, the explorer's path bar, the menus) through
//   the request...() methods; the views listen.
// - agentRequested(request, attachments): a view's question for the selected tab's agent
//   (requestAgent); the root view hands it to its request sink.
// - "openFileInEditor" is the slot openFileInEditorRequested(path): it opens the file
//   in an editor tab on the next turn of the event loop, unless the state is gone.
// - The terminal font size change is ConfigStore::changed for Settings::terminalFontSize.
#include "app/TabOperations.h"
#include "config/OrvWorkspace.h"
#include "config/SavedSession.h"
#include "editor/EditorDocumentLook.h"
#include "models/ApprovalMode.h"
#include "models/FileAttachment.h"
#include "models/MosaicNode.h"
#include "models/SettingsPane.h"
#include "models/TabMode.h"
#include "models/TerminalTab.h"
#include "platform/Optional.h"
#include "terminal/TerminalSession.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class AgentNotificationCenter;
class AreaServices;
class ContentStores;
class DesktopServices;
class FilePicking;
class BackgroundProcessState;
class ConfigStore;
class DockPresenter;
class EditorState;
class GitState;
class DiskState;
class HistoryState;
class OrvPersistence;
class OrvWorkspaceStore;
class PanelState;
class PathProbe;
class ProviderAvailability;
class UpdaterService;
class FinderStatusPublisher;
class RecentDirectoriesStore;
class RemoteState;
class SessionLogger;
class SessionSecretValues;
class SharedDefaults;
class SettingsOpener;
class ToolNotices;
struct EditorAIBridge;
struct GitTabModels;
class AgentSessions;
struct AgentSessionServices;
class LLMSession;
class TabKindRegistry;
struct TabKind;
class TabListState;
class TerminalSessionManager;
class WorkspaceState;

class AppState : public QObject, public TabOperations {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds kProbePatience{2000};

    // What the state works with; the composition root passes its own, a test its own
    // over a temporary folder.
    struct Services {
        ConfigStore &config;
        OrvPersistence &persistence;
        OrvWorkspaceStore &workspaces;
        RecentDirectoriesStore &recents;
        SharedDefaults &sharedDefaults;
        SessionLogger &sessionLogger;
        DockPresenter &dock;
        TerminalSession::Services sessions;
        QString homeDirectory;
        // The provider-availability service; without one no refresh happens.
        ProviderAvailability *providerAvailability = nullptr;
        Optional<Clock> clock = {}; // the system clock when empty
        // What model requests travel through; none: a session of the state's own.
        const LLMSession *llm = nullptr;
        PathProbe *probe = nullptr; // the desktop services' probe when none
        // How long a folder check may take before its folder counts as present.
        std::chrono::milliseconds probePatience = kProbePatience;
        // The kinds of tab the application registered at start-up; none: no kind is
        // registered (every tab is unavailable and takes no requests).
        std::shared_ptr<const TabKindRegistry> tabKinds = {};
        // The update check; none: no checks (tests).
        UpdaterService *updater = nullptr;
        // The file-manager status publisher, asked for a pass after every tab change;
        // none: nothing is published (tests).
        FinderStatusPublisher *finderPublisher = nullptr;
        // The values this run gave secret-named shell variables, masked in the history,
        // the shells' blocks and the text read for the model; none: the state's own.
        SessionSecretValues *sessionSecrets = nullptr;
        // The disk tabs' scan summaries, which the disk kind of tab reads too; none: the
        // state's own (the kind then reads none).
        DiskState *disk = nullptr;
        // The areas' shared services (recording, transcription, analyses, Quick Assist's
        // stores); none: the state's own over its settings, model session and base folder.
        AreaServices *areas = nullptr;
        // The agent sessions' services over the state being made (called once, from its
        // constructor, when its parts exist); none: what the state has itself
        // (agentSessionServices without backends).
        std::function<AgentSessionServices(AppState &)> agentServices = {};
        // Where the views ask for the settings on a pane; none: the state's own (tests).
        SettingsOpener *settingsOpener = nullptr;
        // What the tools and the tab kinds reach the state's content through (the root's):
        // from the state's constructor on, "openfile" opens an editor tab, the editor tool
        // and the editor tab's prompt block find its open buffers, and the git tab's prompt
        // block finds the tab's model; none: they reach nothing.
        ToolNotices *toolNotices = nullptr;
        EditorAIBridge *editorBridge = nullptr;
        GitTabModels *gitTabModels = nullptr;
        // How the editor views show a document (the view library's); none: the
        // engine's font, and the view lays a document out when it shows it.
        EditorDocumentLook documentLook = {};
        // The content stores the views show and change; none: the state's own over its
        // base folder, with its recents, workspaces and shells' block archive.
        ContentStores *contents = nullptr;
        // The desktop's services (DesktopServices); none: the state's own over its
        // settings and base folder, each made when first asked for.
        DesktopServices *desktop = nullptr;
        // How the views ask the user for files and folders: the shell's picker window,
        // which the ui layer builds over the root's stores and sets before it makes the
        // state; none: every question is answered as cancelled.
        Optional<FilePicking *> filePicker = {};
    };
    explicit AppState(const Services &services, QObject *parent = nullptr);
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // ---- The areas ------------------------------------------------------------------
    TabListState &tabList() const { return *m_tabList; }
    // The tab operations, as the views take them.
    TabOperations &tabOperations() { return *this; }
    PanelState &panels() const { return *m_panels; }
    BackgroundProcessState &background() const { return *m_background; }
    WorkspaceState &workspaces() const { return *m_workspaceState; }
    AgentSessions &agents() const { return *m_agents; }
    AgentNotificationCenter &notifications() const { return *m_notifications; }
    // Each git tab's repository model and the agent change review.
    GitState &git() const { return *m_git; }
    // The remote accounts, their explorer models and the pull-request inbox.
    RemoteState &remote() const { return *m_remote; }
    // The disk tabs' scan summaries and their Trash queue (DiskState).
    DiskState &disk() const { return *m_disk; }
    // The open buffer of every editor tab (EditorState).
    EditorState &editors() const { return *m_editors; }
    // The conversation history of the run (HistoryState).
    HistoryState &history() const { return *m_history; }

    ConfigStore &configStore() const;
    OrvPersistence &persistence() const { return m_persistence; }
    TerminalSessionManager &sessionManager() const;
    PathProbe &pathProbe() const { return m_probe; }
    const LLMSession &llm() const { return *m_llm; }
    SessionSecretValues &sessionSecrets() const { return *m_sessionSecrets; }
    AreaServices &areas() const { return *m_areas; }
    ContentStores &contents() const { return *m_contents; }
    DesktopServices &desktop() const { return *m_desktop; }
    FilePicking &filePicker() const { return *m_filePicker; }
    SettingsOpener &settingsOpener() const { return *m_settingsOpener; }
    // None when the state was made without one.
    ProviderAvailability *providerAvailability() const { return m_providerAvailability; }
    UpdaterService *updater() const { return m_updater; }
    FinderStatusPublisher *finderPublisher() const { return m_finderPublisher; }
    // What each kind of tab is called, shows and does below the views.
    const TabKindRegistry &tabKinds() const { return *m_tabKinds; }
    const std::shared_ptr<const TabKindRegistry> &sharedTabKinds() const { return m_tabKinds; }

    // The reads of the tab list that nearly every view makes.
    const QList<TerminalTab> &tabs() const override;
    std::optional<QUuid> activeTabId() const override;
    // The selected tab, a copy.
    std::optional<TerminalTab> activeTab() const override;
    // The first tab of the mode open in the folder (the tilde expanded; no other
    // normalisation), the one an open request of that kind focuses.
    std::optional<QUuid> findOpenTab(TabMode mode, const QString &directory) const override;

    // How many after-change tails of the tab list have run.
    int tabListRevision() const { return m_tabListRevision; }
    // The after-change tail: tabListRevision + 1, tabListChanged(), the widget's tab list,
    // the dock badge.
    void notifyTabsChanged();
    // How many changes of per-tab state kept beside the tab list (a disk tab's scan
    // summary) there have been.
    int tabStateVersion() const { return m_tabStateVersion; }
    // The tail of such a change: tabStateVersion + 1, tabStateChanged(), the widget's
    // tab list, the dock badge.
    void notifyTabStateChanged();

    // ---- Start-up and providers ---------------------------------------------------
    // Queues a refresh of the provider-availability service; when it has completed,
    // tabs whose provider or model is no longer usable are switched to usable ones and
    // the default provider setting is corrected. Returns at once.
    void refreshProviderAvailability();

    // ---- Session ------------------------------------------------------------------
    // Writes the tabs and the selection to session_tabs.json; with no tab nothing is
    // written. The write has finished when it returns.
    void saveSession();

    // ---- The selected tab's agent -------------------------------------------------
    // Types the selected tab's suggested command into the tab's effective shell.
    void runSuggestedCommand() override;

    // ---- Opening and focusing tabs ------------------------------------------------
    // Opens a tab of the kind on the folder (a file for a kind that opens files; none:
    // the default folder) the way its registration says (TabKind::opening): a kind
    // opened once per window selects its open tab, others may select the tab already
    // open there unless `forceNewTab` asks for a new one and the kind allows it.
    void openTab(TabMode kind, const std::optional<QString> &folder = std::nullopt, bool forceNewTab = false) override;
    // An explorer tab on the folder, or on a file's folder with the file to be selected,
    // once the path probe has said what is there; nothing for a missing path or one
    // whose check gives no answer in time.
    void revealInExplorer(const QString &path) override;
    // Sets the mode on every tab; saves the tabs when one changed.
    void applyDefaultApprovalModeToAllTabs(ApprovalMode mode);

    // ---- Background processes -----------------------------------------------------
    // With `background` a shell without a tab runs the command; otherwise a new
    // terminal tab does.
    void createTabAndRun(const QString &directory, const QString &command,
                         const std::optional<QString> &title, bool background) override;
    void openBackgroundProcess(const QUuid &id) override;
    void killBackgroundProcess(const QUuid &id) override;
    void killAllBackgroundProcesses() override;

    // ---- Closing, selecting and pinning -------------------------------------------
    // Releases everything of the tab (shells, agent run, per-tab state, background
    // entry). A pinned tab only with `force`. Closing the last tab opens a terminal tab
    // in the default folder, or raises the folder prompt when the settings ask for it.
    void closeTab(const QUuid &id, bool force) override;
    void closeTabsToRight(const QUuid &id) override;
    void closeTabsToLeft(const QUuid &id) override;
    void closeOtherTabs(const QUuid &id) override;
    // Pinning moves the tab to the end of the pinned tabs; unpinning leaves it in place.
    void togglePin(const QUuid &id) override;
    void selectNextTab() override;
    void selectPreviousTab() override;
    void selectTabAt(qsizetype index) override;
    void selectTab(const QUuid &id) override;
    // Replaces the tab with the same id as `tab` (not necessarily the selected one);
    // none or an unknown id changes nothing. Never changes the selection.
    void setActiveTab(const std::optional<TerminalTab> &tab) override;
    // Changes the selected tab in place and stores it back, with one tail.
    void modifyActiveTab(const std::function<void(TerminalTab &)> &change) override;

    // ---- Mosaic panes and terminal commands ---------------------------------------
    void setFocusedPane(const QUuid &paneId, const QUuid &tabId) override;
    void addMosaicTab(const MosaicNode &layout, const QString &title) override;
    // Ends the shells of the panes that the new layout no longer has.
    void updateMosaicLayout(const QUuid &tabId, const MosaicNode &layout) override;
    // Types the line into the selected tab's effective session, after noting it in the
    // conversation history and the current run log.
    void sendTerminalCommand(const QString &command) override;

    // ---- Workspaces ---------------------------------------------------------------
    QList<SavedTab> currentTabsSnapshot() const;
    // None when the name is blank.
    std::optional<OrvWorkspace> saveCurrentAsWorkspace(const QString &name) override;
    void syncActiveWorkspaceTabs() override;
    // Replaces the open tabs with the workspace's, then saves the tab arrangement; the
    // tabs whose folders are gone stay closed. Finishes once the folders are checked; a
    // newer resume replaces one still waiting.
    void resumeWorkspace(const QUuid &id) override;
    void openWorkspaceResource(const OrvWorkspaceResource &resource) override;
    void pinCurrentToActiveWorkspace() override;
    void pinPathToActiveWorkspace(const QString &path, bool isDirectory) override;
    // The settings tab (openTab(TabMode::settings)), switched to the pane first when
    // one is given, so an open settings tab shows it.
    void openSettingsTab(std::optional<SettingsPane> pane = std::nullopt) override;

    // ---- Requests between views ---------------------------------------------------
    void requestFocusInputBar() override { Q_EMIT focusInputBarRequested(); }
    void requestWorkspaceOpenTerminal(const QString &path) override { Q_EMIT workspaceOpenTerminalRequested(path); }
    void requestWorkspaceOpenExplorer(const QString &path) override { Q_EMIT workspaceOpenExplorerRequested(path); }
    void requestShowWhatsNew() override { Q_EMIT showWhatsNewRequested(); }
    // A view asks the selected tab's agent (an explorer pane, about the pictures it shows).
    void requestAgent(const QString &request, const QList<FileAttachment> &attachments) override
    {
        Q_EMIT agentRequested(request, attachments);
    }

public Q_SLOTS:
    // The "openFileInEditor" notification: opens the file on the next turn of the
    // event loop.
    void openFileInEditorRequested(const QString &path) override;

Q_SIGNALS:
    // The tab list, the selection, a tab's marks or the background processes changed;
    // once at the end of each operation.
    void tabListChanged();
    void tabStateChanged();
    void dismissWelcomeOverlayRequested();
    void focusInputBarRequested();
    void workspaceOpenTerminalRequested(const QString &path);
    void workspaceOpenExplorerRequested(const QString &path);
    void showWhatsNewRequested();
    void agentRequested(const QString &request, const QList<orv::FileAttachment> &attachments);

private:
    // Holds back the after-change tail of the operations called inside one operation,
    // which then runs it once at its end (when any of them asked for it).
    class TailBatch {
    public:
        explicit TailBatch(AppState &state);
        ~TailBatch();
        TailBatch(const TailBatch &) = delete;
        TailBatch &operator=(const TailBatch &) = delete;

    private:
        AppState &m_state;
    };

    void startMCPServers();
    void bootWhatsAppIfEnabled();
    void runStartUpWiring();
    bool restoreSession();
    void repairProvidersAfterRefresh();
    // Folder resources of the workspace become repositories once the path probe has
    // found a ".git" in them: the check runs off the GUI thread, so a hung mount never
    // stalls saving or pinning.
    void markRepositories(const QUuid &workspaceId, const QStringList &folders);
    // The run orchestration meets the inbox and the panels.
    void wireAgentRuns();
    void answerTabContentRequests(const Services &services);
    void finishResume(const OrvWorkspace &workspace, const QList<SavedTab> &kept, qsizetype skipped,
                      const std::optional<QString> &explorerFolder);

    QDateTime now() const;
    QString expandTilde(const QString &path) const;
    static TerminalTab reopenedTab(const SavedTab &saved, ApprovalMode approvalMode);
    TerminalTab makeNewTab(const QString &title, const QString &directory, TabMode mode) const;
    void appendAndSelect(const TerminalTab &tab);
    void recordRecentDirectory(const QString &directory);
    // The open tab that an opening of the kind on the path selects instead of a new one.
    std::optional<QUuid> existingTabFor(const TabKind &kind, const QString &path) const;
    void runInBackground(const QString &directory, const QString &command,
                         const std::optional<QString> &title);
    void closeTabImpl(const QUuid &id, bool force, bool replaceLastTab);

    ConfigStore &m_config;
    OrvPersistence &m_persistence;
    OrvWorkspaceStore &m_workspaces;
    RecentDirectoriesStore &m_recents;
    SharedDefaults &m_sharedDefaults;
    SessionLogger &m_sessionLogger;
    DockPresenter &m_dock;
    QString m_homeDirectory;
    ProviderAvailability *m_providerAvailability = nullptr;
    UpdaterService *m_updater = nullptr;
    FinderStatusPublisher *m_finderPublisher = nullptr;
    Clock m_clock;
    std::unique_ptr<DesktopServices> m_ownDesktop;
    DesktopServices *m_desktop;
    std::unique_ptr<FilePicking> m_ownFilePicker;
    FilePicking *m_filePicker;
    PathProbe &m_probe;
    std::chrono::milliseconds m_probePatience;
    std::shared_ptr<const TabKindRegistry> m_tabKinds;
    std::unique_ptr<LLMSession> m_ownLLM;
    const LLMSession *m_llm;
    // Before the history and the shells, which use it.
    std::unique_ptr<SessionSecretValues> m_ownSessionSecrets;
    SessionSecretValues *m_sessionSecrets;
    std::unique_ptr<AreaServices> m_ownAreas;
    AreaServices *m_areas;
    std::unique_ptr<ContentStores> m_ownContents;
    ContentStores *m_contents;

    int m_tabListRevision = 0;
    int m_tabStateVersion = 0;
    int m_tailBatchDepth = 0;
    bool m_tailPending = false;
    quint64 m_resumeTicket = 0;

    friend class EditorState;
    std::unique_ptr<TabListState> m_tabList;
    std::unique_ptr<PanelState> m_panels;
    std::unique_ptr<BackgroundProcessState> m_background;
    std::unique_ptr<WorkspaceState> m_workspaceState;
    std::unique_ptr<SettingsOpener> m_ownSettingsOpener;
    SettingsOpener *m_settingsOpener = nullptr;
    std::unique_ptr<AgentSessions> m_agents;
    std::unique_ptr<AgentNotificationCenter> m_notifications;
    std::unique_ptr<GitState> m_git;
    std::unique_ptr<RemoteState> m_remote;
    std::unique_ptr<DiskState> m_ownDisk;
    DiskState *m_disk;
    std::unique_ptr<HistoryState> m_history;
    // Declared last, destroyed first: the shells end before the state they report to.
    std::unique_ptr<TerminalSessionManager> m_sessionManager;
    std::unique_ptr<EditorState> m_editors;
};

} // namespace orv
