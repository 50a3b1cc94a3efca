#pragma once
// The repository-changing operations that the git tab's controls and a plan's git
// actions share: the service call, the tab's success toast and the prefix of its failure
// text, so that both run the same git and say the same when it fails. Values; the call
// blocks (a worker's), the texts are for any thread.
#include "git/GitError.h"

#include <QString>

#include <functional>
#include <optional>

namespace orv {

class GitService;

struct GitWrite {
    std::function<GitResult<void>(const GitService &)> run;
    QString successToast;
    QString failurePrefix;

    QString failureText(const GitError &error) const { return failurePrefix + error.description(); }
};

namespace GitWrites {

GitWrite push();
GitWrite pull();
GitWrite pullRebase();
GitWrite fetch(bool prune);
GitWrite initRepo(const QString &initialBranch);
GitWrite checkoutBranch(const QString &branch);
GitWrite checkoutTag(const QString &tag);
GitWrite createBranch(const QString &name);
GitWrite deleteBranch(const QString &name, bool force);
GitWrite merge(const QString &branch);
GitWrite rebase(const QString &branch);
GitWrite rebaseAbort();
GitWrite resetHard(const QString &hash);
GitWrite stashSave(const std::optional<QString> &message);
// `commitHash` names the stash the list showed at `index` (empty: the index alone).
GitWrite stashPop(qint64 index, const QString &commitHash);
GitWrite stashDrop(qint64 index, const QString &commitHash);
// `name` as git gets it (the caller trims it).
GitWrite createTag(const QString &name, const std::optional<QString> &message);
GitWrite revert(const QString &hash);
GitWrite resetSoft(const QString &hash);
GitWrite resetMixed(const QString &hash);
GitWrite cherryPick(const QString &hash);
// The toast of a commit shows the first 40 characters of its message.
GitWrite commit(const QString &message);

} // namespace GitWrites

} // namespace orv
