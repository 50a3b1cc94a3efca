/*
 * Drives the Git view model against real temporary repositories and checks what it then reports:
 * lists, toasts, errors and waiting confirmations. A test prepares a repository with git, builds
 * the model on its path, usually loads it, and starts operations through finish, which runs the
 * event loop until the completion is called. Results are read from the model or from its refs,
 * staging and history parts, and where it matters from git or the file itself. A push to a
 * protected branch and a hard reset complete with an action left pending, and run only once that
 * action is confirmed.
 */
#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "git/GitService.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "support/LoopbackHttpServer.h"
#include "GitPrinters.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

// ASSERT_TRUE leaves only the function it stands in, so after a timeout the calling test still
// goes on to its own checks. It also requires this helper to return void.
void load(GitViewModel &model)
{
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
}

} // namespace

TEST(GitViewModelReload, LoadsARepositoryAndSaysWhenAFolderIsNone)
{
    Repo repo;
    repo.addOrigin();
    // Written after the only commit and never added, so it must show up as untracked. With a space
    // in its name, a path cut at the space or left in quotes would not match.
    writeFile(repo.file("new file.txt"), "n\n");
    GitViewModel model(repo.path());
    load(model);
    EXPECT_TRUE(model.isGitRepo());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.refs().currentBranch(), QStringLiteral("main"));
    EXPECT_EQ(model.history().commits().size(), 1);
    EXPECT_FALSE(model.history().hasMoreCommits());
    // addOrigin pushed HEAD with -u, so main has an upstream at the same commit: nothing ahead and
    // nothing behind.
    EXPECT_EQ(model.refs().aheadBehind(), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_EQ(model.staging().unstagedFiles(), (QList<GitFileStatus>{{"new file.txt", GitFileStatusKind::untracked, {}}}));
    EXPECT_EQ(model.refs().localBranches().size(), 1);
    EXPECT_EQ(model.refs().remoteBranches().size(), 1);

    QTemporaryDir plain;
    GitViewModel none(plain.path());
    // The completion is called for a folder without a repository too; the outcome is told by
    // isGitRepo and errorMessage.
    load(none);
    EXPECT_FALSE(none.isGitRepo());
    EXPECT_EQ(none.errorMessage(), QStringLiteral("Diretório não é um repositório Git"));
}

// A refresh asked for while a reload is still reading must show what changed before it
// was asked for, not what the reload in flight read earlier.
TEST(GitViewModelReload, ARefreshAskedDuringAReloadReadsAfresh)
{
    Repo repo;
    GitViewModel model(repo.path());
    bool refreshed = false;
    bool sawBranch = false;
    // refsChanged can fire more than once, so `refreshed` lets only the first fitting signal
    // through. It fits when the model is still loading but the branches are already listed: the
    // running reload has then read them and cannot know a branch created from here on.
    QObject::connect(&model.refs(), &GitRefsModel::refsChanged, &model, [&] {
        if (refreshed || !model.isLoading() || model.refs().localBranches().isEmpty())
            return;
        refreshed = true;
        // git() waits for the process to end, so the branch exists before the refresh is asked for
        // and a fresh read has to list it.
        git(repo.path(), {QStringLiteral("branch"), QStringLiteral("later")});
        model.refreshAll([&] {
            for (const GitBranch &branch : model.refs().localBranches())
                sawBranch = sawBranch || branch.name == QStringLiteral("later");
        });
    });
    model.initialLoad();
    // The first wait proves that the refresh really was asked for during the reload; without it, a
    // failure of the second could also mean that the signal never fitted.
    ASSERT_TRUE(waitUntil([&] { return refreshed && !model.isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return sawBranch; }, 5000)) << "the refresh answered with the older read";
}

TEST(GitViewModelGate, PushToAProtectedBranchWaitsForTheConfirmationOfThatAction)
{
    Repo repo;
    const QString origin = repo.addOrigin();
    // Committed after addOrigin pushed, so main is one commit ahead and the origin's main differs
    // from the local head until a push really happens.
    repo.commitFile("two.txt", "2\n", "second");
    GitViewModel model(repo.path());
    load(model);
    // The completion arrives although nothing was pushed: it marks the request as handled, here by
    // leaving an action to confirm.
    ASSERT_TRUE(finish([&](auto done) { model.refs().push(done); }));
    ASSERT_TRUE(model.pendingDestructive());
    EXPECT_EQ(model.pendingDestructive()->title(), QStringLiteral("Push direto em branch protegida 'main'"));
    EXPECT_FALSE(model.toastMessage());
    const QString head = git(repo.path(), {"rev-parse", "HEAD"});
    EXPECT_NE(git(origin, {"rev-parse", "main"}), head) << "nothing pushed before the confirmation";

    // A confirmation of another action than the one waiting runs nothing.
    model.confirmPendingDestructive(GitDestructiveAction{GitDestructiveAction::ForceDeleteBranch{"x"}});
    // The mismatched confirmation must also leave the push waiting, or the user could no longer
    // confirm it.
    ASSERT_TRUE(model.pendingDestructive());
    model.confirmPendingDestructive(*model.pendingDestructive());
    // Checked before the event loop runs again, so the action is cleared within the call itself
    // and a second confirmation finds nothing to run.
    EXPECT_FALSE(model.pendingDestructive()) << "cleared before the push runs";
    // This confirmation takes no completion, so the success toast is the sign that the push has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return model.toastMessage() == QStringLiteral("Push realizado com sucesso"); }));
    EXPECT_EQ(git(origin, {"rev-parse", "main"}), head);
}

TEST(GitViewModelGate, RelocationDropsAWaitingActionAndHardResetReadsTheTreeAfresh)
{
    Repo repo;
    Repo other;
    GitViewModel model(repo.path());
    load(model);
    // The tree turns dirty after the last load: the confirmation still warns about it.
    writeFile(repo.file("readme.txt"), "unsaved work\n");
    // Resetting to the current commit moves no branch, so the unsaved line in readme.txt is the
    // only thing the reset could destroy.
    const QString head = git(repo.path(), {"rev-parse", "HEAD"});
    ASSERT_TRUE(finish([&](auto done) { model.refs().resetHard(head, done); }));
    ASSERT_TRUE(model.pendingDestructive());
    EXPECT_TRUE(model.pendingDestructive()->explanation().contains(QStringLiteral("mudanças não commitadas")));
    ASSERT_TRUE(finish([&](auto done) { model.relocate(other.path(), done); }));
    EXPECT_FALSE(model.pendingDestructive());
    // With nothing waiting, a confirmation has to do nothing. The processEvents call below gives
    // anything it might have queued a turn before the file is read.
    model.confirmPendingDestructive();
    QCoreApplication::processEvents();
    QFile file(repo.file("readme.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A reset would have brought back "hello\n", so the unsaved text proves that the dropped
    // action did not run in the old folder.
    EXPECT_EQ(file.readAll(), QByteArray("unsaved work\n"));
    EXPECT_EQ(model.repoPath(), other.path());
    EXPECT_EQ(model.history().commits().size(), 1);
}

// A relocation leaves nothing of the old folder in any part, and each part says so
// through its own signals (the views listen to the part they show).
TEST(GitViewModelParts, ARelocationEmptiesEveryPartAndEachSaysSo)
{
    Repo repo;
    git(repo.path(), {"tag", "v1"});
    writeFile(repo.file("new.txt"), "n\n");
    GitViewModel model(repo.path());
    load(model);
    // From here each part is filled with something to lose (staged file, draft message, search,
    // selection), as an empty list after the relocation would otherwise prove nothing.
    ASSERT_TRUE(finish([&](auto done) { model.staging().stageAll(done); }));
    model.staging().setCommitMessage(QStringLiteral("half written"));
    model.history().setSearchQuery(QStringLiteral("first"));
    model.history().setSelectedCommitId(model.history().commits().value(0).id);
    // The detail is read asynchronously, so it has to arrive before the spies are made; otherwise
    // its own signal could be counted as the relocation's.
    ASSERT_TRUE(waitUntil([&] { return model.history().commitDetail().has_value(); }));
    ASSERT_FALSE(model.staging().stagedFiles().isEmpty());
    ASSERT_FALSE(model.refs().tags().isEmpty());

    // The spies are made after the setup and start at zero, so they count only what the relocation
    // emits.
    QSignalSpy history(&model.history(), &GitHistoryModel::historyChanged);
    QSignalSpy detail(&model.history(), &GitHistoryModel::commitDetailChanged);
    QSignalSpy status(&model.staging(), &GitStagingModel::statusChanged);
    QSignalSpy message(&model.staging(), &GitStagingModel::commitMessageChanged);
    QSignalSpy refs(&model.refs(), &GitRefsModel::refsChanged);
    QSignalSpy branch(&model.refs(), &GitRefsModel::branchStateChanged);
    // A folder without a repository has nothing to refill the parts with, so whatever is left in
    // them would come from the old one.
    QTemporaryDir plain;
    ASSERT_TRUE(finish([&](auto done) { model.relocate(plain.path(), done); }));
    EXPECT_FALSE(model.isGitRepo());
    // At least one signal is required, not exactly one, as a part may report its clearing and a
    // later read separately.
    for (const QSignalSpy *spy : {&history, &detail, &status, &message, &refs, &branch})
        EXPECT_GE(spy->count(), 1);
    EXPECT_TRUE(model.history().commits().isEmpty());
    EXPECT_TRUE(model.history().searchQuery().isEmpty());
    EXPECT_FALSE(model.history().selectedCommitId());
    EXPECT_FALSE(model.history().commitDetail());
    EXPECT_TRUE(model.staging().stagedFiles().isEmpty());
    EXPECT_TRUE(model.staging().commitMessage().isEmpty());
    EXPECT_TRUE(model.refs().tags().isEmpty());
    EXPECT_TRUE(model.refs().branches().isEmpty());
    EXPECT_TRUE(model.refs().currentBranch().isEmpty());
}

TEST(GitViewModelOperations, APushBeforeTheBranchIsKnownPushesNothing)
{
    Repo repo;
    GitViewModel model(repo.path());
    // Nothing has run the event loop since the constructor, so the name is still empty.
    ASSERT_TRUE(model.refs().currentBranch().isEmpty()) << "the first read is still on its way";
    // An empty name is not a protected one, so a push let through now could reach main without the
    // question. It has to end with an error and leave no action waiting.
    ASSERT_TRUE(finish([&](auto done) { model.refs().push(done); }));
    EXPECT_FALSE(model.pendingDestructive().has_value());
    ASSERT_TRUE(model.errorMessage().has_value());
    EXPECT_EQ(*model.errorMessage(), QStringLiteral("Push falhou: a branch atual ainda não foi lida."));
}

TEST(GitViewModelOperations, StageCommitTagAndToasts)
{
    Repo repo;
    // A file name that git would take for an option unless the path is kept apart from the
    // options.
    writeFile(repo.file("-n"), "dash\n");
    GitViewModel model(repo.path());
    load(model);
    ASSERT_TRUE(finish([&](auto done) { model.staging().stagePaths({"-n"}, done); }));
    EXPECT_EQ(model.staging().stagedFiles(), (QList<GitFileStatus>{{"-n", GitFileStatusKind::added, {}}}));

    // A message of nothing but white space counts as empty and is refused, yet the completion is
    // still called.
    model.staging().setCommitMessage(QStringLiteral(" \n "));
    ASSERT_TRUE(finish([&](auto done) { model.staging().commitChanges(done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Mensagem de commit vazia"));
    EXPECT_TRUE(model.toastIsError());

    // The toast shows only the first 40 of the 100 characters.
    const QString message = QString(100, u'x');
    model.staging().setCommitMessage(message);
    ASSERT_TRUE(finish([&](auto done) { model.staging().commitChanges(done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Commit criado: ") + QString(40, u'x'));
    EXPECT_TRUE(model.staging().commitMessage().isEmpty());
    // Read straight after the completion with no further wait, so the new commit must already be
    // in the history by then.
    EXPECT_EQ(model.history().commits().size(), 2) << "the toast comes after the reload";

    // The name is trimmed, so " v1 " creates v1 and the next call meets an existing tag.
    ASSERT_TRUE(finish([&](auto done) { model.refs().createTag(QStringLiteral(" v1 "), std::nullopt, done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Tag criada: v1"));
    ASSERT_TRUE(finish([&](auto done) { model.refs().createTag(QStringLiteral("v1"), QStringLiteral("again"), done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Tag 'v1' já existe"));
    ASSERT_TRUE(finish([&](auto done) { model.refs().mergeBranch(QStringLiteral("nope"), done); }));
    EXPECT_TRUE(model.toastMessage()->startsWith(QStringLiteral("Merge falhou: Git: ")));
    // The file exists neither on disk nor in the index, so git refuses it. A staging failure is
    // read from errorMessage, unlike the failed merge above, which is a toast.
    ASSERT_TRUE(finish([&](auto done) { model.staging().stageFiles({{"missing", GitFileStatusKind::modified, {}}}, done); }));
    EXPECT_TRUE(model.errorMessage() && model.errorMessage()->startsWith(QStringLiteral("Git: ")));
}

TEST(GitViewModelHistory, SelectingACommitShowsOnlyTheNewestDetail)
{
    Repo repo;
    repo.commitFile("b.txt", "b\n", "second");
    GitViewModel model(repo.path());
    load(model);
    ASSERT_EQ(model.history().commits().size(), 2);
    // Commits are listed newest first, so index 0 is "second".
    const QString newest = model.history().commits()[0].id;
    const QString oldest = model.history().commits()[1].id;
    // Both selections are made without returning to the event loop, so the first cannot have been
    // answered when the second replaces it. A late answer for the older commit must not be shown.
    model.history().setSelectedCommitId(oldest);
    model.history().setSelectedCommitId(newest);
    ASSERT_TRUE(waitUntil([&] { return !model.history().isLoadingDetail(); }));
    ASSERT_TRUE(model.history().commitDetail());
    EXPECT_EQ(model.history().commitDetail()->hash, newest);
    // The search ignores case: "SECOND" finds the commit "second" and leaves out "first".
    model.history().setSearchQuery(QStringLiteral("SECOND"));
    EXPECT_EQ(model.history().filteredCommits().size(), 1);
}

TEST(GitViewModelRemote, ARemoteAskingForCredentialsFailsAtOnce)
{
    LoopbackHttpServer server;
    // Each request gets a 401 with a Basic challenge, at which git would normally ask for a user
    // name and wait for someone to type it.
    server.setHandler([](const HttpRequest &) {
        HttpReply reply = HttpReply::text(401, "auth");
        reply.headers.append(std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"git\""));
        return reply;
    });
    Repo repo;
    git(repo.path(), {"remote", "add", "origin", server.url("/repo.git").toString()});
    GitViewModel model(repo.path());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(finish([&](auto done) { model.refs().fetch(false, done); }));
    // The bound is below the 20 s that finish allows, so a fetch that stalls for a while before
    // failing is caught too.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(model.toastIsError());
    EXPECT_TRUE(model.toastMessage()->startsWith(QStringLiteral("Fetch falhou: Git: "))) << model.toastMessage()->toStdString();
    // At least one request must have arrived, which shows that the failure followed the server's
    // answer and not an earlier error.
    EXPECT_GE(server.requestCount(), 1);
}
