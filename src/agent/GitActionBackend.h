#pragma once
// The agent's git backend: a plan's git actions run on a fresh repository model of the
// run's folder, on the GUI thread, through the operations the git tab uses. The run's
// worker waits for the results; a cancel stops the wait.
#include "agent/ExecutorServices.h"

namespace orv {

class GitActionBackend final : public GitActionRunning {
public:
    QList<ActionOutcome> execute(const QList<GitAction> &actions, const QString &repository,
                                 const CancellationToken &cancel) override;
};

} // namespace orv
