#pragma once
// The hub of the application: the tabs of the main window and the selected tab, the
// flags of the window's panels, the state kept per tab outside the tab records (agent
// state, focused mosaic pane, editor reload counts, disk auto-scan marks), the
// background processes and the terminal-session registry. Creating it performs the
// start-up wiring: the flags are read, the saved tabs restored (or one explorer tab
// opened at the home folder) and the refresh of the providers queued.
//
// A GUI-thread object: every member is read and written on the thread it lives on.
// Published members have a getter and a `<member>Changed` signal. Views that draw
// per-tab state kept outside `tabs` re-read it when tabStateVersion changes: every
// operation that changes tabs, the selection or per-tab state ends with the
// after-change tail notifyTabStateChanged(), exactly once. No operation reports an
// error: an unknown id or an index out of range leaves everything as it was. None
// saves the tab arrangement except saveSession() and the two callers of it
// (applyDefaultApprovalModeToAllTabs, resumeWorkspace).
//
// Notifications between parts of the application are signals of this object:
// - dismissWelcomeOverlayRequested(): emitted here when a tab is opened to run a
//   command or a background process is brought into a tab; the root view hides its
//   welcome overlay.
// - focusInputBarRequested(), workspaceOpenTerminalRequested(path),
//   workspaceOpenExplorerRequested(path), showWhatsNewRequested(): emitted by their
//   posters (drop-down window and Ctrl+L, the explorer's path bar, the menus) through
//   the request...() methods; the views listen.
// - "openFileInEditor" is the slot openFileInEditorRequested(path): it opens the file
//   in an editor tab on the next turn of the event loop, unless the state is gone.
// - The terminal font size change is ConfigStore::changed for Settings::terminalFontSize.
#include "app/BackgroundProcess.h"
#include "app/SuggestedCommand.h"
#include "config/OrvWorkspace.h"
#include "config/SavedSession.h"
#include "models/AgentPlan.h"
#include "models/ApprovalMode.h"
#include "models/MosaicNode.h"
#include "models/PlanVerdict.h"
#include "models/RichOutput.h"
#include "models/StepResult.h"
#include "models/TabMode.h"
#include "models/TerminalTab.h"
#include "terminal/TerminalSession.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace orv {

class ConfigStore;
class DockPresenter;
class OrvPersistence;
class OrvWorkspaceStore;
class ProviderAvailability;
class RecentDirectoriesStore;
class SessionLogger;
class SharedDefaults;
class TabAgentState;
class TerminalSessionManager;

// Progress of the selected tab's run, as the run badge shows it.
struct AgentRunProgress {
    qint64 finished = 0;
    qint64 total = 0;
    bool operator==(const AgentRunProgress &) const = default;
};

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int tabStateVersion READ tabStateVersion NOTIFY tabStateVersionChanged)
    Q_PROPERTY(
        bool isShowingHistory READ isShowingHistory WRITE setIsShowingHistory NOTIFY isShowingHistoryChanged)
    Q_PROPERTY(bool isShowingFileBrowser READ isShowingFileBrowser WRITE setIsShowingFileBrowser NOTIFY
                   isShowingFileBrowserChanged)
    Q_PROPERTY(bool isShowingGlobalSearch READ isShowingGlobalSearch WRITE setIsShowingGlobalSearch NOTIFY
                   isShowingGlobalSearchChanged)
    Q_PROPERTY(bool isShowingCommandPalette READ isShowingCommandPalette WRITE setIsShowingCommandPalette
                   NOTIFY isShowingCommandPaletteChanged)
    Q_PROPERTY(bool isShowingWorkspacePanel READ isShowingWorkspacePanel WRITE setIsShowingWorkspacePanel
                   NOTIFY isShowingWorkspacePanelChanged)
    Q_PROPERTY(bool isShowingWorkspaceContinuity READ isShowingWorkspaceContinuity WRITE
                   setIsShowingWorkspaceContinuity NOTIFY isShowingWorkspaceContinuityChanged)
    Q_PROPERTY(bool isShowingShelf READ isShowingShelf WRITE setIsShowingShelf NOTIFY isShowingShelfChanged)
    Q_PROPERTY(bool isShowingClipboardPanel READ isShowingClipboardPanel WRITE setIsShowingClipboardPanel
                   NOTIFY isShowingClipboardPanelChanged)
    Q_PROPERTY(
        bool isShowingToolbox READ isShowingToolbox WRITE setIsShowingToolbox NOTIFY isShowingToolboxChanged)
    Q_PROPERTY(
        bool isShowingCompare READ isShowingCompare WRITE setIsShowingCompare NOTIFY isShowingCompareChanged)
    Q_PROPERTY(bool isShowingProjectOps READ isShowingProjectOps WRITE setIsShowingProjectOps NOTIFY
                   isShowingProjectOpsChanged)
    Q_PROPERTY(bool isShowingContextPack READ isShowingContextPack WRITE setIsShowingContextPack NOTIFY
                   isShowingContextPackChanged)
    Q_PROPERTY(bool isShowingAutomations READ isShowingAutomations WRITE setIsShowingAutomations NOTIFY
                   isShowingAutomationsChanged)
    Q_PROPERTY(bool isShowingDryRunPreview READ isShowingDryRunPreview WRITE setIsShowingDryRunPreview NOTIFY
                   isShowingDryRunPreviewChanged)
    Q_PROPERTY(bool isShowingDirectoryPicker READ isShowingDirectoryPicker WRITE setIsShowingDirectoryPicker
                   NOTIFY isShowingDirectoryPickerChanged)
    Q_PROPERTY(int planPreviewFocusRequest READ planPreviewFocusRequest WRITE setPlanPreviewFocusRequest
                   NOTIFY planPreviewFocusRequestChanged)

public:
    using Clock = std::function<QDateTime()>;

    // What the state works with; the application passes the shared instances
    // (sharedServices()), a test its own over a temporary folder.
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
        Clock clock = {}; // the system clock when empty
    };
    static Services sharedServices();

    explicit AppState(const Services &services, QObject *parent = nullptr);
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    ConfigStore &configStore() const;
    // The saved workspaces this state resumes and writes into.
    OrvWorkspaceStore &workspaceStore() const { return m_workspaces; }
    TerminalSessionManager &sessionManager() const;

    // ---- Published members -------------------------------------------------------
    const QList<TerminalTab> &tabs() const { return m_tabs; }
    std::optional<QUuid> activeTabId() const { return m_activeTabId; }
    std::optional<QUuid> activeWorkspaceId() const { return m_activeWorkspaceId; }
    // Publishes the change and does nothing else. The workspace views clear it when they
    // delete the active workspace and point it at the shown one for the length of a pin.
    void setActiveWorkspaceId(const std::optional<QUuid> &id) { setActiveWorkspaceIdValue(id); }
    int tabStateVersion() const { return m_tabStateVersion; }
    std::optional<QString> pendingRevealPath() const { return m_pendingRevealPath; }
    // The explorer clears it once it has shown the path.
    void setPendingRevealPath(const std::optional<QString> &path);
    const QList<BackgroundProcess> &backgroundProcesses() const { return m_backgroundProcesses; }
    std::optional<QString> transientStatus() const { return m_transientStatus; }
    const QHash<QUuid, QUuid> &focusedMosaicPaneIds() const { return m_focusedMosaicPaneIds; }
    int planPreviewFocusRequest() const { return m_planPreviewFocusRequest; }
    void setPlanPreviewFocusRequest(int value);

    // Panel flags. The history panel and the file browser persist every assignment
    // under the flags "historyPanelOpen" and "fileBrowserOpen".
    bool isShowingHistory() const { return m_isShowingHistory; }
    void setIsShowingHistory(bool value);
    bool isShowingFileBrowser() const { return m_isShowingFileBrowser; }
    void setIsShowingFileBrowser(bool value);
    bool isShowingGlobalSearch() const { return m_isShowingGlobalSearch; }
    void setIsShowingGlobalSearch(bool value);
    bool isShowingCommandPalette() const { return m_isShowingCommandPalette; }
    void setIsShowingCommandPalette(bool value);
    bool isShowingWorkspacePanel() const { return m_isShowingWorkspacePanel; }
    void setIsShowingWorkspacePanel(bool value);
    bool isShowingWorkspaceContinuity() const { return m_isShowingWorkspaceContinuity; }
    void setIsShowingWorkspaceContinuity(bool value);
    bool isShowingShelf() const { return m_isShowingShelf; }
    void setIsShowingShelf(bool value);
    bool isShowingClipboardPanel() const { return m_isShowingClipboardPanel; }
    void setIsShowingClipboardPanel(bool value);
    bool isShowingToolbox() const { return m_isShowingToolbox; }
    void setIsShowingToolbox(bool value);
    bool isShowingCompare() const { return m_isShowingCompare; }
    void setIsShowingCompare(bool value);
    bool isShowingProjectOps() const { return m_isShowingProjectOps; }
    void setIsShowingProjectOps(bool value);
    bool isShowingContextPack() const { return m_isShowingContextPack; }
    void setIsShowingContextPack(bool value);
    bool isShowingAutomations() const { return m_isShowingAutomations; }
    void setIsShowingAutomations(bool value);
    bool isShowingDryRunPreview() const { return m_isShowingDryRunPreview; }
    void setIsShowingDryRunPreview(bool value);
    // The folder prompt of a new tab.
    bool isShowingDirectoryPicker() const { return m_isShowingDirectoryPicker; }
    void setIsShowingDirectoryPicker(bool value);

    // ---- Start-up and providers ---------------------------------------------------
    // Queues a refresh of the provider-availability service; when it has completed,
    // tabs whose provider or model is no longer usable are switched to usable ones and
    // the default provider setting is corrected. Returns at once.
    void refreshProviderAvailability();

    // ---- Session ------------------------------------------------------------------
    // Writes the tabs and the selection to session_tabs.json; with no tab nothing is
    // written. The write has finished when it returns.
    void saveSession();

    // ---- Agent state of tabs ------------------------------------------------------
    // The tab's agent state, made on first use (the id is not checked against tabs).
    std::shared_ptr<TabAgentState> agentState(const QUuid &tabId);
    // Fields of the selected tab's agent state. Reading creates the state of a selected
    // tab that has none; without a selected tab reads give the empty value and writes
    // are dropped, but the after-change tail still runs.
    std::optional<QString> agentStatus();
    void setAgentStatus(const std::optional<QString> &value);
    QList<StepResult> agentResults();
    void setAgentResults(const QList<StepResult> &value);
    std::optional<QString> errorMessage();
    void setErrorMessage(const std::optional<QString> &value);
    std::optional<SuggestedCommand> suggestedCommand();
    void setSuggestedCommand(const std::optional<SuggestedCommand> &value);
    bool isShowingSudoPrompt();
    void setIsShowingSudoPrompt(bool value);
    // Seconds from the start of the selected tab's run to its end, or to now while it
    // runs; none before its first run.
    std::optional<double> agentElapsedTime();
    std::optional<AgentRunProgress> agentRunProgress();
    // Read-only fields of the selected tab's agent state.
    std::shared_ptr<TabAgentState> activeAgentState(); // null without a selected tab
    bool isAgentRunning();
    std::optional<RichOutput> lastRichOutput();
    std::optional<QDateTime> agentStartTime();
    std::optional<QUrl> browserURL();
    bool isShowingPlanPreview();
    std::optional<AgentPlan> previewPlan();
    std::optional<PlanVerdict> planVerdict();
    std::optional<AgentPlan> runningPlan();
    qint64 runningPlanRound();
    std::optional<QString> thinkingPhase();
    QStringList thinkingDetails();
    std::optional<QString> streamingText();
    bool isShowingToolInstall();

    void clearActiveTabConversation();
    void openBrowser(const QUrl &url);
    void closeBrowser();
    // Types the selected tab's suggested command into the tab's effective shell.
    void runSuggestedCommand();
    // Stops the selected tab's run; a waiting queue is paused with a question.
    void cancelAgent();
    // Stops the runs of every tab (at termination and when the application goes to the
    // background, after the tabs were saved).
    void cancelAllAgents();
    // Shows a short status line and clears it 4 s later; a newer text replaces it.
    void showTransientStatus(const QString &text);

    // ---- Opening and focusing tabs ------------------------------------------------
    // The after-change tail: tabStateVersion + 1, the widget's tab list, the dock badge.
    void notifyTabStateChanged();
    // Tabs whose agent is running; never creates an agent state.
    qint64 runningAgentCount() const;
    void createTab(const QString &directory, bool forceNewTab = false);
    // None: the default folder.
    void addExplorerTab(const std::optional<QString> &directory = std::nullopt, bool forceNewTab = false);
    void addGitTab(const std::optional<QString> &directory = std::nullopt, bool forceNewTab = false);
    void addDiskAnalyzerTab(const std::optional<QString> &directory = std::nullopt);
    void addWhatsAppTab();
    // Always a new editor tab; the path is stored as given.
    void addTextEditorTab(const QString &filePath);
    // Selects the editor tab of the (tilde-expanded) file, else opens one.
    void openFileInEditor(const QString &path);
    // An explorer tab on the folder, or on a file's folder with the file to be selected.
    void revealInExplorer(const QString &path);
    // Sets the mode on every tab; saves the tabs when one changed.
    void applyDefaultApprovalModeToAllTabs(ApprovalMode mode);
    qint64 editorBufferReloadToken(const QUuid &tabId) const;
    bool diskAnalyzerMayScanOnAppear(const std::optional<QUuid> &tabId) const;

    // ---- Background processes -----------------------------------------------------
    // With `background` a shell without a tab runs the command; otherwise a new
    // terminal tab does.
    void createTabAndRun(const QString &directory, const QString &command,
                         const std::optional<QString> &title, bool background);
    void openBackgroundProcess(const QUuid &id);
    void killBackgroundProcess(const QUuid &id);
    void killAllBackgroundProcesses();

    // ---- Closing, selecting and pinning -------------------------------------------
    // Releases everything of the tab (shells, agent run, per-tab state, background
    // entry). A pinned tab only with `force`. Closing the last tab opens a terminal tab
    // in the default folder, or raises the folder prompt when the settings ask for it.
    void closeTab(const QUuid &id, bool force);
    void closeTabsToRight(const QUuid &id);
    void closeTabsToLeft(const QUuid &id);
    void closeOtherTabs(const QUuid &id);
    // Pinning moves the tab to the end of the pinned tabs; unpinning leaves it in place.
    void togglePin(const QUuid &id);
    void selectNextTab();
    void selectPreviousTab();
    void selectTabAt(qsizetype index);
    void selectTab(const QUuid &id);
    // The selected tab, a copy.
    std::optional<TerminalTab> activeTab() const;
    // Replaces the tab with the same id as `tab` (not necessarily the selected one);
    // none or an unknown id changes nothing. Never changes the selection.
    void setActiveTab(const std::optional<TerminalTab> &tab);
    // Changes the selected tab in place and stores it back, with one tail.
    void modifyActiveTab(const std::function<void(TerminalTab &)> &change);

    // ---- Mosaic panes, terminal commands, explorer selection ----------------------
    void setFocusedPane(const QUuid &paneId, const QUuid &tabId);
    // The session that the tab's typed lines reach: the focused terminal pane of a
    // mosaic tab (its first pane when none is focused), otherwise the tab's own id.
    QUuid effectiveSessionId(const TerminalTab &tab) const;
    void addMosaicTab(const MosaicNode &layout, const QString &title);
    // Ends the shells of the panes that the new layout no longer has.
    void updateMosaicLayout(const QUuid &tabId, const MosaicNode &layout);
    // Types the line into the selected tab's effective session, after noting it in the
    // current run log.
    void sendTerminalCommand(const QString &command);
    // Stores the standardised, sorted, distinct paths for the tab's agent.
    void updateExplorerSelection(const QUuid &tabId, const QStringList &paths);

    // ---- Workspaces ---------------------------------------------------------------
    std::optional<OrvWorkspace> activeWorkspace() const;
    QList<SavedTab> currentTabsSnapshot() const;
    // None when the name is blank.
    std::optional<OrvWorkspace> saveCurrentAsWorkspace(const QString &name);
    void syncActiveWorkspaceTabs();
    // Replaces the open tabs with the workspace's, then saves the tab arrangement.
    void resumeWorkspace(const QUuid &id);
    void openWorkspaceResource(const OrvWorkspaceResource &resource);
    void pinCurrentToActiveWorkspace();
    void pinPathToActiveWorkspace(const QString &path, bool isDirectory);
    // Selects the tab of a workspace-level mode (WhatsApp, settings, cockpit, timeline,
    // remote repositories), else opens it; other modes do nothing.
    void openWorkspaceTab(TabMode mode);

    // ---- Requests between views ---------------------------------------------------
    void requestFocusInputBar() { Q_EMIT focusInputBarRequested(); }
    void requestWorkspaceOpenTerminal(const QString &path) { Q_EMIT workspaceOpenTerminalRequested(path); }
    void requestWorkspaceOpenExplorer(const QString &path) { Q_EMIT workspaceOpenExplorerRequested(path); }
    void requestShowWhatsNew() { Q_EMIT showWhatsNewRequested(); }

public Q_SLOTS:
    // The "openFileInEditor" notification: opens the file on the next turn of the
    // event loop.
    void openFileInEditorRequested(const QString &path);

Q_SIGNALS:
    void tabsChanged();
    void activeTabIdChanged();
    void activeWorkspaceIdChanged();
    void tabStateVersionChanged();
    void pendingRevealPathChanged();
    void backgroundProcessesChanged();
    void transientStatusChanged();
    void focusedMosaicPaneIdsChanged();
    void planPreviewFocusRequestChanged();
    void isShowingHistoryChanged();
    void isShowingFileBrowserChanged();
    void isShowingGlobalSearchChanged();
    void isShowingCommandPaletteChanged();
    void isShowingWorkspacePanelChanged();
    void isShowingWorkspaceContinuityChanged();
    void isShowingShelfChanged();
    void isShowingClipboardPanelChanged();
    void isShowingToolboxChanged();
    void isShowingCompareChanged();
    void isShowingProjectOpsChanged();
    void isShowingContextPackChanged();
    void isShowingAutomationsChanged();
    void isShowingDryRunPreviewChanged();
    void isShowingDirectoryPickerChanged();

    void dismissWelcomeOverlayRequested();
    void focusInputBarRequested();
    void workspaceOpenTerminalRequested(const QString &path);
    void workspaceOpenExplorerRequested(const QString &path);
    void showWhatsNewRequested();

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

    void runStartUpWiring();
    bool restoreSession();
    void repairProvidersAfterRefresh();

    QDateTime now() const;
    QString expandTilde(const QString &path) const;
    // Whether the (tilde-expanded) path names something on disk.
    bool existsOnDisk(const QString &path) const;
    static TerminalTab reopenedTab(const SavedTab &saved, ApprovalMode approvalMode);
    TerminalTab makeNewTab(const QString &title, const QString &directory, TabMode mode) const;
    qsizetype indexOfTab(const QUuid &id) const;
    void appendAndSelect(const TerminalTab &tab);
    void setActiveTabIdValue(const std::optional<QUuid> &id);
    void setActiveWorkspaceIdValue(const std::optional<QUuid> &id);
    void setFocusedPaneValue(const QUuid &tabId, const std::optional<QUuid> &paneId);
    void recordRecentDirectory(const QString &directory);
    bool focusExistingTab(TabMode mode, const QString &directory);
    // Selects the first tab of the mode, else appends one with the mode's default title
    // in the default folder. No tail.
    void selectOrAppendSingleTab(TabMode mode);
    void runInBackground(const QString &directory, const QString &command,
                         const std::optional<QString> &title);
    void removeBackgroundProcesses(const QUuid &id);
    void closeTabImpl(const QUuid &id, bool force, bool replaceLastTab);
    void setFlag(bool &member, bool value, void (AppState::*changed)());
    // The selected tab's agent state, made on first use; null without a selected tab.
    std::shared_ptr<TabAgentState> selectedAgentState();
    template <typename T> T readSelected(T TabAgentState::*field, T empty);
    template <typename T> void writeSelected(T TabAgentState::*field, const T &value);

    ConfigStore &m_config;
    OrvPersistence &m_persistence;
    OrvWorkspaceStore &m_workspaces;
    RecentDirectoriesStore &m_recents;
    SharedDefaults &m_sharedDefaults;
    SessionLogger &m_sessionLogger;
    DockPresenter &m_dock;
    QString m_homeDirectory;
    ProviderAvailability *m_providerAvailability = nullptr;
    Clock m_clock;

    QList<TerminalTab> m_tabs;
    std::optional<QUuid> m_activeTabId;
    std::optional<QUuid> m_activeWorkspaceId;
    int m_tabStateVersion = 0;
    std::optional<QString> m_pendingRevealPath;
    QList<BackgroundProcess> m_backgroundProcesses;
    std::optional<QString> m_transientStatus;
    QHash<QUuid, QUuid> m_focusedMosaicPaneIds;
    int m_planPreviewFocusRequest = 0;
    bool m_isShowingHistory = false;
    bool m_isShowingFileBrowser = false;
    bool m_isShowingGlobalSearch = false;
    bool m_isShowingCommandPalette = false;
    bool m_isShowingWorkspacePanel = false;
    bool m_isShowingWorkspaceContinuity = false;
    bool m_isShowingShelf = false;
    bool m_isShowingClipboardPanel = false;
    bool m_isShowingToolbox = false;
    bool m_isShowingCompare = false;
    bool m_isShowingProjectOps = false;
    bool m_isShowingContextPack = false;
    bool m_isShowingAutomations = false;
    bool m_isShowingDryRunPreview = false;
    bool m_isShowingDirectoryPicker = false;

    // Per-tab state kept outside the tab records, reached only through the operations.
    QHash<QUuid, std::shared_ptr<TabAgentState>> m_tabAgentStates;
    QHash<QUuid, qint64> m_editorBufferReloadGeneration;
    QSet<QUuid> m_diskAnalyzerAutoScanTabs;

    int m_tailBatchDepth = 0;
    bool m_tailPending = false;

    // Declared last, destroyed first: the shells end before the state they report to.
    std::unique_ptr<QTimer> m_transientStatusTimer;
    std::unique_ptr<TerminalSessionManager> m_sessionManager;
};

} // namespace orv
