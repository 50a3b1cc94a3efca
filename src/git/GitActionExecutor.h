#pragma once
// Runs the git actions of an approved plan on a repository view model, each through the
// operation the git tab's own control uses, and reports one result per action. GUI
// thread; `done` gets the results when the last action's operation has returned. When
// the model goes away mid-run the remaining actions fail and `done` still runs once.
#include "models/AgentPlan.h"

#include <QList>
#include <QString>

#include <functional>

namespace orv {

class GitViewModel;

struct GitActionResult {
    GitAction action;
    bool success = false;
    QString message;
    bool operator==(const GitActionResult &) const = default;
};

namespace GitActionExecutor {

void execute(const QList<GitAction> &actions, GitViewModel *viewModel,
             std::function<void(QList<GitActionResult>)> done);

// The "files" parameter read as names: a bracketed list or one name.
QStringList parseFileList(const QString &value);

} // namespace GitActionExecutor

} // namespace orv
