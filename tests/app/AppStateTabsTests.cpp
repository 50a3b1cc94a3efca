// Start-up, session save and restore, and the operations that open, close, select and
// pin tabs.
#include "AppStateFixture.h"
#include "support/AgentSessionTestAccess.h"
#include "app/PanelState.h"
#include "config/AgentSettings.h"
#include "config/GeneralSettings.h"
#include "agent/TabKindRegistry.h"
#include "config/StoreWriter.h"
#include "platform/Uuid.h"
#include "support/HeldPathExaminer.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace orv::test {
namespace {

using StartUpTest = AppStateTest;

// The fixture starts with no session file, so start-up has to fall back to a tab of its own. The
// list revision serves throughout these tests as a counter of tail runs, and it stands at 1 after
// this single opening.
TEST_F(StartUpTest, WithoutASavedSessionOneExplorerTabOpensAtHome)
{
    const auto state = start();
    ASSERT_EQ(state->tabs().size(), 1);
    const TerminalTab &tab = state->tabs().first();
    EXPECT_EQ(tab.tabMode, TabMode::explorer);
    EXPECT_EQ(tab.currentDirectory, home);
    EXPECT_EQ(tab.title, QStringLiteral("home"));
    EXPECT_EQ(state->activeTabId(), tab.id);
    EXPECT_EQ(recents->recents().first().path, home);

    // The opening ran the tail: the widget lists the tab as the active one.
    EXPECT_EQ(state->tabListRevision(), 1);
    // Store writes wait in the writer, so the file on disk is looked at only after a flush.
    // Without it the widget file could still be absent or hold an older list.
    writer.flush();
    QFile widget(sharedDefaults->filePath());
    ASSERT_TRUE(widget.open(QIODevice::ReadOnly));
    const QJsonArray listed = QJsonDocument::fromJson(widget.readAll())
                                  .object()
                                  .value(QStringLiteral("widget_activeTabs"))
                                  .toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.first().toObject().value(QStringLiteral("isActive")).toBool());
}

TEST_F(StartUpTest, PanelFlagsAreReadAtStartAndWrittenOnEveryAssignment)
{
    // The flag has to be stored before the state exists, because the panels take their initial
    // values at start. The file browser flag is left unset and must then read as false.
    persistence->setFlag(QStringLiteral("historyPanelOpen"), true);
    const auto state = start();
    EXPECT_TRUE(state->panels().isShowingHistory());
    EXPECT_FALSE(state->panels().isShowingFileBrowser());

    state->panels().setIsShowingHistory(false);
    state->panels().setIsShowingFileBrowser(true);
    writer.flush();
    StoreWriter rereadWriter; // nothing pending: what the file holds
    OrvPersistence reread(base, rereadWriter);
    EXPECT_FALSE(reread.getFlag(QStringLiteral("historyPanelOpen")));
    EXPECT_TRUE(reread.getFlag(QStringLiteral("fileBrowserOpen")));
}

// One row of the restore table: what the session file holds, and what the strip, the selection and
// the tail count must be after start-up.
struct RestoreCase {
    const char *name;
    QStringList folders; // a name starting with "-" is saved but deleted before start
    // Position in folders of the tab whose id is saved as the active one, or empty to save no id.
    // It goes straight to at(), so it has to lie inside folders.
    std::optional<int> activeIdOf;
    // Saved index of the active tab, consulted when no restored tab has the saved id. It is
    // applied to the tabs that survived, not to the saved list, so it may point past the end.
    std::optional<qint64> activeIndex;
    QStringList restored;
    QString selected;
    int tails = 0; // restoring runs none; the fallback explorer tab runs its own
};

class RestoreRules : public AppStateTest, public ::testing::WithParamInterface<RestoreCase> {};

// Runs one table row from saved file to restored strip. The titles are compared as an ordered
// list, so a row also fails if the surviving tabs change places.
TEST_P(RestoreRules, KeepTabsWhoseFoldersExistAndChooseTheSelection)
{
    const RestoreCase &c = GetParam();
    QList<SavedTab> saved;
    for (const QString &name : c.folders) {
        // For "-X" the title becomes "X" and the path is built under the root without being
        // created, so the existence check at start-up finds nothing there. A plain name goes
        // through folder(), which supplies a directory that exists.
        const bool gone = name.startsWith(u'-');
        const QString title = gone ? name.mid(1) : name;
        saved.append(savedTab(title, gone ? root.filePath(title) : folder(title)));
    }
    // The saved id is itself optional and is dereferenced here, so the tabs made by savedTab must
    // carry one. Index and id are passed independently, which lets a row make them disagree, as
    // the first one does.
    persistence->saveTabs(saved, c.activeIndex,
                          c.activeIdOf ? std::optional(*saved.at(*c.activeIdOf).id) : std::nullopt);

    const auto state = start();
    EXPECT_EQ(titles(*state), c.restored);
    EXPECT_EQ(selectedTitle(*state), c.selected);
    // This is the absolute revision, not a difference: a restored session leaves it at 0, while
    // the fallback explorer tab brings it to 1.
    EXPECT_EQ(state->tabListRevision(), c.tails);
}

// In the first row the id names B while the index says 0, and B wins. In the second the id belongs
// to the dropped X, so index 0 is read in {B, C} and gives B; in {X, B, C} it would have meant X.
// In the third, index 4 fits the five saved tabs but not the three restored ones, so A is
// selected.
INSTANTIATE_TEST_SUITE_P(
    AppState, RestoreRules,
    ::testing::Values(
        RestoreCase{"saved_id_wins", {"A", "B", "C"}, 1, 0, {"A", "B", "C"}, "B"},
        RestoreCase{"dropped_active_falls_to_the_index_in_the_restored_list",
                    {"-X", "B", "C"},
                    0,
                    0,
                    {"B", "C"},
                    "B"},
        RestoreCase{"index_past_the_restored_tabs_selects_the_first",
                    {"A", "B", "C", "-D", "-E"},
                    std::nullopt,
                    4,
                    {"A", "B", "C"},
                    "A"},
        RestoreCase{"every_folder_gone_opens_the_home_explorer", {"-X", "-Y"}, 0, 0, {"home"}, "home", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Start-up used to stat every saved folder with no bound: a hung mount kept the
// application from ever showing its window.
TEST_F(StartUpTest, AHungFolderDelaysStartUpOnlyByThePatienceAndKeepsItsTab)
{
    // The folder does exist, but the examiner holds back the answer for it. The probe and its
    // patience must be replaced before start(), since the state is built from what the fixture
    // holds at that moment.
    const QString hung = folder(QStringLiteral("mount"));
    HeldPathExaminer held({hung});
    probe = std::make_unique<PathProbe>(held.examiner());
    probePatience = 200ms;
    // The three tabs cover the three outcomes: M gets no answer in time, G is answered as missing,
    // L is answered as present. Only a definite "missing" drops a tab, so a slow mount does not
    // cost the user the tab on it.
    persistence->saveTabs({savedTab(QStringLiteral("M"), hung), savedTab(QStringLiteral("G"), root.filePath("gone")),
                           savedTab(QStringLiteral("L"), folder(QStringLiteral("local")))},
                          0, std::nullopt);
    const auto state = start(); // returns while the check still hangs
    // One check is still held after start() has returned, which proves that start-up gave up
    // waiting and did not receive a late answer.
    EXPECT_EQ(held.waiting(), 1);
    EXPECT_EQ(titles(*state), (QStringList{"M", "L"}));
}

// Besides the approval mode and the focus, this covers two folder rules: an editor tab is kept for
// its folder even when its file is gone, and a saved tilde counts as an existing folder.
TEST_F(StartUpTest, RestoredTabsTakeTheDefaultApprovalModeAndFocusTheirFirstPane)
{
    const QString work = folder(QStringLiteral("work"));
    SavedTab mosaic = savedTab(QStringLiteral("M"), work, TabMode::mosaic);
    mosaic.mosaicLayout = MosaicNode::terminalAndExplorer(work);
    SavedTab editor = savedTab(QStringLiteral("notes.md"), work, TabMode::textEditor);
    editor.editorFilePath = work + QStringLiteral("/deleted.md"); // the file is gone, its folder is not
    // The tilde is saved unexpanded. If restoring tested the literal text as a path, this tab
    // would be dropped and the title list below would be one short.
    SavedTab tilde = savedTab(QStringLiteral("T"), QStringLiteral("~"), TabMode::terminal);
    persistence->saveTabs({mosaic, editor, tilde}, 0, std::nullopt);
    // The default is set before start() because restoring applies it to the tabs as they are
    // built. The loop below expects it on all three kinds of tab alike.
    config->set(Settings::defaultApprovalMode, ApprovalMode::alwaysAsk);

    const auto state = start();
    ASSERT_EQ(titles(*state), (QStringList{"M", "notes.md", "T"}));
    for (const TerminalTab &tab : state->tabs())
        EXPECT_EQ(tab.approvalMode, ApprovalMode::alwaysAsk) << tab.title.toStdString();
    // The focus map is keyed by tab id, so looking it up with the saved id also shows that the id
    // survived the restore. A missing entry would give a null id, which does not match the first
    // pane.
    EXPECT_EQ(state->tabList().focusedMosaicPaneIds().value(*mosaic.id), mosaic.mosaicLayout->allPaneIds().first());
}

TEST_F(StartUpTest, ASavedSessionComesBackInOrderWithItsSelection)
{
    // The file starts with index 0 selected, and the first run moves the selection to 1. Finding B
    // selected at the end therefore proves that saveSession wrote the new selection and did not
    // leave the old one.
    persistence->saveTabs(savedStrip({"A", "B*", "C"}), 0, std::nullopt);
    {
        // The inner scope destroys the state before the persistence and the config it was started
        // with are replaced below.
        const auto state = start();
        state->selectTabAt(1);
        state->saveSession();
    }
    // The order matters: the config store is built on *persistence, so the new persistence has to
    // exist first and the config must be rebuilt right after it.
    persistence = std::make_unique<OrvPersistence>(base, writer);
    config = std::make_unique<ConfigStore>(*persistence, secrets);
    const auto restored = start();
    EXPECT_EQ(titles(*restored), (QStringList{"A", "B*", "C"}));
    EXPECT_EQ(selectedTitle(*restored), QStringLiteral("B"));
}

// A store write that fails on disk is lost at the next start: the user hears of it.
TEST_F(StartUpTest, AFailedStoreWriteBecomesTheTransientStatus)
{
    const auto state = start();
    // Flushing before the directory is removed gets the start-up writes out of the way. The write
    // that then fails is the one caused by the panel flag, which is why the message is expected to
    // name flags.json.
    writer.flush();
    QDir(base).removeRecursively();
    PanelState &panels = state->panels();
    panels.setIsShowingHistory(true);
    writer.flush();
    // The failure reaches the panels through the event loop, so the test waits up to five seconds
    // for the status and does not read it straight after the flush.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.transientStatus().has_value(); }, 5000));
    // Only the beginning is compared, because the reason that follows the colon depends on the
    // system.
    EXPECT_TRUE(panels.transientStatus()->startsWith(QStringLiteral("Não foi possível salvar flags.json: ")))
        << panels.transientStatus()->toStdString();
}

// Tabs used to reach the file only when the window closed: a crash or a kill lost
// every tab opened since the start.
TEST_F(StartUpTest, TabsAreSavedAsTheyChangeSoAKillKeepsThem)
{
    const QString work = folder(QStringLiteral("work"));
    {
        const auto state = start();
        // Forcing a new tab makes "work" the second and selected tab. Selecting index 0 afterwards
        // gives the saved selection a value that differs from the tab opened last.
        state->openTab(TabMode::explorer, work, true);
        state->selectTabAt(0);
        // Work that the tab changes left for the event loop runs here, and the flush then brings
        // the result to disk. Swapping the two steps could leave the last change unwritten.
        QCoreApplication::processEvents();
        writer.flush();
    } // dropped without a save, as a killed process is
    persistence = std::make_unique<OrvPersistence>(base, writer);
    config = std::make_unique<ConfigStore>(*persistence, secrets);
    const auto restored = start();
    EXPECT_EQ(titles(*restored), (QStringList{"home", "work"}));
    EXPECT_EQ(selectedTitle(*restored), QStringLiteral("home"));
}

// A config.json that cannot be read is kept; the window says so once and what is not
// saved, and the settings changed meanwhile never reach the file.
TEST_F(StartUpTest, AnUnreadableStoreIsToldOnceInTheWindow)
{
    const QByteArray broken = R"({"defaultProvider": "gemini", "terminalFontSize": 14})";
    // Pending writes are finished first, so that none of them lands on top of the bytes the test
    // is about to put in the file by hand.
    writer.flush();
    QFile file(base + QStringLiteral("/config.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(broken);
    file.close();
    persistence = std::make_unique<OrvPersistence>(base, writer);
    config = std::make_unique<ConfigStore>(*persistence, secrets);
    const auto state = start();
    PanelState &panels = state->panels();
    ASSERT_TRUE(panels.storeNotice().has_value()) << "met before the state existed";
    EXPECT_TRUE(panels.storeNotice()->startsWith(QStringLiteral("config.json não pôde ser lido (")));
    EXPECT_TRUE(panels.storeNotice()->contains(QStringLiteral("alterações de configurações não serão salvas")));

    config->set(Settings::askDirectoryOnNewTab, true);
    QCoreApplication::processEvents(); // the writer's own announcement arrives: no second line
    EXPECT_EQ(panels.storeNotice()->count(u'\n'), 0);
    writer.flush();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
    panels.clearStoreNotice();
    EXPECT_FALSE(panels.storeNotice().has_value());
}

// An empty strip is not saved over a session that had tabs, so the previous tabs can still come
// back at the next start.
TEST_F(StartUpTest, SavingWithoutTabsKeepsThePreviousFile)
{
    persistence->saveTabs(savedStrip({"A"}), 0, std::nullopt);
    writer.flush();
    // The lambda closes the file as soon as the bytes are read, so no handle stays open while the
    // state may write to the same path.
    const QByteArray before = [&] {
        QFile f(base + QStringLiteral("/session_tabs.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // With this setting on, closing the last tab leaves the strip empty. With it off a replacement
    // terminal would open, and there would be a tab to save.
    config->set(Settings::askDirectoryOnNewTab, true);
    const auto state = start();
    state->closeTab(state->tabs().first().id, false);
    ASSERT_TRUE(state->tabs().isEmpty());
    state->saveSession();
    writer.flush();
    QFile after(base + QStringLiteral("/session_tabs.json"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so even a rewrite with the same tabs in another form would
    // fail.
    EXPECT_EQ(after.readAll(), before);
}

using OpeningTest = AppStateTest;

TEST_F(OpeningTest, TerminalTabsAreFoundByTheirTildeExpandedFolder)
{
    // The project lies inside the home folder so that the same directory can be named both in full
    // and as "~/proj".
    const QString project = home + QStringLiteral("/proj");
    QDir().mkpath(project);
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(project, link));
    const auto state = start();
    state->openTab(TabMode::terminal, project, true);
    // The second forced opening puts two terminals on the same folder, at positions 1 and 2. Reuse
    // has a choice to make, and it has to take the leftmost.
    state->openTab(TabMode::terminal, project, true);
    const QUuid leftmost = state->tabs().at(1).id;
    // Moving the selection away first makes the check meaningful: the reused tab must be selected
    // by the opening itself, not be active already.
    state->selectTabAt(0);
    const auto recentsBefore = recents->recents().size();

    state->openTab(TabMode::terminal, QStringLiteral("~/proj"));
    EXPECT_EQ(state->tabs().size(), 3);
    EXPECT_EQ(state->activeTabId(), leftmost);
    EXPECT_EQ(recents->recents().size(), recentsBefore); // a reused tab records nothing

    state->openTab(TabMode::terminal, link); // a symbolic link names another folder
    EXPECT_EQ(state->tabs().size(), 4);
}

// The number in a title is the count of open tabs plus one. With the start-up explorer present,
// the three terminals are 2, 3 and 4. Closing "Terminal 2" leaves three tabs, so the next one is
// again "Terminal 4" beside the existing one.
TEST_F(OpeningTest, TerminalTitlesCountTheTabsAndMayRepeat)
{
    const auto state = start();
    state->openTab(TabMode::terminal, home, true);
    state->openTab(TabMode::terminal, home, true);
    state->openTab(TabMode::terminal, home, true);
    EXPECT_EQ(state->tabs().last().title, QStringLiteral("Terminal 4"));
    state->closeTab(state->tabs().at(1).id, false);
    state->openTab(TabMode::terminal, home, true);
    EXPECT_EQ(state->tabs().last().title, QStringLiteral("Terminal 4"));
}

TEST_F(OpeningTest, NewTabsTakeTheDefaultsOfTheSettingsAsTheyAreNow)
{
    const auto state = start();
    // Both values are written after start(), so a copy of the settings taken at start-up would
    // fail here. The model is not set at all: it follows from the provider.
    persistence->setConfig(QStringLiteral("defaultProvider"), QStringLiteral("gemini"));
    // An approval mode that cannot be recognised falls back to riskBased and does not stop the tab
    // from opening.
    persistence->setConfig(QStringLiteral("defaultApprovalMode"), QStringLiteral("bogus"));
    state->openTab(TabMode::git, folder(QStringLiteral("repo")), false);
    const TerminalTab tab = *state->activeTab();
    EXPECT_EQ(tab.title, QStringLiteral("Git: repo"));
    EXPECT_EQ(tab.provider, ProviderType::gemini);
    EXPECT_EQ(tab.model, QStringLiteral("gemini-2.5-pro"));
    EXPECT_EQ(tab.approvalMode, ApprovalMode::riskBased);
    EXPECT_NE(recents->recents().first().path, tab.currentDirectory); // git tabs are not recorded
}

TEST_F(OpeningTest, DiskAndWhatsAppTabsExistOncePerFolderOrAtAll)
{
    const auto state = start();
    const QString disk = folder(QStringLiteral("disk"));
    // Four openings give two new tabs. The repeated disk request finds the tab on the same folder,
    // and the repeated WhatsApp request finds the single one and selects it again, so WhatsApp
    // ends up active.
    state->openTab(TabMode::diskAnalyzer, disk);
    state->openTab(TabMode::whatsapp);
    state->openTab(TabMode::diskAnalyzer, disk);
    state->openTab(TabMode::whatsapp);
    EXPECT_EQ(titles(*state), (QStringList{"home", "Disco: disk", "WhatsApp"}));
    EXPECT_EQ(selectedTitle(*state), QStringLiteral("WhatsApp"));
    // A newly opened disk tab may start its scan when it appears. Asking with no tab id is allowed
    // and answers false.
    EXPECT_TRUE(state->tabList().diskAnalyzerMayScanOnAppear(idOf(*state, QStringLiteral("Disco: disk"))));
    EXPECT_FALSE(state->tabList().diskAnalyzerMayScanOnAppear(std::nullopt));
}

// Nothing here creates the files: opening an editor tab does not require the file to exist. The
// tab's folder is the parent of the expanded path and its title is the file name.
TEST_F(OpeningTest, EditorTabsAreFoundByTheExpandedFilePathOnly)
{
    const auto state = start();
    state->openTab(TabMode::textEditor, QStringLiteral("~/notes.txt"));
    state->openTab(TabMode::textEditor, QStringLiteral("~/notes.txt"));
    ASSERT_EQ(state->tabs().size(), 2);
    const TerminalTab editor = *state->activeTab();
    EXPECT_EQ(editor.editorFilePath, home + QStringLiteral("/notes.txt"));
    EXPECT_EQ(editor.currentDirectory, home);
    EXPECT_EQ(editor.title, QStringLiteral("notes.txt"));

    // A tab opened with the tilde kept is never matched against an expanded path.
    state->openTab(TabMode::textEditor, QStringLiteral("~/todo.txt"), true);
    state->openTab(TabMode::textEditor, QStringLiteral("~/todo.txt"));
    EXPECT_EQ(state->tabs().size(), 4);
}

// A kind is opened as its registration says, with nothing about it in the state: the
// three kinds here borrow modes that the application registers otherwise.
TEST_F(OpeningTest, AKindOpensAsItsRegistrationSays)
{
    auto kinds = std::make_shared<TabKindRegistry>();
    // The folder kind adds 1 and the single kind adds 100, so one number tells which hook ran and
    // how often. The hooks hold it by reference; it is declared before the state and so outlives
    // it.
    int opened = 0;
    // Reuse is left at its default, which finds a tab by its folder. Refusing forced openings then
    // limits this kind to one tab per folder.
    TabKind perFolder;
    perFolder.mode = TabMode::timeline;
    perFolder.opening.mayForceNew = false;
    // The second argument is the number of tabs open before the new one is added, hence "T a 1"
    // for the first tab after the start-up explorer.
    perFolder.opening.title = [](const QString &path, qsizetype openTabs) {
        return u"T %1 %2"_s.arg(QFileInfo(path).fileName()).arg(openTabs);
    };
    perFolder.opening.recordsFolder = true;
    perFolder.opening.startsWhenShown = true;
    perFolder.opening.opened = [&opened](const ConfigStore &) { ++opened; };
    kinds->add(perFolder);
    TabKind perFile;
    perFile.mode = TabMode::cockpit;
    perFile.opening.reuse = TabOpening::Reuse::sameFile;
    // The path given is treated as a file: it is expanded into editorFilePath, and the tab's
    // folder becomes the file's parent.
    perFile.opening.opensFile = true;
    kinds->add(perFile);
    TabKind once;
    once.mode = TabMode::remoteRepos;
    once.title = u"Uma vez"_s;
    // A single kind is matched by its mode alone, so neither another folder nor a forced new tab
    // gives a second one.
    once.single = true;
    once.opening.opened = [&opened](const ConfigStore &) { opened += 100; };
    kinds->add(once);
    // The registry must be in place before start(). It has no explorer kind, yet the start-up
    // explorer still opens.
    tabKinds.kinds = kinds;
    const auto state = start();
    const QString a = folder(u"a"_s);

    state->openTab(TabMode::timeline, a);
    const TerminalTab first = *state->activeTab();
    EXPECT_EQ(first.title, u"T a 1"_s) << "one tab was open: the start-up explorer";
    EXPECT_EQ(first.currentDirectory, a);
    EXPECT_EQ(recents->recents().first().path, a);
    // The permission to start when shown comes from startsWhenShown and not from the disk analyser
    // mode, so this timeline tab has it and the cockpit tab further down does not.
    EXPECT_TRUE(state->tabList().diskAnalyzerMayScanOnAppear(first.id));
    state->selectTabAt(0);
    state->openTab(TabMode::timeline, a, true); // this kind refuses a forced new tab
    EXPECT_EQ(state->activeTabId(), first.id);
    state->openTab(TabMode::timeline, folder(u"b"_s));
    EXPECT_EQ(state->tabs().size(), 3);
    // Three timeline openings were asked for, two on a and one on b. The second one on a reused
    // its tab and did not run the hook.
    EXPECT_EQ(opened, 2) << "the hook runs for new tabs only";

    state->openTab(TabMode::cockpit, u"~/x.txt"_s);
    state->openTab(TabMode::cockpit, home + u"/x.txt"_s);
    EXPECT_EQ(state->tabs().size(), 4);
    EXPECT_EQ(state->activeTab()->editorFilePath, home + u"/x.txt"_s);
    EXPECT_EQ(state->activeTab()->currentDirectory, home);
    EXPECT_FALSE(state->tabList().diskAnalyzerMayScanOnAppear(state->activeTabId()));

    state->openTab(TabMode::remoteRepos, a);
    state->openTab(TabMode::remoteRepos, folder(u"c"_s), true);
    EXPECT_EQ(state->tabs().size(), 5);
    EXPECT_EQ(state->activeTab()->title, u"Uma vez"_s);
    // The 2 from the folder kind plus a single 100: the second request for the single kind ran no
    // hook.
    EXPECT_EQ(opened, 102);
}

TEST_F(OpeningTest, RevealingAFileMarksItInAnExplorerOnItsFolder)
{
    const auto state = start();
    const QString docs = folder(QStringLiteral("docs"));
    QFile file(docs + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The revision has to be read before each call, because the path is checked through the probe
    // and the opening comes later. tailRan then waits for the change relative to this value.
    int version = state->tabListRevision();
    state->revealInExplorer(docs + QStringLiteral("/a.txt"));
    ASSERT_TRUE(tailRan(*state, version));
    EXPECT_EQ(state->activeTab()->currentDirectory, docs);
    EXPECT_EQ(state->panels().pendingRevealPath(), docs + QStringLiteral("/a.txt"));

    version = state->tabListRevision();
    // Revealing a folder opens that folder itself and marks nothing in it, so the path left
    // pending by the file before it has to be cleared.
    state->revealInExplorer(docs);
    ASSERT_TRUE(tailRan(*state, version));
    EXPECT_EQ(state->panels().pendingRevealPath(), std::nullopt);
    EXPECT_EQ(state->tabs().size(), 2); // the explorer on docs was reused

    version = state->tabListRevision();
    const QString missing = root.filePath(QStringLiteral("missing"));
    state->revealInExplorer(missing);
    // Waiting for the probe's cached answer gives the unchanged revision its meaning. Compared
    // straight after the call, it would be equal for an existing path too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->pathProbe().cached(missing).has_value(); }, 5000));
    EXPECT_EQ(state->tabListRevision(), version);
}

// Revealing used to stat the path on the window's thread: a hung mount froze it.
TEST_F(OpeningTest, RevealingWaitsForThePathProbeWithoutBlocking)
{
    const QString docs = folder(QStringLiteral("docs"));
    HeldPathExaminer held({docs});
    probe = std::make_unique<PathProbe>(held.examiner());
    const auto state = start();
    const int version = state->tabListRevision();

    state->revealInExplorer(docs);
    bool ticked = false;
    // A zero timer fires only if the event loop is turning, so it shows that the window's thread
    // stays free while the check is held.
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked && held.waiting() == 1; }, 5000));
    EXPECT_EQ(state->tabListRevision(), version);

    // Once the answer is let through, the waiting request carries on by itself: the explorer opens
    // without a second call.
    held.release();
    ASSERT_TRUE(tailRan(*state, version));
    EXPECT_EQ(state->activeTab()->currentDirectory, docs);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::explorer);
}

TEST_F(OpeningTest, ApplyingTheDefaultApprovalModeSavesOnlyWhenATabChanged)
{
    const auto state = start();
    const QString sessionFile = base + QStringLiteral("/session_tabs.json");
    // The start-up tab already has riskBased, so nothing changes: no session file appears and the
    // revision stays at the 1 left by the opening.
    state->applyDefaultApprovalModeToAllTabs(ApprovalMode::riskBased);
    EXPECT_FALSE(QFileInfo::exists(sessionFile));
    EXPECT_EQ(state->tabListRevision(), 1);

    // A different mode updates the tab, saves the session and runs one tail, which takes the
    // revision from 1 to 2.
    state->applyDefaultApprovalModeToAllTabs(ApprovalMode::manualOnly);
    EXPECT_EQ(state->activeTab()->approvalMode, ApprovalMode::manualOnly);
    ASSERT_TRUE(persistence->loadTabs());
    EXPECT_EQ(persistence->loadTabs()->tabs.first().approvalMode, QStringLiteral("manualOnly"));
    EXPECT_EQ(state->tabListRevision(), 2);
}

TEST_F(OpeningTest, TheEditorRequestOpensOnTheNextTurnOfTheEventLoop)
{
    const auto state = start();
    state->openFileInEditorRequested(QStringLiteral("/tmp/requested.txt"));
    // The count is still 1 straight after the call, because the request is only queued. The tab is
    // opened once events are processed.
    EXPECT_EQ(state->tabs().size(), 1);
    processEvents();
    EXPECT_EQ(state->activeTab()->editorFilePath, QStringLiteral("/tmp/requested.txt"));
}

// ---- Closing, selecting and pinning ---------------------------------------------------

struct StripCase {
    const char *name;
    QStringList start; // "A*" is pinned
    QString selected;
    std::function<void(AppState &)> operation;
    QStringList expected;
    QString expectedSelected;
    // Tail runs caused by the operation alone. Each closed tab counts once: closing all but B in
    // {A*, B, C, D} with C selected closes C, which selects D, then closes D, which selects B.
    // That makes 2, and the pinned A is spared.
    int tails;
};

// A row passes only if order, pins, selection and tail count all agree. Pinning C in {A*, B, C},
// for instance, must give {A*, C*, B} with A still selected.
class StripOperations : public AppStateTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripOperations, ChangeTheStripAndTheSelection)
{
    const StripCase &c = GetParam();
    // The selected title has no star, so a pinned tab is missed by the first search. For "A" in
    // {"A*", "B"} it gives -1, and the second search finds "A*" at 0.
    qint64 selectedIndex = c.start.indexOf(c.selected);
    if (selectedIndex < 0)
        selectedIndex = c.start.indexOf(c.selected + u'*');
    // No active id is saved, so the index alone decides the selection. The assertion after start()
    // stops the row if the strip did not begin as the table says.
    persistence->saveTabs(savedStrip(c.start), selectedIndex, std::nullopt);
    const auto state = start();
    ASSERT_EQ(selectedTitle(*state), c.selected);
    // Taken after start() so that only the operation is counted, whatever start-up added to the
    // revision.
    const int version = state->tabListRevision();
    c.operation(*state);
    EXPECT_EQ(titles(*state), c.expected);
    EXPECT_EQ(selectedTitle(*state), c.expectedSelected);
    EXPECT_EQ(state->tabListRevision() - version, c.tails);
}

// Short form for the table below, where the operations know tabs by title while the state takes
// ids. The title is given without the pin star.
QUuid id(const AppState &s, const char *title)
{
    return AppStateTest::idOf(s, QString::fromLatin1(title));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AppState, StripOperations, ::testing::Values(
    StripCase{"closing_the_selected_middle_tab_selects_its_right_neighbour", {"A", "B", "C"}, "B",
              [](AppState &s) { s.closeTab(id(s, "B"), false); }, {"A", "C"}, "C", 1},
    StripCase{"closing_the_selected_last_tab_selects_its_left_neighbour", {"A", "B", "C"}, "C",
              [](AppState &s) { s.closeTab(id(s, "C"), false); }, {"A", "B"}, "B", 1},
    StripCase{"closing_another_tab_keeps_the_selection", {"A", "B", "C"}, "A",
              [](AppState &s) { s.closeTab(id(s, "C"), false); }, {"A", "B"}, "A", 1},
    StripCase{"a_pinned_tab_needs_force", {"A*", "B"}, "B",
              [](AppState &s) { s.closeTab(id(s, "A"), false); }, {"A*", "B"}, "B", 0},
    StripCase{"force_closes_a_pinned_tab", {"A*", "B"}, "B",
              [](AppState &s) { s.closeTab(id(s, "A"), true); }, {"B"}, "B", 1},
    StripCase{"closing_the_others_walks_the_selection_tab_by_tab", {"A*", "B", "C", "D"}, "C",
              [](AppState &s) { s.closeOtherTabs(id(s, "B")); }, {"A*", "B"}, "B", 2},
    StripCase{"closing_left_of_the_first_tab_does_nothing", {"A", "B"}, "A",
              [](AppState &s) { s.closeTabsToLeft(id(s, "A")); }, {"A", "B"}, "A", 0},
    StripCase{"closing_right_spares_pinned_tabs", {"A", "B*", "C"}, "A",
              [](AppState &s) { s.closeTabsToRight(id(s, "A")); }, {"A", "B*"}, "A", 1},
    StripCase{"closing_left_spares_pinned_tabs", {"A*", "B", "C"}, "C",
              [](AppState &s) { s.closeTabsToLeft(id(s, "C")); }, {"A*", "C"}, "C", 1},
    StripCase{"pinning_moves_the_tab_after_the_last_pinned_one", {"A*", "B", "C"}, "A",
              [](AppState &s) { s.togglePin(id(s, "C")); }, {"A*", "C*", "B"}, "A", 1},
    StripCase{"unpinning_leaves_the_tab_in_place", {"A*", "B"}, "A",
              [](AppState &s) { s.togglePin(id(s, "A")); }, {"A", "B"}, "A", 1},
    StripCase{"next_wraps_from_the_last_tab", {"A", "B", "C"}, "C",
              [](AppState &s) { s.selectNextTab(); }, {"A", "B", "C"}, "A", 1},
    StripCase{"previous_wraps_from_the_first_tab", {"A", "B", "C"}, "A",
              [](AppState &s) { s.selectPreviousTab(); }, {"A", "B", "C"}, "C", 1},
    StripCase{"next_with_one_tab_does_nothing", {"A"}, "A",
              [](AppState &s) { s.selectNextTab(); }, {"A"}, "A", 0},
    StripCase{"indexes_out_of_range_are_ignored", {"A", "B"}, "A",
              [](AppState &s) { s.selectTabAt(-1); s.selectTabAt(2); }, {"A", "B"}, "A", 0},
    StripCase{"selecting_the_selected_tab_still_runs_the_tail", {"A", "B"}, "A",
              [](AppState &s) { s.selectTab(id(s, "A")); }, {"A", "B"}, "A", 1},
    StripCase{"writing_an_unknown_or_no_tab_changes_nothing", {"A", "B"}, "A",
              [](AppState &s) {
                  // The copy gets a fresh id, so it matches no open tab and is ignored. With its
                  // old id it would overwrite A.
                  TerminalTab stranger = *s.activeTab();
                  stranger.id = QUuid::createUuid();
                  stranger.title = QStringLiteral("Z");
                  s.setActiveTab(stranger);
                  s.setActiveTab(std::nullopt);
              }, {"A", "B"}, "A", 0},
    StripCase{"writing_a_tab_replaces_it_without_selecting_it", {"A", "B"}, "A",
              [](AppState &s) {
                  // setActiveTab finds its target by the id inside the value, not by the
                  // selection: B at position 1 is replaced while A stays selected.
                  TerminalTab b = s.tabs().at(1);
                  b.title = QStringLiteral("Z");
                  s.setActiveTab(b);
              }, {"A", "Z"}, "A", 1},
    StripCase{"changing_the_selected_tab_in_place_stores_it_once", {"A", "B"}, "B",
              [](AppState &s) { s.modifyActiveTab([](TerminalTab &t) { t.title = QStringLiteral("Z"); }); },
              {"A", "Z"}, "Z", 1}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(AppStateTest, ClosingTheOnlyTabReplacesItOrAsksForAFolder)
{
    // The default folder differs from home, so the replacement tab cannot be mistaken for the
    // start-up explorer or for a fallback to home.
    const QString fallback = folder(QStringLiteral("default"));
    config->set(Settings::defaultDirectory, fallback);
    const auto state = start();
    int version = state->tabListRevision();
    state->closeTab(state->tabs().first().id, false);
    ASSERT_EQ(state->tabs().size(), 1);
    // The replacement is a terminal although the closed tab was an explorer: the mode is not
    // inherited.
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::terminal);
    EXPECT_EQ(state->activeTab()->currentDirectory, fallback);
    EXPECT_EQ(state->tabListRevision() - version, 1); // the replacement is part of the same change

    // With this setting on, closing the last tab opens no replacement. The strip stays empty, no
    // tab is active, and the folder picker is shown; the closing still runs one tail.
    config->set(Settings::askDirectoryOnNewTab, true);
    version = state->tabListRevision();
    state->closeTab(state->tabs().first().id, false);
    EXPECT_TRUE(state->tabs().isEmpty());
    EXPECT_EQ(state->activeTabId(), std::nullopt);
    EXPECT_TRUE(state->panels().isShowingDirectoryPicker());
    EXPECT_EQ(state->tabListRevision() - version, 1);
}

// With an unknown id both A and B count as others and are closed. Closing the last one brings a
// replacement terminal, which must not be swept up by the same operation, or the strip would end
// empty or keep reopening tabs.
TEST_F(AppStateTest, ClosingOthersWithAnUnknownIdKeepsTheReplacementTab)
{
    persistence->saveTabs(savedStrip({"A", "B"}), 0, std::nullopt);
    const auto state = start();
    state->closeOtherTabs(QUuid::createUuid());
    ASSERT_EQ(state->tabs().size(), 1);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::terminal);
}

TEST_F(AppStateTest, ClosingATabReleasesItsShellsAgentAndMarks)
{
    const auto state = start();
    const QString work = folder(QStringLiteral("work"));
    const MosaicNode layout = MosaicNode::threePane(work); // two terminals and an explorer
    state->addMosaicTab(layout, QStringLiteral("Mosaico"));
    const QUuid mosaicId = state->activeTabId().value();
    // Opening the disk tab moves the selection on, so the mosaic is closed while it is not active.
    // Its shells, agent and focus mark still have to go.
    state->openTab(TabMode::diskAnalyzer, work);
    const QUuid diskId = state->activeTabId().value();
    const auto agent = state->agents().ensure(mosaicId);
    // The phase is set directly through the test access, so the session counts as running without
    // an agent being started.
    AgentSessionTestAccess::setPhase(*agent, AgentPhase::running);
    EXPECT_EQ(state->agents().runningCount(), 1);

    // Capture begins just before the closing, which keeps messages from the setup out of the
    // comparison.
    LogCapture log;
    state->closeTab(mosaicId, false);
    QStringList destroyed;
    // The expected order is the terminal panes of the layout first and the tab's own id last. The
    // lists are compared in order, so a session destroyed twice, left out or out of turn fails the
    // test.
    for (const QUuid &sessionId : layout.allTerminalSessionIds() + QList<QUuid>{mosaicId})
        destroyed.append(QStringLiteral("Destroyed terminal session for tab ") + uuidText(sessionId));
    QStringList seen = log.messages(QStringLiteral("terminal"));
    seen.removeIf([](const QString &m) { return !m.startsWith(QStringLiteral("Destroyed")); });
    EXPECT_EQ(seen, destroyed);
    // The session is examined through the handle taken before the closing. It must have been
    // cancelled, not just dropped from the list of agents.
    EXPECT_FALSE(agent->isAgentRunning());
    EXPECT_EQ(agent->state().agentStatus, QStringLiteral("Cancelado"));
    EXPECT_EQ(state->agents().runningCount(), 0);
    EXPECT_FALSE(state->tabList().focusedMosaicPaneIds().contains(mosaicId));

    state->closeTab(diskId, false);
    // The scan permission is kept per tab id and has to go with the tab. Asking about the closed
    // id is allowed and answers false.
    EXPECT_FALSE(state->tabList().diskAnalyzerMayScanOnAppear(diskId));
}

} // namespace
} // namespace orv::test
