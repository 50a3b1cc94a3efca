#pragma once
// The agent's git backend: a plan's git actions run on the run's own worker, straight
// on a service of the run's folder, through the writes the git tab uses; nothing waits
// for the GUI thread. Once they have run, `repositoryChanged` (when given) is called on
// the GUI thread with the folder, so that the git tabs showing it reload.
#include "agent/ExecutorServices.h"

#include <functional>

namespace orv {

class GitActionBackend final : public GitActionRunning {
public:
    using RepositoryChanged = std::function<void(const QString &repository)>;
    explicit GitActionBackend(RepositoryChanged repositoryChanged = {});

    QList<ActionOutcome> execute(const QList<GitAction> &actions, const QString &repository,
                                 const CancellationToken &cancel) override;

private:
    RepositoryChanged m_repositoryChanged;
};

} // namespace orv
