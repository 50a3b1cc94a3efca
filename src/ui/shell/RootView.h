#pragma once
// The content of the main window: the toolbar, the tab strip, the active tab's content
// with the welcome overlay of an idle terminal tab, and the split with the agent's
// results column. It keeps only presentation state of its own (the welcome flag, the
// divider ratio, which finished runs were announced); everything else it reads from
// AppState, and every change goes through AppState's operations.
//
// While it is on screen it answers the main window's keyboard shortcuts itself, for
// every window of the application, before the focused control sees the key
// (RootViewKeyRules over KeyMapping). When it first appears it reports the last
// session's crash or failed agent run once, as the active tab's agent error, which a
// strip above the tab content shows until the user closes it; the state's short status
// lines show over the bottom of the window for their few seconds. It owns the window's
// terminal views (TerminalViewRegistry), which end with it. After a
// run of the active tab has ended with a status text it hides the welcome overlay and
// hands the outcome to the desktop notifications, once per run. While the state asks
// for them it presents the workspace panel and the file comparison as sheets, the
// explorer sidebar beside the tab content, the history panel as the rightmost column,
// after a resume the active workspace's continuity card at the top of the window, and
// the command palette over the content.
// GUI thread only.
#include "ui/shell/RootViewKeyRules.h"
#include "ui/shell/RootViewLogic.h"
#include "ui/shell/ScreenshotService.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QHBoxLayout;
class QKeyEvent;
class QPropertyAnimation;

namespace orv {

class AgentRequestSink;
struct AgentNotification;
class AgentRunningBadge;
class AppState;
class BrowserPanes;
class CommandPaletteView;
class CrashLog;
class InlineResultsView;
class AgentQuestionSheets;
class ProjectDiagnosticsService;
class InputBarView;
class MCPManager;
class NotificationCenterButton;
class PlanPreviewView;
class MosaicPresetStore;
class NoticeBanner;
class PathProbe;
class RecentDirectoriesStore;
class FileAnalysisBannerView;
class TranscriptionBannerView;
class RootViewSplitArea;
class TerminalContainerView;
class StandardDefaults;
class TabViewRegistry;
class TerminalViewRegistry;
class Toolbar;
class WelcomeOverlay;
class WhatsNewOverlay;
class WorkspaceContinuityCard;
struct HistoryEntry;

class RootView : public QWidget {
    Q_OBJECT
public:
    // What the view works with besides the application state. The application leaves
    // them empty, which stands for the shared instances and the real dialogs; a test
    // passes its own.
    struct Services {
        CrashLog *crashLog = nullptr;
        MosaicPresetStore *presets = nullptr;
        RecentDirectoriesStore *recents = nullptr;
        StandardDefaults *defaults = nullptr;
        PathProbe *probe = nullptr;
        // Where the agent views hand requests, approvals and stops; none: a stand-in
        // until the run orchestration provides one.
        AgentRequestSink *agentSink = nullptr;
        // The desktop notice of a finished run (NotificationManager).
        std::function<void(const CompletionNotice &)> sendCompletionNotice;
        // The save dialog of the screenshot.
        ScreenshotService::SavePicker screenshotPicker;
        // Asks for the start folder of a new terminal tab, starting at the given one;
        // none when cancelled.
        std::function<std::optional<QString>(QWidget *parent, const QString &startDirectory)> directoryPicker;
        // The views of the kinds of tab; none: the application's own registrations.
        std::shared_ptr<const TabViewRegistry> tabViews;
        // Where the browser pane joins the panes the agent's browser tool reaches; none:
        // the tool does not reach it.
        BrowserPanes *browserPanes = nullptr;
        // The MCP servers' statuses on the input bar's @-popup; none: no status shows.
        MCPManager *mcp = nullptr;
    };
    explicit RootView(AppState &state, QWidget *parent = nullptr);
    RootView(AppState &state, Services services, QWidget *parent = nullptr);
    ~RootView() override;

    // The window cannot be made smaller than this.
    static constexpr QSize kMinimumSize{700, 500};

    bool isKeyMonitorInstalled() const;
    // Whether the welcome overlay is (or is fading towards being) shown.
    bool isWelcomeShown() const { return m_welcomeShown; }
    RootViewSplitArea *splitArea() const { return m_splitArea; }
    NoticeBanner *errorNotice() const { return m_errorNotice; }
    NoticeBanner *statusNotice() const { return m_statusNotice; }
    FileAnalysisBannerView *fileAnalysisBanner() const { return m_fileAnalysisBanner; }
    TranscriptionBannerView *transcriptionBanner() const { return m_transcriptionBanner; }
    NoticeBanner *storeNotice() const { return m_storeNotice; }
    TerminalViewRegistry *terminalViews() const { return m_terminalViews.get(); }
    InputBarView *inputBar() const { return m_inputBar; }
    InlineResultsView *resultsView() const { return m_results; }
    PlanPreviewView *planPreview() const { return m_planPreview; }
    NotificationCenterButton *notificationBell() const { return m_bell; }
    AgentRunningBadge *runningBadge() const { return m_runningBadge; } // null before the first run
    AgentRequestSink &agentSink() const { return *m_services.agentSink; }

    // Runs a shortcut of the main window as if its keys were pressed.
    void perform(RootShortcut shortcut);
    // The review of what the agent changed in the tab's folder, in a sheet of its own.
    void showAgentReview(const QUuid &tabId);
    QDialog *agentReviewSheet() const;
    // Whether the key press is one of the main window's shortcuts; when it is, runs it.
    bool handleKeyPress(const QKeyEvent &event);

Q_SIGNALS:
    // A welcome example was chosen: a request for the active tab's agent.
    void agentRequested(const QString &prompt);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class KeyMonitor;

    static RootShortcut matchKey(const QKeyEvent &event);
    void buildLayout();
    void connectState();
    void installKeyMonitor();
    void removeKeyMonitor();
    void reportLastSession();
    void refresh();
    void setShowWelcome(bool value);
    void updateWelcomeOverlay(const RootViewFacts &facts, int fadeMilliseconds);
    void onAgentChanged();
    // The plan preview is drawn again only when a plan is shown or closed.
    void refreshPlanPreview();
    // The notices, the results column, the run badge and the welcome overlay.
    void refreshAgentChrome();
    void captureAppScreenshot();
    void onDirectoryPickerFlagChanged();
    void onWorkspacePanelFlagChanged();
    void updateFileBrowser();
    void updateHistoryPanel();
    void updateShelfPanel();
    void updateAutomationsSheet();
    void replayHistoryEntry(const HistoryEntry &entry);
    void onCompareFlagChanged();
    void onToolboxFlagChanged();
    void onDryRunFlagChanged();
    void onContextPackFlagChanged();
    void onCommandPaletteFlagChanged();
    void placeCommandPalette();
    void onClipboardPanelFlagChanged();
    void onProjectOpsFlagChanged();
    void presentAgentReview();
    void onGlobalSearchFlagChanged();
    void updateContinuityCard();
    // The release notes over the whole view; dismissing them marks this version seen.
    void showWhatsNew();
    void placeContinuityCard();
    void showTransientStatus();
    void placeStatusNotice();
    void openNotification(const AgentNotification &entry);
    void updateNotices();

    AppState &m_state;
    Services m_services;
    ScreenshotService m_screenshots;
    // Destroyed before the child widgets that host them: the views go first, the
    // hosts then find their view gone.
    std::unique_ptr<TerminalViewRegistry> m_terminalViews;
    std::unique_ptr<AgentRequestSink> m_ownSink;

    Toolbar *m_toolbar = nullptr;
    TerminalContainerView *m_tabContainer = nullptr;
    RootViewSplitArea *m_splitArea = nullptr;
    QWidget *m_resultsColumn = nullptr;
    WelcomeOverlay *m_welcome = nullptr;
    WhatsNewOverlay *m_whatsNew = nullptr;
    NoticeBanner *m_errorNotice = nullptr;
    NoticeBanner *m_statusNotice = nullptr;
    FileAnalysisBannerView *m_fileAnalysisBanner = nullptr;
    TranscriptionBannerView *m_transcriptionBanner = nullptr;
    NoticeBanner *m_storeNotice = nullptr;
    InputBarView *m_inputBar = nullptr;
    AgentQuestionSheets *m_questionSheets = nullptr;
    InlineResultsView *m_results = nullptr;
    PlanPreviewView *m_planPreview = nullptr;
    NotificationCenterButton *m_bell = nullptr;
    AgentRunningBadge *m_runningBadge = nullptr; // from the first run on
    QAction *m_runningBadgeAction = nullptr;
    QAction *m_bellAction = nullptr;
    QPointer<QPropertyAnimation> m_welcomeFade;
    QPointer<QDialog> m_workspaceSheet;
    QPointer<QDialog> m_compareSheet;
    QPointer<QDialog> m_reviewSheet;
    QHBoxLayout *m_mainRow = nullptr;
    QPointer<QWidget> m_fileBrowser;
    QWidget *m_fileBrowserDivider = nullptr;
    QPointer<QWidget> m_historyPanel;
    QPointer<QWidget> m_shelfPanel;
    QPointer<QWidget> m_shelfDivider;
    QPointer<QDialog> m_automationsSheet;
    QWidget *m_historyDivider = nullptr;
    QPointer<QDialog> m_toolboxSheet;
    QPointer<QDialog> m_dryRunSheet;
    QPointer<QDialog> m_contextPackSheet;
    QPointer<QDialog> m_clipboardSheet;
    QPointer<QDialog> m_projectOpsSheet;
    // Made at the first opening; keeps the last reading between openings.
    ProjectDiagnosticsService *m_projectDiagnostics = nullptr;
    QPointer<QWidget> m_globalSearch;
    QPointer<WorkspaceContinuityCard> m_continuityCard;
    QPointer<CommandPaletteView> m_palette;

    bool m_showWelcome = true;
    bool m_welcomeShown = false;
    bool m_directoryPickerOpen = false;
    CompletionNoticeGate m_completionGate;
    std::unique_ptr<KeyMonitor> m_keyMonitor;
};

} // namespace orv
