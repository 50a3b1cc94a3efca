// The cockpit on screen (offscreen) over real repositories in temporary folders: the
// cell and banner texts as tables, the empty and filtered-empty states, groups and
// their rows, opening a repository in a git tab, the folder picker's add, the bulk
// banner, and the cross-repository search sheet with its results and its close.
#include "app/AppStateFixture.h"
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "git/CockpitViewModel.h"
#include "support/EventDrain.h"
#include "ui/cockpit/CockpitAddSheet.h"
#include "ui/cockpit/CockpitRow.h"
#include "ui/cockpit/CockpitTexts.h"
#include "ui/cockpit/CockpitView.h"
#include "ui/cockpit/CrossRepoSearchView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace Qt::StringLiterals;
namespace T = orv::CockpitTexts;

namespace {

// Names the author and committer through the environment, so a commit works on a machine with no
// git identity set up. Gives false when git cannot start, takes longer than 20 s or exits with
// another code than 0.
bool git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"GIT_AUTHOR_NAME"_s, u"Test"_s);
    env.insert(u"GIT_AUTHOR_EMAIL"_s, u"t@example.com"_s);
    env.insert(u"GIT_COMMITTER_NAME"_s, u"Test"_s);
    env.insert(u"GIT_COMMITTER_EMAIL"_s, u"t@example.com"_s);
    process.setProcessEnvironment(env);
    process.start(u"git"_s, arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

// The fields not set here keep their defaults: the tables below count on such a snapshot having no
// upstream and no last commit.
RepoSnapshot ok(int staged = 0, int unstaged = 0, int untracked = 0)
{
    RepoSnapshot s;
    s.branch = u"main"_s;
    s.stagedCount = staged;
    s.unstagedCount = unstaged;
    s.untrackedCount = untracked;
    return s;
}

// A label counts when nothing between it and root hides it, so the answer does not depend on root
// itself being on screen. The whole text has to match, not a part of it.
bool hasLabel(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    }
    return false;
}

} // namespace

TEST(CockpitTexts, CellsAndBannerSayWhatTheSnapshotHolds)
{
    RepoSnapshot notRepo;
    notRepo.state = RepoSnapshot::State::notARepo;
    RepoSnapshot detached = ok();
    detached.branch.clear();
    struct BranchCase {
        const char *name;
        // Null stands for a repository without a measurement. There inFlight picks between spinner
        // and dash; a snapshot that exists keeps its cell while a new measurement runs, as the
        // third case shows.
        const RepoSnapshot *snapshot;
        bool inFlight;
        T::BranchCell cell;
    } const branchCases[] = {{"first measurement runs", nullptr, true, T::BranchCell::spinner},
                             {"never measured", nullptr, false, T::BranchCell::dash},
                             {"old values stay while in flight", &detached, true, T::BranchCell::branch},
                             {"not a repository", &notRepo, false, T::BranchCell::notARepo}};
    for (const auto &c : branchCases)
        EXPECT_EQ(T::branchCell(c.snapshot, c.inFlight), c.cell) << c.name;
    // A snapshot with an empty branch name reads as a detached HEAD.
    EXPECT_EQ(T::branchText(detached), u"(detached)"_s);

    RepoSnapshot upstream = ok();
    upstream.hasUpstream = true;
    // Level with its upstream, 0 ahead and 0 behind, the branch still gets the counts cell: having
    // an upstream decides, not a difference from it.
    upstream.aheadBehind = std::pair{0, 0};
    EXPECT_EQ(T::aheadBehindCell(&upstream), T::AheadBehindCell::counts);
    const RepoSnapshot plain = ok();
    EXPECT_EQ(T::aheadBehindCell(&plain), T::AheadBehindCell::noUpstream);
    EXPECT_EQ(T::aheadBehindCell(&notRepo), T::AheadBehindCell::dash);

    // Staged, unstaged and untracked, in that order: 2, 1 and 3 give 2S, 1U and 3?. With all three
    // at zero the text is empty, not a row of zeros.
    EXPECT_EQ(T::changesBreakdown(ok(2, 1, 3)), u"2S \u00B7 1U \u00B7 3?"_s);
    EXPECT_EQ(T::changesBreakdown(ok()), QString());
    // The clock is passed in, so the ages below do not change with the day of the run.
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
    EXPECT_FALSE(T::lastCommitLine(&plain, now)); // no commits yet
    // The date used to be git's own English ("12 months ago").
    RepoSnapshot committed = ok();
    committed.lastCommitSubject = u"fix"_s;
    committed.lastCommitAuthor = u"Ana"_s;
    // 364 days before 18 December 2026 is 19 December 2025: eleven whole calendar months and 29
    // days, which still has to read as 12 months.
    committed.lastCommitDate = now.addDays(-364);
    EXPECT_EQ(T::lastCommitLine(&committed, now), u"Ana \u00B7 há 12 meses"_s);
    committed.lastCommitDate = now.addSecs(-3 * 3600);
    EXPECT_EQ(T::lastCommitLine(&committed, now), u"Ana \u00B7 há 3 horas"_s);
    // An invalid date takes the separator away along with the age, and the author stands alone.
    committed.lastCommitDate = QDateTime();
    EXPECT_EQ(T::lastCommitLine(&committed, now), u"Ana"_s);

    // One success and three failures give "1 ok / 3 erro". The failure line takes the messages of
    // the first two failures, "A" and the empty one, and leaves "C" out.
    const QList<BulkResult> results = {{u"/a"_s, true, u"OK"_s}, {u"/b"_s, false, u"A"_s},
                                       {u"/c"_s, false, QString()}, {u"/d"_s, false, u"C"_s}};
    EXPECT_EQ(T::bulkSummary(results, BulkAction::pull), u"pull: 1 ok / 3 erro"_s);
    EXPECT_EQ(T::bulkFailureLine(results), u"A \u00B7 "_s); // an empty message keeps its place
    // Without a failure there is no line at all, which is not the same as an empty one: the banner
    // can tell the two apart.
    EXPECT_FALSE(T::bulkFailureLine({{u"/a"_s, true, u"OK"_s}}));
    EXPECT_EQ(T::hitBadge(1), u"1 hit"_s);
    EXPECT_EQ(T::hitBadge(7), u"7 hits"_s);
}

// Gives a test a started application state and an empty repository registry. The tests make the
// views themselves, before or after filling the registry, depending on whether they look at the
// empty state.
class CockpitViews : public test::AppStateTest {
public:
    void SetUp() override
    {
        // The base set-up runs first, because start() and folder() belong to that fixture.
        AppStateTest::SetUp();
        state = start();
        registry = std::make_unique<WorkspaceStore>(folder(u"app"_s), writer);
    }
    // Makes a real repository with one empty commit, enough for a branch and a last commit. The
    // branch is named outright, so git's configured default does not matter. The subject ends in
    // the name, which is what the search test tells repositories apart by. A git failure marks the
    // test as failed but still returns the path.
    QString repository(const QString &name)
    {
        const QString repo = folder(name);
        EXPECT_TRUE(git(repo, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s}));
        EXPECT_TRUE(git(repo, {u"commit"_s, u"-q"_s, u"--allow-empty"_s, u"-m"_s, u"fix login for "_s + name}));
        return repo;
    }
    // Declared before the registry that is built with it: members are destroyed in reverse, so the
    // registry goes while the writer still exists.
    StoreWriter writer;
    std::unique_ptr<AppState> state;
    std::unique_ptr<WorkspaceStore> registry;
};

// The inbox comes from another area through the view's constructor: without it the
// tray button stays off.
TEST_F(CockpitViews, TheTrayButtonOpensTheInboxTheViewWasGiven)
{
    registry->add(repository(u"api"_s), std::nullopt, QString(), {});
    QList<QWidget *> openedOver;
    CockpitView view(&state->tabOperations(), &state->filePicker(), *registry,
                     [&](QWidget *parent) { openedOver << parent; });
    CockpitView bare(&state->tabOperations(), &state->filePicker(), *registry);
    view.show();
    bare.show();
    auto *inbox = view.findChild<QToolButton *>(u"cockpitInboxButton"_s);
    // The view turns the button on some time after show(), so a click sent at once could meet a
    // disabled button and do nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->isEnabled(); }));
    inbox->click();
    // One click asks for the inbox once, with the view itself as the parent to open it over.
    EXPECT_EQ(openedOver, QList<QWidget *>{&view});
    // Once its row is drawn the second view has taken in the registry, so a button that is still
    // off is off for want of an inbox and not because the view is late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bare.findChildren<CockpitRow *>().size() == 1; }));
    EXPECT_FALSE(bare.findChild<QToolButton *>(u"cockpitInboxButton"_s)->isEnabled());
}

TEST_F(CockpitViews, EmptyListedAndFilteredStates)
{
    CockpitView view(&state->tabOperations(), &state->filePicker(), *registry);
    view.resize(1100, 700);
    view.show();
    EXPECT_TRUE(view.findChild<QWidget *>(u"cockpitEmptyState"_s));
    // With no repository listed there is nothing a bulk action could run on.
    EXPECT_FALSE(view.findChild<QToolButton *>(u"cockpitBulkMenu"_s)->isEnabled());

    const QString api = repository(u"api"_s);
    // The third argument is the group: two repositories share Backend, and the one with an empty
    // group goes under "Sem grupo".
    registry->add(api, std::nullopt, u"Backend"_s, {});
    registry->add(repository(u"web"_s), std::nullopt, u"Backend"_s, {});
    registry->add(repository(u"app"_s), std::nullopt, QString(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QWidget *>(u"cockpitList"_s); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<CockpitRow *>().size() == 3; }));
    // Dividers stand between the rows of one group: two rows in Backend need one, the single row
    // without a group needs none.
    EXPECT_EQ(view.findChildren<QWidget *>(u"cockpitRowDivider"_s).size(), 1); // two rows in Backend
    EXPECT_TRUE(hasLabel(&view, u"3 repos"_s));
    EXPECT_TRUE(hasLabel(&view, u"Sem grupo"_s));

    view.findChild<QLineEdit *>()->setText(u"nothing like this"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QWidget *>(u"cockpitFilteredEmpty"_s); }));
    EXPECT_TRUE(hasLabel(&view, u"3 repos"_s)); // the header counts every repository
    // Selected through the model, since the filter leaves no row on screen to click.
    view.model().toggleSelection(registry->projects().first());
    for (QPushButton *b : view.findChildren<QPushButton *>()) {
        if (b->text() == u"Limpar filtros"_s)
            b->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QWidget *>(u"cockpitList"_s); }));
    EXPECT_EQ(view.model().selection().size(), 1); // the selection stays
    auto *clearSelection = view.findChild<QToolButton *>(u"cockpitClearSelection"_s);
    ASSERT_TRUE(clearSelection);
    EXPECT_EQ(clearSelection->text(), u"Limpar seleção (1)"_s);
    clearSelection->click();
    // The button exists only while something is selected, so its going shows that the selection
    // was emptied and the view rebuilt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChild<QToolButton *>(u"cockpitClearSelection"_s); }));
    EXPECT_TRUE(view.findChild<QLineEdit *>()->text().isEmpty());
    // The view and the temporary repositories go when the test returns, so a refresh still at work
    // is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isRefreshing(); }));
}

TEST_F(CockpitViews, RowsOpenTheirRepositoryAndThePickerAdds)
{
    const QString api = repository(u"api"_s);
    registry->add(api, std::nullopt, QString(), {});
    CockpitView view(&state->tabOperations(), &state->filePicker(), *registry);
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChildren<CockpitRow *>().isEmpty(); }));
    CockpitRow *row = view.findChildren<CockpitRow *>().first();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    // Mode and folder are checked on the same tab, so a git tab over another folder does not pass.
    // The loop has to allow for no active tab while things change.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto tab = state->activeTab();
        return tab && tab->tabMode == TabMode::git && tab->currentDirectory == api;
    }));

    // The picker's folders are registered at once and the add sheet closes; a cancel keeps it.
    view.model().setShowingAddSheet(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.addSheet() != nullptr; }));
    // No value stands for a cancelled picker. The request is checked inside the answer, that is,
    // at the moment the view asks for folders.
    filePicker.answer = [](const OrvFilePickerRequest &r) -> std::optional<QStringList> {
        EXPECT_EQ(r.purpose, OrvFilePickerRequest::Purpose::openDirectories);
        EXPECT_TRUE(r.allowsMultipleSelection);
        return std::nullopt;
    };
    view.pickDirectoryAndAdd();
    EXPECT_TRUE(view.model().isShowingAddSheet());
    const QString web = repository(u"web"_s);
    // The folder of api is registered already: picking it together with web has to leave two
    // projects, not three.
    filePicker.answer = [&](const OrvFilePickerRequest &) -> std::optional<QStringList> { return QStringList{web, api}; };
    view.pickDirectoryAndAdd();
    EXPECT_FALSE(view.model().isShowingAddSheet());
    EXPECT_EQ(registry->projects().size(), 2);
    // Nobody asks for a refresh here: a snapshot for web shows that adding a folder also gets it
    // measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().snapshots().contains(web); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isRefreshing(); }));
}

// A row's menu stays open while the row is rebuilt under it (a pin, a refresh's
// snapshot), and its entries still act on their repository: it went with the row.
TEST_F(CockpitViews, ARowsMenuOutlivesTheRowsRebuild)
{
    const QString api = repository(u"api"_s);
    registry->add(api, std::nullopt, QString(), {});
    CockpitView view(&state->tabOperations(), &state->filePicker(), *registry);
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChildren<CockpitRow *>().isEmpty(); }));
    // Lets the first refresh end before a row is taken, so that the rebuild seen further down
    // comes from the pin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isRefreshing(); }));
    // A QPointer becomes null when its object is deleted, which is how the test sees that this
    // very row went and not just that another one appeared.
    QPointer<CockpitRow> row = view.findChildren<CockpitRow *>().first();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), row->mapToGlobal(QPoint(4, 4)));
    // sendEvent() delivers before it returns, so the popup can be looked up at once. This needs
    // the row to show its menu without blocking in a loop of the menu's own.
    QApplication::sendEvent(row, &event);
    QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);

    registry->togglePin(registry->projects().first().id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row; })) << "the row was not rebuilt";
    ASSERT_TRUE(menu) << "the rebuild took the open menu";
    QAction *open = nullptr;
    for (QAction *action : menu->actions())
        open = action->text() == u"Abrir aba Git"_s ? action : open;
    ASSERT_NE(open, nullptr);
    // The row is deleted by now, so the action works only if it carries what it needs to open the
    // repository. trigger() runs its handler before returning, hence no wait for the tab below.
    open->trigger();
    menu->close();
    const auto tab = state->activeTab();
    EXPECT_TRUE(tab && tab->tabMode == TabMode::git && tab->currentDirectory == api);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu; })) << "a closed menu is deleted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isRefreshing(); }));
}

TEST_F(CockpitViews, BulkBannerShowsFailures)
{
    registry->add(repository(u"api"_s), std::nullopt, QString(), {}); // no remote: the pull fails
    CockpitView view(&state->tabOperations(), &state->filePicker(), *registry);
    view.resize(1100, 700);
    view.show();
    // True says that the run was started; how the pull went is known only when the banner comes.
    ASSERT_TRUE(view.model().runBulk(BulkAction::pull));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QWidget *>(u"cockpitBulkBanner"_s); }, 20000));
    EXPECT_TRUE(hasLabel(&view, u"pull: 0 ok / 1 erro"_s));
    EXPECT_TRUE(view.findChild<QLabel *>(u"cockpitBulkFailures"_s));
    // The banner being up does not prove that the run has ended, so its end is waited for before
    // the view is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isBulkRunning(); }, 20000));
}

TEST_F(CockpitViews, SearchSheetListsHitsAndCloses)
{
    const QString api = repository(u"api"_s);
    registry->add(api, std::nullopt, QString(), {});
    registry->add(repository(u"web"_s), std::nullopt, QString(), {});
    CrossRepoSearchView sheet({}, *registry);
    sheet.show();
    EXPECT_TRUE(hasLabel(&sheet, u"Digite uma consulta"_s));
    EXPECT_FALSE(sheet.searchButton()->isEnabled());
    sheet.queryField()->setText(u" \t"_s);
    EXPECT_FALSE(sheet.searchButton()->isEnabled());
    EXPECT_TRUE(hasLabel(&sheet, u"Nenhum hit encontrado"_s)); // blanks count as typed

    // The commit subjects are "fix login for api" and "fix login for web", so this text is found
    // in api alone.
    sheet.queryField()->setText(u"for api"_s);
    sheet.runSearch();
    // Already true when runSearch() returns; otherwise the wait on the next line could end before
    // the search had begun.
    EXPECT_TRUE(sheet.isSearching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isSearching(); }, 20000));
    ASSERT_EQ(sheet.filteredResults().size(), 1); // web has no hit and is not listed
    EXPECT_EQ(sheet.findChildren<QWidget *>(u"crossRepoSection"_s).size(), 1);
    EXPECT_TRUE(hasLabel(&sheet, u"1 hit"_s));

    QToolButton *copy = nullptr;
    // Found by its tooltip. With a single hit in the results there is one such button, so it
    // belongs to the hash compared below.
    for (QToolButton *b : sheet.findChildren<QToolButton *>()) {
        if (b->toolTip() == u"Copiar SHA completo"_s)
            copy = b;
    }
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet.filteredResults().first().hits.first().hash);
    EXPECT_TRUE(sheet.isVisible());

    // Closing during a search drops its answer.
    sheet.runSearch();
    // No events are processed between the start and the close, so an answer that needs the event
    // loop cannot have arrived before the sheet is closed.
    sheet.reject();
    EXPECT_FALSE(sheet.isSearching());
    ASSERT_TRUE(test::drainGlobalPool()); // the search ended and its answer came back
    // The first search had found a hit, so an empty list shows that the older results are gone
    // too, besides the late answer being dropped.
    EXPECT_TRUE(sheet.results().isEmpty());
}
