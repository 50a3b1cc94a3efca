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
#include "git/GitReadOnlyConfig.h"
#include "git/GitRunner.h"
#include "git/GitService.h"
#include "git/GitViewModel.h"
#include "git/WorkspaceSnapshotService.h"
#include "support/HostileGitRepo.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GitTestRepo.h"

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

class HostileRepository : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(repo.isValid()) << repo.error().toStdString(); }

    // The names of the programs that ran, for the failure message.
    std::string ran() const { return repo.markers().join(u", "_s).toStdString(); }
    // After one reader: nothing ran; the next one starts from a clean slate and files
    // whose timestamps moved again.
    void expectNothingRan(const char *reader)
    {
        EXPECT_TRUE(repo.markers().isEmpty()) << reader << " ran: " << ran();
        repo.clearMarkers();
        repo.touchAgain();
    }

    HostileGitRepo repo;
};

QStringList plainGit(const HostileGitRepo &repo, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(repo.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(u"/usr/bin/git"_s, arguments);
    process.waitForFinished(30000);
    return repo.markers();
}

} // namespace

// The fixture bites: git as a person would run it starts the repository's programs.
TEST_F(HostileRepository, PlainGitStartsTheRepositorysPrograms)
{
    EXPECT_TRUE(plainGit(repo, {u"status"_s}).contains(u"fsmonitor"_s)) << ran();
    EXPECT_TRUE(repo.markers().contains(u"clean"_s)) << ran();
    EXPECT_TRUE(repo.markers().contains(u"process"_s)) << ran();
    repo.clearMarkers();
    EXPECT_TRUE(plainGit(repo, {u"diff"_s, u"--no-ext-diff"_s, u"--cached"_s}).contains(u"textconv"_s)) << ran();
    repo.clearMarkers();
    EXPECT_TRUE(plainGit(repo, {u"diff"_s, u"--cached"_s}).contains(u"diff-driver"_s)) << ran();
    repo.clearMarkers();
    EXPECT_TRUE(plainGit(repo, {u"log"_s, u"-1"_s, u"--format=%H"_s}).contains(u"gpg"_s)) << ran();
    repo.clearMarkers();
    EXPECT_TRUE(plainGit(repo, {u"commit"_s, u"-q"_s, u"--allow-empty"_s, u"-m"_s, u"x"_s}).contains(u"hook-pre-commit"_s))
        << ran();
}

// The git tab's reload, the diffs of a modified and a staged file with a textconv
// attribute, a commit's detail and patch, the performance probe and the prompt's git
// block: all read, nothing runs.
TEST_F(HostileRepository, TheRepositoryViewModelRunsNothing)
{
    GitViewModel model(repo.path());
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
    ASSERT_TRUE(model.isGitRepo());
    ASSERT_FALSE(model.commits().isEmpty()) << model.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(model.stagedFiles().size(), 1);
    EXPECT_EQ(model.commits().first().subject, u"signed"_s);
    expectNothingRan("the reload");

    ASSERT_TRUE(finish([&](auto done) { model.loadDiff({HostileGitRepo::modifiedFile(), GitFileStatusKind::modified, {}}, false, done); }));
    ASSERT_TRUE(model.selectedFileDiff());
    EXPECT_FALSE(model.selectedFileDiff()->hunks.isEmpty());
    expectNothingRan("the diff of a modified file");
    ASSERT_TRUE(finish([&](auto done) { model.loadDiff({HostileGitRepo::stagedFile(), GitFileStatusKind::modified, {}}, true, done); }));
    EXPECT_FALSE(model.selectedFileDiff()->hunks.isEmpty());
    expectNothingRan("the diff of a staged file");

    const QString head = model.commits().first().id;
    model.setSelectedCommitId(head);
    ASSERT_TRUE(waitUntil([&] { return model.commitDetail().has_value(); }));
    ASSERT_TRUE(finish([&](auto done) { model.loadDetailFileDiff(model.commits().last().id, HostileGitRepo::modifiedFile(), done); }));
    expectNothingRan("a commit's detail and patch");
    ASSERT_TRUE(finish([&](auto done) { model.runPerformanceAnalysis(done); }));
    expectNothingRan("the performance probe");
    ASSERT_TRUE(finish([&](auto done) { model.refreshStatus(done); }));
    expectNothingRan("the status refresh");

    EXPECT_TRUE(GitContextBuilder::formatForPrompt(GitContextBuilder::build(model)).contains(HostileGitRepo::stagedFile()));
}

// Every read of the service, one after another.
TEST_F(HostileRepository, EveryReadOfTheServiceRunsNothing)
{
    const GitService service(repo.path());
    EXPECT_TRUE(service.isGitRepository());
    EXPECT_TRUE(service.log(0, 10));
    EXPECT_TRUE(service.branches());
    EXPECT_TRUE(service.tags());
    EXPECT_TRUE(service.stashes());
    EXPECT_TRUE(service.status());
    EXPECT_TRUE(service.currentBranch());
    const auto commits = service.log(0, 10);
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
    EXPECT_TRUE(repo.markers().isEmpty()) << ran();
}

// The cockpit's snapshot, scan and search, the change review and the file comparison.
TEST_F(HostileRepository, TheOtherReadersRunNothing)
{
    const RepoSnapshot snapshot = WorkspaceSnapshotService::snapshot(repo.path());
    EXPECT_EQ(snapshot.state, RepoSnapshot::State::ok) << snapshot.errorText.toStdString();
    EXPECT_EQ(snapshot.stagedCount, 1);
    expectNothingRan("the cockpit's snapshot");

    QTemporaryDir base;
    StoreWriter writer;
    WorkspaceStore store(base.path(), writer);
    ASSERT_TRUE(store.add(repo.path(), u"hostil"_s, QString(), {}));
    CockpitViewModel cockpit(store);
    ASSERT_TRUE(finish([&](auto done) { cockpit.refreshAll(done); }));
    expectNothingRan("the cockpit's scan");

    const auto found = CrossRepoSearchService::search(CrossRepoSearchService::Mode::message, u"signed"_s,
                                                      store.projects(), 2);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().hits.size(), 1) << found.first().error.value_or(QString()).toStdString();
    expectNothingRan("the search across repositories");

    AgentReviewModel review(AgentReviewModel::WorkingTree{repo.path()});
    ASSERT_TRUE(finish([&](auto done) { review.reload(done); }));
    EXPECT_FALSE(review.files().isEmpty()) << review.errorMessage().value_or(QString()).toStdString();
    expectNothingRan("the change review");

    EXPECT_TRUE(FileDiffService::diffFiles(repo.file(HostileGitRepo::modifiedFile()),
                                           repo.file(HostileGitRepo::stagedFile()), u"a"_s, u"b"_s));
    expectNothingRan("the file comparison");
}

// The commit the user presses is git's own commit: the repository's hooks run.
TEST_F(HostileRepository, TheUsersCommitRunsTheRepositorysHooks)
{
    GitViewModel model(repo.path());
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
    repo.clearMarkers();
    model.setCommitMessage(u"meu commit"_s);
    ASSERT_TRUE(finish([&](auto done) { model.commitChanges(done); }));
    EXPECT_FALSE(model.toastIsError()) << model.toastMessage().value_or(QString()).toStdString();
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
    const QByteArray listing(raw, sizeof raw - 1);
    const QList<GitConfigEntry> all = GitReadOnlyConfig::parseListing(listing);
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all.at(1), (GitConfigEntry{u"local"_s, u"remote.o.url"_s, u"a\nb"_s}));
    EXPECT_EQ(all.at(2), (GitConfigEntry{u"local"_s, u"core.bare"_s, std::nullopt}));
    const QList<GitConfigEntry> own = GitReadOnlyConfig::repositoryEntries(all);
    ASSERT_EQ(own.size(), 3);
    EXPECT_EQ(own.last().key, u"filter.Evil.clean"_s);
    EXPECT_TRUE(GitReadOnlyConfig::parseListing({}).isEmpty());
}

TEST(GitReadOnlyConfig, ThePatchCommandsAreGuarded)
{
    const QStringList flags{u"--no-ext-diff"_s, u"--no-textconv"_s};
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
    const auto overrides = GitReadOnlyConfig::repositoryOverrides({
        {u"local"_s, u"filter.lfs.clean"_s, u"x"_s},
        {u"local"_s, u"filter.lfs.required"_s, u"true"_s},
        {u"worktree"_s, u"filter.a.b.process"_s, u"y"_s},
        {u"local"_s, u"protocol.ext.allow"_s, u"always"_s},
        {u"local"_s, u"filter.clean"_s, u"no subsection: no driver"_s},
        {u"local"_s, u"core.fsmonitor"_s, u"z"_s},
    });
    ASSERT_TRUE(overrides);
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
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString folder = GitReadOnlyConfig::emptyHooksFolder();
    EXPECT_EQ(folder, runtime.path() + u"/orvaneterm-git-hooks"_s);
    EXPECT_EQ(QFile::permissions(folder) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    writeFile(folder + u"/pre-commit"_s, "#!/bin/sh\n");
    EXPECT_EQ(GitReadOnlyConfig::emptyHooksFolder(), u"/dev/null"_s) << "something was put in it";
    QFile::remove(folder + u"/pre-commit"_s);
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(GitReadOnlyConfig::emptyHooksFolder(), u"/dev/null"_s) << "others may read it";
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(GitReadOnlyConfig::emptyHooksFolder(), u"/dev/null"_s);
    if (!before.isNull())
        qputenv("XDG_RUNTIME_DIR", before);
}

// A name no "-c" can override: the read does not run at all.
TEST(GitRunner, AReadWhoseFilterCannotBeSwitchedOffRunsNothing)
{
    Repo repo;
    const QString marker = repo.dir.path() + u"/ran"_s;
    const QString program = repo.dir.path() + u"/clean"_s;
    writeFile(program, ("#!/bin/sh\n: > '" + marker + "'\nexec cat\n").toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.commitFile(u".gitattributes"_s, "*.txt filter=a=b\n", u"attributes"_s);
    git(repo.path(), {u"config"_s, u"filter.a=b.clean"_s, program});
    writeFile(repo.file(u"readme.txt"_s), "changed\n");

    const auto status = GitService(repo.path()).status();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().description(),
              u"Git: a configuração do repositório define \"filter.a=b\", que não pode ser desligado numa leitura; "
              u"nada foi executado"_s);
    EXPECT_FALSE(QFile::exists(marker));
}

// Output past the cap used to be dropped and the rest handed back as the whole.
TEST(GitRunner, ACutOutputIsAnError)
{
    Repo repo;
    const QString hash = git(repo.path(), {u"rev-parse"_s, u"HEAD"_s});
    for (const GitRunMode mode : {GitRunMode::readOnly, GitRunMode::userCommand}) {
        GitRunOptions options;
        options.mode = mode;
        options.maxOutputBytes = hash.size() + 1; // the hash and its newline fit exactly
        const auto whole = GitRunner::run(repo.path(), {u"rev-parse"_s, u"HEAD"_s}, options);
        ASSERT_TRUE(whole) << whole.error().description().toStdString();
        EXPECT_EQ(*whole, hash);
        options.maxOutputBytes = hash.size();
        const auto cut = GitRunner::run(repo.path(), {u"rev-parse"_s, u"HEAD"_s}, options);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().description(),
                  u"Git: a saída passou do limite de %1 bytes e foi descartada"_s.arg(hash.size()));
    }
    GitRunOptions big;
    big.maxOutputBytes = 2 * 1024 * 1024;
    writeFile(repo.file(u"big.txt"_s), QByteArray(3 * 1024 * 1024, 'a'));
    git(repo.path(), {u"add"_s, u"big.txt"_s});
    const auto large = GitRunner::run(repo.path(), {u"diff"_s, u"--cached"_s, u"--text"_s}, big);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message, u"a saída passou do limite de 2 MiB e foi descartada"_s);
}
