// What the tab strip's menus and the terminal pane's path bar do to a real application
// state over a temporary base folder.
#include "config/MosaicPresetStore.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "ui/tabs/TerminalPaneLogic.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalTabsLogic.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#include "app/AppStateFixture.h"
#include "config/GeneralSettings.h"

using namespace orv;

namespace {

using Kind = TabMenuAction::Kind;

// Runs the tab strip's menu actions, the duplication of tabs and the path bar's navigation against
// a real state, and checks the resulting tabs and stored files. Most tests build a TabMenuAction
// and pass it to perform, which hands the logic the state, the settings and both stores;
// duplication and navigation are called directly. Stores write through the shared writer, so a
// test flushes it before reading a file. The last test goes further and types into a live shell.
class TabActionsTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        presets = std::make_unique<MosaicPresetStore>(base, writer);
        state = start();
        // The default folder is set after the start and differs from home, where the start opens
        // its explorer tab. A tab on this folder therefore comes from the action under test.
        config->set(Settings::defaultDirectory, folder(QStringLiteral("default")));
    }

    void TearDown() override { state.reset(); }

    // Gathers the references the logic needs for a single call. The result tells whether the logic
    // handled the action itself; picking a folder gives false and is left to the widget.
    bool perform(const TabMenuAction &action)
    {
        return TerminalTabsLogic::perform(action,
                                          {*state, *config, *presets, *recents, TabViewActions(*tabKinds.views, *state)});
    }

    std::unique_ptr<MosaicPresetStore> presets;
    std::unique_ptr<AppState> state;
};

// ---- Duplicating ---------------------------------------------------------------------

struct DuplicateCase {
    const char *name;
    // Opens the tab to be duplicated and must leave it active, since the test takes the active tab
    // as the original.
    std::function<void(AppState &, const QString &folder)> open;
    // Either 1 or 0. With 0 the original must stay selected and newMode is not read, so those
    // cases leave it empty.
    int addedTabs;
    std::optional<TabMode> newMode; // the selected tab afterwards, when one was added
};

class DuplicateTab : public TabActionsTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateTab, OpensALikeTabOrSelectsTheSingleOne)
{
    const QString work = folder(QStringLiteral("work"));
    GetParam().open(*state, work);
    // Taken by value, because duplicating changes the tab list and the active tab.
    const TerminalTab original = *state->activeTab();
    const qsizetype before = state->tabs().size();

    tabKinds.views->duplicate(*state, original);

    EXPECT_EQ(state->tabs().size() - before, GetParam().addedTabs);
    const TerminalTab selected = *state->activeTab();
    if (GetParam().addedTabs == 0) {
        EXPECT_EQ(selected.id, original.id);
        return;
    }
    EXPECT_NE(selected.id, original.id);
    EXPECT_EQ(selected.tabMode, *GetParam().newMode);
    if (selected.tabMode != TabMode::mosaic) {
        EXPECT_EQ(selected.currentDirectory, work);
    }
}

// Builds a tab in mosaic mode that has no layout. It is created with one, then a copy is stripped
// of it and written back. The folder is set by hand so that the terminal it turns into has one to
// open on.
void openMosaicWithoutLayout(AppState &s, const QString &work)
{
    s.addMosaicTab(MosaicNode::twoColumns(work), QStringLiteral("Sem layout"));
    TerminalTab tab = *s.activeTab();
    tab.mosaicLayout.reset();
    tab.currentDirectory = work;
    s.setActiveTab(tab);
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    TabStrip, DuplicateTab,
    ::testing::Values(
        DuplicateCase{"terminal_even_when_one_shows_the_folder",
                      [](AppState &s, const QString &w) { s.openTab(TabMode::terminal, w, true); }, 1, TabMode::terminal},
        DuplicateCase{"explorer", [](AppState &s, const QString &w) { s.openTab(TabMode::explorer, w, true); }, 1,
                      TabMode::explorer},
        DuplicateCase{"git", [](AppState &s, const QString &w) { s.openTab(TabMode::git, w, true); }, 1, TabMode::git},
        // The state's own rule: one disk analyzer per folder.
        DuplicateCase{"disk_analyzer_of_the_folder_is_selected",
                      [](AppState &s, const QString &w) { s.openTab(TabMode::diskAnalyzer, w); }, 0, {}},
        DuplicateCase{"mosaic_without_layout_becomes_terminal", openMosaicWithoutLayout, 1, TabMode::terminal},
        DuplicateCase{"whatsapp_is_single", [](AppState &s, const QString &) { s.openTab(TabMode::whatsapp); }, 0, {}},
        DuplicateCase{"settings_is_single", [](AppState &s, const QString &) { s.openSettingsTab(); },
                      0, {}},
        DuplicateCase{"editor_selects_the_tab_showing_the_file",
                      [](AppState &s, const QString &w) { s.openTab(TabMode::textEditor, w + QStringLiteral("/notes.txt"), true); }, 0,
                      {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Two tabs must never share a shell: the duplicate gets new panes and sessions.
TEST_F(TabActionsTest, ADuplicatedMosaicHasItsOwnPanesAndShells)
{
    state->addMosaicTab(MosaicNode::grid2x2(folder(QStringLiteral("work"))), QStringLiteral("Grade"));
    const TerminalTab original = *state->activeTab();
    tabKinds.views->duplicate(*state, original);
    const TerminalTab copy = *state->activeTab();
    ASSERT_NE(copy.id, original.id);
    EXPECT_EQ(copy.title, QStringLiteral("Grade"));
    ASSERT_TRUE(copy.mosaicLayout);
    // Templates compare the shape of a layout without its ids: they are equal here although the
    // checks below find no shared pane or session.
    EXPECT_EQ(LayoutTemplate::from(*copy.mosaicLayout), LayoutTemplate::from(*original.mosaicLayout));
    for (const QUuid &id : copy.mosaicLayout->allPaneIds())
        EXPECT_FALSE(original.mosaicLayout->allPaneIds().contains(id));
    for (const QUuid &id : copy.mosaicLayout->allTerminalSessionIds())
        EXPECT_FALSE(original.mosaicLayout->allTerminalSessionIds().contains(id));
}

// ---- New-tab menu actions ----------------------------------------------------------------

TEST_F(TabActionsTest, NewTerminalAlwaysOpensOneOrOnlyAsksForAFolder)
{
    // A terminal already shows the default folder, so a rise in the count proves that the command
    // opens another instead of selecting this one.
    state->openTab(TabMode::terminal, config->get(Settings::defaultDirectory), true);
    const qsizetype before = state->tabs().size();
    EXPECT_TRUE(perform({Kind::newTab, {}, {}, {}, TabMode::terminal}));
    EXPECT_EQ(state->tabs().size(), before + 1);
    EXPECT_EQ(state->activeTab()->currentDirectory, config->get(Settings::defaultDirectory));
    EXPECT_FALSE(state->panels().isShowingDirectoryPicker());

    config->set(Settings::askDirectoryOnNewTab, true);
    EXPECT_TRUE(perform({Kind::newTab, {}, {}, {}, TabMode::terminal}));
    // The count is still the one reached above: with asking switched on, only the picker appears.
    EXPECT_EQ(state->tabs().size(), before + 1);
    EXPECT_TRUE(state->panels().isShowingDirectoryPicker());
}

TEST_F(TabActionsTest, FixedLayoutsOpenOnTheDefaultFolderWithTheirTitles)
{
    TabMenuAction twoColumns{Kind::openFixedLayout, {}, {}, FixedMosaicLayout::twoColumns};
    perform(twoColumns);
    EXPECT_EQ(state->activeTab()->title, QStringLiteral("2 Terminais"));

    TabMenuAction threePane{Kind::openFixedLayout, {}, {}, FixedMosaicLayout::threePane};
    perform(threePane);
    const TerminalTab tab = *state->activeTab();
    EXPECT_EQ(tab.title, QStringLiteral("3 Painéis"));
    EXPECT_EQ(tab.currentDirectory, config->get(Settings::defaultDirectory));
    // The explorer is the second half of the second half of the split, and it must show the same
    // folder as the tab.
    EXPECT_EQ(tab.mosaicLayout->second().second().content(), PaneContent::explorer(config->get(Settings::defaultDirectory)))
        << "panes and tab agree on their folder";
}

TEST_F(TabActionsTest, APresetOpenedTwiceGivesTwoTabsWithDifferentPanes)
{
    // Captured on another folder on purpose. The explorer pane must open on the default folder,
    // which shows that a preset does not bring back the folder it was saved from.
    const MosaicNode layout = MosaicNode::terminalAndExplorer(folder(QStringLiteral("elsewhere")));
    presets->add(*MosaicPreset::capture(QStringLiteral("Meu layout"), layout, QDateTime::currentDateTimeUtc()));
    const QUuid presetId = presets->presets().first().id;

    perform({Kind::openPreset, {}, presetId, {}});
    const TerminalTab first = *state->activeTab();
    perform({Kind::openPreset, {}, presetId, {}});
    const TerminalTab second = *state->activeTab();

    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.title, QStringLiteral("Meu layout"));
    EXPECT_EQ(first.mosaicLayout->second().content(), PaneContent::explorer(config->get(Settings::defaultDirectory)));
    // Each opening makes fresh ids. With shared session ids the two tabs would be attached to the
    // same shells.
    EXPECT_NE(first.mosaicLayout->allPaneIds(), second.mosaicLayout->allPaneIds());
    EXPECT_NE(first.mosaicLayout->allTerminalSessionIds(), second.mosaicLayout->allTerminalSessionIds());
}

TEST_F(TabActionsTest, RemovingAPresetRemovesEveryCopyOfItsIdAndWritesTheFile)
{
    const MosaicNode layout = MosaicNode::twoColumns({});
    MosaicPreset a = *MosaicPreset::capture(QStringLiteral("A"), layout, QDateTime::currentDateTimeUtc());
    // The copy keeps the id, so the list holds two presets with one id and different names.
    // Removing by that id takes the list from 3 to 1, leaving only B.
    MosaicPreset twin = a;
    twin.name = QStringLiteral("A de novo");
    MosaicPreset b = *MosaicPreset::capture(QStringLiteral("B"), layout, QDateTime::currentDateTimeUtc());
    presets->setPresets({a, b, twin});
    perform({Kind::removePreset, {}, a.id, {}});
    ASSERT_EQ(presets->presets().size(), 1);
    EXPECT_EQ(presets->presets().first().name, QStringLiteral("B"));
    // Writing is deferred, so the file is read only after the writer has been flushed.
    writer.flush();
    const auto stored = readJsonFile(presets->filePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->array().size(), 1);
}

TEST_F(TabActionsTest, ClearRecentsEmptiesTheListAndTheFile)
{
    recents->add(folder(QStringLiteral("r1")));
    perform({Kind::clearRecents, {}, {}, {}});
    EXPECT_TRUE(recents->recents().isEmpty());
    writer.flush();
    const auto stored = readJsonFile(recents->filePath());
    // The file must still exist and hold an empty array; clearing does not delete it.
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->array().isEmpty());
}

TEST_F(TabActionsTest, FolderEntriesOpenTheirTabKindOnThePath)
{
    const QString path = folder(QStringLiteral("Projects"));
    for (const TabMode mode : {TabMode::terminal, TabMode::explorer, TabMode::git, TabMode::diskAnalyzer}) {
        perform({Kind::newTabAt, path, {}, {}, mode});
        EXPECT_EQ(state->activeTab()->tabMode, mode);
        EXPECT_EQ(state->activeTab()->currentDirectory, path);
    }
    // False means that the logic did nothing with the action and the caller has to show the
    // picker.
    EXPECT_FALSE(perform({Kind::pickFolderForTerminal, {}, {}, {}})) << "a picker is the widget's";
}

TEST_F(TabActionsTest, SavingALayoutNeedsAMosaicAndANameThatIsNotBlank)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    state->addMosaicTab(MosaicNode::terminalAndExplorer(folder(QStringLiteral("w"))), QStringLiteral("M"));
    // Kept as a copy, because a terminal becomes the active tab before this layout is saved
    // further down.
    const std::optional<TerminalTab> mosaic = state->activeTab();
    // Three refusals follow: a name of only white space, no tab at all, and a terminal tab, which
    // has no layout. None of them may leave a preset behind.
    EXPECT_FALSE(TerminalTabsLogic::saveLayoutAsPreset(*presets, mosaic, QStringLiteral("  \n "), now));
    EXPECT_FALSE(TerminalTabsLogic::saveLayoutAsPreset(*presets, std::nullopt, QStringLiteral("x"), now));
    state->openTab(TabMode::terminal, folder(QStringLiteral("t")), true);
    EXPECT_FALSE(TerminalTabsLogic::saveLayoutAsPreset(*presets, state->activeTab(), QStringLiteral("x"), now));
    EXPECT_TRUE(presets->presets().isEmpty());

    EXPECT_TRUE(TerminalTabsLogic::saveLayoutAsPreset(*presets, mosaic, QStringLiteral("  Dev  "), now));
    EXPECT_TRUE(TerminalTabsLogic::saveLayoutAsPreset(*presets, mosaic, QStringLiteral("Dev"), now));
    ASSERT_EQ(presets->presets().size(), 2) << "the same name twice gives two presets";
    // Surrounding spaces are cut, so "  Dev  " is stored as "Dev". The name is not a key, which is
    // why the second save adds another preset.
    EXPECT_EQ(presets->presets().first().name, QStringLiteral("Dev"));
    EXPECT_EQ(presets->presets().first().icon, QStringLiteral("rectangle.split.2x2"));
    EXPECT_EQ(presets->presets().first().layout, LayoutTemplate::from(*mosaic->mosaicLayout));
}

TEST_F(TabActionsTest, BulkClosesFromTheContextMenuSkipPinnedTabs)
{
    state->openTab(TabMode::terminal, folder(QStringLiteral("P")), true);
    const QUuid p = *state->activeTabId();
    // Pinning puts this tab at the front, so the order before the first bulk close is P, explorer,
    // A, B.
    perform({Kind::togglePin, {}, p, {}});
    state->openTab(TabMode::terminal, folder(QStringLiteral("A")), true);
    const QUuid a = *state->activeTabId();
    state->openTab(TabMode::terminal, folder(QStringLiteral("B")), true);
    // The explorer tab of the start-up sits between the pinned tab and A.
    perform({Kind::closeOtherTabs, {}, a, {}});
    // Explorer and B are closed. A stays as the tab the menu was opened on, P because it is
    // pinned.
    ASSERT_EQ(state->tabs().size(), 2);
    EXPECT_EQ(state->tabs()[0].id, p);
    EXPECT_EQ(state->tabs()[1].id, a);
    // Only P is left of A now, so there is nothing this command may close.
    perform({Kind::closeTabsToLeft, {}, a, {}});
    EXPECT_EQ(state->tabs().size(), 2) << "the pinned tab stays";
    perform({Kind::closeTab, {}, p, {}});
    EXPECT_EQ(state->tabs().size(), 2) << "a pinned tab is not closed from the strip";
}

// ---- Path bar navigation ----------------------------------------------------------------

class PathBarNavigation : public TabActionsTest {};

// Folder names are typed into a real shell: an apostrophe, a newline or an escape
// sequence in a name must arrive as part of the name, never as keystrokes.
TEST_F(PathBarNavigation, TheShellChangesIntoOddFolderNamesAndTheTabFollows)
{
    const QString start = folder(QStringLiteral("start"));
    state->openTab(TabMode::terminal, start, true);
    const QUuid tabId = *state->activeTabId();
    // No start-up cd, so nothing races the line the path bar types.
    const auto session = state->sessionManager().session(tabId, std::nullopt);
    session->startIfNeeded();
    // The path bar types into the shell, so the shell has to be running before the first
    // navigation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->shellState() == TerminalSession::ShellState::Running; }, 10000));

    // The first name would end a single-quoted string early. The second holds a line break, which
    // could submit the line, a command substitution, and the bytes a terminal sends for the up
    // arrow.
    const QStringList names = {QStringLiteral("it's here"), QStringLiteral("two\nlines $(touch pwned)\x1b[A")};
    for (const QString &name : names) {
        const QString target = folder(name);
        const int version = state->tabListRevision();
        TerminalPaneLogic::navigate(*state, tabId, session->shellPath(), target);
        EXPECT_EQ(state->activeTab()->currentDirectory, target);
        // One navigation may raise the revision by exactly 1, so the tab list is not announced as
        // changed twice.
        EXPECT_EQ(state->tabListRevision() - version, 1);
        // The relative file name makes the shell prove where it is: the file turns up in the
        // target folder only if the change of folder worked.
        session->sendCommand(QStringLiteral("touch arrived"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target + QStringLiteral("/arrived")); }, 15000))
            << session->getTerminalText(40).toStdString();
    }
    // The hidden command could have run in whichever folder the shell was in, so the whole
    // temporary tree is searched, and then the test's own working folder.
    QDirIterator files(root.path(), {QStringLiteral("pwned")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << "a command hidden in a folder name ran";
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

} // namespace
