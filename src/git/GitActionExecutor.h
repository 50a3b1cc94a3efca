#pragma once
// Runs the git actions of an approved plan on a repository's service, each through the
// git write the git tab's own control makes, and reports one result per action, in
// order. Blocking, on the calling thread (the run's worker); it touches no view model.
// A failed action does not stop the rest; once `cancel` is set the actions not yet
// started report "Cancelado" without running (one already running ends as git ends).
#include "models/AgentPlan.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QString>

namespace orv {

class GitService;

struct GitActionResult {
    GitAction action;
    bool success = false;
    QString message;
    bool operator==(const GitActionResult &) const = default;
};

namespace GitActionExecutor {

QList<GitActionResult> execute(const QList<GitAction> &actions, const GitService &service,
                               const CancellationToken &cancel = {});

// The "files" parameter read as names: a bracketed list or one name.
QStringList parseFileList(const QString &value);

} // namespace GitActionExecutor

} // namespace orv
