#pragma once
// The application's delegate: the launch sequence (appearance, the tray item with its
// menu, global hot keys, desktop notifications, share-inbox pruning), the tray menu
// (with the dock menu's tabs, recent folders and "Novo Terminal" on top when
// "dockMenuEnabled" is on), showing the main window, launch at login, and the way in
// of addresses, opened files and shared items (through its UrlDispatcher, for which
// it is the target while the application state exists).
//
// Menu and notification actions never act at once: each runs in a later turn of the
// event loop and looks the application state up then; without it they do nothing
// (showing the main window excepted). GUI thread.
#include "app/LaunchArguments.h"
#include "app/UrlDispatcher.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace orv {

class AppState;
class ConfigStore;
class DesktopServices;
class DropDownWindow;
class HotKeyManager;
class LearningStore;
class ContentStores;
class SpotlightIndexer;
class MainWindow;
class MemoryStore;
class NotificationManager;
class QuickAssistController;
class RecentDirectoriesStore;
class SpotlightIndexer;
class SettingsOpener;
class TabViewRegistry;

class AppDelegate : public QObject, public UrlActionTarget {
    Q_OBJECT
public:
    struct Services {
        ConfigStore &config;
        RecentDirectoriesStore &recents;
        NotificationManager &notifications;
        // Whether a tray item is created (off in tests without a tray).
        bool createTrayItem = true;
        // How tabs of each kind open (addresses with a type); none: every type opens a terminal.
        std::shared_ptr<const TabViewRegistry> tabViews = {};
        // The stores whose damaged or unwritable files are told at once; none: not told.
        MemoryStore *memories = nullptr;
        LearningStore *learnings = nullptr;
        // The desktop's search, told the recent folders; none: nothing is indexed.
        SpotlightIndexer *spotlight = nullptr;
        // The global keys (drop-down, Quick Assist); none: no key is grabbed.
        HotKeyManager *hotKeys = nullptr;
        // Where the tray menu's "Configurações…" asks for the settings; none: the item
        // does nothing (tests).
        SettingsOpener *settings = nullptr;
    };
    // The application's instances: the content stores' recent folders and desktop search,
    // the desktop's notifications and keys.
    static Services sharedServices(ConfigStore &config, ContentStores &contents, DesktopServices &desktop);

    explicit AppDelegate(const Services &services, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, once, after the single-instance check passed.
    void applicationDidFinishLaunching();

    // The shared state, once the main window's content exists; null when it goes.
    // Attaching it replays the addresses and files that arrived before.
    void setAppState(AppState *state);
    AppState *appState() const;
    void setMainWindow(MainWindow *window);
    // The Quick Assist panel's owner: its hot keys are bound and its tray items offered
    // only once it is set (before the launch sequence).
    void setQuickAssist(QuickAssistController *controller);
    // The drop-down terminal: the "dropDown" hot key is bound only once it is set
    // (before the launch sequence).
    void setDropDown(DropDownWindow *window);

    UrlDispatcher &dispatcher() { return m_dispatcher; }

    // The command line of a start: this one's own, or a later start's hand-over. A
    // start without addresses is a reopen and brings the window forward.
    void handleLaunchRequest(const LaunchRequest &request);
    void applicationShouldHandleReopen();

    // Brings the main window forward (shows it again after it was closed).
    void showMainWindow() override;

    // Launch at login; a failure is logged and changes nothing.
    void setLaunchAtLogin(bool enabled);
    bool isLaunchAtLoginEnabled() const;
    void toggleLaunchAtLogin();
    // "Verificar Atualizações…": a check the user is told the end of, or the download
    // page when this build has no update feed.
    void checkForUpdates();

    // The tray menu, rebuilt with the current tabs each time it opens.
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    void rebuildMenu();

    // Dock-menu actions (tags as the menu gives them).
    void dockMenuSelectTab(int tag);
    void dockMenuOpenRecent(int tag);
    void dockMenuNewTab();

    // ---- UrlActionTarget ---------------------------------------------------------
    QString defaultDirectory() const override;
    bool hasTabs() const override;
    void setActiveTabDirectory(const QString &path) override;
    void openTab(TabMode kind, const QString &directory) override;
    bool openTabOfType(const QString &type, const QString &directory) override;
    void sendTerminalCommand(const QString &command) override;
    void openFileInEditor(const QString &path) override;
    void revealInExplorer(const QString &path) override;
    bool opensInternally(const QString &path) const override;
    void startAgentRequest(const QString &text) override;

private:
    void setupStatusMenu();
    void setupStatusBarItem();
    void setupHotKey();
    void setupNotifications();
    // The desktop search's index: filled once the launch is done, then kept.
    void setupSystemIntegration();
    void addDockSection(QMenu *menu);
    void refreshLaunchAtLoginMark();
    // Runs `work` in a later turn of the event loop while the delegate exists.
    void later(std::function<void()> work);

    ConfigStore &m_config;
    RecentDirectoriesStore &m_recents;
    NotificationManager &m_notifications;
    bool m_createTrayItem = true;
    std::shared_ptr<const TabViewRegistry> m_tabViews;
    MemoryStore *m_memories = nullptr;
    LearningStore *m_learnings = nullptr;
    SpotlightIndexer *m_spotlight = nullptr;
    HotKeyManager *m_hotKeys = nullptr;
    SettingsOpener *m_settings = nullptr;
    QPointer<AppState> m_appState;
    QPointer<MainWindow> m_mainWindow;
    QPointer<QuickAssistController> m_quickAssist;
    QPointer<DropDownWindow> m_dropDown;
    UrlDispatcher m_dispatcher;
    std::unique_ptr<QMenu> m_statusMenu;
    QAction *m_launchAtLoginAction = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
};

} // namespace orv
