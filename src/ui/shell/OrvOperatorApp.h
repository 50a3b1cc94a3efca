#pragma once
// The application itself: the delegate, the shared state and the main window, and
// the start-up and shut-down around them. Constructing it reads whether the permissions
// onboarding was completed and registers the termination observer (SIGTERM, SIGINT
// and SIGHUP quit the application the ordinary way, so the observer runs for them
// too); start() runs the delegate's launch sequence and builds the window.
//
// "Background" here: when the main window is closed, and when the application quits,
// the tab arrangement is saved and then every agent run is cancelled; closing the
// window leaves the application running with its tray item. GUI thread.
#include "app/LaunchArguments.h"
#include "ui/shell/ApplicationTabKinds.h"

#include <QObject>
#include <QSize>

#include <memory>

namespace orv {

class AppDelegate;
class AppState;
class ApplicationRoot;
class BrowserPanes;
class DesktopBusService;
class DropDownWindow;
class MainWindow;
class OrvFilePicker;
class PermissionsManager;
class QuickAssistController;

class OrvOperatorApp : public QObject {
    Q_OBJECT
public:
    // Over the services of the composition root, which outlives it, and the browser
    // panes it handed the agent's tools (none: the windows' panes are not reachable).
    explicit OrvOperatorApp(ApplicationRoot &root, BrowserPanes *browserPanes = nullptr);
    ~OrvOperatorApp() override;

    // The launch sequence, then the main window with the application state. The
    // start's own addresses wait until the state exists and are then handled.
    void start(const LaunchRequest &request);
    // The main window's size when it first shows, in place of its default; before start().
    void setInitialWindowSize(QSize size) { m_initialWindowSize = size; }

    // A later start's hand-over (see SingleInstance).
    void handleHandOff(const QByteArray &message);

    AppDelegate &delegate() const { return *m_delegate; }
    QuickAssistController *quickAssist() const { return m_quickAssist.get(); }
    AppState *appState() const { return m_appState.get(); }
    MainWindow *mainWindow() const { return m_window.get(); }

protected:
    // A quit (menu, tray, ⌘Q) waits for the tabs with unsaved work to agree.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMainScene();
    void startFirstShell();
    void showRootView();
    // The first-run permissions screen in place of the root view, until it is finished.
    void showOnboarding();
    void enterBackground();
    void installQuitSignals();

    // Destroyed bottom-up: the window (whose views read the state) goes first, then the
    // state, which the delegate has let go of by then; the kinds of tab outlive them all.
    ApplicationRoot &m_root;
    BrowserPanes *m_browserPanes;
    ApplicationTabKinds m_tabKinds;
    std::unique_ptr<AppDelegate> m_delegate;
    // Reaches the delegate's dispatcher: declared after it, so it goes first.
    std::unique_ptr<DesktopBusService> m_desktopBus;
    // The Quick Assist panel's owner, made at start; the hot keys and tray items call it.
    std::unique_ptr<QuickAssistController> m_quickAssist;
    bool m_showOnboarding = false;
    QSize m_initialWindowSize;
    std::unique_ptr<PermissionsManager> m_permissions; // the first-run screen's
    // The machine's profile that the personalisation pane shows and the prompts read.
    // The views' file picker, over the state's stores; it outlives the state.
    std::unique_ptr<OrvFilePicker> m_filePicker;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<MainWindow> m_window;
    // The hot key's drop-down terminal; like the window, it goes before the state.
    std::unique_ptr<DropDownWindow> m_dropDown;
};

} // namespace orv
