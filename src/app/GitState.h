#pragma once
// The git engine's per-tab state: each git tab's repository view model, made on first
// use for the tab's folder (or the default folder), moved along when the tab's folder
// changes and dropped with the tab; and the review of an agent run's changes that the
// root view shows. GUI thread.
#include "git/CommitMessageClient.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class AgentReviewModel;
class ConfigStore;
class GitProgramNoticeStore;
class LLMSession;
class GitViewModel;
class StoreWriter;
class TabListState;

class GitState : public QObject {
    Q_OBJECT
public:
    // `llm` carries the commit-message requests; the notices of repositories' own
    // programs are kept in `baseDirectory` through `writer`.
    GitState(TabListState &tabs, ConfigStore &config, const LLMSession &llm, const QString &baseDirectory,
             StoreWriter &writer, QObject *parent = nullptr);
    ~GitState() override;

    // The tab's model, made on first use; when the tab's folder is no longer the
    // model's, the model is moved to it (and returned at once). None for an unknown tab.
    GitViewModel *gitViewModel(const QUuid &tabId);
    // The model when the tab has one; makes nothing.
    GitViewModel *existingGitViewModel(const QUuid &tabId) const;
    void dropTab(const QUuid &tabId);
    // Something outside the tabs changed the repository of `folder` (a plan's git step):
    // every git tab's model on it reloads — on the folder itself, one inside it or one
    // above it.
    void reloadRepository(const QString &folder);

    // The review of the changes an agent run left in a folder; none while no review is
    // shown.
    AgentReviewModel *agentReviewModel() const { return m_review.get(); }
    // A review of the tab's folder (working tree, untracked files included), loaded.
    void openAgentReview(const QUuid &tabId);
    void openAgentReviewOfFolder(const QString &folder);
    void closeAgentReview();

    // Which sets of a repository's own programs the git tab has named and the user has
    // acknowledged.
    GitProgramNoticeStore &programNotices() const { return *m_programNotices; }

    // The commit-message client of a provider and model, over the application's router.
    CommitMessageRouter commitMessageRouter() const;
    // The checked-out branch of a folder, read now (a short git call); none outside a
    // repository.
    static std::optional<QString> currentBranch(const QString &folder);

Q_SIGNALS:
    void agentReviewModelChanged();

private:
    TabListState &m_tabs;
    ConfigStore &m_config;
    const LLMSession &m_llm;
    std::unique_ptr<GitProgramNoticeStore> m_programNotices;
    QHash<QUuid, GitViewModel *> m_models; // children of this object
    std::unique_ptr<AgentReviewModel> m_review;
};

} // namespace orv
