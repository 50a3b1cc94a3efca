/*
 * Passes branch clean-up requests and the speed diagnosis to the repository's workers and brings
 * the results back. The three branch calls keep no state and give git's result, error or not,
 * straight to the caller's answer function. Only the diagnosis stores something: its last report
 * and a running flag.
 */
#include "git/GitUpkeepModel.h"

#include "git/GitService.h"
#include "git/GitViewModel.h"

namespace orv {

GitUpkeepModel::GitUpkeepModel(GitViewModel &repository) : m_repository(repository) {}

const QString &GitUpkeepModel::repoPath() const
{
    // Asked of the repository each time instead of being stored, so it is right after a
    // relocation.
    return m_repository.repoPath();
}

void GitUpkeepModel::mergedBranchesList(const QString &target, std::function<void(GitResult<QStringList>)> answer)
{
    // The bool is ignored, so a list read before a relocation is still answered.
    m_repository.run<GitResult<QStringList>>([target](const GitService &s) { return s.mergedBranches(target); },
                                             [answer](GitResult<QStringList> result, bool) { answer(std::move(result)); });
}

void GitUpkeepModel::branchAgeList(std::function<void(GitResult<QList<GitBranchAge>>)> answer)
{
    m_repository.run<GitResult<QList<GitBranchAge>>>([](const GitService &s) { return s.branchesByAge(); },
                                                     [answer](GitResult<QList<GitBranchAge>> result, bool) {
                                                         answer(std::move(result));
                                                     });
}

void GitUpkeepModel::deleteBranchDirect(const QString &name, std::function<void(GitResult<void>)> answer)
{
    m_repository.run<GitResult<void>>([name](const GitService &s) { return s.deleteBranch(name, false); },
                                      [answer](GitResult<void> result, bool) { answer(std::move(result)); });
}

void GitUpkeepModel::runPerformanceAnalysis(Done done)
{
    m_isRunningPerf = true;
    Q_EMIT perfChanged();
    m_repository.run<GitPerfReport>([](const GitService &s) { return s.runPerformance(); },
                                    [this, done](GitPerfReport report, bool) {
                                        // Report and flag change before the one signal, so a
                                        // listener finds the new report with the run already over.
                                        m_perfReport = report;
                                        m_isRunningPerf = false;
                                        Q_EMIT perfChanged();
                                        GitViewModel::finish(done);
                                    });
}

} // namespace orv

#include "moc_GitUpkeepModel.cpp"
