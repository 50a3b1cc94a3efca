/*
 * Hands a plan's git actions to GitActionExecutor, turns each result into an outcome in the same
 * order, and then posts one notice for the whole batch.
 */
#include "agent/GitActionBackend.h"

#include "git/GitActionExecutor.h"
#include "git/GitService.h"

#include <QCoreApplication>

namespace orv {

GitActionBackend::GitActionBackend(RepositoryChanged repositoryChanged)
    : m_repositoryChanged(std::move(repositoryChanged))
{
}

QList<ActionOutcome> GitActionBackend::execute(const QList<GitAction> &actions, const QString &repository,
                                               const CancellationToken &cancel)
{
    const QList<GitActionResult> results = GitActionExecutor::execute(actions, GitService(repository), cancel);
    QList<ActionOutcome> outcomes;
    outcomes.reserve(results.size());
    for (const GitActionResult &result : results)
        outcomes.append({result.success, result.message, std::nullopt});
    // Posted, never awaited: the run goes on while the tabs reload.
    if (m_repositoryChanged && !actions.isEmpty()) {
        // The lambda holds copies of the callback and the folder because it runs later, when this
        // call has already returned. Without an application object there is no event loop to post
        // to, so the notice is dropped.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [changed = m_repositoryChanged, repository] { changed(repository); },
                                      Qt::QueuedConnection);
    }
    return outcomes;
}

} // namespace orv
