// The disk tab offscreen: the first scan of a new tab, the state views and the status
// bar, navigation and its keys, mutations, the status banner's timing, the developer
// folders switch, and one view per tab kept across tab switches.
#include "app/DiskState.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "config/DiskInsightStore.h"
#include "config/DiskSettings.h"
#include "config/StandardDefaults.h"
#include "disk/DiskHotspotService.h"
#include "disk/DiskScanService.h"
#include "disk/ScanProgressCoalescer.h"
#include "ui/disk/DiskAnalyzerLogic.h"
#include "ui/disk/DiskAnalyzerView.h"
#include "ui/disk/DiskStateViews.h"
#include "ui/disk/DiskStatusBar.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalContainerView.h"
#include "ui/terminal/TerminalViewRegistry.h"

#include "app/AppStateFixture.h"
#include "support/ManualTimerSource.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Creates the missing parent folders first, so a nested path needs no setup of its own. A failed
// open ends only this helper: the failure is recorded and the caller carries on.
void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

// SetUp starts an app state and writes a small tree of four files, one of them under node_modules,
// which the default settings skip. A test then either calls show() for a single view outside any
// container, or builds the container itself. The helpers read the fixture's view, so they work
// only after show().
class DiskTabTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state = start();
        insights = std::make_unique<DiskInsightStore>(root.filePath(u"insights.json"_s), 250, writer);
        tree = folder(u"tree"_s);
        writeFile(tree + u"/a/one.bin"_s, 10'000);
        writeFile(tree + u"/a/b/two.bin"_s, 20'000);
        writeFile(tree + u"/node_modules/x.js"_s, 5'000);
        writeFile(tree + u"/top.txt"_s, 3'000);
    }
    // The view holds references into the state and a callback with a raw pointer to it, so the
    // widgets must go before the state does.
    void TearDown() override
    {
        view.reset();
        container.reset();
        state.reset();
    }

    // Passing the id of a freshly opened disk tab makes the view scan by itself; passing nullopt
    // leaves it idle with nothing to publish under. Another call replaces the view, so the
    // reference returned earlier is valid only until then.
    DiskAnalyzerView &show(const std::optional<QUuid> &tabId)
    {
        view = std::make_unique<DiskAnalyzerView>(DiskAnalyzerView::Setup{
            .tabs = state->tabOperations(),
            .tabList = state->tabList(),
            .disk = state->disk(),
            .config = state->configStore(),
            .insights = *insights,
            .filePicker = state->filePicker(),
            .summaryDropped = [s = state.get()] { s->notifyTabStateChanged(); },
            .directory = tree,
            .tabId = tabId,
            .home = home,
            .timers = &timers,
        });
        view->resize(1000, 700);
        view->show();
        return *view;
    }
    // Runs the event loop until the scan is done, for at most 30 seconds. It returns at once when
    // the state is done already, so after a rescan it relies on the state having changed before
    // the call. A timeout ends only this helper, not the calling test.
    void waitDone()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->scanner().state().kind == DiskScanState::Kind::done; },
                                    30000));
    }
    // The page on top of the view's stack, which tells the state being shown: a qobject_cast to
    // the expected page type gives null when another page is up.
    QWidget *currentArea() const { return view->findChild<QStackedWidget *>()->currentWidget(); }
    // Looks at direct children only and gives null when the name is absent, so a deeper node is
    // reached step by step, as with a and then b.
    DiskNodePtr child(const DiskNodePtr &node, const QString &name) const
    {
        for (const DiskNodePtr &c : node->children()) {
            if (c->name() == name)
                return c;
        }
        return nullptr;
    }
    DiskStatusBar *bar() const { return view->findChild<DiskStatusBar *>(); }

    std::unique_ptr<AppState> state;
    // Declared before the store that is built with it, so it is also destroyed after that store.
    StoreWriter writer;
    std::unique_ptr<DiskInsightStore> insights;
    // Time for the view moves only through advance(), which lets the banner test step over seconds
    // without waiting.
    test::ManualTimerSource timers;
    QString tree;
    std::unique_ptr<DiskAnalyzerView> view;
    std::unique_ptr<TerminalContainerView> container;
};

} // namespace

TEST_F(DiskTabTest, NewTabScansAtOncePublishesAndShowsTotals)
{
    state->openTab(TabMode::diskAnalyzer, tree);
    const QUuid id = *state->activeTabId();
    DiskAnalyzerView &tab = show(id);
    // The scan runs on its own once the view is shown, and a tree this small may be finished by
    // now, so both states pass.
    EXPECT_TRUE(tab.scanner().state().isScanning() || tab.scanner().state().kind == DiskScanState::Kind::done);
    waitDone();
    ASSERT_TRUE(tab.rootNode());
    // With no folder focused, the displayed node falls back to the root.
    EXPECT_EQ(tab.displayedNode(), tab.rootNode());
    EXPECT_EQ(bar()->statusText(), DiskAnalyzerLogic::summaryText(*tab.rootNode()));
    // Four files were written but three are counted: x.js lies inside the skipped node_modules.
    EXPECT_TRUE(bar()->statusText().startsWith(u"3 arquivos, 3 pastas | "_s)) << bar()->statusText().toStdString();
    EXPECT_EQ(bar()->skippedButton()->text(), u"1 ignoradas"_s);
    EXPECT_FALSE(bar()->showsSpinner());
    EXPECT_TRUE(bar()->rescanButton()->isEnabled());
    // The summary is published under the tab's id, apart from the view, and has to agree with the
    // tree the view shows.
    const auto snapshot = state->disk().snapshot(id);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->directory, tree);
    EXPECT_EQ(snapshot->totalBytes, tab.rootNode()->size);

    // Shown again: no second automatic scan.
    const int generation = tab.scanner().scanGeneration();
    tab.hide();
    tab.show();
    EXPECT_EQ(tab.scanner().scanGeneration(), generation);
}

TEST_F(DiskTabTest, UnmarkedTabWaitsForTheButtonAndTheStateViewsFollowTheScan)
{
    // Without a tab id, showing the view starts no scan.
    DiskAnalyzerView &tab = show(std::nullopt);
    EXPECT_EQ(tab.scanner().state().kind, DiskScanState::Kind::idle);
    auto *idle = qobject_cast<DiskIdlePlaceholder *>(currentArea());
    ASSERT_TRUE(idle);
    // isVisibleTo asks about the button relative to the bar, so the answer does not depend on
    // whether the windows above are shown.
    EXPECT_FALSE(bar()->skippedButton()->isVisibleTo(bar()));
    EXPECT_TRUE(bar()->statusText().isEmpty());

    idle->scanButton()->click();
    EXPECT_TRUE(tab.hotspot().isProbing());
    // These checks hold only while the scan runs, and it may be over already, so they are skipped
    // in that case. During a scan the rescan button is off while the developer folders switch
    // stays usable.
    if (tab.scanner().state().isScanning()) {
        EXPECT_TRUE(qobject_cast<DiskScanningView *>(currentArea()));
        EXPECT_FALSE(bar()->rescanButton()->isEnabled());
        EXPECT_TRUE(bar()->skipToggle()->isEnabled());
    }
    waitDone();
    EXPECT_FALSE(state->disk().snapshot(QUuid())) << "no tab id, nothing published";

    // A rescan keeps the tree under the overlay; cancelling leaves the tree.
    tab.rescan();
    // The first scan has no tree to show and uses a page of its own; a rescan lays this overlay
    // over the tree instead.
    auto *overlay = view->findChild<DiskScanningOverlay *>();
    EXPECT_TRUE(overlay->isVisibleTo(view.get()));
    EXPECT_NE(currentArea(), static_cast<QWidget *>(idle));
    tab.cancelScan();
    EXPECT_FALSE(overlay->isVisibleTo(view.get()));
    // Cancelling drops the running scan but not the result of the one before it.
    EXPECT_TRUE(tab.rootNode());
}

TEST_F(DiskTabTest, NavigationKeysAndMutations)
{
    state->openTab(TabMode::diskAnalyzer, tree);
    DiskAnalyzerView &tab = show(*state->activeTabId());
    waitDone();
    // The nodes are kept so that later checks can compare the focus with these same objects.
    const DiskNodePtr rootNode = tab.rootNode();
    const DiskNodePtr a = child(rootNode, u"a"_s);
    const DiskNodePtr b = child(a, u"b"_s);

    QTest::keyClick(&tab, Qt::Key_Escape);
    EXPECT_FALSE(tab.focusedNode()) << "no focus: the keys do nothing";
    tab.focus(b);
    EXPECT_EQ(bar()->focusedPathText(), tree + u"/a/b"_s);
    // One entry each for the root, a and b.
    EXPECT_EQ(tab.breadcrumb().size(), 3u);
    tab.navigateUp();
    EXPECT_EQ(tab.focusedNode(), a);
    // Ctrl+Up takes the same step as navigateUp(). The parent of a is the root, and the root is
    // expressed as an empty focus rather than as a focused root node.
    QTest::keyClick(&tab, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_FALSE(tab.focusedNode()) << "a child of the root goes back to no focus";
    tab.navigate(a);
    EXPECT_EQ(tab.focusedNode(), a);
    // Navigating to the root follows the same rule and clears the focus, and the path in the
    // status bar with it.
    tab.navigate(rootNode);
    EXPECT_FALSE(tab.focusedNode());
    EXPECT_TRUE(bar()->focusedPathText().isEmpty());

    // The focused folder deleted: one level up, a new tick, a new snapshot.
    tab.focus(b);
    const int tick = tab.refreshTick();
    // Copied now, because removing b changes the size of the root.
    const qint64 before = rootNode->size;
    // The folder goes from the disk first, then its node from the tree, and only then is the view
    // told, so that it finds both in agreement.
    ASSERT_TRUE(QDir(tree + u"/a/b"_s).removeRecursively());
    b->removeFromTree();
    tab.handleMutation();
    EXPECT_EQ(tab.focusedNode(), a);
    EXPECT_EQ(tab.refreshTick(), tick + 1);
    // The total must have lost at least something, since two.bin was under b.
    EXPECT_LT(state->disk().snapshot(*state->activeTabId())->totalBytes, before);

    // The scanned folder itself deleted: back to the idle view, its summary gone.
    ASSERT_TRUE(QDir(tree).removeRecursively());
    // No node was detached this time: the view has to notice from the disk that the scanned folder
    // is gone.
    tab.handleMutation();
    EXPECT_FALSE(tab.rootNode());
    EXPECT_TRUE(qobject_cast<DiskIdlePlaceholder *>(currentArea()));
    EXPECT_FALSE(state->disk().snapshot(*state->activeTabId()));
}

TEST_F(DiskTabTest, StatusBannerTimingAndErrorStyle)
{
    DiskAnalyzerView &tab = show(std::nullopt);
    auto *banner = view->findChild<DiskStatusBanner *>();
    tab.showStatus(u"Movido para lixeira: a.bin"_s);
    EXPECT_TRUE(banner->isVisibleTo(view.get()));
    EXPECT_FALSE(banner->isError());
    // Worked through: the first message comes at 0 s and the second at 3 s. At 6 s the second is
    // still up, and at 7 s it is gone, so a message lasts more than 3 and at most 4 seconds. The
    // first one's dismissal would have come due by 4 s, so the check at 6 s shows that a new
    // message cancels it.
    timers.advance(std::chrono::seconds(3));
    tab.showStatus(u"Falha ao mover para lixeira: b.bin"_s);
    EXPECT_TRUE(banner->isError());
    timers.advance(std::chrono::seconds(3));
    EXPECT_EQ(tab.statusMessage(), u"Falha ao mover para lixeira: b.bin"_s) << "the first dismissal never fires";
    timers.advance(std::chrono::seconds(1));
    EXPECT_FALSE(tab.statusMessage());
    EXPECT_FALSE(banner->isVisibleTo(view.get()));

    tab.showStatus(u"ok"_s);
    // Closing by hand clears the message as well as the banner, without any time passing.
    banner->closeButton()->click();
    EXPECT_FALSE(tab.statusMessage());

    struct Case {
        QString text;
        bool error;
    };
    // The style is chosen from the text alone. A message about a deletion is not an error by
    // itself, only with a failure word, and the unaccented "permissao" is not recognised while
    // "permissão" is.
    for (const Case &c : QList<Case>{{u"Falha ao excluir: x"_s, true},
                                     {u"Sem permissão de escrita"_s, true},
                                     {u"Permission denied"_s, true},
                                     {u"Concluído com 2 erros"_s, true},
                                     {u"Excluído permanentemente: x"_s, false},
                                     {u"Sem permissao"_s, false}})
        EXPECT_EQ(DiskAnalyzerView::looksLikeErrorStatus(c.text), c.error) << c.text.toStdString();
}

TEST_F(DiskTabTest, DeveloperFoldersSwitchWritesTheSettingAndScans)
{
    state->openTab(TabMode::diskAnalyzer, tree);
    DiskAnalyzerView &tab = show(*state->activeTabId());
    waitDone();
    // A focus is set first so that the switch can be seen to clear it.
    tab.focus(child(tab.rootNode(), u"a"_s));
    // The checks below follow without an event loop turn, so the click itself must write the
    // setting, clear the focus and update the scanner.
    bar()->skipToggle()->click();
    EXPECT_FALSE(config->get(Settings::diskAnalyzerSkipDevDirs));
    EXPECT_FALSE(tab.focusedNode());
    EXPECT_FALSE(tab.scanner().skipDevDirectories());
    waitDone();
    // With the switch off, node_modules is scanned like other folders, and with nothing skipped
    // the button hides.
    EXPECT_FALSE(child(tab.rootNode(), u"node_modules"_s)->isSkipped());
    EXPECT_FALSE(bar()->skippedButton()->isVisibleTo(bar()));
    // Switching back makes node_modules the one skipped folder again, which the count below builds
    // on.
    bar()->skipToggle()->click();
    EXPECT_TRUE(config->get(Settings::diskAnalyzerSkipDevDirs));
    waitDone();

    // 121 skipped folders (node_modules and 120 more): the popover lists 50 and says how
    // many more.
    QStringList many;
    for (int i = 0; i < 120; ++i)
        many.append(u"/skipped/%1"_s.arg(i));
    // Sent under the current generation, so the scanner takes it as part of the latest scan and
    // adds to its list: 1 + 120 = 121 folders, less the 50 listed, leaves 71.
    tab.scanner().applyDelivery(tab.scanner().scanGeneration(), ScanDelivery{0, 0, {}, many});
    bar()->togglePopover();
    ASSERT_TRUE(bar()->popover());
    auto *overflow = bar()->popover()->findChild<QLabel *>(u"skippedOverflow"_s);
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->text(), u"… e mais 71"_s);
    // A new scan empties the list: the popover goes with the button.
    tab.rescan();
    EXPECT_FALSE(bar()->popover());
    // Lets the rescan finish before TearDown destroys the view.
    waitDone();
}

TEST_F(DiskTabTest, ContainerKeepsOneViewPerTabAcrossSwitches)
{
    StandardDefaults defaults(base);
    TerminalViewRegistry terminals;
    state->openTab(TabMode::explorer, folder(u"other"_s));
    const QUuid explorer = *state->activeTabId();
    state->openTab(TabMode::diskAnalyzer, tree);
    const QUuid disk = *state->activeTabId();
    container = std::make_unique<TerminalContainerView>(TerminalContainerView::Services{
        *state, state->tabList(), state->tabKinds(), *config, state->panels(), *tabKinds.views,
        tabContentMaker(TabViewServices{*state, defaults, terminals, *tabKinds.views})});
    // The container is refreshed through this connection, so opening, selecting and closing tabs
    // reaches it without the test calling refresh().
    QObject::connect(state.get(), &AppState::tabListChanged, container.get(), &TerminalContainerView::refresh);
    container->resize(1000, 700);
    container->show();
    // A QPointer turns null when its widget is destroyed, which is how the end of the test sees
    // that the view is gone.
    QPointer<DiskAnalyzerView> first = container->findChild<DiskAnalyzerView *>();
    ASSERT_TRUE(first);
    // waitDone() cannot serve here: it reads the fixture's own view, which this test never
    // creates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->scanner().state().kind == DiskScanState::Kind::done; }, 30000));
    const int generation = first->scanner().scanGeneration();
    // The skipped folders' popover stays with its tab: it closes when another tab shows.
    DiskStatusBar *statusBar = first->findChild<DiskStatusBar *>();
    ASSERT_TRUE(statusBar->skippedButton()->isVisible());
    statusBar->togglePopover();
    ASSERT_TRUE(statusBar->popover());
    QPointer<QWidget> popover = statusBar->popover();
    EXPECT_TRUE(popover->isVisible());

    state->selectTab(explorer);
    QCoreApplication::processEvents();
    // Either outcome is fine for the widget, destroyed or merely hidden, as long as the status bar
    // no longer reports a popover.
    EXPECT_TRUE(!popover || !popover->isVisible()) << "the popover stayed over the other tab";
    EXPECT_FALSE(statusBar->popover());
    state->selectTab(disk);
    QCoreApplication::processEvents();
    EXPECT_EQ(container->findChild<DiskAnalyzerView *>(), first.data()) << "the same view, not a new one";
    EXPECT_EQ(first->scanner().scanGeneration(), generation) << "switching tabs does not scan again";
    EXPECT_TRUE(first->rootNode());

    state->closeTab(disk, true);
    // Carries out pending deleteLater() calls now, so the check does not depend on when an event
    // loop would get to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "a closed tab's view goes with its scan";
}

// A whole new tab list keeps the views of the tabs still in it and drops the others.
TEST_F(DiskTabTest, AReplacedTabListKeepsOnlyTheViewsOfItsTabs)
{
    StandardDefaults defaults(base);
    TerminalViewRegistry terminals;
    state->openTab(TabMode::explorer, folder(u"other"_s));
    // A copy of the record, because it is put back into a new list further down.
    const TerminalTab explorer = *state->activeTab();
    state->openTab(TabMode::diskAnalyzer, tree);
    QWidget holder;
    // The content is made directly through the tab kind, with no container involved, so what
    // happens to the view below does not come from a container refresh.
    const TabContent content = tabKinds.views->find(TabMode::diskAnalyzer)
                                   ->makeContent(TabViewServices{*state, defaults, terminals, *tabKinds.views},
                                                 *state->activeTab(), &holder);
    QPointer<DiskAnalyzerView> disk = content.view->findChild<DiskAnalyzerView *>();
    ASSERT_TRUE(disk);

    // Every tab's record rewritten, none gone.
    state->applyDefaultApprovalModeToAllTabs(ApprovalMode::autoAll);
    // Flushed before the check as well, so that a deletion wrongly queued by the rewrite would
    // show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(disk) << "a tab still in the list keeps its view";

    // Selected first, so that the active tab is one that the new list still holds.
    state->selectTab(explorer.id);
    // The disk tab disappears by being left out of the list, without closeTab() being called for
    // it.
    state->tabList().setTabs({explorer});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(disk) << "a tab left out of the new list takes its view with it";
}
