// The state objects of the application's areas, each on its own: the tab list, the
// panels, the background processes, the active workspace and the agent state of tabs.
#include "app/BackgroundProcessState.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/WorkspaceState.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "config/StoreWriter.h"
#include "support/AgentSessionTestAccess.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Drives each state object directly and checks both its resulting state and how often it signals.
// Tab lists are written as short titles; small helpers turn titles into tabs and back into ids or
// titles, so expectations read as plain lists. Signal spies count from the moment they are made,
// so where one is created among the setup steps decides what its count means. The store-backed
// tests share one writer per temporary folder, which has to be flushed before a second store can
// read the result from disk.
TerminalTab tabNamed(const QString &title, bool pinned = false)
{
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.title = title;
    tab.isPinned = pinned;
    return tab;
}

// Tabs named by their titles; "A*" is pinned.
void fill(TabListState &list, const QStringList &titles)
{
    // Each title is taken by value because the marker is chopped off it: "A*" becomes a pinned tab
    // titled "A", so later lookups use "A" without the star.
    for (QString title : titles) {
        const bool pinned = title.endsWith(u'*');
        if (pinned)
            title.chop(1);
        list.append(tabNamed(title, pinned));
    }
}

// Returns the first tab with that title, so titles within one list must differ. An unknown title
// gives a null id.
QUuid idOf(const TabListState &list, const QString &title)
{
    for (const TerminalTab &tab : list.tabs()) {
        if (tab.title == title)
            return tab.id;
    }
    return {};
}

// Writes the list back in the notation fill() reads, so one comparison checks both order and
// pinning.
QStringList titles(const TabListState &list)
{
    QStringList out;
    for (const TerminalTab &tab : list.tabs())
        out.append(tab.isPinned ? tab.title + u'*' : tab.title);
    return out;
}

QString selectedTitle(const TabListState &list)
{
    const auto tab = list.activeTab();
    return tab ? tab->title : QStringLiteral("<none>");
}

// ---- Tab list -------------------------------------------------------------------------

struct RemovalCase {
    // Becomes the suffix of the generated test name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char *name;
    QStringList tabs;
    QString selected;
    QString removed;
    QString selectedAfter;
    // Expected activeTabIdChanged signals from the one removal: 0 when the selected tab survives
    // it.
    int selectionSignals;
};

class TabListRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(TabListRemoval, SelectsTheRightNeighbourElseTheLastTab)
{
    const RemovalCase &c = GetParam();
    TabListState list;
    fill(list, c.tabs);
    list.select(idOf(list, c.selected));
    // Both spies start after the list is filled and a tab selected, so they count only what
    // remove() causes.
    QSignalSpy tabsChanged(&list, &TabListState::tabsChanged);
    QSignalSpy selection(&list, &TabListState::activeTabIdChanged);

    EXPECT_TRUE(list.remove(idOf(list, c.removed)));
    EXPECT_EQ(selectedTitle(list), c.selectedAfter);
    EXPECT_EQ(tabsChanged.count(), 1);
    EXPECT_EQ(selection.count(), c.selectionSignals);
    // An id that is not in the list makes remove() return false, and the next check shows that it
    // signals nothing.
    EXPECT_FALSE(list.remove(QUuid::createUuid()));
    EXPECT_EQ(tabsChanged.count(), 1);
}

// With A, B, C and B selected, removing B selects C, its right neighbour. Removing C when it is
// selected leaves nothing to its right, so the new last tab B is taken. Removing A while C is
// selected keeps C and sends no selection signal.
INSTANTIATE_TEST_SUITE_P(
    AppArea, TabListRemoval,
    ::testing::Values(RemovalCase{"selected_in_the_middle", {"A", "B", "C"}, "B", "B", "C", 1},
                      RemovalCase{"selected_last", {"A", "B", "C"}, "C", "C", "B", 1},
                      RemovalCase{"the_only_tab", {"A"}, "A", "A", "<none>", 1},
                      RemovalCase{"another_tab", {"A", "B", "C"}, "C", "A", "C", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TabListState, PinningMovesBehindThePinnedTabsAndCyclingWraps)
{
    TabListState list;
    fill(list, {"A*", "B", "C", "D"});
    // D leaves index 3 for index 1, directly behind the only pinned tab, and B and C shift right.
    EXPECT_TRUE(list.togglePin(idOf(list, QStringLiteral("D"))));
    EXPECT_EQ(titles(list), (QStringList{"A*", "D*", "B", "C"}));
    EXPECT_TRUE(list.togglePin(idOf(list, QStringLiteral("A"))));
    EXPECT_EQ(titles(list), (QStringList{"A", "D*", "B", "C"})); // unpinning leaves it in place

    EXPECT_EQ(list.nextTabId(), std::nullopt); // nothing selected
    list.select(idOf(list, QStringLiteral("C")));
    // The order is now A, D, B, C. C is last, so the next tab wraps round to A, while the previous
    // one is simply B.
    EXPECT_EQ(list.nextTabId(), idOf(list, QStringLiteral("A")));
    EXPECT_EQ(list.previousTabId(), idOf(list, QStringLiteral("B")));

    TabListState single;
    fill(single, {"A"});
    single.select(idOf(single, QStringLiteral("A")));
    // With one tab there is no other to go to, so the answer is empty rather than the tab's own
    // id.
    EXPECT_EQ(single.nextTabId(), std::nullopt);
}

// Records the typed row changes as "inserted B@1", "changed B", ... by title.
class TabRowRecorder {
public:
    // Existing titles are cached at construction because the removal handler can read only the
    // cache. Tabs inserted later enter it through title().
    explicit TabRowRecorder(TabListState &list) : m_list(list)
    {
        QObject::connect(&list, &TabListState::tabInserted, &m_ctx, [this](qsizetype index, const QUuid &id) {
            m_rows << u"inserted %1@%2"_s.arg(title(id)).arg(index);
        });
        // Reads the cache directly instead of calling title(), since only the remembered title is
        // wanted here.
        QObject::connect(&list, &TabListState::tabRemoved, &m_ctx,
                         [this](const QUuid &id) { m_rows << u"removed "_s + m_titles.value(id); });
        QObject::connect(&list, &TabListState::tabChanged, &m_ctx,
                         [this](const QUuid &id) { m_rows << u"changed "_s + title(id); });
        QObject::connect(&list, &TabListState::tabMoved, &m_ctx, [this](const QUuid &id, qsizetype index) {
            m_rows << u"moved %1@%2"_s.arg(title(id)).arg(index);
        });
        QObject::connect(&list, &TabListState::tabsReset, &m_ctx, [this] { m_rows << u"reset"_s; });
        for (const TerminalTab &tab : list.tabs())
            m_titles.insert(tab.id, tab.title);
    }
    const QStringList &rows() const { return m_rows; }

private:
    // A removed tab is no longer in the list: its title is the one last seen.
    QString title(const QUuid &id)
    {
        // Looks in the live list first and refreshes the cache, so a rename is recorded under its
        // new title: B renamed to B2 gives "changed B2".
        const auto tab = m_list.tab(id);
        if (tab)
            m_titles.insert(id, tab->title);
        return m_titles.value(id);
    }

    TabListState &m_list;
    // Context object of every connection: when the recorder is destroyed the connections go with
    // it, so no handler runs with a dangling this.
    QObject m_ctx;
    QHash<QUuid, QString> m_titles;
    QStringList m_rows;
};

struct RowChangeCase {
    const char *name;
    // Must make exactly one change to the list, because the test expects a single tabsChanged.
    std::function<void(TabListState &list)> change;
    // Expected records in the order the signals arrive, so "changed" before "moved" is part of the
    // check.
    QStringList rows;
};

class TabListRowChanges : public ::testing::TestWithParam<RowChangeCase> {};

// Each change names the one row it touched, so a view of rows redraws only that one.
TEST_P(TabListRowChanges, NameOnlyTheRowTheyTouch)
{
    TabListState list;
    fill(list, {"A*", "B", "C"});
    // Attached after fill(), so the three starting tabs leave no "inserted" records.
    TabRowRecorder recorder(list);
    QSignalSpy tabsChanged(&list, &TabListState::tabsChanged);
    GetParam().change(list);
    EXPECT_EQ(recorder.rows(), GetParam().rows);
    EXPECT_EQ(tabsChanged.count(), 1) << "the coarse signal follows every change once";
}

// The list starts as A*, B, C. An appended D lands at index 3. Pinning C reports the change and
// then a move from index 2 to 1, behind A. B already sits at index 1, so pinning it changes the
// row without a move. Setting a whole new list gives one reset and no record per row.
INSTANTIATE_TEST_SUITE_P(
    AppArea, TabListRowChanges,
    ::testing::Values(
        RowChangeCase{"append", [](TabListState &l) { l.append(tabNamed(u"D"_s)); }, {"inserted D@3"}},
        RowChangeCase{"remove", [](TabListState &l) { l.remove(idOf(l, u"B"_s)); }, {"removed B"}},
        RowChangeCase{"rename_in_place",
                      [](TabListState &l) { l.update(idOf(l, u"B"_s), [](TerminalTab &t) { t.title = u"B2"_s; }); },
                      {"changed B2"}},
        RowChangeCase{"replace",
                      [](TabListState &l) {
                          // Edits a copy that keeps its id, which ties the replacement to the
                          // existing row C.
                          TerminalTab tab = *l.tab(idOf(l, u"C"_s));
                          tab.currentDirectory = u"/tmp"_s;
                          l.replace(tab);
                      },
                      {"changed C"}},
        RowChangeCase{"pin_moves_behind_the_pinned", [](TabListState &l) { l.togglePin(idOf(l, u"C"_s)); },
                      {"changed C", "moved C@1"}},
        RowChangeCase{"pin_in_place", [](TabListState &l) { l.togglePin(idOf(l, u"B"_s)); }, {"changed B"}},
        RowChangeCase{"unpin", [](TabListState &l) { l.togglePin(idOf(l, u"A"_s)); }, {"changed A"}},
        RowChangeCase{"new_list", [](TabListState &l) { l.setTabs({tabNamed(u"X"_s)}); }, {"reset"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TabListState, MarksAreForgottenWithTheirTab)
{
    TabListState list;
    fill(list, {"A", "B"});
    const QUuid a = idOf(list, QStringLiteral("A"));
    const QUuid pane = QUuid::createUuid();
    // A gets both kinds of mark, a focused pane and an auto-scan mark, so one forgetMarks() call
    // has to clear the two.
    list.setFocusedPane(a, pane);
    list.markDiskAnalyzerAutoScan(a);
    QSignalSpy focused(&list, &TabListState::focusedMosaicPaneIdsChanged);

    // B carries no marks, so forgetting them must not signal.
    list.forgetMarks(idOf(list, QStringLiteral("B")));
    EXPECT_EQ(focused.count(), 0);
    list.forgetMarks(a);
    EXPECT_EQ(focused.count(), 1);
    EXPECT_FALSE(list.focusedMosaicPaneIds().contains(a));
    EXPECT_FALSE(list.diskAnalyzerMayScanOnAppear(a));
}

// ---- Panels ---------------------------------------------------------------------------

TEST(PanelState, OnlyTheHistoryAndFileBrowserFlagsPersistAndOnlyChangesAreSignalled)
{
    // Declared first so that it is destroyed last, after the stores and writers that work in the
    // folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    // Stored before the panels exist, so the open file browser seen below can come only from the
    // saved flag.
    persistence.setFlag(QStringLiteral("fileBrowserOpen"), true);
    PanelState panels(persistence);
    EXPECT_TRUE(panels.isShowingFileBrowser());
    EXPECT_FALSE(panels.isShowingHistory());

    QSignalSpy history(&panels, &PanelState::isShowingHistoryChanged);
    QSignalSpy shelf(&panels, &PanelState::isShowingShelfChanged);
    panels.setIsShowingHistory(true);
    // Setting the same value again must not signal, which is why the history count stays at 1.
    panels.setIsShowingHistory(true);
    panels.setIsShowingShelf(true);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(shelf.count(), 1);

    // Pushes the pending writes to disk; the second store has its own writer and sees only what
    // the files hold.
    writer.flush();
    StoreWriter rereadWriter; // nothing pending: what the file holds
    OrvPersistence reread(dir.path(), rereadWriter);
    EXPECT_TRUE(reread.getFlag(QStringLiteral("historyPanelOpen")));
    PanelState again(reread);
    EXPECT_TRUE(again.isShowingHistory());
    // The shelf was opened above but is closed in the new state, which shows that it lasts only as
    // long as the object.
    EXPECT_FALSE(again.isShowingShelf());
}

// ---- Background processes and workspaces ----------------------------------------------

TEST(BackgroundProcessState, OnlyARealRemovalIsSignalled)
{
    BackgroundProcessState processes;
    QSignalSpy changed(&processes, &BackgroundProcessState::processesChanged);
    const BackgroundProcess job{
        QUuid::createUuid(), QStringLiteral("job"), QStringLiteral("/"), QStringLiteral("sleep 1"), {}};
    processes.add(job);
    EXPECT_EQ(processes.process(job.id), job);
    EXPECT_FALSE(processes.remove(QUuid::createUuid()));
    // This one signal came from add(); the failed removal just before added none.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(processes.remove(job.id));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(processes.process(job.id), std::nullopt);
}

TEST(WorkspaceState, TheActiveWorkspaceIsReadFromTheStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StoreWriter writer;
    OrvWorkspaceStore store(dir.path(), writer);
    // Built before the workspace is stored, so the lookup below has to reach the store's current
    // contents, not a copy taken at construction.
    WorkspaceState state(store);
    OrvWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = QStringLiteral("W");
    store.upsert(workspace);

    QSignalSpy changed(&state, &WorkspaceState::activeWorkspaceIdChanged);
    state.setActiveWorkspaceId(workspace.id);
    // Choosing the workspace that is already active is not a change, so one signal is expected for
    // two calls.
    state.setActiveWorkspaceId(workspace.id);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(state.activeWorkspace());
    EXPECT_EQ(state.activeWorkspace()->name, QStringLiteral("W"));
    // The state keeps only the id and looks the workspace up on request, so after the deletion the
    // id remains but the lookup comes back empty.
    store.deleteWorkspace(workspace.id);
    EXPECT_EQ(state.activeWorkspaceId(), workspace.id); // the views clear it themselves
    EXPECT_EQ(state.activeWorkspace(), std::nullopt);
}

// ---- Agent state of tabs --------------------------------------------------------------

TEST(AgentSessions, OnlyOpenTabsCountAsRunningAndAClosedTabsRunIsCancelled)
{
    TabListState list;
    fill(list, {"A", "B"});
    AgentSessions agents(list);
    QSignalSpy badge(&agents, &AgentSessions::runningCountChanged);
    AgentSessionTestAccess::setPhase(*agents.ensure(idOf(list, QStringLiteral("A"))), AgentPhase::running);
    // This session runs under an id no tab has, so both the count and the badge signal stay at 1.
    AgentSessionTestAccess::setPhase(*agents.ensure(QUuid::createUuid()), AgentPhase::running); // no such tab
    EXPECT_EQ(agents.runningCount(), 1);
    EXPECT_EQ(badge.count(), 1);

    // A run waiting for the sudo password must not wait for ever once its tab is gone.
    const auto held = agents.find(idOf(list, QStringLiteral("A")));
    // The test keeps its own copy of the request. Checking isResumed() on it later works because
    // copies of the continuation share their resumed state.
    const SudoPasswordRequest question{QStringLiteral("sudo ls"), SudoContinuation()};
    // Waiting for the password still counts as running: the count stays at 1 and the badge does
    // not signal here.
    AgentSessionTestAccess::set(*held, [&](AgentSessionState &s) { s.pendingSudoRequest = question; },
                                AgentPhase::awaitingSudo);
    // The session was fetched beforehand because find() returns null from here on, and the checks
    // below still read its final state. Only the session is removed; the tab stays in the list, so
    // its id can still be looked up.
    agents.remove(idOf(list, QStringLiteral("A")));
    EXPECT_TRUE(question.continuation.isResumed());
    EXPECT_FALSE(held->isAgentRunning());
    EXPECT_EQ(held->state().agentStatus, QStringLiteral("Cancelado"));
    EXPECT_EQ(agents.find(idOf(list, QStringLiteral("A"))), nullptr);
    EXPECT_EQ(agents.runningCount(), 0);
    // One signal for the count going from 0 to 1 and one for going back to 0.
    EXPECT_EQ(badge.count(), 2);
}

// The application shows one dry-run confirmation: a second tab asking meanwhile is
// refused at once, and the one shown is answered once, whichever tab is selected.
TEST(AgentSessions, OneDryRunConfirmationWaitsAtATimeAndIsAnsweredOnce)
{
    TabListState list;
    fill(list, {"A", "B"});
    AgentSessions agents(list);
    QSignalSpy shown(&agents, &AgentSessions::dryRunChanged);
    ExecutionPlan plan;
    plan.steps = {ExecutionStep{}};
    // Lists rather than single values, so a callback answered twice would show up as two entries.
    QList<DryRunDecision> first, second;
    AgentSessionTestAccess::askDryRun(*agents.ensure(idOf(list, QStringLiteral("A"))), plan,
                                      [&](DryRunDecision d) { first.append(d); });
    EXPECT_TRUE(agents.isShowingDryRunPreview());
    EXPECT_EQ(shown.count(), 1);
    AgentSessionTestAccess::askDryRun(*agents.ensure(idOf(list, QStringLiteral("B"))), plan,
                                      [&](DryRunDecision d) { second.append(d); });
    EXPECT_EQ(second, QList<DryRunDecision>{DryRunDecision::cancel}) << "refused at once, never left waiting";
    ASSERT_TRUE(agents.pendingDryRunPlan().has_value());
    EXPECT_EQ(agents.pendingDryRunPlan()->steps.size(), 1);

    agents.approveDryRun();
    // The first approval used up the waiting question, so this call and the cancel after it find
    // nothing to answer and the first tab hears one decision.
    agents.approveDryRun();
    agents.cancelDryRun();
    EXPECT_EQ(first, QList<DryRunDecision>{DryRunDecision::approve});
    EXPECT_FALSE(agents.isShowingDryRunPreview());
    // One signal when the plan appeared and one when it was answered; the refused question from B
    // caused none.
    EXPECT_EQ(shown.count(), 2);
}

TEST(AgentSessions, WritesGoToTheSelectedTabAndOnlyItsViewsHear)
{
    TabListState list;
    fill(list, {"A", "B"});
    AgentSessions agents(list);
    QSignalSpy status(&agents, &AgentSessions::activeStatusChanged);
    QSignalSpy switched(&agents, &AgentSessions::activeSessionChanged);

    // Nothing is selected yet, so the message is dropped: no signal is sent and no session is
    // created for A.
    agents.setErrorMessage(QStringLiteral("sem aba"));
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(agents.find(idOf(list, QStringLiteral("A"))), nullptr);

    list.select(idOf(list, QStringLiteral("B")));
    // The same call now lands in B's session, because the target follows the tab list's selection.
    agents.setErrorMessage(QStringLiteral("falhou"));
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(agents.find(idOf(list, QStringLiteral("B")))->state().errorMessage, QStringLiteral("falhou"));

    // A change in a tab that is not selected reaches none of the selected tab's views.
    const auto other = agents.ensure(idOf(list, QStringLiteral("A")));
    // Written straight to A's session, bypassing the selection, while B is still the selected tab.
    other->setErrorMessage(QStringLiteral("noutra aba"));
    other->appendStream(QStringLiteral("token"));
    EXPECT_EQ(status.count(), 1);

    // Earlier steps may already have signalled, so the switch is measured against this baseline
    // instead of a fixed number.
    const int before = int(switched.count());
    list.select(idOf(list, QStringLiteral("A")));
    EXPECT_EQ(switched.count(), before + 1);
    // The message stored while A was in the background becomes visible as soon as A is selected.
    EXPECT_EQ(agents.errorMessage(), QStringLiteral("noutra aba"));
    other->setErrorMessage(std::nullopt);
    // The count was 1 before the switch, so selecting A sent no status signal of its own. The
    // second comes from clearing the error, heard now that A is selected.
    EXPECT_EQ(status.count(), 2);
}

} // namespace
} // namespace orv::test
