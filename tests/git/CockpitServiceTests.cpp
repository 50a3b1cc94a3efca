// The cockpit's git services on real repositories with bare remotes by path: status
// snapshots, bulk fetch and pull, commit search across repositories, the window of
// work (observed through an upload-pack that logs and sleeps for the bulk fetch), and
// the model's rules.
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "git/CockpitViewModel.h"
#include "git/CrossRepoSearchService.h"
#include "git/WorkspaceSnapshotService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "GitTestRepo.h"

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;
namespace Snap = orv::WorkspaceSnapshotService;
namespace Search = orv::CrossRepoSearchService;

namespace {

// A script that records its start and end (nanoseconds) in `log` and sleeps between.
QString sleepingHook(const QString &dir, const QString &log, const QString &tail)
{
    const QString path = dir + u"/hook.sh"_s;
    // The end is logged before `tail` runs, so a logged span covers the sleep alone and not the
    // git work that follows. The fixed 0.4 s gives runs started together time to overlap.
    writeFile(path, ("#!/bin/sh\necho \"S $(date +%s%N)\" >> '" + log + "'\nsleep 0.4\necho \"E $(date +%s%N)\" >> '" +
                     log + "'\n" + tail + "\n")
                        .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The largest number of runs the log shows at once.
int maxOverlap(const QString &log)
{
    // Sweeps over the logged times, adding 1 at a start and taking 1 off at an end. S 10, S 20, E
    // 30, E 40 makes the running count 1, 2, 1, 0, so the result is 2. A log that cannot be opened
    // counts as 0.
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Sorted by time because the file need not be: each shell takes its time before it appends its
    // line, so two runs can write in the other order. A multimap keeps both events when two times
    // are equal.
    std::multimap<qint64, int> events;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Skips the empty piece after the last line feed; mid(2) then drops the letter and the
        // blank before the number.
        if (line.size() > 2)
            events.emplace(line.mid(2).toLongLong(), line.startsWith('S') ? 1 : -1);
    }
    int running = 0;
    int most = 0;
    for (const auto &[at, delta] : events)
        most = std::max(most, running += delta);
    return most;
}

} // namespace

TEST(CockpitStatus, ParsesPorcelainV2)
{
    const ParsedStatus p = Snap::parseStatusV2(u"# branch.oid abc\n# branch.head main\n# branch.upstream origin/main\n"
                                               "# branch.ab +3 -12\n1 M. N... 1 2 3 a b f1\n1 .M N... 1 2 3 a b f2\n"
                                               "1 MM N... 1 2 3 a b f3\n2 R. N... 1 2 3 a b R100 new\told\n"
                                               "u UU N... 1 2 3 4 a b c f5\n? new.txt\n! ignored\n"_s);
    EXPECT_EQ(p.branch, u"main"_s);
    // The behind count loses its minus sign: "+3 -12" reads as 3 ahead and 12 behind.
    EXPECT_EQ(p.aheadBehind, (std::pair{3, 12}));
    // The first status letter is the index, the second the work tree, and a dot means unchanged.
    // Staged are f1, f3, the rename and the conflict f5; unstaged are f2, f3 and f5. So "MM" and
    // "UU" count on both sides, and the ignored file on neither.
    EXPECT_EQ(p.stagedCount, 4);
    EXPECT_EQ(p.unstagedCount, 3);
    EXPECT_EQ(p.untrackedCount, 1);
    // An upstream without an ab line is (0, 0); an ab line without an upstream is ignored.
    EXPECT_EQ(Snap::parseStatusV2(u"# branch.upstream o/m\n"_s).aheadBehind, (std::pair{0, 0}));
    EXPECT_FALSE(Snap::parseStatusV2(u"# branch.ab +1 -1\n"_s).aheadBehind);
}

TEST(CockpitStatus, SnapshotsOfRealRepositories)
{
    Repo repo;
    repo.addOrigin();
    // Committed after the origin was set up and not pushed, which is what makes the branch one
    // ahead below. The bar in the subject would break a reader that split the log fields on "|".
    repo.commitFile(u"b.txt"_s, "b\n", u"second | with bar"_s);
    writeFile(repo.file(u"new.txt"_s), "n\n");
    writeFile(repo.file(u"readme.txt"_s), "changed\n");
    // The trailing slash must be gone from the snapshot's path, since the model's tests look
    // snapshots up by the project's path.
    const RepoSnapshot s = Snap::snapshot(repo.path() + u"/"_s);
    EXPECT_EQ(s.path, repo.path());
    EXPECT_EQ(s.state, RepoSnapshot::State::ok);
    EXPECT_EQ(s.branch, u"main"_s);
    EXPECT_TRUE(s.hasUpstream);
    EXPECT_EQ(s.aheadBehind, (std::pair{1, 0}));
    EXPECT_EQ(s.unstagedCount, 1);
    EXPECT_EQ(s.untrackedCount, 1);
    EXPECT_EQ(s.lastCommitSubject, u"second | with bar"_s); // fields are split by U+001F
    EXPECT_EQ(s.lastCommitAuthor, u"Ana"_s);
    EXPECT_LE(std::abs(s.lastCommitDate.secsTo(QDateTime::currentDateTimeUtc())), 3600); // just committed

    // A repository without a commit is still ok, not an error: the branch name is known though it
    // points at nothing, and the commit fields stay empty.
    Repo empty(false);
    const RepoSnapshot e = Snap::snapshot(empty.path());
    EXPECT_EQ(e.state, RepoSnapshot::State::ok);
    EXPECT_EQ(e.branch, u"main"_s);
    EXPECT_FALSE(e.hasUpstream);
    EXPECT_FALSE(e.aheadBehind);
    EXPECT_TRUE(e.lastCommitSubject.isEmpty());

    // A folder outside git and a folder that does not exist end in the same state, so callers
    // cannot tell them apart by it.
    QTemporaryDir plain;
    EXPECT_EQ(Snap::snapshot(plain.path()).state, RepoSnapshot::State::notARepo);
    EXPECT_EQ(Snap::snapshot(plain.path() + u"/gone"_s).state, RepoSnapshot::State::notARepo);
}

TEST(CockpitStatus, SnapshotsKeepTheOrderOfTheirPaths)
{
    std::vector<std::unique_ptr<Repo>> repos;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        repos.push_back(std::make_unique<Repo>());
        // A branch name of its own marks each repository, so a snapshot put at the wrong index
        // shows up as a wrong branch.
        git(repos.back()->path(), {u"checkout"_s, u"-q"_s, u"-b"_s, u"b%1"_s.arg(i)});
        paths << repos.back()->path();
    }
    paths << paths.first(); // twice: two snapshots
    // A window of 2 for 6 paths lets pieces end in another order than they began, so results have
    // to be placed by index and not by time of completion.
    const QList<RepoSnapshot> all = Snap::snapshotAll(paths, 2);
    ASSERT_EQ(all.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all.at(i).branch, u"b%1"_s.arg(i));
    EXPECT_EQ(all.at(5).branch, u"b0"_s);
    // A window of 0 must still do all the work, and an empty list must return instead of waiting
    // for pieces that do not exist.
    EXPECT_EQ(Snap::snapshotAll(paths.mid(0, 3), 0).size(), 3);
    EXPECT_TRUE(Snap::snapshotAll({}, 8).isEmpty());
}

// The window the snapshots and bulk actions run in: at most that many pieces at once
// (below 1: one), each started as soon as another ends. A read runs no program of the
// repository that could be timed, so the pieces here wait to be let go one by one.
TEST(CockpitStatus, TheWindowBoundsTheWorkRunningAtOnce)
{
    constexpr int pieces = 5;
    // A window of 0 is raised to 1, and a window of 8 can show no more than the 5 pieces there
    // are.
    for (const auto &[window, expected] : {std::pair{2, 2}, std::pair{0, 1}, std::pair{8, pieces}}) {
        SCOPED_TRACE(window);
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0, most = 0, released = 0;
        // forEachBounded returns once its pieces are done, and they wait to be released, so it
        // needs a thread of its own while this one hands out the releases.
        std::thread runner([&] {
            Snap::forEachBounded(pieces, window, [&](qsizetype) {
                std::unique_lock lock(mutex);
                most = std::max(most, ++running);
                changed.notify_all();
                changed.wait(lock, [&] { return released > 0; });
                // Taken back under the same lock, so one release frees exactly one piece even
                // though notify_all wakes every waiter.
                --released;
                --running;
                changed.notify_all();
            });
        });
        for (int finished = 0; finished < pieces; ++finished) {
            std::unique_lock lock(mutex);
            // Waits until the last release was taken and the free place filled again; without
            // released == 0 the old count could pass too early. Window 2 expects 2, 2, 2, 2, 1
            // running. It is an EXPECT because leaving the test here would destroy a thread that
            // can still be joined, which ends the program.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] {
                return released == 0 && running == std::min(expected, pieces - finished);
            })) << "running " << running << " after " << finished;
            ++released;
            changed.notify_all();
        }
        // Joining first makes it sound to read `most` without the lock.
        runner.join();
        EXPECT_EQ(most, expected);
    }
}

TEST(CockpitBulk, FetchAndPullReportPerRepository)
{
    QTemporaryDir logs;
    const QString log = logs.filePath(u"upload.log"_s);
    // The script ends by becoming the real upload-pack with git's own arguments, so the fetch
    // succeeds and is merely delayed.
    const QString uploadPack = sleepingHook(logs.path(), log, u"exec git-upload-pack \"$@\""_s);
    std::vector<std::unique_ptr<Repo>> repos;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        repos.push_back(std::make_unique<Repo>());
        repos.back()->addOrigin();
        git(repos.back()->path(), {u"config"_s, u"remote.origin.uploadpack"_s, uploadPack});
        paths << repos.back()->path();
    }
    const QList<BulkResult> fetched = Snap::bulk(BulkAction::fetchPrune, paths, 6);
    ASSERT_EQ(fetched.size(), 3);
    for (const BulkResult &r : fetched) {
        EXPECT_TRUE(r.success) << r.message.toStdString();
        EXPECT_EQ(r.message, u"OK"_s);
    }
    // The window of 6 is wider than the 3 paths, so all three sleeps should overlap. The log is
    // read before the pulls below, which go through the same script and add lines of their own.
    EXPECT_EQ(maxOverlap(log), 3);

    // A pull that cannot fast-forward fails with git's last error line; a folder that is
    // gone fails with the reason git could not start.
    Repo &diverged = *repos.front();
    const QString other = diverged.dir.path() + u"/other"_s;
    git(diverged.dir.path(), {u"clone"_s, u"-q"_s, diverged.dir.path() + u"/origin.git"_s, other});
    git(other, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@x"_s, u"commit"_s, u"-q"_s, u"--allow-empty"_s,
                u"-m"_s, u"theirs"_s});
    git(other, {u"push"_s, u"-q"_s});
    // With "theirs" pushed to the origin and "mine" committed here, each side has a commit the
    // other lacks, so no fast-forward is possible. The second repository has nothing new to pull,
    // which counts as success.
    diverged.commitFile(u"mine.txt"_s, "m\n", u"mine"_s);
    const QList<BulkResult> pulled = Snap::bulk(BulkAction::pull, {diverged.path(), paths.at(1), u"/nonexistent/x"_s}, 6);
    EXPECT_FALSE(pulled.at(0).success);
    EXPECT_TRUE(pulled.at(0).message.contains(u"fatal"_s)) << pulled.at(0).message.toStdString();
    EXPECT_TRUE(pulled.at(1).success);
    EXPECT_FALSE(pulled.at(2).success);
    EXPECT_FALSE(pulled.at(2).message.isEmpty());
    EXPECT_EQ(pulled.at(2).path, u"/nonexistent/x"_s);
}

TEST(CockpitSearch, FindsCommitsAcrossRepositories)
{
    Repo a;
    a.commitFile(u"x.txt"_s, "x\n", u"Fix login | urgent"_s);
    Repo b;
    // Two more matching commits than the 20 hits expected for one repository, so that the cap is
    // what ends the list.
    for (int i = 0; i < 22; ++i)
        b.commitFile(u"f.txt"_s, QByteArray::number(i), u"fix step %1"_s.arg(i));
    QTemporaryDir notRepo;
    const QList<WorkspaceProject> projects = {
        {QUuid::createUuid(), a.path(), u"a"_s, {}, {}, 0, false},
        {QUuid::createUuid(), b.path(), u"b"_s, {}, {}, 0, false},
        {QUuid::createUuid(), notRepo.path(), u"plain"_s, {}, {}, 0, false},
        {QUuid::createUuid(), notRepo.path() + u"/gone"_s, u"gone"_s, {}, {}, 0, false}};

    // The query is trimmed and its case ignored: it has to find both "Fix login" and "fix step".
    // Every project gets a result at its own index, the ones that fail included.
    const auto results = Search::search(Search::Mode::message, u" \tFIX \t"_s, projects, 6);
    ASSERT_EQ(results.size(), 4);
    ASSERT_EQ(results.at(0).hits.size(), 1);
    const Search::Hit &hit = results.at(0).hits.first();
    EXPECT_EQ(hit.subject, u"Fix login | urgent"_s);
    EXPECT_EQ(hit.authorName, u"Ana"_s);
    EXPECT_EQ(hit.shortHash, hit.hash.left(7));
    EXPECT_GT(hit.date.date().year(), 2000);
    EXPECT_EQ(results.at(1).hits.size(), 20);
    EXPECT_EQ(results.at(2).error, u"não é mais um repo"_s);
    EXPECT_TRUE(results.at(3).error && !results.at(3).error->isEmpty());

    // A revision: one commit where it is known, nothing (no error) where it is not, and
    // a query that looks like an option stays a revision.
    const auto byHash = Search::search(Search::Mode::hash, hit.hash.left(10), projects.mid(0, 2), 6);
    ASSERT_EQ(byHash.at(0).hits.size(), 1);
    EXPECT_EQ(byHash.at(0).hits.first().hash, hit.hash);
    EXPECT_TRUE(byHash.at(1).hits.isEmpty());
    EXPECT_FALSE(byHash.at(1).error);
    const auto dashed = Search::search(Search::Mode::hash, u"--output=/tmp/x"_s, projects.mid(0, 1), 6);
    EXPECT_TRUE(dashed.at(0).hits.isEmpty());
    // An old /tmp/x from elsewhere must not fail the test, so the file counts only if it was
    // written in the last 5 seconds. It would appear if git took the query for its --output
    // option.
    EXPECT_FALSE(QFile::exists(u"/tmp/x"_s) && QFileInfo(u"/tmp/x"_s).lastModified().secsTo(QDateTime::currentDateTime()) < 5);
    // Hash mode takes any revision git can resolve, here a branch name, and still gives a single
    // commit.
    EXPECT_EQ(Search::search(Search::Mode::hash, u"main"_s, projects.mid(0, 1), 6).at(0).hits.size(), 1);

    EXPECT_EQ(Search::search(Search::Mode::author, u"ANA"_s, projects.mid(0, 1), 6).at(0).hits.size(), 2);
    // A blank query gives no results at all, rather than one empty result per project.
    EXPECT_TRUE(Search::search(Search::Mode::message, u" \t "_s, projects, 6).isEmpty());
}

TEST(CockpitSearch, ParsesLinesAndUnreadableDates)
{
    const WorkspaceProject p{QUuid::createUuid(), u"/r"_s, u"r"_s, {}, {}, 0, false};
    const QChar us(0x1f);
    // Three lines go in and two hits come out: the middle one has no separators and is dropped,
    // while the last one stays although its date cannot be read.
    const QString out = u"abcdef123456"_s + us + u"subj"_s + us + u"Bo"_s + us + u"2024-03-01T10:00:00+02:00\n"_s +
                        u"short line\n"_s + u"ffff"_s + us + u"s"_s + us + u"a"_s + us + u"not a date"_s;
    const QList<Search::Hit> hits = Search::parse(out, p);
    ASSERT_EQ(hits.size(), 2);
    // Compared as a moment in time: 10:00 at +02:00 is 08:00 UTC.
    EXPECT_EQ(hits.at(0).date, QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
    // The path is part of the id because clones of one repository share commit hashes.
    EXPECT_EQ(hits.at(0).id(), u"/r#abcdef123456"_s);
    EXPECT_EQ(hits.at(1).shortHash, u"ffff"_s);
    EXPECT_EQ(hits.at(1).date, Search::distantPast());
}

namespace {

// Gives each test its own store folder and a model over it. The order of the members matters: they
// are destroyed from the last to the first, so the model goes before the store it was built on,
// then the writer, then the folder.
class CockpitModel : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<CockpitViewModel> model;

    void open(const QByteArray &file = {})
    {
        // The file has to be in place before the store is constructed, as the tests read its
        // projects straight after open().
        if (!file.isEmpty()) {
            QDir().mkpath(tmp.filePath(u"app"_s));
            writeFile(tmp.filePath(u"app/workspace.json"_s), file);
        }
        store = std::make_unique<WorkspaceStore>(tmp.filePath(u"app"_s), writer);
        model = std::make_unique<CockpitViewModel>(*store);
    }
    WorkspaceProject add(const QString &path, const QString &group = {})
    {
        auto p = store->add(path, std::nullopt, group, {});
        EXPECT_TRUE(p);
        return *p;
    }
    // A failed ASSERT in here leaves this helper, not the test that called it.
    void refresh() { ASSERT_TRUE(finish([this](auto done) { model->refreshAll(done); })); }
    static QStringList names(const QList<WorkspaceProject> &ps)
    {
        QStringList out;
        for (const auto &p : ps)
            out << p.name;
        return out;
    }
};

QByteArray entry(const char *name, const char *group, const char *tags, int order = 0)
{
    // The texts go into the JSON unescaped, so names and groups must hold no quotes or
    // backslashes, and `tags` must be a ready list such as "b","A" with its quotes.
    return QByteArray(R"({"id":")") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + R"(","path":"/x/)" +
           name + R"(","name":")" + name + R"(","group":")" + group + R"(","tags":[)" + tags + R"(],"order":)" +
           QByteArray::number(order) + R"(,"isPinned":false})";
}

} // namespace

TEST_F(CockpitModel, CountsAndFiltersFollowTheSnapshots)
{
    open();
    Repo dirtyBehind;
    dirtyBehind.addOrigin();
    const QString other = dirtyBehind.dir.path() + u"/other"_s;
    git(dirtyBehind.dir.path(), {u"clone"_s, u"-q"_s, dirtyBehind.dir.path() + u"/origin.git"_s, other});
    for (int i = 0; i < 3; ++i)
        git(other, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@x"_s, u"commit"_s, u"-q"_s,
                    u"--allow-empty"_s, u"-m"_s, u"c%1"_s.arg(i)});
    git(other, {u"push"_s, u"-q"_s});
    // Behind is counted against the remote-tracking branch, which knows the three pushed commits
    // only after a fetch; nothing is merged, so the project stays behind.
    git(dirtyBehind.path(), {u"fetch"_s, u"-q"_s});
    writeFile(dirtyBehind.file(u"a.txt"_s), "a");
    writeFile(dirtyBehind.file(u"b.txt"_s), "b");
    git(dirtyBehind.path(), {u"add"_s, u"."_s});
    Repo clean;
    clean.addOrigin();
    Repo noUpstream;
    QTemporaryDir plain;

    const auto p1 = add(dirtyBehind.path(), u"G"_s);
    add(clean.path());
    add(noUpstream.path());
    const auto p4 = add(plain.path());
    EXPECT_EQ(model->stats(), (CockpitViewModel::Stats{4, 0, 0, 0, 0, 0})); // unmeasured: total only
    // A project not yet measured must not pass for one without an upstream.
    model->setFilter(CockpitViewModel::Filter::noUpstream);
    EXPECT_TRUE(model->filteredProjects().isEmpty());

    refresh();
    EXPECT_TRUE(model->inFlightPaths().isEmpty());
    EXPECT_EQ(model->stats(), (CockpitViewModel::Stats{4, 1, 1, 0, 1, 2}));
    using F = CockpitViewModel::Filter;
    // Attention takes the dirty and behind project and the one that failed, but not the one that
    // merely lacks an upstream. The plain folder is listed as an error and not under noUpstream.
    // Paths stand in the order the projects were added.
    const std::map<F, QStringList> expected = {{F::attention, {p1.path, p4.path}}, {F::dirty, {p1.path}},
                                               {F::behind, {p1.path}},             {F::ahead, {}},
                                               {F::noUpstream, {noUpstream.path()}}, {F::errors, {p4.path}}};
    for (const auto &[filter, wanted] : expected) {
        model->setFilter(filter);
        QStringList got;
        for (const auto &p : model->filteredProjects())
            got << p.path;
        EXPECT_EQ(got, wanted) << CockpitViewModel::title(filter).toStdString();
    }

    // Removing a selected project forgets its snapshot and selection.
    model->toggleSelection(p1);
    model->remove(p1);
    EXPECT_FALSE(model->snapshots().contains(p1.path));
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_EQ(store->projects().size(), 3);
}

TEST_F(CockpitModel, SearchTagsAndGroups)
{
    // "MyApp" comes first in the file but has order 1 where the others have 0, so it loads last.
    open("[" + entry("MyApp", "Z", R"("b","A")", 1) + "," + entry("My App", "", R"("a","B")") + "," +
         entry("svc", "A", R"("b")") + "," + entry("lib", "", "") + "]");
    // Equal tags are merged, but case keeps them apart, and capitals sort before small letters.
    EXPECT_EQ(model->allTags(), (QStringList{u"A"_s, u"B"_s, u"a"_s, u"b"_s}));

    // Case is ignored and the query is not trimmed: " app" finds "My App" but not "MyApp", which
    // has no blank before those letters.
    const std::vector<std::pair<QString, QStringList>> searches = {
        {u"App"_s, {u"My App"_s, u"MyApp"_s}},
        {u" app"_s, {u"My App"_s}},
        {u"  "_s, {u"My App"_s, u"lib"_s}}, // blanks search too: an empty group leaves two spaces
        {u"/x/svc a"_s, {u"svc"_s}}, // across the path and the group
    };
    for (const auto &[query, wanted] : searches) {
        model->setSearchQuery(query);
        QStringList got = names(model->filteredProjects());
        got.sort();
        QStringList want = wanted;
        want.sort();
        EXPECT_EQ(got, want) << query.toStdString();
    }
    // Cleared first, as the last query would otherwise still narrow the list and hide what the tag
    // selects.
    model->setSearchQuery({});
    model->setSelectedTag(u"a"_s);
    EXPECT_EQ(names(model->filteredProjects()), (QStringList{u"My App"_s})); // "A" is another tag
    model->setSelectedTag(std::nullopt);

    // Groups in the order of their first project; the ungrouped ones under "Sem grupo".
    const auto groups = model->groupedFiltered();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0).title, u"Sem grupo"_s);
    EXPECT_EQ(names(groups.at(0).projects), (QStringList{u"My App"_s, u"lib"_s}));
    EXPECT_EQ(groups.at(1).title, u"A"_s);
    EXPECT_EQ(groups.at(2).title, u"Z"_s);
    // Pinning moves the project to the front, and its group follows because groups take the place
    // of their first project.
    store->togglePin(store->projects().last().id); // pin "MyApp" (group Z, loaded last)
    EXPECT_EQ(model->groupedFiltered().first().title, u"Z"_s);
}

TEST_F(CockpitModel, BulkRunsOnceOverItsTargetsThenRefreshes)
{
    open();
    Repo a;
    a.addOrigin();
    Repo b;
    b.addOrigin();
    const auto pa = add(a.path());
    const auto pb = add(b.path());
    // With a selection the action covers the selected projects alone, hence the single result
    // below.
    model->toggleSelection(pb);
    ASSERT_TRUE(model->runBulk(BulkAction::fetch));
    EXPECT_TRUE(model->isBulkRunning());
    EXPECT_EQ(model->lastBulkAction(), BulkAction::fetch);
    EXPECT_TRUE(model->inFlightPaths().contains(pb.path));
    EXPECT_FALSE(model->runBulk(BulkAction::pull)); // no second run while one runs
    // The checks below do not wait again: the run must count as running until the refresh that
    // follows it has ended.
    ASSERT_TRUE(waitUntil([this] { return !model->isBulkRunning(); }));
    ASSERT_EQ(model->bulkResults().size(), 1);
    EXPECT_EQ(model->bulkResults().first().path, pb.path);
    EXPECT_TRUE(model->inFlightPaths().isEmpty());
    EXPECT_TRUE(model->snapshots().contains(pa.path)); // the refresh after it covers everyone

    // An empty selection means every listed project, not none, so two results come back.
    model->setSelection({});
    ASSERT_TRUE(model->runBulk(BulkAction::fetchPrune));
    ASSERT_TRUE(waitUntil([this] { return !model->isBulkRunning(); }));
    EXPECT_EQ(model->bulkResults().size(), 2);
}

TEST_F(CockpitModel, OneRefreshAtATimeAndTheTimerOnlyWhileShown)
{
    open();
    Repo a;
    add(a.path());
    int finished = 0;
    // Each call must have its callback run, also those made while a refresh is under way; waiting
    // for 3 would time out if one were dropped.
    model->refreshAll([&] { ++finished; });
    model->refreshAll([&] { ++finished; }); // queued behind the first
    model->refreshAll([&] { ++finished; });
    EXPECT_TRUE(model->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));
    EXPECT_FALSE(model->isRefreshing());

    // Appearing twice is not counted: a single onDisappear has to stop the timer.
    model->onAppear();
    model->onAppear();
    EXPECT_TRUE(model->isAutoRefreshing());
    model->onDisappear();
    EXPECT_FALSE(model->isAutoRefreshing());
    // Lets a refresh still under way end before the fixture is torn down.
    ASSERT_TRUE(waitUntil([&] { return !model->isRefreshing(); }));
}

TEST_F(CockpitModel, AddSheetTrimsAndRefuses)
{
    open();
    Repo a;
    model->setShowingAddSheet(true);
    model->setAddInputs(u" \t "_s, u"x"_s, u"y"_s);
    EXPECT_FALSE(model->canAddCurrentInput());
    EXPECT_FALSE(model->addCurrentInput());
    // A path that is not blank but does not exist is refused when it is added. The sheet then
    // stays open with its inputs kept, so they can be corrected.
    model->setAddInputs(u"  /nonexistent/folder "_s, u"x"_s, u"y"_s);
    EXPECT_FALSE(model->addCurrentInput());
    EXPECT_TRUE(model->isShowingAddSheet());
    EXPECT_EQ(model->addNameInput(), u"x"_s);
    // All three inputs are trimmed. The name is blank after that, so the folder's own name,
    // "repo", takes its place.
    model->setAddInputs(u"\t"_s + a.path() + u"  "_s, u"  "_s, u" Backend "_s);
    EXPECT_TRUE(model->addCurrentInput());
    EXPECT_FALSE(model->isShowingAddSheet());
    EXPECT_TRUE(model->addPathInput().isEmpty());
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().name, u"repo"_s);
    EXPECT_EQ(store->projects().first().group, u"Backend"_s);
    // No refresh is asked for here: adding a project has to measure it by itself.
    ASSERT_TRUE(waitUntil([&] { return model->snapshots().contains(a.path()); }));
}
