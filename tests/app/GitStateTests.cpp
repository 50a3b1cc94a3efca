/*
 * Checks the life of a git tab's model and which models a repository reload reaches. The first
 * test follows one tab from opening to closing, using one lookup that creates the model and
 * another that just finds it. The second builds two real repositories with the git program, loads
 * a model for each, commits to both and reloads one. Each model has to finish its first load
 * before the reload, or the commit counts would prove nothing.
 */
#include "app/GitState.h"
#include "app/TabListState.h"
#include "git/AgentReviewModel.h"
#include "git/GitContextBuilder.h"
#include "git/GitHistoryModel.h"
#include "git/GitViewModel.h"

#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

#include "AppStateFixture.h"

using namespace orv;
using orv::test::AppStateTest;

TEST_F(AppStateTest, AGitTabsModelIsMadeOnUseFollowsTheFolderAndGoesWithTheTab)
{
    const auto state = start();
    // Built on the lookup that doesn't create, so asking for a tab's context can't bring a model
    // into being.
    const GitTabModels models{[&](const QUuid &id) { return state->git().existingGitViewModel(id); }};
    const QString first = folder(QStringLiteral("first"));
    const QString second = folder(QStringLiteral("second"));
    state->openTab(TabMode::git, first, true);
    const QUuid tabId = *state->activeTabId();
    EXPECT_EQ(state->git().existingGitViewModel(tabId), nullptr);
    // A QPointer becomes null when its object is destroyed, which lets the last check see the
    // deletion.
    QPointer<GitViewModel> model = state->git().gitViewModel(tabId);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->repoPath(), first);
    EXPECT_TRUE(GitContextBuilder::blockForTab(tabId, &models).startsWith(
        QStringLiteral("=== CONTEXTO GIT ===\nRepositório: ") + first));

    state->modifyActiveTab([&](TerminalTab &tab) { tab.currentDirectory = second; });
    // The model is kept and pointed at the new folder, so pointers to it stay valid when the tab
    // changes directory.
    EXPECT_EQ(state->git().gitViewModel(tabId), model.data());
    EXPECT_EQ(model->repoPath(), second);

    state->git().openAgentReview(tabId);
    ASSERT_NE(state->git().agentReviewModel(), nullptr);
    EXPECT_EQ(state->git().agentReviewModel()->subtitle(), QStringLiteral("second"));
    state->git().closeAgentReview();
    EXPECT_EQ(state->git().agentReviewModel(), nullptr);

    state->closeTab(tabId, true);
    EXPECT_EQ(state->git().existingGitViewModel(tabId), nullptr);
    EXPECT_TRUE(GitContextBuilder::blockForTab(tabId, &models).isEmpty());
    // An object released with deleteLater lives until its posted event is handled. No event loop
    // runs here, so those events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model);
}

namespace {

// Identity and signing are passed on the command line, so commits work whatever the user's own git
// configuration holds.
void gitIn(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/usr/bin/git"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Ana"), QStringLiteral("-c"),
                              QStringLiteral("user.email=ana@example.com"), QStringLiteral("-c"),
                              QStringLiteral("commit.gpgsign=false")}
                      + args);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << args.join(u' ').toStdString();
}

void commitIn(const QString &folder, const QString &message)
{
    // Allowing empty commits lets the history grow by one without touching a file.
    gitIn(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), message});
}

} // namespace

TEST_F(AppStateTest, AChangeOfARepositoryFromOutsideReloadsTheTabsThatShowIt)
{
    const auto state = start();
    const QString repo = folder(QStringLiteral("repo"));
    gitIn(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    commitIn(repo, QStringLiteral("first"));
    // The tab shows a subfolder while the reload below names the root, so tabs must be matched by
    // repository and not by equal paths.
    const QString inside = folder(QStringLiteral("repo/src"));
    const QString other = folder(QStringLiteral("other"));
    gitIn(other, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    commitIn(other, QStringLiteral("first"));

    state->openTab(TabMode::git, inside, true);
    GitViewModel *shown = state->git().gitViewModel(*state->activeTabId());
    state->openTab(TabMode::git, other, true);
    GitViewModel *elsewhere = state->git().gitViewModel(*state->activeTabId());
    ASSERT_TRUE(shown && elsewhere && shown != elsewhere);
    for (GitViewModel *model : {shown, elsewhere}) {
        bool loaded = false;
        // The callback writes to a local of this loop pass, so the wait has to end before the next
        // pass begins.
        model->initialLoad([&] { loaded = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
    }
    ASSERT_EQ(shown->history().commits().size(), 1);

    commitIn(repo, QStringLiteral("second"));
    // This repository changes too: if it were reloaded by mistake, its count would become 2.
    commitIn(other, QStringLiteral("second"));
    state->git().reloadRepository(repo);
    // Checked before the event loop runs again, so the reload must mark its model as loading
    // within the call itself.
    EXPECT_FALSE(elsewhere->isLoading()) << "another repository is left alone";
    ASSERT_TRUE(shown->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->isLoading(); }, 20000));
    EXPECT_EQ(shown->history().commits().size(), 2);
    // Still the count from its first load, although two commits are now on disk.
    EXPECT_EQ(elsewhere->history().commits().size(), 1);
}
