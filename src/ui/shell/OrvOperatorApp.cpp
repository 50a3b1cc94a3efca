#include "ui/shell/OrvOperatorApp.h"

#include "ai/OllamaSetupService.h"
#include "ai/ProviderAvailability.h"
#include "app/ApplicationRoot.h"
#include "app/AreaServices.h"
#include "app/AppState.h"
#include "app/DesktopServices.h"
#include "app/AgentSessions.h"
#include "app/ContentStores.h"
#include "app/DesktopBusService.h"
#include "integration/SpotlightIndexer.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/SettingsOpener.h"
#include "config/StoreWriter.h"
#include "platform/OrvLog.h"
#include "ui/base/AfterFirstFrame.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/DropDownWindow.h"
#include "ui/quickassist/QuickAssistController.h"
#include "app/HotKeyManager.h"
#include "agent/TabKindRegistry.h"
#include "config/ConfigStore.h"
#include "integration/PermissionsManager.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PermissionsView.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/shell/RootView.h"
#include "platform/AppPaths.h"
#include "platform/CodePages.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/terminal/SudoPromptView.h"
#include "ui/editor/SmallFileEditorView.h"
#include "ui/explorer/QuickLookPanel.h"
#include "ui/picker/OrvFilePicker.h"
#include "utils/RollbackStore.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>


#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

int g_quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_quitSignalPipe[1], &byte, 1);
}

} // namespace

namespace {

AppDelegate::Services delegateServices(const ApplicationRoot &root, const ApplicationTabKinds &tabKinds)
{
    AppDelegate::Services services = AppDelegate::sharedServices(root.config(), root.contents(), root.desktop());
    services.tabViews = tabKinds.views;
    services.memories = &root.areas().memories();
    services.learnings = &root.areas().learnings();
    services.settings = &root.settingsOpener();
    return services;
}

} // namespace

OrvOperatorApp::OrvOperatorApp(ApplicationRoot &root, BrowserPanes *browserPanes)
    : m_root(root), m_browserPanes(browserPanes),
      m_tabKinds(makeApplicationTabKinds(
          {&root.editorBridge(), &root.gitTabModels(), &root.diskState(), &root.desktop().whatsApp()})),
      m_delegate(std::make_unique<AppDelegate>(delegateServices(root, m_tabKinds)))
{
    // Until the first-run permissions screen has been finished once, it shows first.
    m_showOnboarding = PermissionsManager::needsOnboarding(m_root.persistence());
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitSignals();
    qApp->installEventFilter(this);
    // The termination observer: save the tabs, then stop every agent run.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &OrvOperatorApp::enterBackground);
    // Connected after the save above, so its writes are in the queue being waited for.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_root.storeWriter().flush(); });
}

bool OrvOperatorApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit && m_appState &&
        !m_tabKinds.views->mayCloseAll(*m_appState, m_window.get()))
        return true; // the user kept a tab with unsaved edits open
    return QObject::eventFilter(watched, event);
}

OrvOperatorApp::~OrvOperatorApp()
{
    // Nothing opens the settings over the state while it goes.
    disconnect(&m_root.settingsOpener(), &SettingsOpener::openInAppRequested, this, nullptr);
    m_window.reset();
    m_dropDown.reset();
    m_delegate->setAppState(nullptr);
    m_appState.reset();
}

void OrvOperatorApp::installQuitSignals()
{
    // A signal handler may only write(2); the notifier turns the byte into a quit.
    if (g_quitSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_quitSignalPipe) != 0) {
        qCWarning(OrvLog::general, "Quit signals not handled: socketpair failed");
        return;
    }
    auto *notifier = new QSocketNotifier(g_quitSignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_quitSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void OrvOperatorApp::start(const LaunchRequest &request)
{
    m_quickAssist = std::make_unique<QuickAssistController>(
        QuickAssistController::desktopEnvironment(m_root.quickAssist(), m_root.config(),
                                                  m_root.areas().quickAssistRecents(), &m_root.desktop().hotKeys()));
    m_delegate->setQuickAssist(m_quickAssist.get());
    DropDownWindow::Services dropDown{m_root.config(), m_tabKinds.views};
    dropDown.mcp = &m_root.mcp();
    m_dropDown = std::make_unique<DropDownWindow>(std::move(dropDown));
    m_delegate->setDropDown(m_dropDown.get());
    m_delegate->applicationDidFinishLaunching();
    // The actions and the search offered on the session bus; what arrives before the
    // window exists waits in the dispatcher.
    m_desktopBus = std::make_unique<DesktopBusService>(
        QDBusConnection::sessionBus(),
        DesktopBusService::Services{m_delegate->dispatcher(), m_root.contents().spotlight(), AppPaths::homeDirectory(),
                                    [this] { m_delegate->showMainWindow(); },
                                    [this](const QString &type, const QString &folder) {
                                        const std::optional<TabMode> mode =
                                            m_appState ? m_appState->tabKinds().modeForUrlType(type) : std::nullopt;
                                        return mode && m_appState->findOpenTab(*mode, folder).has_value();
                                    }});
    m_desktopBus->start();
    // An undo that cannot find its item in the Trash hands the search to the user.
    connect(&m_root.rollback(), &RollbackStore::manualRestoreNeeded, this,
            [](const QString &name, const QString &trashFiles) {
                QGuiApplication::clipboard()->setText(name);
                if (QFileInfo::exists(trashFiles))
                    QDesktopServices::openUrl(QUrl::fromLocalFile(trashFiles));
            });
    // Addresses of this start wait in the dispatcher until the state is attached.
    if (!request.addresses.isEmpty())
        m_delegate->handleLaunchRequest(request);
    buildMainScene();
}

void OrvOperatorApp::buildMainScene()
{
    // Before any view: the personalisation pane takes the source when it is built.

    AppState::Services services = m_root.stateServices(m_tabKinds.kinds);
    services.documentLook = SmallFileEditorView::documentLook();
    m_filePicker = std::make_unique<OrvFilePicker>(
        OrvFilePicker::Stores{m_root.desktop().authorizedLocations(), services.workspaces, services.recents},
        &QuickLookPanel::showOver);
    services.filePicker = m_filePicker.get();
    m_appState = std::make_unique<AppState>(services);
    m_root.wireHistoryAnalysis(*m_appState);
    m_root.startClipboardHistory(*m_appState);
    m_root.startQuickAssist();
    m_root.wireFileAnalysis(*m_appState);
    startFirstShell();
    m_window = std::make_unique<MainWindow>(*m_appState);
    if (m_initialWindowSize.isValid())
        m_window->resize(m_initialWindowSize);
    m_window->mayCloseTab = [this](const QUuid &id) {
        return m_tabKinds.views->mayClose(*m_appState, {id}, m_window.get());
    };
    if (m_showOnboarding)
        showOnboarding();
    else
        showRootView();
    connect(m_window.get(), &MainWindow::closed, this, &OrvOperatorApp::enterBackground);
    m_delegate->setMainWindow(m_window.get());
    // The provider check started with the state has usually answered while the window
    // was built: applied now, its notice and the input bar's menus are in the first
    // layout, and the terminal is not resized (nor its shell redrawn) just after.
    if (ProviderAvailability *availability = m_appState->providerAvailability())
        QCoreApplication::sendPostedEvents(availability, QEvent::MetaCall);
    m_window->show();
    prepareFirstFrame(*m_window);
    // Once the start has settled, its freed temporaries (parsed stores, layout passes)
    // and the code and constants only it ran go back: an idle terminal would hold them
    // all session.
    CodePages::releaseWhenSettled();
    // The content is on screen: from now on the delegate reaches the state, and what
    // arrived before is replayed; the settings open as the settings tab.
    m_delegate->setAppState(m_appState.get());
    m_dropDown->setAppState(m_appState.get());
    connect(&m_root.settingsOpener(), &SettingsOpener::openInAppRequested, this, [this](SettingsPane pane) {
        m_delegate->showMainWindow();
        m_appState->openSettingsTab(pane);
    });
    // The local model setup runs its verified installer as root only once the user has
    // confirmed and answered the sudo prompt.
    connect(&m_root.desktop().ollamaSetup(), &OllamaSetupService::sudoPasswordNeeded, this,
            [this](const OllamaSetupService::SudoAnswer &answer) {
                const auto choice = QMessageBox::question(
                    m_window.get(), u"Instalar Ollama"_s,
                    u"O instalador oficial do Ollama foi baixado e conferido. Executá-lo como administrador (sudo)?"_s);
                if (choice != QMessageBox::Yes) {
                    answer(std::nullopt);
                    return;
                }
                SudoManager &sudo = m_root.desktop().sudo();
                auto *prompt = new SudoPromptView(
                    sudo, [answer, &sudo](const SudoPasswordResponse &response) {
                        if (response.password && response.save)
                            (void)sudo.savePassword(*response.password);
                        answer(response.password);
                    },
                    m_window.get());
                prompt->setAttribute(Qt::WA_DeleteOnClose);
                prompt->open();
            });
    // Every hook is set by now: one left unset is named in the log and on screen.
    m_root.checkStartup(*m_appState);
}

void OrvOperatorApp::startFirstShell()
{
    // The selected terminal tab's shell starts now, beside the window's build, rather
    // than once its view is laid out: it has read its start files and printed its prompt
    // by the window's first frame. The view's first layout gives it its grid (the shell
    // hears of it as of any resize); the other restored tabs start when first shown.
    if (m_showOnboarding)
        return; // the permissions screen covers the window: the shell waits for its view
    const std::optional<TerminalTab> tab = m_appState->activeTab();
    if (!tab || !m_appState->tabKinds().kind(tab->tabMode).ownShell)
        return;
    m_appState->sessionManager().session(tab->id, tab->currentDirectory)->startIfNeeded();
}

void OrvOperatorApp::showRootView()
{
    RootView::Services rootServices;
    rootServices.tabViews = m_tabKinds.views;
    rootServices.browserPanes = m_browserPanes;
    rootServices.mcp = &m_root.mcp();
    m_window->setRootView(new RootView(*m_appState, std::move(rootServices)));
}

void OrvOperatorApp::showOnboarding()
{
    // Its own manager: the settings pane keeps another one.
    PermissionsManager::Probes probes;
    probes.afterAccessibilityChange = [&keys = m_root.desktop().hotKeys()] { keys.syncTap(); };
    m_permissions = std::make_unique<PermissionsManager>(m_root.persistence(), std::move(probes));
    m_window->setRootView(new PermissionsView(*m_permissions, [this] {
        m_showOnboarding = false;
        // Not while the screen's own button is still being handled: the swap deletes it.
        QTimer::singleShot(0, this, [this] { showRootView(); });
    }));
}

void OrvOperatorApp::enterBackground()
{
    if (!m_appState)
        return;
    m_appState->saveSession();
    m_appState->agents().cancelAllAgents();
}

void OrvOperatorApp::handleHandOff(const QByteArray &message)
{
    const auto request = LaunchRequest::fromMessage(message);
    if (!request) {
        qCWarning(OrvLog::general, "Ignored an unreadable hand-over from another start");
        return;
    }
    qCInfo(OrvLog::general, "Hand-over from another start: %d address(es)", int(request->addresses.size()));
    m_delegate->handleLaunchRequest(*request);
}

} // namespace orv

#include "moc_OrvOperatorApp.cpp"
