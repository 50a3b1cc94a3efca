// A repository is outside input: every read the application makes on its own, over a
// repository that names a program for every key git knows, starts none of them. The
// fixture first shows that plain git does start them; then each reader of the engine
// opens it. A command the user presses runs the repository's hooks, as git would in a
// terminal.
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "git/AgentReviewModel.h"
#include "git/CockpitViewModel.h"
#include "git/CrossRepoSearchService.h"
#include "git/FileDiffService.h"
#include "git/GitContextBuilder.h"
#include "git/GitProgramNoticeStore.h"
#include "git/GitRepoPrograms.h"
#include "git/GitReadOnlyConfig.h"
#include "git/GitRunner.h"
#include "git/GitService.h"
#include "git/GitUpkeepModel.h"
#include "git/GitHistoryModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "git/WorkspaceSnapshotService.h"
#include "support/HostileGitRepo.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GitTestRepo.h"

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// gtest builds a new fixture object for each test, so each one gets its own repository. The
// programs that repository names leave markers when they start. Markers pile up until
// clearMarkers, so a check covers everything since the last clear, not just the latest call.
class HostileRepository : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test reports "nothing ran" over a
    // repository that was never built.
    void SetUp() override { ASSERT_TRUE(repo.isValid()) << repo.error().toStdString(); }

    // The names of the programs that ran, for the failure message.
    std::string ran() const { return repo.markers().join(u", "_s).toStdString(); }
    // After one reader: nothing ran; the next one starts from a clean slate and files
    // whose timestamps moved again.
    void expectNothingRan(const char *reader)
    {
        // EXPECT and not ASSERT: the two lines below must run even after a failure, or this
        // reader's markers would be blamed on the next one.
        EXPECT_TRUE(repo.markers().isEmpty()) << reader << " ran: " << ran();
        repo.clearMarkers();
        // With unchanged timestamps git could trust the stat data in its index and never open the
        // files, and the next reader would pass without having been tested.
        repo.touchAgain();
    }

    HostileGitRepo repo;
};

// Runs git directly, without GitRunner and so without its overrides. The result is every marker
// since the last clear, including those of earlier commands.
QStringList plainGit(const HostileGitRepo &repo, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(repo.path());
    // A program that waits on standard input sees its end at once instead of hanging the test.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(u"/usr/bin/git"_s, arguments);
    // Neither the time-out nor the exit code is looked at: the markers are the evidence, and a
    // command that fails may still have started programs.
    process.waitForFinished(30000);
    return repo.markers();
}

} // namespace

// The fixture bites: git as a person would run it starts the repository's programs.
TEST_F(HostileRepository, PlainGitStartsTheRepositorysPrograms)
{
    // One status run serves this check and the next two, which read the markers it left. Comparing
    // the working tree with the index is what brings in the filters.
    EXPECT_TRUE(plainGit(repo, {u"status"_s}).contains(u"fsmonitor"_s)) << ran();
    EXPECT_TRUE(repo.markers().contains(u"clean"_s)) << ran();
    EXPECT_TRUE(repo.markers().contains(u"process"_s)) << ran();
    // Cleared between commands, so that each expectation can only be met by the command on its own
    // line.
    repo.clearMarkers();
    // An external diff driver replaces git's own diff and textconv would not be reached, so the
    // driver is switched off here and left on in the next command.
    EXPECT_TRUE(plainGit(repo, {u"diff"_s, u"--no-ext-diff"_s, u"--cached"_s}).contains(u"textconv"_s)) << ran();
    repo.clearMarkers();
    EXPECT_TRUE(plainGit(repo, {u"diff"_s, u"--cached"_s}).contains(u"diff-driver"_s)) << ran();
    repo.clearMarkers();
    // The format asks for the hash alone and says nothing of signatures; gpg starts all the same,
    // so even a plain history read is enough.
    EXPECT_TRUE(plainGit(repo, {u"log"_s, u"-1"_s, u"--format=%H"_s}).contains(u"gpg"_s)) << ran();
    repo.clearMarkers();
    // Comes last because it may change the history. Whether the commit itself succeeds is left
    // open; pre-commit runs before git creates it.
    EXPECT_TRUE(plainGit(repo, {u"commit"_s, u"-q"_s, u"--allow-empty"_s, u"-m"_s, u"x"_s}).contains(u"hook-pre-commit"_s))
        << ran();
}

// The git tab's reload, the diffs of a modified and a staged file with a textconv
// attribute, a commit's detail and patch, the performance probe and the prompt's git
// block: all read, nothing runs.
TEST_F(HostileRepository, TheRepositoryViewModelRunsNothing)
{
    // The loaders are asynchronous: finish hands each one a done callback, and the markers are
    // checked only after it has reported back.
    GitViewModel model(repo.path());
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
    ASSERT_TRUE(model.isGitRepo());
    // These checks on the data keep the marker check honest: a reload that read nothing would
    // leave no markers either.
    ASSERT_FALSE(model.history().commits().isEmpty()) << model.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(model.staging().stagedFiles().size(), 1);
    EXPECT_EQ(model.history().commits().first().subject, u"signed"_s);
    expectNothingRan("the reload");

    // The flag after the file picks the side: false compares the working tree, true, as in the
    // second call, what is staged. Each side reads its content in another way, so both are
    // exercised.
    ASSERT_TRUE(finish([&](auto done) { model.staging().loadDiff({HostileGitRepo::modifiedFile(), GitFileStatusKind::modified, {}}, false, done); }));
    // Must be fatal, since the next line dereferences the optional.
    ASSERT_TRUE(model.staging().selectedFileDiff());
    EXPECT_FALSE(model.staging().selectedFileDiff()->hunks.isEmpty());
    expectNothingRan("the diff of a modified file");
    ASSERT_TRUE(finish([&](auto done) { model.staging().loadDiff({HostileGitRepo::stagedFile(), GitFileStatusKind::modified, {}}, true, done); }));
    // A diff with hunks proves that the file was compared with its filters and textconv off, not
    // that the read gave up early.
    EXPECT_FALSE(model.staging().selectedFileDiff()->hunks.isEmpty());
    expectNothingRan("the diff of a staged file");

    const QString head = model.history().commits().first().id;
    // Selecting a commit starts the load of its detail but takes no callback, hence the polling on
    // the next line.
    model.history().setSelectedCommitId(head);
    ASSERT_TRUE(waitUntil([&] { return model.history().commitDetail().has_value(); }));
    // commits() runs from newest to oldest: first() is the signed commit and last() the oldest
    // one, whose patch is asked for here.
    ASSERT_TRUE(finish([&](auto done) { model.history().loadDetailFileDiff(model.history().commits().last().id, HostileGitRepo::modifiedFile(), done); }));
    expectNothingRan("a commit's detail and patch");
    ASSERT_TRUE(finish([&](auto done) { model.upkeep().runPerformanceAnalysis(done); }));
    expectNothingRan("the performance probe");
    ASSERT_TRUE(finish([&](auto done) { model.refreshStatus(done); }));
    expectNothingRan("the status refresh");

    // Finding the staged file's name shows that the block was built from real status data and is
    // not merely empty.
    EXPECT_TRUE(GitContextBuilder::formatForPrompt(GitContextBuilder::build(model)).contains(HostileGitRepo::stagedFile()));
}

// Every read of the service, one after another.
TEST_F(HostileRepository, EveryReadOfTheServiceRunsNothing)
{
    // const, so that only the service's const methods can be called here.
    const GitService service(repo.path());
    EXPECT_TRUE(service.isGitRepository());
    // Here and below, a result converts to true when the read succeeded. Success matters as much
    // as the missing markers, since a read that refuses to run also starts nothing.
    EXPECT_TRUE(service.log(0, 10));
    EXPECT_TRUE(service.branches());
    EXPECT_TRUE(service.tags());
    EXPECT_TRUE(service.stashes());
    EXPECT_TRUE(service.status());
    EXPECT_TRUE(service.currentBranch());
    const auto commits = service.log(0, 10);
    // The && keeps a failed log from being dereferenced. Two commits under a limit of 10 mean that
    // the list is the whole history, so first() and last() below cover both ends of it.
    ASSERT_TRUE(commits && commits->size() == 2);
    EXPECT_TRUE(service.commitDetail(commits->first().id));
    EXPECT_TRUE(service.commitDetail(commits->last().id));
    EXPECT_TRUE(service.commitDiffForFile(commits->last().id, HostileGitRepo::modifiedFile()));
    EXPECT_TRUE(service.diff(std::nullopt, false));
    EXPECT_TRUE(service.stagedDiffSummary());
    EXPECT_TRUE(service.mergedBranches(u"main"_s));
    EXPECT_TRUE(service.branchesByAge());
    (void)service.aheadBehind();
    (void)service.stashShow(0);
    (void)service.runPerformance();
    // One check for all the reads above, the last three included, whose results are discarded
    // because only their side effects count. A failure names the programs but not the read that
    // started them.
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
}

// The cockpit's snapshot, scan and search, the change review and the file comparison.
TEST_F(HostileRepository, TheOtherReadersRunNothing)
{
    const RepoSnapshot snapshot = WorkspaceSnapshotService::snapshot(repo.path());
    // A snapshot that failed would leave no markers, so its state and its count of staged files
    // are checked first.
    EXPECT_EQ(snapshot.state, RepoSnapshot::State::ok) << snapshot.errorText.toStdString();
    EXPECT_EQ(snapshot.stagedCount, 1);
    expectNothingRan("the cockpit's snapshot");

    QTemporaryDir base;
    // The order of these declarations matters: destruction runs backwards, so the cockpit goes
    // before its store, the store before the writer, and the temporary folder last.
    StoreWriter writer;
    WorkspaceStore store(base.path(), writer);
    ASSERT_TRUE(store.add(repo.path(), u"hostil"_s, QString(), {}));
    CockpitViewModel cockpit(store);
    ASSERT_TRUE(finish([&](auto done) { cockpit.refreshAll(done); }));
    expectNothingRan("the cockpit's scan");

    const auto found = CrossRepoSearchService::search(CrossRepoSearchService::Mode::message, u"signed"_s,
                                                      store.projects(), 2);
    // One project in the store gives one result. Its single hit is the newest commit, whose
    // subject is "signed"; the error text is printed if the search failed instead.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().hits.size(), 1) << found.first().error.value_or(QString()).toStdString();
    expectNothingRan("the search across repositories");

    AgentReviewModel review(AgentReviewModel::WorkingTree{repo.path()});
    ASSERT_TRUE(finish([&](auto done) { review.reload(done); }));
    // The working tree has changes, so an empty list would mean that the model did not read it.
    EXPECT_FALSE(review.files().isEmpty()) << review.errorMessage().value_or(QString()).toStdString();
    expectNothingRan("the change review");

    // Both paths lie inside the repository, so its configuration and attributes are within reach
    // of a git started there.
    EXPECT_TRUE(FileDiffService::diffFiles(repo.file(HostileGitRepo::modifiedFile()),
                                           repo.file(HostileGitRepo::stagedFile()), u"a"_s, u"b"_s));
    expectNothingRan("the file comparison");
}

// The commit the user presses is git's own commit: the repository's hooks run.
TEST_F(HostileRepository, TheUsersCommitRunsTheRepositorysHooks)
{
    GitViewModel model(repo.path());
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
    // Drops whatever the load may have left, so that the markers read at the end belong to the
    // commit.
    repo.clearMarkers();
    model.staging().setCommitMessage(u"meu commit"_s);
    ASSERT_TRUE(finish([&](auto done) { model.staging().commitChanges(done); }));
    // Checked apart from the hooks: pre-commit could leave its marker and the commit still fail
    // after it.
    EXPECT_FALSE(model.toastIsError()) << model.toastMessage().value_or(QString()).toStdString();
    // The names stand in the order git runs them for a commit. EXPECT lets one run report every
    // hook that is missing.
    for (const char *hook : {"hook-pre-commit", "hook-prepare-commit-msg", "hook-commit-msg", "hook-post-commit"})
        EXPECT_TRUE(repo.markers().contains(QString::fromLatin1(hook))) << hook << ": " << ran();
}

// ---- The read-only configuration ----------------------------------------------------

TEST(GitReadOnlyConfig, TheListingKeepsScopesKeysAndValues)
{
    // Captured from git config --list --show-scope -z: a value over two lines, a key
    // without a value, an included file's entry under its includer's scope.
    static const char raw[] = "global\0user.name\nAna\0local\0remote.o.url\na\nb\0local\0core.bare\0"
                              "worktree\0filter.Evil.clean\ncat\0command\0core.fsmonitor\nfalse\0";
    // The text holds NUL bytes, so its length must come from sizeof; a length found by strlen
    // would end after "global". The one byte taken off is the terminator the compiler adds, while
    // the NUL that closes the last record stays.
    const QByteArray listing(raw, sizeof raw - 1);
    const QList<GitConfigEntry> all = GitReadOnlyConfig::parseListing(listing);
    // Each record is a scope, a NUL, the key, a newline, the value and another NUL. The sample
    // holds one global, two local, one worktree and one command record, five in all.
    ASSERT_EQ(all.size(), 5);
    // Only the first newline ends the key. "remote.o.url\na\nb" therefore gives the key
    // remote.o.url and the value "a\nb", with its own newline kept.
    EXPECT_EQ(all.at(1), (GitConfigEntry{u"local"_s, u"remote.o.url"_s, u"a\nb"_s}));
    // A key with no newline after it has no value at all, which is std::nullopt and not an empty
    // string. The distinction counts, because git reads a bare key as true.
    EXPECT_EQ(all.at(2), (GitConfigEntry{u"local"_s, u"core.bare"_s, std::nullopt}));
    const QList<GitConfigEntry> own = GitReadOnlyConfig::repositoryEntries(all);
    // Of the five entries only the local and worktree ones belong to the repository; the global
    // and the command entry are dropped, which leaves three.
    ASSERT_EQ(own.size(), 3);
    // The middle part of a key is case-sensitive in git, so "Evil" must keep its capital or an
    // override would name another driver.
    EXPECT_EQ(own.last().key, u"filter.Evil.clean"_s);
    EXPECT_TRUE(GitReadOnlyConfig::parseListing({}).isEmpty());
}

TEST(GitReadOnlyConfig, ThePatchCommandsAreGuarded)
{
    // The first flag turns off external diff drivers, the second the textconv programs that make a
    // file readable before it is compared.
    const QStringList flags{u"--no-ext-diff"_s, u"--no-textconv"_s};
    // The flags go right after the subcommand and before its own arguments, because after a "--"
    // git would take them for paths. Leading "-c x.y=1" pairs are stepped over to find "diff", and
    // "stash show" counts as one subcommand of two words while "stash list" is left alone. The
    // match is on the whole word, so "diff-tree" stays as it is. blame gets only the textconv
    // flag, and an empty list stays empty.
    const struct {
        QStringList given;
        QStringList expected;
    } cases[] = {
        {{u"diff"_s, u"--cached"_s}, QStringList{u"diff"_s} + flags + QStringList{u"--cached"_s}},
        {{u"show"_s, u"-U3"_s, u"abc"_s}, QStringList{u"show"_s} + flags + QStringList{u"-U3"_s, u"abc"_s}},
        {{u"log"_s, u"-1"_s}, QStringList{u"log"_s} + flags + QStringList{u"-1"_s}},
        {{u"stash"_s, u"show"_s, u"-p"_s}, QStringList{u"stash"_s, u"show"_s} + flags + QStringList{u"-p"_s}},
        {{u"blame"_s, u"a.txt"_s}, {u"blame"_s, u"--no-textconv"_s, u"a.txt"_s}},
        {{u"-c"_s, u"x.y=1"_s, u"diff"_s}, QStringList{u"-c"_s, u"x.y=1"_s, u"diff"_s} + flags},
        {{u"stash"_s, u"list"_s}, {u"stash"_s, u"list"_s}},
        {{u"status"_s, u"--porcelain=v1"_s}, {u"status"_s, u"--porcelain=v1"_s}},
        {{u"diff-tree"_s, u"-r"_s}, {u"diff-tree"_s, u"-r"_s}},
        {{}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitReadOnlyConfig::guarded(c.given), c.expected) << c.given.join(u' ').toStdString();
}

TEST(GitReadOnlyConfig, TheRepositorysFiltersAndTransportsAreSwitchedOff)
{
    // The driver's name is everything between the first and the last dot, so filter.a.b.process
    // belongs to driver "a.b". The two lfs keys name the same driver and give one group.
    // filter.clean has no middle part, and core.fsmonitor is no filter or transport; neither adds
    // anything here.
    const auto overrides = GitReadOnlyConfig::repositoryOverrides({
        {u"local"_s, u"filter.lfs.clean"_s, u"x"_s},
        {u"local"_s, u"filter.lfs.required"_s, u"true"_s},
        {u"worktree"_s, u"filter.a.b.process"_s, u"y"_s},
        {u"local"_s, u"protocol.ext.allow"_s, u"always"_s},
        {u"local"_s, u"filter.clean"_s, u"no subsection: no driver"_s},
        {u"local"_s, u"core.fsmonitor"_s, u"z"_s},
    });
    ASSERT_TRUE(overrides);
    // Four settings for lfs, four for a.b and one for the ext transport make nine "-c" pairs, 18
    // strings. Each driver loses all three commands, even those the repository did not set.
    // required=false has to go with them, because git treats a required filter without a command
    // as a failure and the read would end in an error.
    EXPECT_EQ(*overrides, (QStringList{u"-c"_s, u"filter.lfs.clean="_s, u"-c"_s, u"filter.lfs.smudge="_s, u"-c"_s,
                                       u"filter.lfs.process="_s, u"-c"_s, u"filter.lfs.required=false"_s, u"-c"_s,
                                       u"filter.a.b.clean="_s, u"-c"_s, u"filter.a.b.smudge="_s, u"-c"_s,
                                       u"filter.a.b.process="_s, u"-c"_s, u"filter.a.b.required=false"_s, u"-c"_s,
                                       u"protocol.ext.allow=never"_s}));
    // "-c" would split this name at its "=" and override nothing.
    EXPECT_EQ(GitReadOnlyConfig::repositoryOverrides({{u"local"_s, u"filter.a=b.clean"_s, u"x"_s}}).error(),
              u"filter.a=b"_s);
}

TEST(GitReadOnlyConfig, TheHooksFolderIsAnEmptyFolderOfOursOrNone)
{
    // The environment belongs to the whole process, so the old value is kept for the tests that
    // run after this one. A null QByteArray means that the variable was not set.
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The runtime folder is new and empty, so this call has to create the hooks folder itself.
    const QString folder = GitReadOnlyConfig::emptyHooksFolder();
    EXPECT_EQ(folder, runtime.path() + u"/orvaneterm-git-hooks"_s);
    // The mask covers the read, write and execute bits of owner, user, group and others, one hex
    // digit each. The expected value is 0x7700: full rights for the owner, none for group and
    // others. A folder that was not created would give 0.
    EXPECT_EQ(QFile::permissions(folder) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // Any file in the folder could be run by git as a hook, so the function must stop offering it.
    // /dev/null is no folder, and git finds no hook under it.
    writeFile(folder + u"/pre-commit"_s, "#!/bin/sh\n");
    EXPECT_EQ(GitReadOnlyConfig::emptyHooksFolder(), u"/dev/null"_s) << "something was put in it";
    // Emptied again, so that the next refusal can only come from the permissions.
    QFile::remove(folder + u"/pre-commit"_s);
    // Adds read and execute for others, which turns mode 0700 into 0705.
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(GitReadOnlyConfig::emptyHooksFolder(), u"/dev/null"_s) << "others may read it";
    // Without a runtime folder there is no fallback to some shared place; the answer is /dev/null
    // straight away.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(GitReadOnlyConfig::emptyHooksFolder(), u"/dev/null"_s);
    // Put back only if it was set before; otherwise it stays unset, which is not the same as set
    // but empty.
    if (!before.isNull())
        qputenv("XDG_RUNTIME_DIR", before);
}

// A name no "-c" can override: the read does not run at all.
TEST(GitRunner, AReadWhoseFilterCannotBeSwitchedOffRunsNothing)
{
    Repo repo;
    // Marker and script lie in the temporary folder around the repository, not in its working
    // tree, so they are no untracked files in the status.
    const QString marker = repo.dir.path() + u"/ran"_s;
    const QString program = repo.dir.path() + u"/clean"_s;
    // ": >" creates the marker, and "exec cat" then passes the content through unchanged, so the
    // script behaves as a working filter and its only trace is the marker.
    writeFile(program, ("#!/bin/sh\n: > '" + marker + "'\nexec cat\n").toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.commitFile(u".gitattributes"_s, "*.txt filter=a=b\n", u"attributes"_s);
    // As a separate argument the key may contain "=". Only the "-c key=value" form, which the
    // overrides need, cannot carry it.
    git(repo.path(), {u"config"_s, u"filter.a=b.clean"_s, program});
    writeFile(repo.file(u"readme.txt"_s), "changed\n");

    const auto status = GitService(repo.path()).status();
    ASSERT_FALSE(status);
    // The message names the driver in question, so the user can find the setting that stopped the
    // read.
    EXPECT_EQ(status.error().description(),
              u"Git: a configuração do repositório define \"filter.a=b\", que não pode ser desligado numa leitura; "
              u"nada foi executado"_s);
    EXPECT_FALSE(QFile::exists(marker));
}

// A submodule's own config can define a filter the superproject's overrides never name;
// a status of the superproject used to read the submodule's tree through it.
TEST(GitRunner, ASubmodulesOwnFilterDoesNotRunOnAStatus)
{
    Repo sub;
    sub.commitFile(u".gitattributes"_s, "*.txt filter=own\n", u"attributes"_s);
    Repo top;
    // git by default refuses to clone a submodule from a local path; this setting allows it for
    // the one command.
    git(top.path(), {u"-c"_s, u"protocol.file.allow=always"_s, u"submodule"_s, u"add"_s, u"-q"_s, sub.path(), u"sub"_s});
    git(top.path(), {u"commit"_s, u"-q"_s, u"-m"_s, u"sub"_s});
    const QString marker = top.dir.path() + u"/ran"_s;
    const QString program = top.dir.path() + u"/clean"_s;
    writeFile(program, ("#!/bin/sh\n: > '" + marker + "'\nexec cat\n").toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The submodule's working tree. A git config run in it writes to the submodule's
    // configuration, so the superproject's listing does not show the filter.
    const QString inner = top.file(u"sub"_s);
    git(inner, {u"config"_s, u"filter.own.clean"_s, program});
    // Same size, new time: git must read the file again to know it is unchanged.
    const auto touch = [&] {
        QFile file(inner + u"/readme.txt"_s);
        // An ASSERT inside a lambda leaves only the lambda: the test goes on, but is marked as
        // failed.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    };
    touch();
    // Plain git comes first, to prove that the filter does start when nothing holds it back.
    // Without that, the missing marker at the end would prove nothing.
    git(top.path(), {u"status"_s, u"--porcelain"_s});
    ASSERT_TRUE(QFile::exists(marker)) << "the fixture does not bite";
    QFile::remove(marker);
    // The plain status may have stored the file's new time in the index. Moving the time once more
    // gives the read below the same reason to open the file.
    touch();

    // The status must succeed as well: refusing to run would also leave no marker.
    EXPECT_TRUE(GitService(top.path()).status());
    EXPECT_FALSE(QFile::exists(marker));
}

// Output past the cap used to be dropped and the rest handed back as the whole.
TEST(GitRunner, ACutOutputIsAnError)
{
    Repo repo;
    // The helper's text comes without the closing newline, so hash.size() is one byte less than
    // git writes.
    const QString hash = git(repo.path(), {u"rev-parse"_s, u"HEAD"_s});
    // The cap has to hold alike for the application's own reads and for the commands the user
    // presses.
    for (const GitRunMode mode : {GitRunMode::readOnly, GitRunMode::userCommand}) {
        GitRunOptions options;
        options.mode = mode;
        options.maxOutputBytes = hash.size() + 1; // the hash and its newline fit exactly
        const auto whole = GitRunner::run(repo.path(), {u"rev-parse"_s, u"HEAD"_s}, options);
        ASSERT_TRUE(whole) << whole.error().description().toStdString();
        // The cap counts the raw bytes, while the text handed back has lost its newline. With a
        // hash of 40 characters, 41 bytes pass under a cap of 41 and come back as 40 characters.
        EXPECT_EQ(*whole, hash);
        // One byte less than git writes, here just the newline: even that makes the run an error
        // instead of a shortened text.
        options.maxOutputBytes = hash.size();
        const auto cut = GitRunner::run(repo.path(), {u"rev-parse"_s, u"HEAD"_s}, options);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().description(),
                  u"Git: a saída passou do limite de %1 bytes e foi descartada"_s.arg(hash.size()));
    }
    GitRunOptions big;
    big.maxOutputBytes = 2 * 1024 * 1024;
    // 3 MiB of content against a cap of 2 MiB. The patch repeats the whole file as one added line,
    // so it is sure to pass the cap.
    writeFile(repo.file(u"big.txt"_s), QByteArray(3 * 1024 * 1024, 'a'));
    git(repo.path(), {u"add"_s, u"big.txt"_s});
    const auto large = GitRunner::run(repo.path(), {u"diff"_s, u"--cached"_s, u"--text"_s}, big);
    ASSERT_FALSE(large);
    // This is message, not description(), which puts "Git: " in front. A cap of whole mebibytes is
    // written as "2 MiB", whereas the small one above was given in bytes.
    EXPECT_EQ(large.error().message, u"a saída passou do limite de 2 MiB e foi descartada"_s);
}

// git and what it starts got the application's whole environment, API keys included.
TEST(GitRunner, NoKeyOfTheApplicationsEnvironmentReachesGit)
{
    Repo repo;
    qputenv("OPENAI_API_KEY", "sk-planted-in-the-app");
    qputenv("GH_TOKEN", "ghp_planted");
    qputenv("SSH_AUTH_SOCK", "/run/agent.sock");
    GitRunOptions options;
    options.mode = GitRunMode::userCommand; // a read would run no alias at all
    // An alias that starts with "!" runs in a shell, so env prints exactly the environment that
    // git hands on to its children.
    const auto env = GitRunner::run(repo.path(), {u"-c"_s, u"alias.showenv=!env"_s, u"showenv"_s}, options);
    // Unset before the first ASSERT, since a fatal failure returns at once and would leave the
    // planted values to later tests.
    qunsetenv("OPENAI_API_KEY");
    qunsetenv("GH_TOKEN");
    qunsetenv("SSH_AUTH_SOCK");
    ASSERT_TRUE(env) << env.error().description().toStdString();
    // Both planted values contain this word, so one search covers the two variables.
    EXPECT_FALSE(env->contains(u"planted"_s)) << env->toStdString();
    EXPECT_TRUE(env->contains(u"SSH_AUTH_SOCK=/run/agent.sock"_s)) << "a fetch the user pressed reaches its agent";
    // The C locale keeps git's messages in one language, whatever the user's own is.
    EXPECT_TRUE(env->contains(u"LC_ALL=C"_s));
}

// ---- The programs a repository names --------------------------------------------------

TEST(GitRepoPrograms, EveryKeyThatHoldsACommandAndEveryExecutableHookIsNamed)
{
    // Each case is an entry of the repository's own scope. std::nullopt as the value stands for a
    // key written without one.
    const auto local = [](const char *key, std::optional<QString> value) {
        return GitConfigEntry{u"local"_s, QString::fromLatin1(key), std::move(value)};
    };
    // Keys come in lower case, as git lists them, and are reported in their usual spelling:
    // core.hookspath becomes core.hooksPath. Some keys count only for certain values.
    // core.fsmonitor and pager.log also take a boolean, which names no program, and a remote's URL
    // runs a command only through the ext:: transport. Near neighbours such as diff.bin.binary and
    // filter.lfs.required show that the last part of the key decides, not the section.
    const struct {
        GitConfigEntry entry;
        std::optional<const char *> named; // none: runs nothing
    } cases[] = {
        {local("core.fsmonitor", u"/x/fsmonitor"_s), "core.fsmonitor"},
        {local("core.fsmonitor", u"true"_s), std::nullopt}, // git's own daemon
        {local("core.fsmonitor", u"false"_s), std::nullopt},
        {local("core.hookspath", u".githooks"_s), "core.hooksPath"},
        {local("core.sshcommand", u"ssh -i k"_s), "core.sshCommand"},
        {local("core.askpass", u"/x/ask"_s), "core.askPass"},
        {local("core.pager", u"less"_s), "core.pager"},
        {local("core.editor", u"vim"_s), "core.editor"},
        {local("sequence.editor", u"x"_s), "sequence.editor"},
        {local("core.gitproxy", u"x"_s), "core.gitProxy"},
        {local("credential.helper", u"store"_s), "credential.helper"},
        {local("credential.helper", u""_s), std::nullopt}, // an empty helper clears the list
        {local("credential.https://h.example.helper", u"x"_s), "credential.https://h.example.helper"},
        {local("diff.external", u"x"_s), "diff.external"},
        {local("diff.bin.textconv", u"hexdump"_s), "diff.bin.textconv"},
        {local("diff.bin.command", u"x"_s), "diff.bin.command"},
        {local("diff.bin.binary", u"true"_s), std::nullopt},
        {local("filter.lfs.clean", u"x"_s), "filter.lfs.clean"},
        {local("filter.lfs.smudge", u"x"_s), "filter.lfs.smudge"},
        {local("filter.lfs.process", u"x"_s), "filter.lfs.process"},
        {local("filter.lfs.required", u"true"_s), std::nullopt},
        {local("merge.ours.driver", u"true"_s), "merge.ours.driver"},
        {local("gpg.program", u"x"_s), "gpg.program"},
        {local("gpg.ssh.program", u"x"_s), "gpg.ssh.program"},
        {local("pager.log", u"x"_s), "pager.log"},
        {local("pager.log", u"false"_s), std::nullopt},
        {local("remote.o.url", u"ext::sh -c x"_s), "remote.o.url"},
        {local("remote.o.url", u"https://h.example/r.git"_s), std::nullopt},
        {local("remote.o.uploadpack", u"x"_s), "remote.o.uploadpack"},
        {local("remote.o.receivepack", u"x"_s), "remote.o.receivepack"},
        // git reads it only from the user's and the system's files.
        {local("uploadpack.packobjectshook", u"x"_s), std::nullopt},
        {local("user.name", u"Ana"_s), std::nullopt},
        {local("core.bare", std::nullopt), std::nullopt},
    };
    for (const auto &c : cases) {
        // One entry at a time and no hooks, so the answer can only be that entry or nothing.
        const QList<GitRepoProgram> found = GitRepoPrograms::detect({c.entry}, {});
        // Names the entry in each failure below; without it the loop would not tell which case
        // broke.
        SCOPED_TRACE(c.entry.key.toStdString() + "=" + c.entry.value.value_or(u"(none)"_s).toStdString());
        if (c.named) {
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found.first().name, QString::fromLatin1(*c.named));
            // The command is the value word for word. Dereferencing it is fine because each case
            // that expects a name also has a value.
            EXPECT_EQ(found.first().command, *c.entry.value);
        } else {
            EXPECT_TRUE(found.isEmpty());
        }
    }
    // The last field of each hook says whether the file can be run. Five go in and three come out:
    // commit-msg cannot run, and pre-push.sample falls out by its name although it could. The
    // input order is mixed on purpose, since pre-commit must come out before post-commit and the
    // unknown zz-own after both.
    const QList<GitRepoProgram> hooks = GitRepoPrograms::detect(
        {}, {{u"zz-own"_s, u"/h/zz-own"_s, true},
             {u"post-commit"_s, u"/h/post-commit"_s, true},
             {u"pre-commit"_s, u"/h/pre-commit"_s, true},
             {u"pre-push.sample"_s, u"/h/pre-push.sample"_s, true},
             {u"commit-msg"_s, u"/h/commit-msg"_s, false}});
    QStringList names;
    for (const GitRepoProgram &hook : hooks)
        names << hook.name;
    EXPECT_EQ(names, (QStringList{u"hook pre-commit"_s, u"hook post-commit"_s, u"hook zz-own"_s}))
        << "known hooks in git's order, samples and files that cannot run left out";
}

TEST(GitRepoPrograms, EachGitActionNamesWhatItRuns)
{
    // Nine hooks and seven keys with empty commands, as only the names decide. forAction filters
    // this list and keeps its order, so the expected texts below follow the order in which the
    // names are added here.
    QList<GitRepoProgram> all;
    for (const char *hook : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "pre-push",
                             "post-checkout", "post-merge", "reference-transaction", "post-index-change"})
        all.append({u"hook "_s + QString::fromLatin1(hook), {}});
    for (const char *key : {"filter.lfs.clean", "core.fsmonitor", "credential.helper", "core.sshCommand",
                            "merge.ours.driver", "diff.bin.textconv", "gpg.program"})
        all.append({QString::fromLatin1(key), {}});
    const auto names = [&all](const char *type) {
        QStringList out;
        for (const GitRepoProgram &program : GitRepoPrograms::forAction(QString::fromLatin1(type), all))
            out << program.name;
        return out.join(u", "_s).toStdString();
    };
    EXPECT_EQ(names("stage"), "hook post-index-change, filter.lfs.clean, core.fsmonitor");
    // The capital letter is deliberate: the action's type is matched whatever its case.
    EXPECT_EQ(names("Commit"), "hook pre-commit, hook prepare-commit-msg, hook commit-msg, hook post-commit, "
                               "hook reference-transaction, hook post-index-change, filter.lfs.clean, core.fsmonitor, "
                               "gpg.program");
    // A push sends objects and does not read the working tree, so no filter is named, but the
    // programs that reach the remote are.
    EXPECT_EQ(names("push"), "hook pre-push, hook reference-transaction, credential.helper, core.sshCommand");
    EXPECT_EQ(names("checkout"), "hook post-checkout, hook reference-transaction, hook post-index-change, "
                                 "filter.lfs.clean, core.fsmonitor");
    // A merge writes a message and so runs the two message hooks, but it ends in post-merge where
    // a commit ends in post-commit.
    EXPECT_EQ(names("merge"), "hook prepare-commit-msg, hook commit-msg, hook post-merge, hook reference-transaction, "
                              "hook post-index-change, filter.lfs.clean, core.fsmonitor, merge.ours.driver, gpg.program");
    // Deleting a branch only moves a ref: neither the index nor the files are involved.
    EXPECT_EQ(names("deletebranch"), "hook reference-transaction");
    EXPECT_EQ(names("tag"), "hook reference-transaction, gpg.program");
    EXPECT_EQ(GitRepoPrograms::forAction(u"desconhecida"_s, all), all) << "an unknown action may run anything";
}

TEST_F(HostileRepository, ItsProgramsAreReadWithoutRunningThemAndFingerprinted)
{
    // section drops the last part of the path, so "/r/d/f.txt" becomes "/r/d". The read starts
    // from the file's folder and must still report the root of the repository.
    const auto report = GitRepoPrograms::read(repo.file(HostileGitRepo::modifiedFile()).section(u'/', 0, -2));
    ASSERT_TRUE(report) << report.error().description().toStdString();
    EXPECT_EQ(report->repository, repo.path());
    QStringList names;
    for (const GitRepoProgram &program : report->programs)
        names << program.name;
    for (const QString &hook : HostileGitRepo::hookNames())
        EXPECT_TRUE(names.contains(u"hook "_s + hook)) << hook.toStdString();
    for (const char *key : {"core.fsmonitor", "core.pager", "core.editor", "core.sshCommand", "core.askPass",
                            "core.hooksPath", "credential.helper", "diff.external", "diff.hostile.textconv",
                            "diff.hostile.command", "filter.hostile.clean", "filter.hostile.smudge",
                            "filter.hostileproc.process", "gpg.program", "remote.origin.url",
                            "remote.origin.uploadpack"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(key))) << key;
    // The loops above only show that the expected names are there. The count, all hooks plus the
    // 16 keys, also rules out extra or repeated ones.
    EXPECT_EQ(names.size(), HostileGitRepo::hookNames().size() + 16) << names.join(u", "_s).toStdString();
    expectNothingRan("reading the programs");

    // The same set gives the same fingerprint; a hook that can no longer run, another.
    const QString first = report->fingerprint();
    EXPECT_EQ(GitRepoPrograms::read(repo.path())->fingerprint(), first);
    // setPermissions replaces all the bits, so the hook stays in place but loses its execute
    // right. That alone must drop it from the list and change the fingerprint.
    QFile::setPermissions(repo.path() + u"/.git/hooks/pre-commit"_s, QFile::ReadOwner | QFile::WriteOwner);
    const auto fewer = GitRepoPrograms::read(repo.path());
    EXPECT_EQ(fewer->programs.size(), report->programs.size() - 1);
    EXPECT_NE(fewer->fingerprint(), first);

    GitViewModel model(repo.path());
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
    ASSERT_TRUE(model.repositoryPrograms());
    // The model was created after the permission change, so it has to agree with the second report
    // and not with the first.
    EXPECT_EQ(*model.repositoryPrograms(), *fewer);
    expectNothingRan("the reload");
}

TEST(GitRepoPrograms, AnOrdinaryRepositoryNamesNothing)
{
    Repo repo;
    const auto report = GitRepoPrograms::read(repo.path());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->programs.isEmpty()) << "git init's sample hooks do not run";
    // The folder around the repository is no repository itself, and the result is an error rather
    // than an empty list.
    EXPECT_FALSE(GitRepoPrograms::read(repo.dir.path()));
}

TEST(GitProgramNoticeStore, AcknowledgementsAreKeptAndAnUnreadableFileIsLeftAlone)
{
    QTemporaryDir base;
    {
        // The first writer and store end with this block. The next block builds new ones, so what
        // it finds must have come from the file.
        StoreWriter writer;
        GitProgramNoticeStore store(base.path(), writer);
        EXPECT_FALSE(store.acknowledged(u"/r"_s));
        store.acknowledge(u"/r"_s, u"abc"_s);
        store.acknowledge(u"/s"_s, u"def"_s);
        // A second acknowledgement for the same repository replaces the first: /r goes from "abc"
        // to "abd", and /s keeps its own.
        store.acknowledge(u"/r"_s, u"abd"_s);
        // Makes sure that the file is written before the next store reads it.
        writer.flush();
    }
    {
        StoreWriter writer;
        GitProgramNoticeStore again(base.path(), writer);
        EXPECT_EQ(again.acknowledged(u"/r"_s), u"abd"_s);
        EXPECT_EQ(again.acknowledged(u"/s"_s), u"def"_s);
    }
    const QString path = base.path() + u"/git_repository_programs.json"_s;
    // Valid JSON of the wrong shape: a list where the store expects a fingerprint for each
    // repository. It counts as unreadable just as broken JSON would.
    writeFile(path, "{\"acknowledged\": [\"/r\"]}");
    StoreWriter writer;
    GitProgramNoticeStore unreadable(base.path(), writer);
    EXPECT_TRUE(unreadable.fileIsUnreadable());
    EXPECT_FALSE(unreadable.acknowledged(u"/r"_s));
    unreadable.acknowledge(u"/r"_s, u"x"_s);
    EXPECT_EQ(unreadable.acknowledged(u"/r"_s), u"x"_s) << "for this run";
    // Pushes out any write still waiting, so that the comparison below would catch one.
    writer.flush();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: acknowledging must not replace a file the store could not
    // understand, or what it held would be lost.
    EXPECT_EQ(file.readAll(), QByteArray("{\"acknowledged\": [\"/r\"]}"));
}
