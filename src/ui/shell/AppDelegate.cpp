/*
 * Ties the desktop's entry points (tray menu, global keys, notifications, addresses from outside)
 * to the application state and the main window. The delegate is built before either exists, so it
 * holds both through QPointers and tests them at each use. Launch builds the menu first and puts
 * the tray item, key grabs and notification server off until after the first frame. Addresses go
 * into the dispatcher, which calls back through the UrlActionTarget methods once setAppState() has
 * made this object its target. The tray menu is rebuilt from current state at each opening, and
 * its actions run through later().
 */
#include "ui/shell/AppDelegate.h"

#include "agent/TabKindRegistry.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/DockMenu.h"
#include "editor/TextFileTypes.h"
#include "app/DesktopServices.h"
#include "app/HotKeyManager.h"
#include "app/LoginItem.h"
#include "app/NotificationManager.h"
#include "app/ShareInbox.h"
#include "config/ConfigStore.h"
#include "config/SettingsOpener.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "config/QuickAssistSettings.h"
#include "config/RecentDirectoriesStore.h"
#include "integration/FinderStatusPublisher.h"
#include "integration/SpotlightIndexer.h"
#include "integration/UpdaterService.h"
#include "ui/base/AfterFirstFrame.h"
#include "ui/quickassist/QuickAssistController.h"
#include "ui/base/KeyMapping.h"
#include "platform/OrvLog.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/Appearance.h"
#include "ui/shell/DropDownWindow.h"
#include "ui/shell/ExternalRequestDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QApplication>
#include <QClipboard>
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"

#include <QCursor>
#include <QPushButton>
#include <QMessageBox>
#include <QDesktopServices>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace orv {

AppDelegate::Services AppDelegate::sharedServices(ConfigStore &config, ContentStores &contents, DesktopServices &desktop)
{
    // Only the three references are set by position, so their order must match the struct. The tab
    // views, memory stores and settings opener keep their null defaults here, and a caller that
    // wants them fills them in before constructing the delegate.
    Services services{config, contents.recents(), desktop.notifications()};
    services.spotlight = &contents.spotlight();
    services.hotKeys = &desktop.hotKeys();
    return services;
}

AppDelegate::AppDelegate(const Services &services, QObject *parent)
    : QObject(parent), m_config(services.config), m_recents(services.recents),
      m_notifications(services.notifications), m_createTrayItem(services.createTrayItem),
      m_tabViews(services.tabViews), m_memories(services.memories), m_learnings(services.learnings),
      m_spotlight(services.spotlight), m_hotKeys(services.hotKeys), m_settings(services.settings)
{
    m_dispatcher.setConfirmHandler([this](const ExternalRequest &request, std::function<void(bool)> answer) {
        // A hidden or missing main window is not used as parent; the dialog then stands as a
        // window of its own and can still be seen and answered.
        QWidget *parent = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.data() : nullptr;
        ExternalRequestDialog *dialog = ExternalRequestDialog::ask(request, parent, std::move(answer));
        // A burst shows in the one dialog: what waits behind it and what was refused.
        const auto backlog = [this, dialog] {
            // The count includes the request on display, hence the minus one: with three waiting,
            // the dialog reports two behind it.
            dialog->setBacklog(m_dispatcher.waitingConfirmations() - 1, m_dispatcher.refusedConfirmations());
        };
        // The signal tells only later changes, so the numbers at opening are set by hand.
        backlog();
        // With the dialog as context the connection ends when it is destroyed, so the captured
        // pointer is not used after that.
        connect(&m_dispatcher, &UrlDispatcher::confirmationBacklogChanged, dialog, backlog);
        connect(dialog, &ExternalRequestDialog::refuseAllRequested, &m_dispatcher,
                &UrlDispatcher::refuseWaitingConfirmations);
    });
}

AppDelegate::~AppDelegate()
{
    // The dispatcher is a member and outlives this body, while its target is this very object;
    // detaching first keeps it from calling into a half-destroyed delegate.
    m_dispatcher.setTarget(nullptr);
}

void AppDelegate::later(std::function<void()> work)
{
    // Passing `this` as context drops the pending work if the delegate is destroyed before the
    // timer fires. Lambdas given to later() may therefore capture `this`, but must test the other
    // objects they use.
    QTimer::singleShot(0, this, std::move(work));
}

// ---- Launch ------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching()
{
    // The single-instance check ran in main(), before any window existed.
    applyAppearance(m_config.get(Settings::appearanceMode));
    // Must precede the tray item, which is handed the menu's pointer. The menu is built even where
    // no tray exists.
    setupStatusMenu();
    // The tray's item asks the session bus and the X server, the global keys open a
    // display connection of their own, the notification server's signals are matched on
    // the bus: milliseconds the first frame does not need.
    afterFirstFrame(this, [this] {
        setupStatusBarItem();
        setupHotKey();
        m_notifications.setup();
    });
    // Set during launch itself, while the notification server is contacted after the first frame,
    // so the callbacks are in place before a notification can be answered.
    setupNotifications();
    ShareInbox::prune(QDateTime::currentDateTimeUtc());
    setupSystemIntegration();
}

void AppDelegate::setupSystemIntegration()
{
    if (!m_spotlight)
        return;
    // The desktop's search learns the recent folders again after each save of them.
    SpotlightIndexer *spotlight = m_spotlight;
    if (!spotlight)
        return;
    // The indexer is held as a plain pointer and used at each save, so it must outlive this
    // delegate.
    connect(&m_recents, &RecentDirectoriesStore::recentsChanged, this,
            [this] { m_spotlight->indexRecentDirectories(m_recents.recents()); });
    later([this] { m_spotlight->reindexAll(); });
}

void AppDelegate::setupStatusMenu()
{
    m_statusMenu = std::make_unique<QMenu>();
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::rebuildMenu);
    // Filled once right away, so that statusMenu() has its items before the first opening.
    rebuildMenu();
}

void AppDelegate::setupStatusBarItem()
{
    // Returning here leaves m_statusItem null; the rest of the launch does not depend on it.
    if (!m_createTrayItem || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_statusItem = std::make_unique<QSystemTrayIcon>(symbolIcon(u"terminal.fill"_s));
    m_statusItem->setToolTip(u"OrvOperator Terminal"_s);
    // The tray icon does not take ownership of the menu. m_statusItem is declared after
    // m_statusMenu and so destroyed before it, which keeps this pointer valid for the icon's whole
    // life.
    m_statusItem->setContextMenu(m_statusMenu.get());
    // A left click opens the same menu as a right click: one menu, whichever button the
    // user reaches for, as the status items of most desktops behave.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. The context-menu click is served by setContextMenu(), and
        // answering it here too would open the menu twice.
        if (reason == QSystemTrayIcon::Trigger)
            m_statusMenu->popup(QCursor::pos());
    });
    m_statusItem->show();
}

void AppDelegate::setupHotKey()
{
    // "dropDown" belongs to the drop-down window; without one its key is not grabbed,
    // because a grab without a handler would only take the key away from other
    // programs. Quick Assist's two bindings come from the configuration.
    if (m_dropDown)
        m_dropDown->setAppState(m_appState);
    // Comes after the drop-down has received the application state, which it needs even where no
    // keys can be grabbed.
    if (!m_hotKeys)
        return;
    HotKeyManager &keys = *m_hotKeys;
    if (m_dropDown) {
        keys.configure(
            [this] {
                // The handler stays with the key manager, so the window is looked up again at each
                // press and may be gone by then.
                if (m_dropDown)
                    m_dropDown->toggle(m_appState);
            },
            m_config);
    }
    if (m_quickAssist) {
        // Key code, modifiers and the enabled flag are read from the configuration at this moment
        // and passed as values.
        keys.registerBinding(u"quickAssist"_s, m_config.get(Settings::quickAssistKeyCode),
                             m_config.get(Settings::quickAssistModifiers), m_config.get(Settings::quickAssistEnabled),
                             [this] {
                                 // The key callback only queues the work and returns; the panel
                                 // opens from the event loop, where its owner is tested again.
                                 later([this] {
                                     if (m_quickAssist)
                                         m_quickAssist->toggle();
                                 });
                             });
        keys.registerBinding(u"screenOCR"_s, m_config.get(Settings::ocrKeyCode), m_config.get(Settings::ocrModifiers),
                             m_config.get(Settings::ocrEnabled), [this] {
                                 later([this] {
                                     if (m_quickAssist)
                                         m_quickAssist->triggerOCR();
                                 });
                             });
    }
    // Called last, once the bindings above have been handed over.
    keys.syncTap();
}

void AppDelegate::setupNotifications()
{
    // These callbacks are stored in the notification manager, which this class only references and
    // which may outlive it. They hold a guarded pointer instead of `this` and do nothing once the
    // delegate is gone.
    QPointer<AppDelegate> self(this);
    // The three functions are matched by position: whether the application is active, how to show
    // its window, how to copy text.
    m_notifications.setEnvironment(NotificationManager::Environment{
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        [self] {
            if (self)
                self->showMainWindow();
        },
        [](const QString &text) { QGuiApplication::clipboard()->setText(text); }});
    // A damaged or unwritable memories.json or learnings.json is told at once.
    NotificationManager *notifications = &m_notifications;
    // Captures the manager and not the delegate, and the manager is also the receiver below, so
    // these alerts do not depend on the delegate's lifetime.
    const auto alert = [notifications](const QString &title, const QString &body) {
        notifications->sendDataIntegrityAlert(title, body);
    };
    if (m_memories)
        connect(m_memories, &MemoryStore::alertRequested, notifications, alert);
    if (m_learnings)
        connect(m_learnings, &LearningStore::alertRequested, notifications, alert);
    m_notifications.onViewResult = [self] {
        if (self)
            self->showMainWindow();
    };
    // "Repetir" asks again on the selected tab, through its queue.
    m_notifications.onRetry = [self](const QString &request) {
        if (self && self->m_appState)
            self->m_appState->agents().submitOrEnqueue(request);
    };
}

// ---- Application state and addresses ---------------------------------------------

namespace {

// What the user learns of a check they asked for.
void showUpdateOutcome(UpdaterService *updater, const UpdaterService::Outcome &outcome)
{
    using Kind = UpdaterService::Outcome::Kind;
    if (outcome.kind == Kind::upToDate) {
        QMessageBox::information(nullptr, u"Atualizações"_s,
                                 u"O OrvaneTerm %1 é a versão mais recente."_s.arg(updater ? updater->currentVersion() : QString()));
        return;
    }
    QMessageBox box(outcome.kind == Kind::newer ? QMessageBox::Information : QMessageBox::Warning, u"Atualizações"_s,
                    outcome.kind == Kind::newer ? u"A versão %1 do OrvaneTerm está disponível."_s.arg(outcome.version)
                                                : u"Não foi possível verificar atualizações: %1"_s.arg(outcome.error));
    // Stays null when there is no download page, and the box then offers only Close.
    QPushButton *open = nullptr;
    if (updater && updater->downloadURL().isValid())
        open = box.addButton(u"Abrir página de download"_s, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    // `open` is tested first because clickedButton() can be null as well: null would equal null
    // and lead to an updater that may not exist.
    if (open && box.clickedButton() == open)
        QDesktopServices::openUrl(updater->downloadURL());
}

} // namespace

void AppDelegate::setAppState(AppState *state)
{
    // Stored before the dispatcher gets its target, because attaching replays waiting addresses at
    // once and the target methods they reach look up m_appState.
    m_appState = state;
    m_dispatcher.setTarget(state ? this : nullptr);
    if (UpdaterService *updater = state ? state->updater() : nullptr) {
        connect(updater, &UpdaterService::checkFinished, this,
                [updater](const UpdaterService::Outcome &outcome, bool interactive) {
                    // Checks the user did not ask for, such as the one at launch, end without a
                    // message.
                    if (interactive)
                        showUpdateOutcome(updater, outcome);
                });
        // Scheduled after the connection is made, so its result cannot be missed.
        updater->scheduleLaunchCheck();
    }
    if (FinderStatusPublisher *publisher = state ? state->finderPublisher() : nullptr)
        publisher->start();
}

void AppDelegate::checkForUpdates()
{
    // Three cases in order: with a feed, an interactive check whose result arrives through the
    // checkFinished connection; without one, the download page in the browser; with neither, a
    // message saying so.
    UpdaterService *updater = m_appState ? m_appState->updater() : nullptr;
    if (updater && updater->hasFeed())
        updater->checkNow(true);
    else if (updater && updater->downloadURL().isValid())
        QDesktopServices::openUrl(updater->downloadURL());
    else
        QMessageBox::information(nullptr, u"Atualizações"_s,
                                 u"Esta compilação não tem um endereço de atualizações nem uma página de download."_s);
}


AppState *AppDelegate::appState() const
{
    return m_appState;
}

void AppDelegate::setMainWindow(MainWindow *window)
{
    m_mainWindow = window;
}

void AppDelegate::setQuickAssist(QuickAssistController *controller)
{
    m_quickAssist = controller;
}

void AppDelegate::setDropDown(DropDownWindow *window)
{
    m_dropDown = window;
}

void AppDelegate::handleLaunchRequest(const LaunchRequest &request)
{
    if (request.addresses.isEmpty()) {
        applicationShouldHandleReopen();
        return;
    }
    // Handed over one by one because each address carries its own origin, which a single call
    // could not express for a mixed list.
    for (const LaunchRequest::Address &address : request.addresses)
        m_dispatcher.openAddresses({address.text}, address.origin);
}

void AppDelegate::applicationShouldHandleReopen()
{
    showMainWindow();
}

void AppDelegate::showMainWindow()
{
    if (!m_mainWindow)
        return;
    // show() alone would leave a minimized window minimized. showNormal() is kept to that case,
    // since it would also take a maximized window out of its maximized state.
    if (m_mainWindow->isMinimized())
        m_mainWindow->showNormal();
    else
        m_mainWindow->show();
    // Raising and activating come after showing, as they have no useful effect on a hidden window.
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

// ---- Launch at login ---------------------------------------------------------------

void AppDelegate::setLaunchAtLogin(bool enabled)
{
    if (auto done = LoginItem::forCurrentUser().setEnabled(enabled); !done)
        qCWarning(OrvLog::general, "Launch at login toggle failed: %s", qUtf8Printable(done.error().detail));
}

bool AppDelegate::isLaunchAtLoginEnabled() const
{
    // Any status other than enabled counts as off, so the toggle then tries to enable.
    return LoginItem::forCurrentUser().status() == LoginItem::Status::enabled;
}

void AppDelegate::toggleLaunchAtLogin()
{
    setLaunchAtLogin(!isLaunchAtLoginEnabled());
    // Qt has already flipped the check mark on the click. Reading the real status back undoes that
    // if the change failed.
    refreshLaunchAtLoginMark();
}

void AppDelegate::refreshLaunchAtLoginMark()
{
    if (m_launchAtLoginAction)
        m_launchAtLoginAction->setChecked(isLaunchAtLoginEnabled());
}

// ---- Tray menu -----------------------------------------------------------------------

void AppDelegate::rebuildMenu()
{
    QMenu *menu = m_statusMenu.get();
    menu->clear();
    // clear() has just deleted the menu's actions, this one included; the pointer is reset so that
    // it does not dangle until the new item is made.
    m_launchAtLoginAction = nullptr;
    addDockSection(menu);

    // A key of 0 means no shortcut. The action is returned so that the caller can adjust it
    // further.
    const auto addItem = [this, menu](const QString &title, int key, std::function<void()> run) {
        QAction *action = menu->addAction(title);
        if (key != 0) {
            // Key equivalents answer while the menu is open.
            action->setShortcut(KeyMapping::sequencesFor(ChordModifier::command, key).value(0));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        // Each trigger queues a copy of `run`, so the item can be used repeatedly and the work
        // survives a rebuild that deletes the action before it runs.
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] { later(run); });
        return action;
    };

    addItem(u"Abrir OrvOperator"_s, Qt::Key_O, [this] { showMainWindow(); });
    menu->addSeparator();
    // Decides only whether the items appear in this build of the menu; their handlers test the
    // pointer again when they run.
    if (m_quickAssist) {
        addItem(u"Quick Assist (texto selecionado)"_s, 0, [this] {
            if (m_quickAssist)
                m_quickAssist->trigger();
        });
        addItem(u"OCR da tela (selecionar área)"_s, 0, [this] {
            if (m_quickAssist)
                m_quickAssist->triggerOCR();
        });
        menu->addSeparator();
    }
    addItem(u"Configurações…"_s, Qt::Key_Comma, [this] {
        if (m_settings)
            m_settings->open();
    });
    addItem(u"O que há de novo…"_s, 0, [this] {
        showMainWindow();
        if (m_appState)
            m_appState->requestShowWhatsNew();
    });
    addItem(u"Verificar Atualizações…"_s, 0, [this] { checkForUpdates(); });
    m_launchAtLoginAction = addItem(u"Abrir com o sistema"_s, 0, [this] { toggleLaunchAtLogin(); });
    m_launchAtLoginAction->setCheckable(true);
    refreshLaunchAtLoginMark();
    menu->addSeparator();
    addItem(u"Sair"_s, Qt::Key_Q, [] { QApplication::quit(); });
}

void AppDelegate::addDockSection(QMenu *menu)
{
    const QList<TerminalTab> *tabs = m_appState ? &m_appState->tabs() : nullptr;
    // An empty registry for the time before the application state exists, as build() is given one
    // in either case.
    const TabKindRegistry noKinds;
    const auto entries = DockMenu::build(m_config.get(Settings::dockMenuEnabled), tabs,
                                         m_appState ? m_appState->activeTabId() : std::nullopt, m_recents.recents(),
                                         m_appState ? m_appState->tabKinds() : noKinds);
    // Leaves before the closing separator is added, so an absent section does not leave a stray
    // line at the top.
    if (!entries || entries->isEmpty())
        return;
    for (const DockMenuEntry &entry : *entries) {
        switch (entry.kind) {
        case DockMenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case DockMenuEntry::Kind::header:
            menu->addAction(entry.title)->setEnabled(false);
            break;
        case DockMenuEntry::Kind::tab:
            // The tag is copied into the handler because the entries are local and gone by the
            // time the item is chosen.
            connect(menu->addAction(entry.title), &QAction::triggered, this,
                    [this, tag = entry.tag] { dockMenuSelectTab(tag); });
            break;
        case DockMenuEntry::Kind::recent: {
            QAction *action = menu->addAction(entry.title);
            action->setToolTip(entry.toolTip);
            connect(action, &QAction::triggered, this, [this, tag = entry.tag] { dockMenuOpenRecent(tag); });
            break;
        }
        case DockMenuEntry::Kind::newTerminal:
            connect(menu->addAction(entry.title), &QAction::triggered, this, [this] { dockMenuNewTab(); });
            break;
        }
    }
    menu->addSeparator();
    // QMenu hides its actions' tooltips by default; without this the ones set on recent folders
    // would not appear.
    menu->setToolTipsVisible(true);
}

void AppDelegate::dockMenuSelectTab(int tag)
{
    // The tag is a position and is resolved when the turn runs, so it selects whichever tab is
    // there by then.
    later([this, tag] {
        if (m_appState)
            m_appState->selectTabAt(tag);
        showMainWindow();
    });
}

void AppDelegate::dockMenuOpenRecent(int tag)
{
    // Cut to the menu's own limit, so tags outside the section are refused: with two recent
    // folders, tags 0 and 1 pass and 2 returns.
    const QList<RecentDirectory> recents = m_recents.recents().mid(0, DockMenu::kRecentFolders);
    if (tag < 0 || tag >= recents.size())
        return;
    // The path is taken now, not in the later turn, so a change to the recent list in between
    // cannot open a different folder.
    later([this, path = recents.at(tag).path] {
        if (m_appState)
            m_appState->openTab(TabMode::terminal, path, false);
        showMainWindow();
    });
}

void AppDelegate::dockMenuNewTab()
{
    later([this] {
        // Unlike the two actions above, this one does not bring the window forward when there is
        // no state.
        if (!m_appState)
            return;
        m_appState->openTab(TabMode::terminal, m_config.get(Settings::defaultDirectory), false);
        showMainWindow();
    });
}

// ---- UrlActionTarget ---------------------------------------------------------------

QString AppDelegate::defaultDirectory() const
{
    return m_config.get(Settings::defaultDirectory);
}

bool AppDelegate::hasTabs() const
{
    return m_appState && !m_appState->tabs().isEmpty();
}

void AppDelegate::setActiveTabDirectory(const QString &path)
{
    if (m_appState)
        m_appState->modifyActiveTab([&path](TerminalTab &tab) { tab.currentDirectory = path; });
}

void AppDelegate::openTab(TabMode kind, const QString &directory)
{
    if (m_appState)
        m_appState->openTab(kind, directory);
}

bool AppDelegate::openTabOfType(const QString &type, const QString &directory)
{
    if (!m_appState || !m_tabViews)
        return false;
    // An unknown type yields no mode and returns false before the views are asked; otherwise the
    // result is what open() reports. False tells the caller that no tab of this type was opened.
    const std::optional<TabMode> mode = m_appState->tabKinds().modeForUrlType(type);
    return mode && m_tabViews->open(*mode, {*m_appState, directory, false, nullptr});
}

void AppDelegate::sendTerminalCommand(const QString &command)
{
    if (m_appState)
        m_appState->sendTerminalCommand(command);
}

void AppDelegate::openFileInEditor(const QString &path)
{
    // For an editor tab the argument that is a directory for terminals carries the file's path.
    if (m_appState)
        m_appState->openTab(TabMode::textEditor, path);
}

void AppDelegate::revealInExplorer(const QString &path)
{
    if (m_appState)
        m_appState->revealInExplorer(path);
}

bool AppDelegate::opensInternally(const QString &path) const
{
    return TextFileTypes::shouldOpenInternally(path);
}

void AppDelegate::startAgentRequest(const QString &text)
{
    // Requests from outside go through the selected tab's queue like typed ones.
    if (m_appState)
        m_appState->agents().submitOrEnqueue(text);
}

} // namespace orv

#include "moc_AppDelegate.cpp"
