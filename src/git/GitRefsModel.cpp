/*
 * Keeps the branches, tags, stashes and upstream state of the shown repository and starts the git
 * actions on them. A load hands GitViewModel::run() a read on the service and a callback; the
 * callback stores the result and signals it only while it is still current, then finishes the
 * caller's Done. Actions go to runWrite(), but a push to a protected branch, a forced branch
 * deletion and a hard reset first go through raise(), which receives the write as a continuation.
 * The stash list loaded here also supplies the commit that goes with an index when a stash is
 * popped, dropped or shown.
 */
#include "git/GitRefsModel.h"

#include "git/GitDestructiveAction.h"
#include "git/GitService.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "git/GitWrites.h"

#include <QPointer>

namespace orv {

namespace {

// An index alone is not stable: after a new stash the old stash@{0} is stash@{1}, while its commit
// stays the same. Callers pass both. The result is empty when the loaded list has no such index.
QString refsStashCommit(const QList<GitStash> &stashes, qint64 index)
{
    for (const GitStash &stash : stashes) {
        if (stash.id == index)
            return stash.commitHash;
    }
    return {};
}

} // namespace

GitRefsModel::GitRefsModel(GitViewModel &repository) : m_repository(repository) {}

GitRefsModel::~GitRefsModel() = default;

QList<GitBranch> GitRefsModel::localBranches() const
{
    QList<GitBranch> out;
    for (const GitBranch &branch : m_branches) {
        if (!branch.isRemote)
            out.append(branch);
    }
    return out;
}

QList<GitBranch> GitRefsModel::remoteBranches() const
{
    QList<GitBranch> out;
    for (const GitBranch &branch : m_branches) {
        if (branch.isRemote)
            out.append(branch);
    }
    return out;
}

void GitRefsModel::clear()
{
    m_branches.clear();
    m_tags.clear();
    m_stashes.clear();
    m_aheadBehind.reset();
    m_hasUpstream = false;
    m_currentBranch.clear();
    // m_loadingStashDetails is left alone: each load under way takes its own index out when its
    // callback runs.
    m_stashDetailsCache.clear();
    Q_EMIT refsChanged();
    Q_EMIT branchStateChanged();
    Q_EMIT stashDetailsChanged();
}

void GitRefsModel::dropStashDetails()
{
    // The cache goes by index, and indexes shift when a stash is added or removed, so a kept entry
    // could show the files of another stash.
    m_stashDetailsCache.clear();
    Q_EMIT stashDetailsChanged();
}

// ---- Loads --------------------------------------------------------------------------

void GitRefsModel::loadBranches(Done done)
{
    m_repository.run<GitResult<QList<GitBranch>>>(
        [](const GitService &s) { return s.branches(); },
        [this, done](GitResult<QList<GitBranch>> result, bool current) {
            // A result that is no longer current changes nothing and shows nothing. A current
            // failure leaves the previous list in place and shows a toast. Done is finished in
            // each case, so a caller that chains loads is not left waiting.
            if (current) {
                if (result) {
                    m_branches = *result;
                    Q_EMIT refsChanged();
                } else {
                    m_repository.showToast(
                        QStringLiteral("Falha ao carregar branches: ") + result.error().description(), true);
                }
            }
            GitViewModel::finish(done);
        });
}

void GitRefsModel::loadTags(Done done)
{
    m_repository.run<GitResult<QList<GitTag>>>(
        [](const GitService &s) { return s.tags(); },
        [this, done](GitResult<QList<GitTag>> result, bool current) {
            if (current) {
                if (result) {
                    m_tags = *result;
                    Q_EMIT refsChanged();
                } else {
                    m_repository.showToast(QStringLiteral("Falha ao carregar tags: ") + result.error().description(),
                                           true);
                }
            }
            GitViewModel::finish(done);
        });
}

void GitRefsModel::loadStashes(Done done)
{
    m_repository.run<GitResult<QList<GitStash>>>(
        [](const GitService &s) { return s.stashes(); },
        [this, done](GitResult<QList<GitStash>> result, bool current) {
            if (current) {
                if (result) {
                    m_stashes = *result;
                    Q_EMIT refsChanged();
                } else {
                    m_repository.showToast(
                        QStringLiteral("Falha ao carregar stashes: ") + result.error().description(), true);
                }
            }
            GitViewModel::finish(done);
        });
}

void GitRefsModel::loadCurrentBranch(bool background, Done done)
{
    m_repository.run<GitResult<QString>>([background](const GitService &s) { return s.currentBranch(background); },
                                         [this, done](GitResult<QString> result, bool current) {
                                             if (current) {
                                                 // A failed read clears the name instead of keeping
                                                 // the old one; push() then refuses, because it could
                                                 // not tell whether the branch is protected.
                                                 m_currentBranch = result.value_or(QString());
                                                 Q_EMIT branchStateChanged();
                                             }
                                             GitViewModel::finish(done);
                                         });
}

void GitRefsModel::loadAheadBehind(bool background, Done done)
{
    using AB = std::optional<std::pair<qint64, qint64>>;
    m_repository.run<AB>([background](const GitService &s) { return s.aheadBehind(std::nullopt, background); },
                         [this, done](AB result, bool current) {
                             if (current) {
                                 // Both fields come from the same result, so they cannot disagree:
                                 // without a pair there are no counts and no upstream.
                                 m_aheadBehind = result;
                                 m_hasUpstream = result.has_value();
                                 Q_EMIT branchStateChanged();
                             }
                             GitViewModel::finish(done);
                         });
}

// ---- Remote and branches ------------------------------------------------------------

void GitRefsModel::push(Done done)
{
    const QString branch = m_currentBranch;
    // Before the first status read the branch is unknown, and with it whether it is
    // protected: pushing then would skip the question.
    if (branch.isEmpty()) {
        m_repository.setErrorMessage(QStringLiteral("Push falhou: a branch atual ainda não foi lida."));
        GitViewModel::finish(done);
        return;
    }
    if (GitProtectedBranches::isProtected(branch)) {
        // The write lives only in the continuation, which brings a Done of its own. The caller's
        // Done is finished as soon as the question has been raised, so it does not mean that the
        // push ran.
        m_repository.raise({GitDestructiveAction::PushToProtected{branch}},
                           [this](Done after) { m_repository.runWrite(GitWrites::push(), std::move(after)); });
        GitViewModel::finish(done);
        return;
    }
    m_repository.runWrite(GitWrites::push(), std::move(done));
}

void GitRefsModel::pull(Done done)
{
    m_repository.runWrite(GitWrites::pull(), std::move(done));
}

void GitRefsModel::pullRebase(Done done)
{
    m_repository.runWrite(GitWrites::pullRebase(), std::move(done));
}

void GitRefsModel::fetch(bool prune, Done done)
{
    m_repository.runWrite(GitWrites::fetch(prune), std::move(done));
}

void GitRefsModel::checkoutBranch(const QString &branch, Done done)
{
    m_repository.runWrite(GitWrites::checkoutBranch(branch), std::move(done));
}

void GitRefsModel::checkoutTag(const QString &tag, Done done)
{
    m_repository.runWrite(GitWrites::checkoutTag(tag), std::move(done));
}

void GitRefsModel::createBranch(const QString &name, Done done)
{
    m_repository.runWrite(GitWrites::createBranch(name), std::move(done));
}

void GitRefsModel::deleteBranch(const QString &name, bool force, Done done)
{
    // Only the forced form is put to the user. As with a protected push, done then ends with the
    // raising of the question, and the deletion reports to the continuation's own Done.
    if (!force) {
        m_repository.runWrite(GitWrites::deleteBranch(name, false), std::move(done));
        return;
    }
    m_repository.raise({GitDestructiveAction::ForceDeleteBranch{name}}, [this, name](Done after) {
        m_repository.runWrite(GitWrites::deleteBranch(name, true), std::move(after));
    });
    GitViewModel::finish(done);
}

void GitRefsModel::mergeBranch(const QString &branch, Done done)
{
    m_repository.runWrite(GitWrites::merge(branch), std::move(done));
}

void GitRefsModel::rebaseBranch(const QString &branch, Done done)
{
    m_repository.runWrite(GitWrites::rebase(branch), std::move(done));
}

void GitRefsModel::rebaseAbort(Done done)
{
    m_repository.runWrite(GitWrites::rebaseAbort(), std::move(done));
}

// ---- Reset, revert, cherry-pick -----------------------------------------------------

void GitRefsModel::resetHard(const QString &hash, Done done)
{
    // The dirty flag comes from a fresh status, not from the last refresh.
    QPointer<GitRefsModel> self(this);
    // The status load ends later, and the model may be gone by then, hence the guarded pointer.
    m_repository.staging().loadStatus(false, [self, hash, done] {
        if (!self)
            return;
        // Used twice: it goes into the question the user sees, and on to performResetHard() as the
        // state that was agreed to.
        const bool dirty = self->m_repository.staging().isDirty();
        GitRefsModel *refs = self.data();
        refs->m_repository.raise({GitDestructiveAction::ResetHard{hash, dirty}}, [refs, hash, dirty](Done after) {
            refs->performResetHard(hash, dirty, std::move(after));
        });
        GitViewModel::finish(done);
    });
}

// Second half of resetHard(), entered from the confirmation. Say the user confirmed on a clean
// tree and a file was edited meanwhile: the new status is not empty, confirmedDirty is false, and
// the question is raised again with the dirty flag set. Confirming that one comes back here with
// confirmedDirty true, so it goes on to the write and does not ask a third time.
void GitRefsModel::performResetHard(const QString &hash, bool confirmedDirty, Done done)
{
    // Read the status again before running: changes made since the confirmation was
    // shown would be lost without warning, so they raise it again.
    using Status = GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>>;
    m_repository.run<Status>(
        [](const GitService &s) { return s.status(); },
        [this, hash, confirmedDirty, done](Status status, bool current) {
            // A status that is no longer current says nothing about what is shown now, so the
            // reset is given up and only done is finished.
            if (!current) {
                GitViewModel::finish(done);
                return;
            }
            const bool dirty = status && (!status->first.isEmpty() || !status->second.isEmpty());
            if (dirty && !confirmedDirty) {
                // dirty can be true only when the status was read, which is what allows the access
                // to its lists here. Handing them to the staging model brings its lists in line
                // with the state the new question speaks of.
                m_repository.staging().setStatus(status->first, status->second);
                m_repository.raise({GitDestructiveAction::ResetHard{hash, true}}, [this, hash](Done after) {
                    performResetHard(hash, true, std::move(after));
                });
                GitViewModel::finish(done);
                return;
            }
            m_repository.runWrite(GitWrites::resetHard(hash), done);
        });
}

void GitRefsModel::resetSoft(const QString &hash, Done done)
{
    m_repository.runWrite(GitWrites::resetSoft(hash), std::move(done));
}

void GitRefsModel::resetMixed(const QString &hash, Done done)
{
    m_repository.runWrite(GitWrites::resetMixed(hash), std::move(done));
}

void GitRefsModel::revertCommit(const QString &hash, Done done)
{
    m_repository.runWrite(GitWrites::revert(hash), std::move(done));
}

void GitRefsModel::cherryPick(const QString &hash, Done done)
{
    m_repository.runWrite(GitWrites::cherryPick(hash), std::move(done));
}

// ---- Tags and stashes ---------------------------------------------------------------

void GitRefsModel::createTag(const QString &name, const std::optional<QString> &message, Done done)
{
    // Only spaces and tabs are cut, and only at the ends: " v1.0 " becomes "v1.0". The trimmed
    // name is the one compared, shown and created.
    QString trimmed = name;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    if (trimmed.isEmpty()) {
        m_repository.showToast(QStringLiteral("Nome da tag vazio"), true);
        GitViewModel::finish(done);
        return;
    }
    // An exact, case-sensitive comparison with the tags last loaded by loadTags(); it answers at
    // once, without starting a write.
    for (const GitTag &tag : std::as_const(m_tags)) {
        if (tag.name == trimmed) {
            m_repository.showToast(QStringLiteral("Tag '") + trimmed + QStringLiteral("' já existe"), true);
            GitViewModel::finish(done);
            return;
        }
    }
    m_repository.runWrite(GitWrites::createTag(trimmed, message), std::move(done));
}

void GitRefsModel::stashSave(const std::optional<QString> &message, Done done)
{
    m_repository.runWrite(GitWrites::stashSave(message), std::move(done));
}

void GitRefsModel::stashPop(qint64 index, Done done)
{
    m_repository.runWrite(GitWrites::stashPop(index, refsStashCommit(m_stashes, index)), std::move(done));
}

void GitRefsModel::stashDrop(qint64 index, Done done)
{
    m_repository.runWrite(GitWrites::stashDrop(index, refsStashCommit(m_stashes, index)), std::move(done));
}

void GitRefsModel::loadStashDetails(qint64 index, bool force, Done done)
{
    // A cached entry finishes without a signal, since nothing changed. With force the read runs
    // anyway and its result replaces the entry.
    if (!force && m_stashDetailsCache.contains(index)) {
        GitViewModel::finish(done);
        return;
    }
    // Marked and announced before the read starts, so a view can already show the stash as
    // loading.
    m_loadingStashDetails.insert(index);
    Q_EMIT stashDetailsChanged();
    // Looked up before the read and captured by value, so the read neither touches the model's
    // list nor depends on a reload of it in the meantime.
    const QString commit = refsStashCommit(m_stashes, index);
    m_repository.run<GitStashDetails>([index, commit](const GitService &s) { return s.stashShow(index, commit); },
                                      [this, index, done](GitStashDetails details, bool current) {
                                          if (current)
                                              m_stashDetailsCache.insert(index, details);
                                          // Outside the test for current: a dropped result must
                                          // also release the index, or the stash would stay marked
                                          // as loading. The removal comes before the signal, so
                                          // listeners see the final state.
                                          m_loadingStashDetails.remove(index);
                                          Q_EMIT stashDetailsChanged();
                                          GitViewModel::finish(done);
                                      });
}

} // namespace orv

#include "moc_GitRefsModel.cpp"
