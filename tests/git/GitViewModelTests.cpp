#include "git/GitService.h"
#include "git/GitViewModel.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "support/LoopbackHttpServer.h"
#include "GitPrinters.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

void load(GitViewModel &model)
{
    ASSERT_TRUE(finish([&](auto done) { model.initialLoad(done); }));
}

} // namespace

TEST(GitViewModelReload, LoadsARepositoryAndSaysWhenAFolderIsNone)
{
    Repo repo;
    repo.addOrigin();
    writeFile(repo.file("new file.txt"), "n\n");
    GitViewModel model(repo.path());
    load(model);
    EXPECT_TRUE(model.isGitRepo());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.currentBranch(), QStringLiteral("main"));
    EXPECT_EQ(model.commits().size(), 1);
    EXPECT_FALSE(model.hasMoreCommits());
    EXPECT_EQ(model.aheadBehind(), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_EQ(model.unstagedFiles(), (QList<GitFileStatus>{{"new file.txt", GitFileStatusKind::untracked, {}}}));
    EXPECT_EQ(model.localBranches().size(), 1);
    EXPECT_EQ(model.remoteBranches().size(), 1);

    QTemporaryDir plain;
    GitViewModel none(plain.path());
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
    QObject::connect(&model, &GitViewModel::refsChanged, &model, [&] {
        if (refreshed || !model.isLoading() || model.localBranches().isEmpty())
            return;
        refreshed = true;
        git(repo.path(), {QStringLiteral("branch"), QStringLiteral("later")});
        model.refreshAll([&] {
            for (const GitBranch &branch : model.localBranches())
                sawBranch = sawBranch || branch.name == QStringLiteral("later");
        });
    });
    model.initialLoad();
    ASSERT_TRUE(waitUntil([&] { return refreshed && !model.isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return sawBranch; }, 5000)) << "the refresh answered with the older read";
}

TEST(GitViewModelGate, PushToAProtectedBranchWaitsForTheConfirmationOfThatAction)
{
    Repo repo;
    const QString origin = repo.addOrigin();
    repo.commitFile("two.txt", "2\n", "second");
    GitViewModel model(repo.path());
    load(model);
    ASSERT_TRUE(finish([&](auto done) { model.push(done); }));
    ASSERT_TRUE(model.pendingDestructive());
    EXPECT_EQ(model.pendingDestructive()->title(), QStringLiteral("Push direto em branch protegida 'main'"));
    EXPECT_FALSE(model.toastMessage());
    const QString head = git(repo.path(), {"rev-parse", "HEAD"});
    EXPECT_NE(git(origin, {"rev-parse", "main"}), head) << "nothing pushed before the confirmation";

    // A confirmation of another action than the one waiting runs nothing.
    model.confirmPendingDestructive(GitDestructiveAction{GitDestructiveAction::ForceDeleteBranch{"x"}});
    ASSERT_TRUE(model.pendingDestructive());
    model.confirmPendingDestructive(*model.pendingDestructive());
    EXPECT_FALSE(model.pendingDestructive()) << "cleared before the push runs";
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
    const QString head = git(repo.path(), {"rev-parse", "HEAD"});
    ASSERT_TRUE(finish([&](auto done) { model.resetHard(head, done); }));
    ASSERT_TRUE(model.pendingDestructive());
    EXPECT_TRUE(model.pendingDestructive()->explanation().contains(QStringLiteral("mudanças não commitadas")));
    ASSERT_TRUE(finish([&](auto done) { model.relocate(other.path(), done); }));
    EXPECT_FALSE(model.pendingDestructive());
    model.confirmPendingDestructive();
    QCoreApplication::processEvents();
    QFile file(repo.file("readme.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("unsaved work\n"));
    EXPECT_EQ(model.repoPath(), other.path());
    EXPECT_EQ(model.commits().size(), 1);
}

TEST(GitViewModelOperations, APushBeforeTheBranchIsKnownPushesNothing)
{
    Repo repo;
    GitViewModel model(repo.path());
    ASSERT_TRUE(model.currentBranch().isEmpty()) << "the first read is still on its way";
    ASSERT_TRUE(finish([&](auto done) { model.push(done); }));
    EXPECT_FALSE(model.pendingDestructive().has_value());
    ASSERT_TRUE(model.errorMessage().has_value());
    EXPECT_EQ(*model.errorMessage(), QStringLiteral("Push falhou: a branch atual ainda não foi lida."));
}

TEST(GitViewModelOperations, StageCommitTagAndToasts)
{
    Repo repo;
    writeFile(repo.file("-n"), "dash\n");
    GitViewModel model(repo.path());
    load(model);
    ASSERT_TRUE(finish([&](auto done) { model.stagePaths({"-n"}, done); }));
    EXPECT_EQ(model.stagedFiles(), (QList<GitFileStatus>{{"-n", GitFileStatusKind::added, {}}}));

    model.setCommitMessage(QStringLiteral(" \n "));
    ASSERT_TRUE(finish([&](auto done) { model.commitChanges(done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Mensagem de commit vazia"));
    EXPECT_TRUE(model.toastIsError());

    const QString message = QString(100, u'x');
    model.setCommitMessage(message);
    ASSERT_TRUE(finish([&](auto done) { model.commitChanges(done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Commit criado: ") + QString(40, u'x'));
    EXPECT_TRUE(model.commitMessage().isEmpty());
    EXPECT_EQ(model.commits().size(), 2) << "the toast comes after the reload";

    ASSERT_TRUE(finish([&](auto done) { model.createTag(QStringLiteral(" v1 "), std::nullopt, done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Tag criada: v1"));
    ASSERT_TRUE(finish([&](auto done) { model.createTag(QStringLiteral("v1"), QStringLiteral("again"), done); }));
    EXPECT_EQ(model.toastMessage(), QStringLiteral("Tag 'v1' já existe"));
    ASSERT_TRUE(finish([&](auto done) { model.mergeBranch(QStringLiteral("nope"), done); }));
    EXPECT_TRUE(model.toastMessage()->startsWith(QStringLiteral("Merge falhou: Git: ")));
    ASSERT_TRUE(finish([&](auto done) { model.stageFiles({{"missing", GitFileStatusKind::modified, {}}}, done); }));
    EXPECT_TRUE(model.errorMessage() && model.errorMessage()->startsWith(QStringLiteral("Git: ")));
}

TEST(GitViewModelHistory, SelectingACommitShowsOnlyTheNewestDetail)
{
    Repo repo;
    repo.commitFile("b.txt", "b\n", "second");
    GitViewModel model(repo.path());
    load(model);
    ASSERT_EQ(model.commits().size(), 2);
    const QString newest = model.commits()[0].id;
    const QString oldest = model.commits()[1].id;
    model.setSelectedCommitId(oldest);
    model.setSelectedCommitId(newest);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoadingDetail(); }));
    ASSERT_TRUE(model.commitDetail());
    EXPECT_EQ(model.commitDetail()->hash, newest);
    model.setSearchQuery(QStringLiteral("SECOND"));
    EXPECT_EQ(model.filteredCommits().size(), 1);
}

TEST(GitViewModelRemote, ARemoteAskingForCredentialsFailsAtOnce)
{
    LoopbackHttpServer server;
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
    ASSERT_TRUE(finish([&](auto done) { model.fetch(false, done); }));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(model.toastIsError());
    EXPECT_TRUE(model.toastMessage()->startsWith(QStringLiteral("Fetch falhou: Git: "))) << model.toastMessage()->toStdString();
    EXPECT_GE(server.requestCount(), 1);
}
