// The tab strip, the tab content container and the mosaic views on screen (offscreen),
// over a real application state in a temporary base folder.
#include "agent/TabKindRegistry.h"
#include "app/AreaServices.h"
#include "app/TabListState.h"
#include "config/MosaicPresetStore.h"
#include "support/AgentSessionTestAccess.h"
#include "config/StandardDefaults.h"
#include "config/StoreWriter.h"
#include "ui/base/MiniSpinner.h"
#include "platform/PathProbe.h"
#include "ui/tabs/MosaicDivider.h"
#include "ui/tabs/MosaicPaneView.h"
#include "ui/tabs/MosaicView.h"
#include "ui/tabs/SavePresetDialog.h"
#include "ui/tabs/TabFallbackScreen.h"
#include "ui/tabs/TabItemView.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalContainerView.h"
#include "ui/tabs/TerminalPaneView.h"
#include "ui/tabs/TerminalPathBar.h"
#include "ui/tabs/TerminalTabsView.h"
#include "ui/media/RecorderPanel.h"
#include "ui/terminal/TerminalBlocksPanel.h"
#include "ui/terminal/TerminalViewRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "app/AppStateFixture.h"
#include "config/GeneralSettings.h"

using namespace orv;

namespace {

// A separator that carries text comes back as that text, and only a textless separator becomes
// "---". Titled sections can therefore be looked up by name like ordinary entries.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() && action->text().isEmpty() ? QStringLiteral("---") : action->text());
    return texts;
}

// Matches the exact label among the menu's own actions, first match first, and does not descend
// into submenus. An entry such as "2 Colunas" has to be looked up in the submenu's own QMenu. The
// result is nullptr when nothing matches, while most callers use it directly, so labels here must
// follow the interface text to the accent.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Searches the whole widget tree below root, hidden buttons included, and returns the first with
// exactly this text, or nullptr.
QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// isVisibleTo asks whether the label would show if root were shown, so a label inside a hidden
// part of the tree does not count even though findChildren returns it.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    }
    return false;
}

// Fixture that holds one application state and, on demand, a strip or a container over it. A test
// opens its tabs on the state, calls showStrip or showContainer, then compares what the widgets
// draw with what the state records. Neither view exists until its show method has run, so the
// helpers that read strip or container must come after it.
class TabsViewTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        // The base fixture goes first because the stores and the state below are built on what it
        // prepares.
        AppStateTest::SetUp();
        presets = std::make_unique<MosaicPresetStore>(base, writer);
        defaults = std::make_unique<StandardDefaults>(base);
        state = start();
        config->set(Settings::defaultDirectory, folder(QStringLiteral("default")));
    }

    void TearDown() override
    {
        // The views are built over references into the state, so they go before it.
        container.reset();
        strip.reset();
        state.reset();
    }

    // Builds the strip over the current state, so tabs may be opened before or after this call.
    // ASSERT_TRUE in a helper ends only the helper: the test that called it still runs on, with
    // the failure recorded.
    void showStrip()
    {
        // The strip is given the store that presets points to at this moment. A test that replaces
        // the store has to do it before calling showStrip.
        strip = std::make_unique<TerminalTabsView>(TerminalTabsView::Services{
            *state, state->tabList(), state->agents(), state->tabKinds(), *config, state->filePicker(),
            state->areas().recording(), *presets, *recents, probe, TabViewActions(*tabKinds.views, *state)});
        strip->resize(900, 38);
        strip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    }

    // The size matters to the mosaic tests: a width of 1000 makes one pixel of divider travel
    // equal to 0.001 of the split ratio.
    void showContainer()
    {
        container = makeContainer(terminalViews, *tabKinds.views);
        container->resize(1000, 600);
        container->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(container.get()));
    }

    // As the windows make it: the kinds' views over the state, shown again after each change.
    std::unique_ptr<TerminalContainerView> makeContainer(TerminalViewRegistry &terminals, const TabViewRegistry &views)
    {
        // The terminal registry and the kinds' views are parameters so that a test can build a
        // second container with terminal views of its own, or one that knows no views at all.
        auto made = std::make_unique<TerminalContainerView>(TerminalContainerView::Services{
            *state, state->tabList(), state->tabKinds(), *config, state->panels(), views,
            tabContentMaker(TabViewServices{*state, *defaults, terminals, views})});
        // This connection is what makes the container follow the state. With the container as
        // receiver, Qt drops the connection when the container is destroyed, so a short-lived
        // second container leaves nothing behind on the state.
        QObject::connect(state.get(), &AppState::tabListChanged, made.get(), &TerminalContainerView::refresh);
        return made;
    }

    // Reads the titles from the chips, that is from what each item shows, in strip order. A stale
    // item is thus visible to the tests even when the tab record is right.
    QStringList itemTitles() const
    {
        QStringList list;
        for (TabItemView *item : strip->tabItems())
            list << item->chip().title;
        return list;
    }

    // Finds an item by the title in its tab record and returns nullptr when there is none. The
    // pointer is good only while that tab stays open.
    TabItemView *item(const QString &title) const
    {
        for (TabItemView *item : strip->tabItems()) {
            if (item->tab().title == title)
                return item;
        }
        return nullptr;
    }

    // Gives nullptr when the container shows something other than a mosaic, which the tests use to
    // tell the layouts from the fallback screens.
    MosaicView *mosaicView() const { return qobject_cast<MosaicView *>(container->contentView()); }

    PathProbe probe;
    // Members are destroyed in reverse order, so this registry and the probe outlive the state and
    // both views, which are declared after them.
    TerminalViewRegistry terminalViews;
    std::unique_ptr<MosaicPresetStore> presets;
    std::unique_ptr<StandardDefaults> defaults;
    std::unique_ptr<AppState> state;
    std::unique_ptr<TerminalTabsView> strip;
    std::unique_ptr<TerminalContainerView> container;
};

// ---- Tab strip -----------------------------------------------------------------------

TEST_F(TabsViewTest, TheStripShowsEveryTabInOrderAndFollowsClicks)
{
    const QString repo = folder(QStringLiteral("repo"));
    // The folder must hold .git before its tab opens, since the mark is looked up for the tab's
    // folder.
    QDir(repo).mkdir(QStringLiteral(".git"));
    state->openTab(TabMode::terminal, repo, true);
    state->openTab(TabMode::terminal, folder(QStringLiteral("other")), true);
    showStrip();

    // The explorer takes the first place, so the first terminal opened is already "Terminal 2".
    EXPECT_EQ(itemTitles(), QStringList({"home", "Terminal 2", "Terminal 3"}))
        << "the start-up explorer of the home folder, then the two terminals";
    TabItemView *second = item(QStringLiteral("Terminal 2"));
    TabItemView *third = item(QStringLiteral("Terminal 3"));
    EXPECT_TRUE(third->closeButton()->isVisibleTo(third)) << "the selected tab offers to close";
    EXPECT_FALSE(second->closeButton()->isVisibleTo(second));
    // The answer arrives from another thread, so the test keeps the event loop turning until the
    // mark shows, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->chip().showsGitMark; }, 5000))
        << "the folder holds .git, found off the GUI thread";
    EXPECT_FALSE(third->chip().showsGitMark);

    // The press lands 4 pixels from the left edge at half height, on the body of the item rather
    // than at its far end.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(4, second->height() / 2));
    EXPECT_EQ(state->activeTab()->title, QStringLiteral("Terminal 2"));
    EXPECT_TRUE(second->chip().showsCloseButton);

    // Closing the tab takes its item out of the strip, so the pointer second must not be used
    // after this click.
    second->closeButton()->click();
    EXPECT_EQ(itemTitles(), QStringList({"home", "Terminal 3"}));
}

// Plants a wrong title in a widget the change should not touch. While "stale" survives, the strip
// has left that item alone; once the real title is back, the whole row was redrawn from the
// records.
TEST_F(TabsViewTest, ARenameRedrawsOnlyThatTabsItem)
{
    state->openTab(TabMode::terminal, folder(QStringLiteral("a")), true);
    state->openTab(TabMode::terminal, folder(QStringLiteral("b")), true);
    showStrip();
    const QList<TabItemView *> before = strip->tabItems();
    ASSERT_EQ(before.size(), 3);
    // A stale title drawn into the first item stays unless the strip redraws every row.
    TerminalTab first = before.at(0)->tab();
    const QString firstTitle = first.title;
    first.title = QStringLiteral("stale");
    // Only the widget is given the stale title. The record in the state keeps firstTitle, which is
    // what a full redraw brings back.
    before.at(0)->setTab(first, state->tabKinds().kind(first.tabMode), false, false);
    // The spies are attached after the tabs are open, so their counts start at zero and cover only
    // the rename.
    QSignalSpy inserted(&state->tabList(), &TabListState::tabInserted);
    QSignalSpy removed(&state->tabList(), &TabListState::tabRemoved);
    QSignalSpy changed(&state->tabList(), &TabListState::tabChanged);
    QSignalSpy reset(&state->tabList(), &TabListState::tabsReset);

    TerminalTab second = before.at(1)->tab();
    second.title = QStringLiteral("Renomeada");
    // The edited copy keeps its id, and the record is matched by that id: the signal names the
    // second tab although "Terminal 3" was opened last.
    state->setActiveTab(second);

    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toUuid(), second.id);
    EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
    EXPECT_EQ(strip->tabItems(), before) << "the items stay the same widgets";
    EXPECT_EQ(itemTitles(), QStringList({"stale", "Renomeada", "Terminal 3"}));

    // A closed tab takes only its own item; a new list redraws the whole row.
    state->closeTab(second.id, false);
    EXPECT_EQ(itemTitles(), QStringList({"stale", "Terminal 3"}));
    // Picks a mode that differs from the one the tab has, so the call has a real change to apply:
    // autoAll becomes autoReadOnly, and any other mode becomes autoAll.
    state->applyDefaultApprovalModeToAllTabs(second.approvalMode == ApprovalMode::autoAll ? ApprovalMode::autoReadOnly
                                                                                          : ApprovalMode::autoAll);
    EXPECT_EQ(itemTitles(), QStringList({firstTitle, "Terminal 3"}));
}

TEST_F(TabsViewTest, TheChosenTabIsScrolledIntoViewWhenTheStripOverflows)
{
    showStrip();
    strip->resize(420, 38);
    for (int i = 0; i < 12; ++i)
        state->openTab(TabMode::terminal, folder(QStringLiteral("t%1").arg(i)), true);
    const QList<TabItemView *> items = strip->tabItems();
    // Twelve opened here plus the start-up explorer. At 80 pixels or more each they need at least
    // 1040 pixels, far beyond the strip's 420.
    ASSERT_EQ(items.size(), 13);
    // Each item as wide as a title drawn with a real font (the test platform draws none).
    for (TabItemView *item : items)
        item->setMinimumWidth(80);
    // The items sit in the scrolled row; what shows is what the scroll area's viewport holds.
    QWidget *viewport = items.first()->parentWidget()->parentWidget();
    // Demands that the whole rectangle of the item lies inside the viewport, so an item cut off at
    // the edge counts as not shown.
    auto shown = [viewport](QWidget *item) {
        return viewport->rect().contains(QRect(item->mapTo(viewport, QPoint(0, 0)), item->size()));
    };
    state->selectTab(items.last()->tab().id);
    // Scrolling depends on a layout pass that may still be pending after the selection, hence the
    // wait instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(items.last()); }));
    EXPECT_FALSE(shown(items.first())) << "the strip is narrower than its tabs";
    EXPECT_TRUE(shown(strip->newTabButton())) << "the new-tab button after the last tab";

    // Goes back to the other end, so scrolling is checked in both directions.
    state->selectTab(items.first()->tab().id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(items.first()); }));
}

TEST_F(TabsViewTest, TheRecordButtonOpensTheRecorderThatAsksForTheFolderAtTheEnd)
{
    showStrip();
    QStringList transcribed;
    strip->setTranscriptionStarter([&](const QStringList &paths) { transcribed += paths; });
    strip->recordButton()->click();
    ASSERT_TRUE(strip->isShowingRecorder());
    // The panel is searched from the strip's window, not from the strip, because it need not be a
    // child of the strip itself.
    auto *sheet = strip->window()->findChild<RecorderPanel *>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->logic().inputs().askDestinationAfterRecording);
    EXPECT_FALSE(sheet->logic().inputs().suggestedDirectory);
    // Calling the callback directly stands in for a finished recording. The path is only handed on
    // and compared, so no such file has to exist.
    sheet->logic().inputs().onTranscribe(QStringLiteral("/tmp/a.m4a"));
    EXPECT_EQ(transcribed, QStringList{QStringLiteral("/tmp/a.m4a")}) << "exactly the one file";
    sheet->close();
    // The strip may learn of the closing only after further events, so the flag is awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !strip->isShowingRecorder(); }, 2000));
}

TEST_F(TabsViewTest, PinnedTabsLeadTheStripAndNeverOfferClose)
{
    state->openTab(TabMode::terminal, folder(QStringLiteral("a")), true);
    showStrip();
    // Performs the menu action directly, without opening a context menu. The active tab is
    // "Terminal 2", which stands after the explorer and must move ahead of it.
    strip->perform({TabMenuAction::Kind::togglePin, {}, *state->activeTabId(), {}});
    EXPECT_EQ(itemTitles().first(), QStringLiteral("Terminal 2"));
    TabItemView *pinned = strip->tabItems().first();
    EXPECT_TRUE(pinned->chip().showsPinMark);
    // The pin takes precedence here: this tab was the selected one, and a selected tab normally
    // shows its close button.
    EXPECT_FALSE(pinned->closeButton()->isVisibleTo(pinned));
    EXPECT_DOUBLE_EQ(pinned->chip().outlineOpacity, 0.3);
}

// Per-tab state outside the tab records reaches the strip through the after-change tail.
TEST_F(TabsViewTest, AnAgentRunOnATabSwapsItsIconForTheSpinner)
{
    showStrip();
    TabItemView *tab = strip->tabItems().first();
    MiniSpinner *spinner = nullptr; // no meta-object of its own: findChild cannot tell it apart
    // Since findChild cannot pick out the type, every child widget is tried with dynamic_cast,
    // which relies on C++ type information instead of Qt's.
    for (QWidget *child : tab->findChildren<QWidget *>()) {
        if (auto *candidate = dynamic_cast<MiniSpinner *>(child))
            spinner = candidate;
    }
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisibleTo(tab));
    // The agent's phase alone reaches the item: no tab-list change is needed.
    AgentSessionTestAccess::setPhase(*state->agents().ensure(tab->tab().id), AgentPhase::running);
    EXPECT_EQ(strip->tabItems().first(), tab) << "the item stays; only what it shows changes";
    EXPECT_TRUE(spinner->isVisibleTo(tab));
}

TEST_F(TabsViewTest, TheNewTabMenuListsItsEntriesAndOpensTabs)
{
    showStrip();
    QMenu *menu = strip->newTabButton()->menu();
    // Emitting the signal prepares the menu as opening it would, without a popup that would wait
    // for input.
    Q_EMIT menu->aboutToShow();
    // Only the first six entries are fixed here, so entries further down can change without
    // breaking this check.
    EXPECT_EQ(actionTexts(menu).mid(0, 6), QStringList({"Novo Terminal", "Novo Explorer", "Novo Git",
                                                        "Disk Analyzer", "WhatsApp", "Novo Editor de Texto"}));
    const qsizetype before = state->tabs().size();
    actionNamed(menu, QStringLiteral("Novo Terminal"))->trigger();
    // The count from the state is compared with the number of items in the strip, so the new tab
    // must have reached both.
    EXPECT_EQ(strip->tabItems().size(), before + 1);
    EXPECT_EQ(state->activeTab()->currentDirectory, config->get(Settings::defaultDirectory));

    QMenu *mosaic = actionNamed(menu, QStringLiteral("Novo Mosaico"))->menu();
    ASSERT_NE(mosaic, nullptr);
    actionNamed(mosaic, QStringLiteral("2 Colunas"))->trigger();
    EXPECT_EQ(itemTitles().last(), QStringLiteral("2 Terminais"));
}

TEST_F(TabsViewTest, AFolderOnTheClipboardAddsItsSectionWhenThePointerComesToPlus)
{
    // The fixture's home folder is "home" under its root, which is why "~/Projects" on the
    // clipboard must resolve to this path.
    const QString projects = folder(QStringLiteral("home/Projects"));
    showStrip();
    // The blanks and the line break are deliberate: the text must be trimmed before the tilde is
    // expanded.
    QApplication::clipboard()->setText(QStringLiteral("  ~/Projects\n"));
    QEvent enter(QEvent::Enter);
    // The clipboard is examined when the pointer enters the button, so the event is sent by hand.
    // Setting the clipboard text alone is not what the test relies on.
    QCoreApplication::sendEvent(strip->newTabButton(), &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->detectedClipboardPath() == projects; }, 5000));
    QMenu *menu = strip->newTabButton()->menu();
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(actionTexts(menu).contains(QStringLiteral("Clipboard: Projects")));
    actionNamed(menu, QStringLiteral("Terminal"))->trigger();
    EXPECT_EQ(state->activeTab()->currentDirectory, projects);

    // A file is not a folder: the section goes at the next entry of the pointer.
    const QString file = root.filePath(QStringLiteral("home/notes.txt"));
    // Opening for writing creates the empty file, so the path exists but is no folder.
    QFile(file).open(QIODevice::WriteOnly);
    QApplication::clipboard()->setText(file);
    QCoreApplication::sendEvent(strip->newTabButton(), &enter);
    // has_value says only that the probe has answered for this path, whatever the answer. The next
    // wait then checks that the strip drops its detected folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.cached(file).has_value(); }, 5000)); // the check answered
    EXPECT_TRUE(QTest::qWaitFor([&] { return !strip->detectedClipboardPath(); }, 5000));
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(actionTexts(menu).contains(QStringLiteral("Clipboard: Projects")));
}

// Saving a layout while the presets file could not be read used to close the prompt as
// if it had worked, and the preset was gone at the next start.
TEST_F(TabsViewTest, TheSaveLayoutPromptSaysWhyAPresetCouldNotBeSaved)
{
    const QString file = base + QStringLiteral("/mosaic_presets.json");
    // Valid JSON, but the entry has a name and nothing else, so the store cannot read it as a
    // preset.
    const QByteArray original = "[{\"name\": \"sem o resto\"}]";
    {
        // The inner scope closes the file, so the bytes are on disk before the new store reads
        // them.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(original);
    }
    // The store made in SetUp was created before this file existed. A new one has to read it, and
    // has to be in place before showStrip hands the store to the strip.
    presets = std::make_unique<MosaicPresetStore>(base, writer);
    state->addMosaicTab(MosaicNode::threePane(folder(QStringLiteral("w"))), QStringLiteral("Três"));
    const QUuid mosaicId = *state->activeTabId();
    showStrip();
    strip->promptToSaveLayout(mosaicId);
    SavePresetDialog *dialog = strip->savePresetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog));

    dialog->nameField()->setText(QStringLiteral("Dev"));
    dialog->saveButton()->click();
    EXPECT_TRUE(dialog->isVisible()) << "the prompt stays to say why";
    ASSERT_TRUE(dialog->errorLabel()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->errorLabel()->text().contains(QStringLiteral("mosaic_presets.json")))
        << dialog->errorLabel()->text().toStdString();
    EXPECT_FALSE(dialog->saveButton()->isVisibleTo(dialog)) << "saving again would only add copies";
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Fechar"));
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(strip->showSavePresetAlert());

    // Pending writes are forced out first. Without this, a late overwrite of the user's file could
    // slip past the comparison below.
    writer.flush();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), original);

    // The same dialog object serves the next prompt, so the error and the hidden save button from
    // the failed attempt have to be reset.
    strip->promptToSaveLayout(mosaicId);
    EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog)) << "the next prompt starts clean";
    EXPECT_TRUE(dialog->saveButton()->isVisibleTo(dialog));
}

TEST_F(TabsViewTest, TheSaveLayoutPromptSavesTheTrimmedName)
{
    state->addMosaicTab(MosaicNode::threePane(folder(QStringLiteral("w"))), QStringLiteral("Três"));
    const QUuid mosaicId = *state->activeTabId();
    showStrip();
    strip->promptToSaveLayout(mosaicId);
    SavePresetDialog *dialog = strip->savePresetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(strip->showSavePresetAlert());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Salvar Layout"));
    EXPECT_EQ(dialog->nameField()->placeholderText(), QStringLiteral("Nome do layout"));
    // The field starts with the mosaic tab's own title as the suggestion.
    EXPECT_EQ(dialog->name(), QStringLiteral("Três"));

    // Three spaces trim to nothing: the prompt closes, no preset is stored and the typed text is
    // left as it was.
    dialog->nameField()->setText(QStringLiteral("   "));
    dialog->saveButton()->click();
    EXPECT_TRUE(presets->presets().isEmpty());
    EXPECT_EQ(strip->newPresetName(), QStringLiteral("   ")) << "a blank name stays in the field";
    EXPECT_FALSE(strip->showSavePresetAlert());

    strip->promptToSaveLayout(mosaicId);
    dialog->nameField()->setText(QStringLiteral("  Dev  "));
    dialog->saveButton()->click();
    ASSERT_EQ(presets->presets().size(), 1);
    EXPECT_EQ(presets->presets().first().name, QStringLiteral("Dev"));
    // After a successful save the field is emptied, unlike after the blank name above.
    EXPECT_TRUE(strip->newPresetName().isEmpty());
}

// ---- Tab content container ---------------------------------------------------------------

TEST_F(TabsViewTest, WithNoTabTheContainerOffersANewTab)
{
    config->set(Settings::askDirectoryOnNewTab, true);
    // The start-up explorer is the only tab, so closing it leaves the list empty.
    state->closeTab(*state->activeTabId(), true);
    ASSERT_TRUE(state->tabs().isEmpty());
    showContainer();
    EXPECT_EQ(container->content().kind, ContainerContent::Kind::noTab);
    EXPECT_TRUE(showsText(container.get(), QStringLiteral("Nenhuma aba aberta")));

    // With the question switched on, the button opens the folder picker and must not add a tab
    // before a folder is chosen.
    buttonNamed(container.get(), QStringLiteral("Nova Aba"))->click();
    EXPECT_TRUE(state->tabs().isEmpty());
    EXPECT_TRUE(state->panels().isShowingDirectoryPicker());

    config->set(Settings::askDirectoryOnNewTab, false);
    // The button is looked up again so that the test does not depend on the earlier one having
    // survived a refresh.
    buttonNamed(container.get(), QStringLiteral("Nova Aba"))->click();
    ASSERT_EQ(state->tabs().size(), 1);
    EXPECT_EQ(state->tabs().first().currentDirectory, config->get(Settings::defaultDirectory));
    EXPECT_NE(qobject_cast<TerminalPaneView *>(container->contentView()), nullptr);
}

TEST_F(TabsViewTest, TheBlocksPanelIsOneSettingForEveryTerminalPane)
{
    const QString work = folder(QStringLiteral("work/sub"));
    state->openTab(TabMode::terminal, work, true);
    showContainer();
    auto *pane = qobject_cast<TerminalPaneView *>(container->contentView());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->pathBar()->segmentTitles().last(), QStringLiteral("sub"));
    EXPECT_EQ(pane->blocksPanel(), nullptr);
    EXPECT_EQ(pane->blocksToggle()->toolTip(), QStringLiteral("Mostrar Blocks (comandos desta aba)"));

    // The drop-down window's container, with the views of its own window, reads the same setting.
    TerminalViewRegistry secondViews;
    // secondViews is declared first so that it outlives the container built on it.
    const std::unique_ptr<TerminalContainerView> second = makeContainer(secondViews, *tabKinds.views);
    second->resize(800, 400);
    second->show();
    pane->blocksToggle()->click();
    ASSERT_NE(pane->blocksPanel(), nullptr);
    EXPECT_EQ(pane->blocksToggle()->toolTip(), QStringLiteral("Esconder Blocks"));
    auto *otherPane = qobject_cast<TerminalPaneView *>(second->contentView());
    ASSERT_NE(otherPane, nullptr);
    EXPECT_NE(otherPane->blocksPanel(), nullptr);
    // A new StandardDefaults over the same base folder reads what was stored, not what the running
    // object remembers.
    EXPECT_TRUE(StandardDefaults(base).terminalBlocksPanelVisible()) << "stored for the next start";

    // The panel goes away in response to its own signal, so the checks ask the panes again instead
    // of keeping a pointer to it.
    Q_EMIT pane->blocksPanel()->closeRequested();
    EXPECT_EQ(pane->blocksPanel(), nullptr);
    EXPECT_EQ(otherPane->blocksPanel(), nullptr);
}

// Panes are compared by their session and not by address, because a switch may replace the pane
// widget while the shell behind it has to stay the same.
TEST_F(TabsViewTest, SwitchingTabsBuildsFreshContentAndKeepsEachTabsShell)
{
    state->openTab(TabMode::terminal, folder(QStringLiteral("same")), true);
    const QUuid first = *state->activeTabId();
    state->openTab(TabMode::terminal, folder(QStringLiteral("same")), true);
    const QUuid second = *state->activeTabId();
    showContainer();
    auto *secondPane = qobject_cast<TerminalPaneView *>(container->contentView());
    // Only the shell's pointer is kept across the switch. secondPane is not used again once
    // another tab is selected.
    TerminalSession *secondShell = secondPane->session();
    state->selectTab(first);
    auto *firstPane = qobject_cast<TerminalPaneView *>(container->contentView());
    ASSERT_NE(firstPane, nullptr);
    EXPECT_NE(firstPane->session(), secondShell) << "two tabs on one folder have two shells";
    state->selectTab(second);
    EXPECT_EQ(qobject_cast<TerminalPaneView *>(container->contentView())->session(), secondShell);
}

TEST_F(TabsViewTest, AMosaicWithoutItsLayoutCanBeRecreated)
{
    const QString work = folder(QStringLiteral("work"));
    state->addMosaicTab(MosaicNode::twoColumns(work), QStringLiteral("Mosaico"));
    TerminalTab tab = *state->activeTab();
    // Removes the layout but leaves the tab a mosaic, the state a restored tab can be in. The
    // folder set next is the one the recreated explorer pane must open.
    tab.mosaicLayout.reset();
    tab.currentDirectory = work;
    state->setActiveTab(tab);
    showContainer();
    EXPECT_TRUE(showsText(container.get(), QStringLiteral("Layout do mosaico indisponível")));
    EXPECT_TRUE(showsText(container.get(), QStringLiteral("A aba foi restaurada sem layout. Recrie um mosaico padrão.")));

    buttonNamed(container.get(), QStringLiteral("Recriar mosaico"))->click();
    ASSERT_NE(mosaicView(), nullptr);
    const MosaicNode layout = *state->activeTab()->mosaicLayout;
    // The recreated mosaic is a terminal beside an explorer at 0.6, not the two even terminal
    // columns the tab began with.
    EXPECT_DOUBLE_EQ(layout.ratio(), 0.6);
    EXPECT_TRUE(layout.first().content().isTerminal());
    EXPECT_EQ(layout.second().content(), PaneContent::explorer(work));
}

// The WhatsApp tab was the last kind shown with the unavailable screen; it now has its view.
TEST_F(TabsViewTest, TheWhatsAppTabShowsItsOwnView)
{
    state->openTab(TabMode::whatsapp);
    showContainer();
    EXPECT_EQ(container->content().kind, ContainerContent::Kind::view);
    EXPECT_EQ(qobject_cast<TabFallbackScreen *>(container->contentView()), nullptr);
}

TEST_F(TabsViewTest, AKindNobodyRegisteredShowsTheUnavailableScreen)
{
    state->openTab(TabMode::explorer, folder(QStringLiteral("work")), true);
    // An empty view registry, while the state still knows the kind. The screen can therefore name
    // the kind although no view exists for it.
    const TabViewRegistry noViews;
    const std::unique_ptr<TerminalContainerView> bare = makeContainer(terminalViews, noViews);
    EXPECT_EQ(bare->content().kind, ContainerContent::Kind::unavailable);
    auto *screen = qobject_cast<TabFallbackScreen *>(bare->contentView());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), QStringLiteral("Explorer")) << "the kind's own title, from its non-visual registration";
    bool saysUnavailable = false;
    for (const QLabel *label : screen->findChildren<QLabel *>())
        saysUnavailable |= label->text() == TerminalContainerLogic::unavailableText();
    EXPECT_TRUE(saysUnavailable);
}

// ---- Mosaic ----------------------------------------------------------------------------

TEST_F(TabsViewTest, PanesSplitCloseAndTakeTheFocusByClick)
{
    const QString work = folder(QStringLiteral("work"));
    state->addMosaicTab(MosaicNode::terminalAndExplorer(work), QStringLiteral("Mosaico"));
    const QUuid tabId = *state->activeTabId();
    showContainer();
    MosaicView *view = mosaicView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->paneViews().size(), 2);
    MosaicPaneView *terminal = view->paneViews()[0];
    MosaicPaneView *explorer = view->paneViews()[1];
    EXPECT_EQ(terminal->header().title, QStringLiteral("Terminal"));
    EXPECT_EQ(explorer->header().title, QStringLiteral("work"));
    // The header is the button's grandparent. A change in how the controls are nested has to be
    // followed here, or the pointer events reach the wrong widget.
    QWidget *header = terminal->splitVerticalButton()->parentWidget()->parentWidget();
    QEvent leave(QEvent::Leave), enter(QEvent::Enter);
    // A leave event first gives a known start, wherever the pointer happens to be on the test
    // platform.
    QCoreApplication::sendEvent(header, &leave);
    EXPECT_FALSE(terminal->controlsVisible()) << "controls wait for the pointer";
    QCoreApplication::sendEvent(header, &enter);
    EXPECT_TRUE(terminal->controlsVisible());
    EXPECT_TRUE(terminal->splitVerticalButton()->isVisibleTo(terminal));

    QTest::mouseClick(explorer, Qt::LeftButton, {}, QPoint(10, 10));
    // The focused pane is recorded per tab, keyed by the tab's id, so each mosaic can remember its
    // own.
    EXPECT_EQ(state->tabList().focusedMosaicPaneIds().value(tabId), explorer->paneId());
    EXPECT_TRUE(explorer->header().isFocused);
    EXPECT_FALSE(terminal->header().isFocused);

    const QUuid oldSession = terminal->content().sessionId;
    terminal->splitHorizontalButton()->click();
    // The new pane takes the place right after the one that was split, giving terminal, new pane,
    // explorer. That is why index 1 is the new one below.
    ASSERT_EQ(view->paneViews().size(), 3);
    EXPECT_EQ(view->paneViews()[0], terminal) << "the split pane keeps its view and its shell";
    EXPECT_EQ(terminal->content().sessionId, oldSession);
    const QUuid newSession = view->paneViews()[1]->content().sessionId;
    EXPECT_NE(newSession, oldSession);

    view->paneViews()[1]->closeButton()->click();
    ASSERT_EQ(view->paneViews().size(), 2);
    // Closing the pane must also take its session out of the layout, not merely remove the widget.
    EXPECT_FALSE(state->activeTab()->mosaicLayout->allTerminalSessionIds().contains(newSession));

    explorer->closeButton()->click();
    ASSERT_EQ(view->paneViews().size(), 1);
    // isHidden looks at the button's own flag. isVisibleTo would also be false when the
    // surrounding controls are merely waiting for the pointer.
    EXPECT_TRUE(view->paneViews()[0]->closeButton()->isHidden()) << "the last pane cannot be closed";
}

TEST_F(TabsViewTest, DraggingADividerMovesTheSplitWithThePointer)
{
    state->addMosaicTab(MosaicNode::twoColumns({}), QStringLiteral("Mosaico"));
    showContainer();
    MosaicView *view = mosaicView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->width(), 1000);
    const QUuid splitId = view->mosaicLayout()->id();
    MosaicDivider *divider = view->divider(splitId);
    ASSERT_NE(divider, nullptr);
    // An even split of 1000 pixels puts the divider at 500.
    EXPECT_EQ(divider->geometry().x(), 500);

    const QPoint local(3, 100);
    const QPointF global = divider->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &press);
    // Ten moves of 10 pixels end 100 pixels from the press: 100 / 1000 adds 0.1 to the ratio of
    // 0.5, giving 0.6 and a divider at x = 600. Adding each total again to an already moved ratio
    // would overshoot.
    for (int step = 10; step <= 100; step += 10) {
        // The divider moves under the pointer; the travel is measured on the screen.
        const QPointF at = global + QPointF(step, 0);
        // As in a real move event, no button caused it, but the left one is reported as held. The
        // local position is worked out anew each time because the divider itself has moved.
        QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(divider, &move);
    }
    EXPECT_DOUBLE_EQ(state->activeTab()->mosaicLayout->ratio(), 0.6);
    EXPECT_EQ(view->divider(splitId), divider) << "the layout follows without rebuilding the divider";
    EXPECT_EQ(divider->geometry().x(), 600);

    // 400 pixels from the press would mean 0.5 + 0.4 = 0.9, which is past the upper limit, so the
    // ratio stops at 0.85.
    const QPointF far = global + QPointF(400, 0);
    QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(far), far, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, divider->mapFromGlobal(far), far, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(divider, &release);
    EXPECT_DOUBLE_EQ(state->activeTab()->mosaicLayout->ratio(), 0.85);
}

} // namespace
