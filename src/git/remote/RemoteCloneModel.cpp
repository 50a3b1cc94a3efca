#include "git/remote/RemoteCloneModel.h"

#include "git/remote/RemoteExplorerViewModel.h"

namespace orv {

struct CloneRun {};

RemoteCloneModel::RemoteCloneModel(RemoteExplorerViewModel &hub) : m_hub(hub) {}
RemoteCloneModel::~RemoteCloneModel() = default;

void RemoteCloneModel::setSelectedForClone(const QSet<QString> &ids) { m_selectedForClone = ids; Q_EMIT changed(); }
void RemoteCloneModel::setShowingCloneSheet(bool showing) { m_isShowingCloneSheet = showing; Q_EMIT changed(); }
void RemoteCloneModel::setCloneBasePath(const QString &path) { m_cloneBasePath = path; Q_EMIT changed(); }
void RemoteCloneModel::toggleCloneSelection(const QString &) {}
void RemoteCloneModel::selectAllForClone() {}
void RemoteCloneModel::prepareClone() {}
bool RemoteCloneModel::createDirectory(const QString &) { return false; }
void RemoteCloneModel::startClone() {}
void RemoteCloneModel::cloneNext(const std::shared_ptr<CloneRun> &) {}
void RemoteCloneModel::finishRun() {}

} // namespace orv
