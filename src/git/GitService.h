#pragma once
// The git command runner bound to one repository folder, with one typed operation per
// git task. Every operation blocks its caller until git has ended, so it is called from
// a worker (GitViewModel does that); it keeps no state but the folder and may be used
// from several threads at once. Writes of one repository (across all services of the
// same folder) run one at a time; reads run side by side.
#include "git/GitError.h"
#include "git/GitRecords.h"
#include "git/GitRunner.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

namespace orv {

class GitService {
public:
    using BranchAge = GitBranchAge;

    explicit GitService(QString repoPath);
    const QString &repoPath() const { return m_repoPath; }

    // Trimmed standard output of git with `arguments` in the folder.
    [[nodiscard]] GitResult<QString> run(const QStringList &arguments, const GitRunOptions &options = {}) const;

    // ---- Reads ------------------------------------------------------------------
    [[nodiscard]] GitResult<QList<GitCommit>> log(qint64 skip, qint64 limit) const;
    [[nodiscard]] GitResult<QList<GitBranch>> branches() const;
    // Against the branch's upstream (HEAD's when none); none without one. Never fails.
    std::optional<std::pair<qint64, qint64>> aheadBehind(const std::optional<QString> &branch = {},
                                                         bool background = false) const;
    [[nodiscard]] GitResult<QList<GitTag>> tags() const;
    [[nodiscard]] GitResult<QList<GitStash>> stashes() const;
    // (staged, unstaged)
    [[nodiscard]] GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>> status(bool background = false) const;
    bool isGitRepository() const;
    [[nodiscard]] GitResult<QString> currentBranch(bool background = false) const;

    // ---- Writes -----------------------------------------------------------------
    [[nodiscard]] GitResult<void> commit(const QString &message) const;
    [[nodiscard]] GitResult<void> fetch(const QString &remote, bool prune) const;
    [[nodiscard]] GitResult<void> deleteBranch(const QString &name, bool force) const;
    [[nodiscard]] GitResult<void> createTag(const QString &name, const std::optional<QString> &message) const;
    [[nodiscard]] GitResult<void> stashSave(const std::optional<QString> &message) const;
    // A stash is named by its index, or by its commit when one is given (safer: the
    // list may have moved on since it was read).
    [[nodiscard]] GitResult<void> stashPop(qint64 index, const QString &commitHash = {}) const;
    [[nodiscard]] GitResult<void> stashDrop(qint64 index, const QString &commitHash = {}) const;
    [[nodiscard]] GitResult<void> stage(const QStringList &files) const;
    [[nodiscard]] GitResult<void> stageAll() const;
    [[nodiscard]] GitResult<void> unstage(const QStringList &files) const;
    [[nodiscard]] GitResult<void> unstageAll() const;
    [[nodiscard]] GitResult<void> push(const QString &remote = QStringLiteral("origin")) const;
    [[nodiscard]] GitResult<void> pull(const QString &remote = QStringLiteral("origin")) const;
    [[nodiscard]] GitResult<void> pullRebase(const QString &remote = QStringLiteral("origin")) const;
    [[nodiscard]] GitResult<void> initRepo(const QString &initialBranch) const;
    [[nodiscard]] GitResult<void> checkout(const QString &branch) const;
    [[nodiscard]] GitResult<void> createBranch(const QString &name, bool checkout = true) const;
    [[nodiscard]] GitResult<void> merge(const QString &branch) const;
    [[nodiscard]] GitResult<void> rebase(const QString &onto) const;
    [[nodiscard]] GitResult<void> rebaseAbort() const;
    [[nodiscard]] GitResult<void> resetHard(const QString &hash) const;
    [[nodiscard]] GitResult<void> resetSoft(const QString &hash) const;
    [[nodiscard]] GitResult<void> resetMixed(const QString &hash) const;
    [[nodiscard]] GitResult<void> revert(const QString &commitHash) const;
    [[nodiscard]] GitResult<void> cherryPick(const QString &commitHash) const;

    // ---- Changes ----------------------------------------------------------------
    [[nodiscard]] GitResult<GitCommitDetail> commitDetail(const QString &hash) const;
    [[nodiscard]] GitResult<QList<GitFileStatus>> commitFiles(const QString &hash) const;
    [[nodiscard]] GitResult<GitFileDiff> commitDiffForFile(const QString &hash, const QString &path) const;
    [[nodiscard]] GitResult<QString> diff(const std::optional<QString> &file, bool staged) const;
    [[nodiscard]] GitResult<GitFileDiff> diffForFile(const QString &path, bool staged) const;
    // "Stats:\n" + stat + "\n\nDiff:\n" + the staged patch cut after 6000 characters.
    [[nodiscard]] GitResult<QString> stagedDiffSummary() const;
    // Never fails: what cannot be read is empty.
    GitStashDetails stashShow(qint64 index, const QString &commitHash = {}) const;

    // ---- Upkeep -----------------------------------------------------------------
    [[nodiscard]] GitResult<QStringList> mergedBranches(const QString &target) const;
    [[nodiscard]] GitResult<QList<BranchAge>> branchesByAge() const;
    GitPerfReport runPerformance() const;

private:
    [[nodiscard]] GitResult<void> write(const QStringList &arguments, bool literalPaths = false) const;
    QString m_repoPath;
};

} // namespace orv
