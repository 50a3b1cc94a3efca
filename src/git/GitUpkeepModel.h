#pragma once
// The upkeep part of a repository view model: the branch hygiene sheet's reads and its
// plain deletion, and the repository's speed diagnosis. Made and owned by its
// GitViewModel; GUI thread, git on the model's workers. The sheet's reads answer on the
// GUI thread with git's result and neither toast nor reload; none answers after the
// model is gone.
#include "git/GitError.h"
#include "git/GitRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

class GitViewModel;

class GitUpkeepModel : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    const QString &repoPath() const;
    const std::optional<GitPerfReport> &perfReport() const { return m_perfReport; }
    bool isRunningPerf() const { return m_isRunningPerf; }

    // The local branches merged into `target`.
    void mergedBranchesList(const QString &target, std::function<void(GitResult<QStringList>)> answer);
    void branchAgeList(std::function<void(GitResult<QList<GitBranchAge>>)> answer);
    // `git branch -d`: a branch that is not merged is refused.
    void deleteBranchDirect(const QString &name, std::function<void(GitResult<void>)> answer);
    // The diagnosis; its report replaces the last one (kept across relocations).
    void runPerformanceAnalysis(Done done = {});

Q_SIGNALS:
    void perfChanged(); // perfReport, isRunningPerf

private:
    friend class GitViewModel;
    explicit GitUpkeepModel(GitViewModel &repository);

    GitViewModel &m_repository;
    std::optional<GitPerfReport> m_perfReport;
    bool m_isRunningPerf = false;
};

} // namespace orv
