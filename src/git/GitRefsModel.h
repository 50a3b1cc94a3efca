#pragma once
// The refs part of a repository view model: the current branch with its distance to the
// upstream, the branches, tags and stashes, and the operations that move them (remote,
// checkout, branch, merge, rebase, reset, revert, cherry-pick, tag, stash). Made and owned
// by its GitViewModel; GUI thread, git on the model's workers. A write reloads the
// repository and says how it went in the toast; one that loses work waits on the model's
// confirmation gate.
#include "git/GitRecords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace orv {

class GitViewModel;

class GitRefsModel : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    ~GitRefsModel() override;

    const QString &currentBranch() const { return m_currentBranch; }
    const std::optional<std::pair<qint64, qint64>> &aheadBehind() const { return m_aheadBehind; }
    bool hasUpstream() const { return m_hasUpstream; }
    const QList<GitBranch> &branches() const { return m_branches; }
    const QList<GitTag> &tags() const { return m_tags; }
    const QList<GitStash> &stashes() const { return m_stashes; }
    const QHash<qint64, GitStashDetails> &stashDetailsCache() const { return m_stashDetailsCache; }
    const QSet<qint64> &loadingStashDetails() const { return m_loadingStashDetails; }
    // Derived, computed at each read.
    QList<GitBranch> localBranches() const;
    QList<GitBranch> remoteBranches() const;

    // A protected branch asks first; an unknown one (before the first read) refuses.
    void push(Done done = {});
    void pull(Done done = {});
    void pullRebase(Done done = {});
    void fetch(bool prune, Done done = {});
    void checkoutBranch(const QString &branch, Done done = {});
    void checkoutTag(const QString &tag, Done done = {});
    void createBranch(const QString &name, Done done = {});
    // Forced, it asks first.
    void deleteBranch(const QString &name, bool force, Done done = {});
    void mergeBranch(const QString &branch, Done done = {});
    void rebaseBranch(const QString &branch, Done done = {});
    void rebaseAbort(Done done = {});
    // Raises the confirmation after reading the status afresh; runs nothing.
    void resetHard(const QString &hash, Done done = {});
    void resetSoft(const QString &hash, Done done = {});
    void resetMixed(const QString &hash, Done done = {});
    void revertCommit(const QString &hash, Done done = {});
    void cherryPick(const QString &hash, Done done = {});
    void createTag(const QString &name, const std::optional<QString> &message, Done done = {});
    void stashSave(const std::optional<QString> &message, Done done = {});
    void stashPop(qint64 index, Done done = {});
    void stashDrop(qint64 index, Done done = {});
    // From the cache unless `force`.
    void loadStashDetails(qint64 index, bool force, Done done = {});

Q_SIGNALS:
    void branchStateChanged();  // currentBranch, aheadBehind, hasUpstream
    void refsChanged();         // branches, tags, stashes
    void stashDetailsChanged(); // stashDetailsCache, loadingStashDetails

private:
    friend class GitViewModel;
    explicit GitRefsModel(GitViewModel &repository);
    void loadBranches(Done done);
    void loadTags(Done done);
    void loadStashes(Done done);
    void loadCurrentBranch(bool background, Done done);
    void loadAheadBehind(bool background, Done done);
    void dropStashDetails();
    void clear();
    void performResetHard(const QString &hash, bool confirmedDirty, Done done);

    GitViewModel &m_repository;
    QString m_currentBranch;
    std::optional<std::pair<qint64, qint64>> m_aheadBehind;
    bool m_hasUpstream = false;
    QList<GitBranch> m_branches;
    QList<GitTag> m_tags;
    QList<GitStash> m_stashes;
    QHash<qint64, GitStashDetails> m_stashDetailsCache;
    QSet<qint64> m_loadingStashDetails;
};

} // namespace orv
