// The main window's menu commands, the tray menu of the delegate, and the confirmation
// of requests from other programs, over a real AppState in a temporary folder.
#include "agent/TabKindRegistry.h"
#include "app/DockMenu.h"
#include "app/NotificationManager.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/ExternalRequestDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QtTranslations.h"
#include "ui/shell/RootViewKeyRules.h"
#include "ui/terminal/OrvTerminalView.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>

#include "app/AppStateFixture.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "support/EventDrain.h"
#include "terminal/TerminalSettings.h"

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Exercises the main window, the tray menu and the confirmation dialog against a real application
// state, mostly by triggering menu actions by their visible title and reading the state back. The
// fixture builds the state first and the window on top of it; the delegate fixture further down
// adds the delegate on top of both, and each TearDown undoes this in reverse. Work that the
// delegate puts off to a later event loop turn is awaited with qWaitFor or by draining posted
// events, so checks right after a call see only what happened inside it.
class ShellWindowTest : public AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state = start();
        window = std::make_unique<MainWindow>(*state);
    }
    void TearDown() override
    {
        // The window holds a reference to the state, so it has to go first.
        window.reset();
        state.reset();
        AppStateTest::TearDown();
    }
    void trigger(const QString &title)
    {
        // Looks the action up by its visible title. A missing one is recorded as a failure here
        // instead of crashing on a null pointer, but the assertion leaves only this helper and the
        // calling test goes on.
        QAction *action = window->action(title);
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

// The window used to carry the computer's name.
TEST_F(ShellWindowTest, TheWindowIsNamedAfterTheApplicationAndTheActiveTabAndKeepsItsContentSize)
{
    // No tab and a title of nothing but spaces both give the bare application name, without a
    // dangling dash.
    EXPECT_EQ(MainWindow::titleFor(std::nullopt), u"OrvaneTerm"_s);
    EXPECT_EQ(MainWindow::titleFor(u"  "_s), u"OrvaneTerm"_s);
    EXPECT_EQ(MainWindow::titleFor(u"Terminal 2"_s), u"OrvaneTerm — Terminal 2"_s);

    state->openTab(TabMode::terminal, home, true);
    ASSERT_TRUE(state->activeTab());
    EXPECT_EQ(window->windowTitle(), u"OrvaneTerm — "_s + state->activeTab()->title);
    const QUuid first = *state->activeTabId();
    // The same mode and folder again still give a new tab, as the changed id shows, so the title
    // is checked across a switch of the active tab.
    state->openTab(TabMode::terminal, home, true);
    ASSERT_NE(*state->activeTabId(), first);
    EXPECT_EQ(window->windowTitle(), u"OrvaneTerm — "_s + state->activeTab()->title);

    // The minimum belongs to the central widget, so the menu bar's height is not taken out of it.
    EXPECT_EQ(window->centralWidget()->minimumSize(), MainWindow::kMinimumContentSize);
    auto *root = new QWidget;
    window->setRootView(root);
    EXPECT_EQ(window->rootView(), root);
    // QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // the old root must be deleted within setRootView itself.
    QPointer<QWidget> old(root);
    window->setRootView(new QWidget);
    EXPECT_TRUE(old.isNull()) << "the previous content is deleted";
}

TEST_F(ShellWindowTest, MenuCommandsAnswerToCtrlAndToCtrlShiftInATerminal)
{
    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{u"OrvaneTerm"_s, u"Arquivo"_s, u"Visualizar"_s}));
    // The menu shows the first key: the one that also works while a terminal has the focus.
    EXPECT_EQ(window->action(u"Novo Terminal"_s)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(u"Ctrl+Shift+T"_s), QKeySequence(u"Ctrl+T"_s)}));
    EXPECT_EQ(window->action(u"Fechar Aba"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+W"_s));
    EXPECT_EQ(window->action(u"Sair"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+Q"_s));
    EXPECT_EQ(window->action(u"Configurações…"_s)->shortcut(), QKeySequence(u"Ctrl+Shift+,"_s));
    EXPECT_EQ(window->action(u"Novo Explorer"_s)->shortcuts().value(0), QKeySequence(u"Ctrl+Shift+E"_s));
    EXPECT_EQ(window->action(u"Aba 3"_s)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(u"Ctrl+Shift+3"_s), QKeySequence(u"Ctrl+3"_s)}));
    EXPECT_EQ(window->action(u"Restaurar Fonte"_s)->shortcuts().value(0), QKeySequence(u"Ctrl+0"_s));
    EXPECT_EQ(window->action(u"Verificar Atualizações…"_s), nullptr) << "no update framework here";

    // The word boundaries keep longer words from matching: "Mac" is caught, "Macro" is not.
    static const QRegularExpression otherSystem(uR"(⌘|⌥|⌃|⇧|\bFinder\b|macOS|\bMac\b|Spotlight|\bDock\b)"_s);
    for (QAction *action : window->findChildren<QAction *>()) {
        QString shown = action->text() + u'\n' + action->toolTip();
        // Native text is the form a user reads in the menu, so modifier symbols would show up here
        // as well.
        for (const QKeySequence &keys : action->shortcuts())
            shown += u'\n' + keys.toString(QKeySequence::NativeText);
        EXPECT_FALSE(otherSystem.match(shown).hasMatch()) << shown.toStdString();
    }
}

// Records the menu command a key reached, and keeps it from running.
class ShortcutCatcher : public QObject {
public:
    // Set back to null before each key press; still null afterwards means the key did not reach
    // the filtered action.
    QAction *reached = nullptr;
    // Qt delivers a matched key to its QAction as a Shortcut event. Returning true swallows it, so
    // commands such as quit or close tab are detected without being carried out; other events pass
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        reached = qobject_cast<QAction *>(watched);
        return true;
    }
};

// In a terminal Ctrl+1 and Ctrl+, went to the shell, while the menu showed them.
TEST_F(ShellWindowTest, EveryMenuKeyShownReachesItsCommandFromAFocusedTerminal)
{
    auto *root = new QWidget;
    auto *layout = new QVBoxLayout(root);
    auto *terminal = new OrvTerminalView(root);
    layout->addWidget(terminal);
    window->setRootView(root);
    window->show();
    window->activateWindow();
    // Window shortcuts match only in the active window, and the test is about keys pressed while
    // the terminal has the focus, so both conditions are awaited before a key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    terminal->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal->hasFocus(); }));

    ShortcutCatcher catcher;
    int checked = 0;
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->shortcuts().isEmpty())
            continue;
        SCOPED_TRACE(action->text().toStdString());
        // The first sequence is the one the menu displays, and its first combination is the key to
        // press.
        const QKeyCombination shown = action->shortcuts().constFirst()[0];
        const KeyChord chord = KeyMapping::chordOf(int(shown.key()), shown.keyboardModifiers(), KeyFocus::terminal);
        // The root view answers these before the terminal sees them, with the same command.
        static const QHash<QString, RootShortcut> byRootView{{u"Busca Global"_s, RootShortcut::toggleGlobalSearch},
                                                             {u"Aumentar Fonte"_s, RootShortcut::increaseFontSize},
                                                             {u"Diminuir Fonte"_s, RootShortcut::decreaseFontSize},
                                                             {u"Restaurar Fonte"_s, RootShortcut::resetFontSize}};
        // Such a key is not sent; only the rule is compared. An action absent from the table
        // yields none, which differs from the matched rule, so a root view key that shadows some
        // other menu command fails here.
        if (const RootShortcut root = RootViewKeyRules::match(chord); root != RootShortcut::none) {
            EXPECT_EQ(byRootView.value(action->text(), RootShortcut::none), root);
            ++checked;
            continue;
        }
        // The filter sits on this one action only. If the key is claimed by another action or
        // swallowed by the terminal, the catcher stays empty and the comparison fails.
        action->installEventFilter(&catcher);
        catcher.reached = nullptr;
        QTest::keyClick(terminal, shown.key(), shown.keyboardModifiers());
        action->removeEventFilter(&catcher);
        EXPECT_EQ(catcher.reached, action) << action->shortcuts().constFirst().toString().toStdString();
        ++checked;
    }
    // Guards against a loop that passes because it found hardly any actions with keys.
    EXPECT_GE(checked, 20);
}

// Qt's own dialogs spoke English in a Portuguese interface.
TEST(QtTranslations, QtsOwnTextsSpeakPortugueseWhateverTheDesktopSpeaks)
{
    // European Portuguese is kept as it is; the four other desktop locales below all end up as
    // Brazilian Portuguese.
    EXPECT_EQ(QtTranslations::interfaceLocale(QLocale(u"pt_PT"_s)).name(), u"pt_PT"_s);
    for (const QLocale &desktop : {QLocale(u"en_US"_s), QLocale(u"de_DE"_s), QLocale::c(), QLocale(u"pt_BR"_s)}) {
        SCOPED_TRACE(desktop.name().toStdString());
        EXPECT_EQ(QtTranslations::interfaceLocale(desktop).name(), u"pt_BR"_s);
        QTranslator *installed = QtTranslations::install(*QCoreApplication::instance(), desktop);
        ASSERT_NE(installed, nullptr) << "qt6-translations-l10n is installed by scripts/bootstrap";
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancelar"_s);
        // Removed in every round, so the next translated text can only come from that round's own
        // install. The English check at the end depends on this too.
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    QTemporaryDir empty;
    // A folder without translation files gives null and installs nothing, so the source text comes
    // back unchanged.
    EXPECT_EQ(QtTranslations::install(*QCoreApplication::instance(), QLocale(u"en_US"_s), empty.path()), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
}

TEST_F(ShellWindowTest, TabCommandsActOnTheState)
{
    // The start opens one explorer tab in the home folder, which is also the default folder.
    const qsizetype before = state->tabs().size();
    trigger(u"Novo Terminal"_s);
    ASSERT_EQ(state->tabs().size(), before + 1);
    EXPECT_EQ(state->tabs().last().tabMode, TabMode::terminal);
    trigger(u"Novo Explorer"_s);
    // The count stays because an explorer on the default folder already exists; the command moves
    // the selection back to it.
    EXPECT_EQ(state->tabs().size(), before + 1) << "the explorer tab on that folder is selected instead";
    EXPECT_EQ(state->activeTabId(), state->tabs().first().id);

    trigger(u"Aba 9"_s); // out of range: ignored
    EXPECT_EQ(state->activeTabId(), state->tabs().first().id);
    // Goes from index 0 to index 1, the terminal opened above; the numbered command then returns
    // to index 0.
    trigger(u"Próxima Aba"_s);
    EXPECT_EQ(state->activeTabId(), state->tabs().at(1).id);
    trigger(u"Aba 1"_s);
    EXPECT_EQ(state->activeTabId(), state->tabs().first().id);

    // Closes the active tab, here the first one, which brings the count back to where it started.
    trigger(u"Fechar Aba"_s);
    EXPECT_EQ(state->tabs().size(), before);
}

TEST_F(ShellWindowTest, NewTerminalAsksForTheFolderWhenTheSettingsSaySo)
{
    config->set(Settings::askDirectoryOnNewTab, true);
    const qsizetype before = state->tabs().size();
    trigger(u"Novo Terminal"_s);
    EXPECT_TRUE(state->panels().isShowingDirectoryPicker());
    // Asking replaces opening: the picker is shown and no tab is added yet.
    EXPECT_EQ(state->tabs().size(), before);
}

TEST_F(ShellWindowTest, PanelAndFontCommands)
{
    const bool shown = state->panels().isShowingFileBrowser();
    // Two toggles cancel out whatever the start state was, and the stored flag must agree with the
    // panel afterwards.
    trigger(u"Alternar Sidebar"_s);
    trigger(u"Alternar Sidebar"_s);
    EXPECT_EQ(state->panels().isShowingFileBrowser(), shown);
    EXPECT_EQ(persistence->getFlag(u"fileBrowserOpen"_s), shown);
    trigger(u"Alternar Histórico"_s);
    EXPECT_TRUE(persistence->getFlag(u"historyPanelOpen"_s));

    // Starts at the upper limit: increasing leaves the size there, decreasing takes exactly one
    // off, and restoring goes to 13 whatever the current size is.
    config->set(Settings::terminalFontSize, Settings::kMaxTerminalFontSize);
    trigger(u"Aumentar Fonte"_s);
    EXPECT_EQ(config->get(Settings::terminalFontSize), Settings::kMaxTerminalFontSize);
    trigger(u"Diminuir Fonte"_s);
    EXPECT_EQ(config->get(Settings::terminalFontSize), Settings::kMaxTerminalFontSize - 1);
    trigger(u"Restaurar Fonte"_s);
    EXPECT_EQ(config->get(Settings::terminalFontSize), 13);
}

TEST_F(ShellWindowTest, ClosingTheWindowIsGoingToTheBackground)
{
    QSignalSpy closed(window.get(), &MainWindow::closed);
    window->show();
    window->close();
    // Closing emits the signal once and hides the window; the object itself stays alive, owned by
    // the fixture.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

// ---- The delegate ----------------------------------------------------------------------

class DelegateTest : public ShellWindowTest {
public:
    // Adds the delegate to the state and window of the base fixture. The config folder is
    // redirected before the delegate exists, so that lookups through XDG_CONFIG_HOME land in the
    // test's folder. The state is attached last, after launching has finished.
    void SetUp() override
    {
        ShellWindowTest::SetUp();
        previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", root.filePath(u"config"_s).toLocal8Bit());
        // No connection was opened under this name, so the manager gets a disconnected bus and no
        // notification reaches the desktop.
        notifications = std::make_unique<NotificationManager>(QDBusConnection(u"orv-no-bus"_s));
        delegate = std::make_unique<AppDelegate>(
            AppDelegate::Services{*config, *recents, *notifications, false, tabKinds.views});
        delegate->setMainWindow(window.get());
        delegate->applicationDidFinishLaunching();
        delegate->setAppState(state.get());
    }
    void TearDown() override
    {
        // Dialogs are top-level widgets that a failed test can leave open. They are deleted while
        // the delegate that asked for them still exists.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ExternalRequestDialog *>(w))
                delete w;
        }
        delegate.reset();
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
        ShellWindowTest::TearDown();
    }
    QStringList menuTitles()
    {
        // The menu is never really shown in a test, so the signal is emitted by hand to bring its
        // items up to date. Separators are returned as "---" so that the order can be compared as
        // plain strings.
        Q_EMIT delegate->statusMenu()->aboutToShow();
        QStringList titles;
        for (QAction *a : delegate->statusMenu()->actions())
            titles << (a->isSeparator() ? u"---"_s : a->text());
        return titles;
    }
    // Searches the items as they are now, so callers emit aboutToShow first. Returns null when no
    // text matches exactly.
    QAction *menuAction(const QString &title)
    {
        for (QAction *a : delegate->statusMenu()->actions()) {
            if (a->text() == title)
                return a;
        }
        return nullptr;
    }
    static ExternalRequestDialog *openDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The visibility test matters: an answered dialog may still be in the widget list
            // although it is closed.
            if (auto *dialog = qobject_cast<ExternalRequestDialog *>(w); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    QByteArray previousConfigHome;
    std::unique_ptr<NotificationManager> notifications;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(DelegateTest, TheTrayMenuCarriesTheDockMenuOnTop)
{
    state->openTab(TabMode::terminal, folder(u"api"_s), true);
    const QString tabTitle = state->tabs().last().title;
    const QStringList titles = menuTitles();
    const QStringList statusItems{u"Abrir OrvOperator"_s, u"---"_s, u"Configurações…"_s, u"O que há de novo…"_s,
                                  u"Verificar Atualizações…"_s, u"Abrir com o sistema"_s, u"---"_s, u"Sair"_s};
    ASSERT_GE(titles.size(), statusItems.size() + 3);
    // The dock part varies with the open tabs, so the fixed part is compared from the end: with 8
    // status items, the last 8 titles must equal them, and at least 3 more must stand above.
    EXPECT_EQ(titles.mid(titles.size() - statusItems.size()), statusItems);
    // The filled circle marks the active tab, followed by the glyph of its kind and its title. An
    // inactive tab has a space in place of the circle, as the next test relies on.
    EXPECT_TRUE(titles.contains(u"\u25CF \u2328 "_s + tabTitle));
    EXPECT_TRUE(titles.contains(u"Novo Terminal"_s));

    config->set(Settings::dockMenuEnabled, false);
    EXPECT_EQ(menuTitles(), statusItems);
}

TEST_F(DelegateTest, DockItemsActInALaterTurn)
{
    Q_EMIT delegate->statusMenu()->aboutToShow();
    const QUuid first = state->tabs().first().id;
    state->openTab(TabMode::terminal, folder(u"api"_s), true);
    // Emitted again because opening the terminal made the first tab inactive, which changes the
    // text its item is looked up by.
    Q_EMIT delegate->statusMenu()->aboutToShow();
    const QString firstTitle = u"  "_s + state->tabKinds().kind(state->tabs().first().tabMode).glyph + u' '
                               + state->tabs().first().title;
    QAction *item = menuAction(firstTitle);
    ASSERT_NE(item, nullptr);
    item->trigger();
    // The trigger only queues the selection. The active tab changes once the event loop runs,
    // which the wait below allows.
    EXPECT_NE(state->activeTabId(), first) << "nothing happens inside the menu's own call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->activeTabId() == first; }, 2000));
}

TEST_F(DelegateTest, LaunchAtLoginToggles)
{
    const bool before = delegate->isLaunchAtLoginEnabled();
    Q_EMIT delegate->statusMenu()->aboutToShow();
    menuAction(u"Abrir com o sistema"_s)->trigger();
    // The toggle takes effect in a later turn, so the state is polled before the menu is refreshed
    // and its check mark read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->isLaunchAtLoginEnabled() != before; }, 2000));
    Q_EMIT delegate->statusMenu()->aboutToShow();
    EXPECT_EQ(menuAction(u"Abrir com o sistema"_s)->isChecked(), !before);
    // Called directly, the toggle is complete on return, and it puts the setting back to its
    // initial value.
    delegate->toggleLaunchAtLogin();
    EXPECT_EQ(delegate->isLaunchAtLoginEnabled(), before);
}

TEST_F(DelegateTest, AnOutsideRunShowsTheExactCommandAndCancelRunsNothing)
{
    // The command would create this file, so its existence tells whether the command ran.
    const QString marker = root.filePath(u"ran"_s);
    state->openTab(TabMode::terminal, folder(u"shell"_s), true);
    delegate->dispatcher().openAddresses(
        {u"orvaneterm://run?command="_s + QString::fromLatin1(QUrl::toPercentEncoding(u"touch "_s + marker))},
        RequestOrigin::outside);
    ExternalRequestDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog()) != nullptr; }, 2000));
    EXPECT_EQ(dialog->contentText(), u"touch "_s + marker);
    // With refusal as the default button, pressing Enter without reading declines the command.
    EXPECT_TRUE(dialog->rejectButton()->isDefault());
    dialog->rejectButton()->click();
    test::drainPostedEvents();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(delegate->dispatcher().pendingCount(), 0);
}

TEST_F(DelegateTest, ABurstOfOutsideLinksIsOneDialogThatSaysWhatWaitsAndWhatWasRefused)
{
    state->openTab(TabMode::terminal, folder(u"shell"_s), true);
    // Sixty separate launch requests arrive before the event loop runs again, as if many links had
    // been opened at once.
    for (int i = 0; i < 60; ++i) {
        LaunchRequest request;
        request.addresses.append({u"orvaneterm://run?command=touch%20"_s +
                                      QString::fromLatin1(QUrl::toPercentEncoding(root.filePath(QString::number(i)))),
                                  RequestOrigin::outside});
        delegate->handleLaunchRequest(request);
    }
    ExternalRequestDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog()) != nullptr; }, 2000));
    test::drainPostedEvents();
    // Counts the visible dialogs, since a queue that failed to hold back would open several.
    const auto openDialogs = [] {
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            count += qobject_cast<ExternalRequestDialog *>(w) && w->isVisible() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(openDialogs(), 1);
    // The numbers add up to the 60 requests sent: 1 is on screen, 4 wait behind it and 55 were
    // refused.
    EXPECT_EQ(dialog->backlogText(), u"Mais 4 pedidos aguardam depois deste.\n"
                                     u"55 pedidos foram recusados: chegaram pedidos demais de uma vez."_s);
    ASSERT_TRUE(dialog->refuseAllButton()->isVisible());
    // One click answers the dialog on screen and drops the 4 waiting requests, so no further
    // dialog follows.
    dialog->refuseAllButton()->click();
    test::drainPostedEvents();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(delegate->dispatcher().pendingCount(), 0);
    EXPECT_FALSE(QFile::exists(root.filePath(u"0"_s)));
}

TEST_F(DelegateTest, AnAddressBeforeTheStateIsHandledOnceItIsAttached)
{
    // Detaches the state that SetUp attached, to recreate the moment when an address arrives
    // before there is a state.
    delegate->setAppState(nullptr);
    const qsizetype before = state->tabs().size();
    LaunchRequest request;
    request.addresses.append({u"orvaneterm://newTab?type=explorer&path="_s + folder(u"later"_s), RequestOrigin::launcher});
    delegate->handleLaunchRequest(request);
    // Gives the delegate every chance to act too early; the tab count must still be unchanged
    // afterwards.
    test::drainPostedEvents();
    EXPECT_EQ(state->tabs().size(), before);
    delegate->setAppState(state.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->tabs().size() == before + 1; }, 2000));
    EXPECT_EQ(state->tabs().last().currentDirectory, folder(u"later"_s));
}

// Every kind with an address type opens from "orvaneterm://newTab?type=<type>"; another
// type opens a terminal on the folder, as before kinds registered their types.
TEST_F(DelegateTest, EachKindOpensFromItsAddressType)
{
    const QString work = folder(u"work"_s);
    for (const TabKind &kind : state->tabKinds().kinds()) {
        // A kind without an address type cannot be requested by address.
        if (kind.urlType.isEmpty())
            continue;
        SCOPED_TRACE(kind.urlType.toStdString());
        LaunchRequest request;
        request.addresses.append({u"orvaneterm://newTab?type="_s + kind.urlType + u"&path="_s + work,
                                  RequestOrigin::launcher});
        delegate->handleLaunchRequest(request);
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->activeTab() && state->activeTab()->tabMode == kind.mode; },
                                    2000));
    }
    // Moves away from the tabs on the work folder. Otherwise the wait below could be satisfied by
    // a tab the loop opened, before the unknown type was handled.
    state->selectTabAt(0);
    LaunchRequest unknown;
    unknown.addresses.append({u"orvaneterm://newTab?type=disk&path="_s + work, RequestOrigin::launcher});
    delegate->handleLaunchRequest(unknown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->activeTab()->currentDirectory == work; }, 2000));
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::terminal);
}

// ---- The confirmation dialog -------------------------------------------------------------

TEST(ExternalRequestDialogTest, AnswersOnceAndEscapeMeansNo)
{
    QList<bool> answers;
    ExternalRequestDialog::ask({ExternalRequest::Kind::agentRequest, u"apague\x1b[2J"_s, u"/srv"_s, {}}, nullptr,
                               [&](bool yes) { answers << yes; });
    ExternalRequestDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<ExternalRequestDialog *>(w))
            dialog = d;
    }
    ASSERT_NE(dialog, nullptr);
    // The raw escape character is shown as the visible symbol U+241B, so it can neither hide nor
    // alter the text the user is asked to approve.
    EXPECT_EQ(dialog->contentText(), u"apague\u241B[2J"_s);
    EXPECT_EQ(dialog->acceptButton()->text(), u"Enviar ao agente"_s);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The answer arrives through the callback, so the event loop has to run before the list is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 2000));
    EXPECT_EQ(answers, QList<bool>{false});

    ExternalRequestDialog::ask({ExternalRequest::Kind::runCommand, u"ls"_s, {}, {}}, nullptr,
                               [&](bool yes) { answers << yes; });
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // This time only a visible dialog counts, because the first one may still exist after its
        // answer.
        if (auto *d = qobject_cast<ExternalRequestDialog *>(w); d && d->isVisible())
            dialog = d;
    }
    dialog->acceptButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 2000));
    // Two dialogs, two entries: neither reported a second answer while it was closing.
    EXPECT_EQ(answers, (QList<bool>{false, true}));
}

} // namespace
} // namespace orv::test
