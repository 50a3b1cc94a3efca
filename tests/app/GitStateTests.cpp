#include "app/GitState.h"
#include "app/TabListState.h"
#include "git/AgentReviewModel.h"
#include "git/GitContextBuilder.h"
#include "git/GitViewModel.h"

#include <QPointer>

#include <gtest/gtest.h>

#include "AppStateFixture.h"

using namespace orv;
using orv::test::AppStateTest;

TEST_F(AppStateTest, AGitTabsModelIsMadeOnUseFollowsTheFolderAndGoesWithTheTab)
{
    const auto state = start();
    const QString first = folder(QStringLiteral("first"));
    const QString second = folder(QStringLiteral("second"));
    state->addGitTab(first, true);
    const QUuid tabId = *state->activeTabId();
    EXPECT_EQ(state->git().existingGitViewModel(tabId), nullptr);
    QPointer<GitViewModel> model = state->git().gitViewModel(tabId);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->repoPath(), first);
    EXPECT_TRUE(GitContextBuilder::blockForTab(tabId).startsWith(
        QStringLiteral("=== CONTEXTO GIT ===\nRepositório: ") + first));

    state->modifyActiveTab([&](TerminalTab &tab) { tab.currentDirectory = second; });
    EXPECT_EQ(state->git().gitViewModel(tabId), model.data());
    EXPECT_EQ(model->repoPath(), second);

    state->git().openAgentReview(tabId);
    ASSERT_NE(state->git().agentReviewModel(), nullptr);
    EXPECT_EQ(state->git().agentReviewModel()->subtitle(), QStringLiteral("second"));
    state->git().closeAgentReview();
    EXPECT_EQ(state->git().agentReviewModel(), nullptr);

    state->closeTab(tabId, true);
    EXPECT_EQ(state->git().existingGitViewModel(tabId), nullptr);
    EXPECT_TRUE(GitContextBuilder::blockForTab(tabId).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model);
}
