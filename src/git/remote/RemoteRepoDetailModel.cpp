#include "git/remote/RemoteRepoDetailModel.h"

#include "git/remote/RemoteExplorerViewModel.h"

namespace orv {

RemoteRepoDetailModel::RemoteRepoDetailModel(RemoteExplorerViewModel &hub) : m_hub(hub) {}
RemoteRepoDetailModel::~RemoteRepoDetailModel() = default;

void RemoteRepoDetailModel::setShowingDetail(bool showing) { m_isShowingDetail = showing; Q_EMIT changed(); }
void RemoteRepoDetailModel::openRepoDetail(const RemoteRepository &repo) { m_selectedRepo = repo; m_isShowingDetail = true; Q_EMIT changed(); }
void RemoteRepoDetailModel::loadFileTree(const QString &) {}
void RemoteRepoDetailModel::navigateToDirectory(const RemoteFileNode &) {}
void RemoteRepoDetailModel::navigateBack() {}
void RemoteRepoDetailModel::navigateToRoot() {}
void RemoteRepoDetailModel::loadFileContent(const RemoteFileNode &) {}
void RemoteRepoDetailModel::loadPullRequests() {}
void RemoteRepoDetailModel::loadIssues() {}

} // namespace orv
