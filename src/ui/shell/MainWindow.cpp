/*
 * Builds the main window around one content widget whose layout holds the replaceable root view,
 * and fills the menu bar. Menu commands do no work of their own: each lambda acts on AppState, its
 * panels, the settings or the configuration store at the moment it is triggered. The title follows
 * the active tab through tabListChanged. The window holds only a reference to the state, which
 * must therefore outlive it; OrvOperatorApp destroys the window first.
 */
#include "ui/shell/MainWindow.h"

#include "ui/base/SymbolIcons.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "config/ConfigStore.h"
#include "config/SettingsOpener.h"
#include "config/GeneralSettings.h"
#include "terminal/TerminalSettings.h"
#include "ui/base/KeyMapping.h"
#include "ui/terminal/OrvTerminalView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QList<QKeySequence> command(int key)
{
    return KeyMapping::menuSequencesFor(ChordModifier::command, key);
}

QList<QKeySequence> shiftCommand(int key)
{
    return KeyMapping::menuSequencesFor(ChordModifier::command | ChordModifier::shift, key);
}

} // namespace

MainWindow::MainWindow(AppState &state, QWidget *parent) : QMainWindow(parent), m_state(state)
{
    // Its widgets may look icons up in the theme, which the start reads on another thread.
    awaitSymbolIcons();
    updateTitle();
    connect(&state, &AppState::tabListChanged, this, &MainWindow::updateTitle);
    m_content = new QWidget(this);
    m_content->setMinimumSize(kMinimumContentSize);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(m_content);
    buildMenus();
    // The default size is meant for the content, so the menu bar's height comes on top: a hint of
    // 24 gives 900 x 624. This has to follow buildMenus(), as an empty bar has nothing to measure.
    resize(kDefaultSize.width(), kDefaultSize.height() + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() = default;

// The tab title is trimmed both for the test and for display: "  Terminal 2 " gives "OrvaneTerm —
// Terminal 2", and a title of spaces gives the application name alone.
QString MainWindow::titleFor(const std::optional<QString> &activeTabTitle)
{
    const QString app = u"OrvaneTerm"_s;
    if (!activeTabTitle || activeTabTitle->trimmed().isEmpty())
        return app;
    return app + u" — "_s + activeTabTitle->trimmed();
}

void MainWindow::updateTitle()
{
    const std::optional<TerminalTab> tab = m_state.activeTab();
    setWindowTitle(titleFor(tab ? std::optional(tab->title) : std::nullopt));
}

void MainWindow::setRootView(QWidget *root)
{
    // Without this return, setting the current root again would delete the very widget about to be
    // added.
    if (m_root == root)
        return;
    // The old root goes at once, not through deleteLater(), so a call from one of its own signal
    // handlers must be deferred, as OrvOperatorApp does after the permissions screen. If it was
    // destroyed elsewhere, the QPointer is null and the delete does nothing.
    delete m_root;
    m_root = root;
    if (root)
        m_content->layout()->addWidget(root);
}

// The match is on the exact text, "…" and accents included, so renaming a command breaks its
// lookup. The first match wins; null means no such command.
QAction *MainWindow::action(const QString &title) const
{
    for (QAction *candidate : findChildren<QAction *>()) {
        if (candidate->text() == title)
            return candidate;
    }
    return nullptr;
}

QAction *MainWindow::addCommand(QMenu *menu, const QString &title, const QList<QKeySequence> &shortcuts,
                                std::function<void()> run)
{
    QAction *action = menu->addAction(title);
    action->setShortcuts(shortcuts);
    // The menu bar is the window's: its shortcuts must not fire from other windows.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void MainWindow::buildMenus()
{
    // Captured by reference, these two locals bind to the state and the store themselves, so the
    // lambdas stay valid after this function returns.
    AppState &state = m_state;
    ConfigStore &config = state.configStore();

    QMenu *app = menuBar()->addMenu(u"OrvaneTerm"_s);
    addCommand(app, u"Configurações…"_s, command(Qt::Key_Comma), [&state] { state.settingsOpener().open(); });
    addCommand(app, u"Provedores de IA…"_s, {}, [&state] { state.settingsOpener().open(SettingsPane::providers); });
    addCommand(app, u"O que há de novo…"_s, {}, [this, &state] {
        show();
        raise();
        activateWindow();
        state.requestShowWhatsNew();
    });
    app->addSeparator();
    addCommand(app, u"Sair"_s, command(Qt::Key_Q), [] { QApplication::quit(); });

    QMenu *file = menuBar()->addMenu(u"Arquivo"_s);
    addCommand(file, u"Novo Terminal"_s, command(Qt::Key_T), [&state, &config] {
        if (config.get(Settings::askDirectoryOnNewTab))
            state.panels().setIsShowingDirectoryPicker(true);
        else
            state.openTab(TabMode::terminal, config.get(Settings::defaultDirectory), true);
    });
    addCommand(file, u"Novo Explorer"_s, shiftCommand(Qt::Key_E), [&state] { state.openTab(TabMode::explorer, std::nullopt, false); });
    file->addSeparator();
    addCommand(file, u"Fechar Aba"_s, command(Qt::Key_W), [this, &state] {
        // The hook is asked before anything is closed, and a false answer leaves the tab open.
        // With no active tab nothing happens.
        if (const auto id = state.activeTabId(); id && (!mayCloseTab || mayCloseTab(*id)))
            state.closeTab(*id, false);
    });

    QMenu *view = menuBar()->addMenu(u"Visualizar"_s);
    addCommand(view, u"Próxima Aba"_s, shiftCommand(Qt::Key_BracketRight), [&state] { state.selectNextTab(); });
    addCommand(view, u"Aba Anterior"_s, shiftCommand(Qt::Key_BracketLeft), [&state] { state.selectPreviousTab(); });
    view->addSeparator();
    // The digit keys have consecutive codes, so n = 1 pairs Key_1 with index 0 and n = 9 pairs
    // Key_9 with index 8.
    for (int n = 1; n <= 9; ++n)
        addCommand(view, u"Aba "_s + QString::number(n), command(Qt::Key_0 + n),
                   [&state, n] { state.selectTabAt(n - 1); });
    view->addSeparator();
    addCommand(view, u"Busca Global"_s, command(Qt::Key_P),
               [&state] { state.panels().setIsShowingGlobalSearch(!state.panels().isShowingGlobalSearch()); });
    // The state stores the panel flags ("fileBrowserOpen", "historyPanelOpen") itself.
    addCommand(view, u"Alternar Sidebar"_s, command(Qt::Key_B),
               [&state] { state.panels().setIsShowingFileBrowser(!state.panels().isShowingFileBrowser()); });
    addCommand(view, u"Alternar Histórico"_s, command(Qt::Key_Y),
               [&state] { state.panels().setIsShowingHistory(!state.panels().isShowingHistory()); });
    view->addSeparator();
    addCommand(view, u"Aumentar Fonte"_s, command(Qt::Key_Plus),
               [&config] { config.set(Settings::terminalFontSize, config.get(Settings::terminalFontSize) + 1); });
    addCommand(view, u"Diminuir Fonte"_s, command(Qt::Key_Minus),
               [&config] { config.set(Settings::terminalFontSize, config.get(Settings::terminalFontSize) - 1); });
    addCommand(view, u"Restaurar Fonte"_s, command(Qt::Key_0),
               [&config] { config.set(Settings::terminalFontSize, OrvTerminalView::kDefaultFontSize); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Accepting hides the window without destroying it. closed() is emitted from within the event;
    // OrvOperatorApp answers it by saving the session and cancelling the agents.
    event->accept();
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}

} // namespace orv

#include "moc_MainWindow.cpp"
