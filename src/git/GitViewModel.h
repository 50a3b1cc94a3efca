#pragma once
// The observable state and the operations of one repository folder; one per git tab.
// Lives on the GUI thread: every property changes there and every operation is called
// there. Operations run git on a worker and return at once; the optional `done`
// callback runs on the GUI thread when the operation has finished (toast set, reload
// done), and never after the model is gone. Repository operations never fail towards
// the caller: staging reports in errorMessage, the others in the toast.
//
// Results that arrive after the model moved to another folder are dropped, and so is a
// destructive action still waiting when it moves.
#include "git/CommitMessageClient.h"
#include "git/GitDestructiveAction.h"
#include "git/GitError.h"
#include "git/GitRecords.h"
#include "git/GitRepoPrograms.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;

namespace orv {

class GitService;
class GitUpkeepModel;
struct GitWrite;

class GitViewModel : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;
    static constexpr qint64 kBatchSize = 200;
    static constexpr int kMaxLanes = 10;

    explicit GitViewModel(const QString &repoPath, QObject *parent = nullptr);
    ~GitViewModel() override;

    // ---- The parts (owned here, alive as long as the model) --------------------------
    GitUpkeepModel &upkeep() const { return *m_upkeep; }

    // ---- State (read on the GUI thread) ---------------------------------------------
    const QString &repoPath() const { return m_repoPath; }
    // The folder's service; a new one after each relocation.
    std::shared_ptr<GitService> service() const { return m_service; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &toastMessage() const { return m_toastMessage; }
    bool toastIsError() const { return m_toastIsError; }
    bool isGitRepo() const { return m_isGitRepo; }
    const QString &currentBranch() const { return m_currentBranch; }
    const QList<GitCommit> &commits() const { return m_commits; }
    const QList<GitBranch> &branches() const { return m_branches; }
    const QList<GitTag> &tags() const { return m_tags; }
    const QList<GitStash> &stashes() const { return m_stashes; }
    const QList<GitFileStatus> &stagedFiles() const { return m_stagedFiles; }
    const QList<GitFileStatus> &unstagedFiles() const { return m_unstagedFiles; }
    const std::optional<std::pair<qint64, qint64>> &aheadBehind() const { return m_aheadBehind; }
    bool hasUpstream() const { return m_hasUpstream; }
    const QList<GitGraphLine> &graphLines() const { return m_graphLines; }
    qint64 maxLaneCount() const { return m_maxLaneCount; }
    const std::optional<QString> &selectedCommitId() const { return m_selectedCommitId; }
    const std::optional<QString> &selectedFilePath() const { return m_selectedFilePath; }
    const std::optional<GitFileDiff> &selectedFileDiff() const { return m_selectedFileDiff; }
    bool isShowingDiff() const { return m_isShowingDiff; }
    const QString &commitMessage() const { return m_commitMessage; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<GitCommitDetail> &commitDetail() const { return m_commitDetail; }
    bool isLoadingDetail() const { return m_isLoadingDetail; }
    const std::optional<GitFileDiff> &detailFileDiff() const { return m_detailFileDiff; }
    const std::optional<QString> &detailSelectedFile() const { return m_detailSelectedFile; }
    bool hasMoreCommits() const { return m_hasMoreCommits; }
    qint64 loadedCommitCount() const { return m_loadedCommitCount; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    const QHash<qint64, GitStashDetails> &stashDetailsCache() const { return m_stashDetailsCache; }
    const QSet<qint64> &loadingStashDetails() const { return m_loadingStashDetails; }
    bool isGeneratingMessage() const { return m_isGeneratingMessage; }
    bool isCommitPushing() const { return m_isCommitPushing; }
    const std::optional<GitDestructiveAction> &pendingDestructive() const { return m_pendingDestructive; }
    // The programs the repository names for git to run (hooks, filters, fsmonitor...),
    // read by each full reload; none until one has, or when the read failed.
    const std::optional<GitRepoProgramsReport> &repositoryPrograms() const { return m_repositoryPrograms; }

    // Derived, computed at each read.
    QList<GitCommit> filteredCommits() const;
    QList<GitBranch> localBranches() const;
    QList<GitBranch> remoteBranches() const;

    // ---- Fields the views set -------------------------------------------------------
    void setCommitMessage(const QString &text);
    void setSearchQuery(const QString &text);
    // A change starts loading the commit's detail.
    void setSelectedCommitId(const std::optional<QString> &hash);
    void setIsShowingDiff(bool showing);

    // ---- Lifecycle ------------------------------------------------------------------
    void onAppear();
    void onDisappear();
    void relocate(const QString &path, Done done = {});
    void initialLoad(Done done = {});
    void refreshAll(Done done = {});
    void refreshStatus(Done done = {});
    void dismissToast();
    // The "Erro Git" alert was closed.
    void clearErrorMessage()
    {
        if (!m_errorMessage)
            return;
        m_errorMessage.reset();
        Q_EMIT errorMessageChanged();
    }

    // ---- History and detail ---------------------------------------------------------
    void loadMoreCommits(Done done = {});
    void loadMoreIfNeeded(qsizetype viewedIndex, Done done = {});
    void loadCommitDetail(Done done = {});
    void loadDetailFileDiff(const QString &hash, const QString &path, Done done = {});
    void closeDetailDiff();
    void loadDiff(const GitFileStatus &file, bool staged, Done done = {});
    void closeDiff();

    // ---- Staging and commit ---------------------------------------------------------
    void stageFiles(const QList<GitFileStatus> &files, Done done = {});
    void stagePaths(const QStringList &paths, Done done = {});
    void stageAll(Done done = {});
    void unstageFiles(const QList<GitFileStatus> &files, Done done = {});
    void unstagePaths(const QStringList &paths, Done done = {});
    void unstageAll(Done done = {});
    void commitChanges(Done done = {});

    // ---- Remote, branch and repository ----------------------------------------------
    void push(Done done = {});
    void pull(Done done = {});
    void pullRebase(Done done = {});
    void fetch(bool prune, Done done = {});
    void initRepo(const QString &initialBranch, Done done = {});
    void checkoutBranch(const QString &branch, Done done = {});
    void checkoutTag(const QString &tag, Done done = {});
    void createBranch(const QString &name, Done done = {});
    void deleteBranch(const QString &name, bool force, Done done = {});
    void mergeBranch(const QString &branch, Done done = {});
    void rebaseBranch(const QString &branch, Done done = {});
    void rebaseAbort(Done done = {});

    // ---- Confirmation ---------------------------------------------------------------
    // Clears the gate and starts the stored operation; returns before it runs.
    void confirmPendingDestructive();
    // Confirms only when `shown` is still the action waiting (a confirmation belongs to
    // the action the sheet showed); otherwise nothing runs.
    void confirmPendingDestructive(const GitDestructiveAction &shown);
    void cancelPendingDestructive();
    // Raises the confirmation after reading the status afresh; runs nothing.
    void resetHard(const QString &hash, Done done = {});

    // ---- Stash, tag, revert, reset, cherry-pick --------------------------
    void stashSave(const std::optional<QString> &message, Done done = {});
    void stashPop(qint64 index, Done done = {});
    void stashDrop(qint64 index, Done done = {});
    void loadStashDetails(qint64 index, bool force, Done done = {});
    void createTag(const QString &name, const std::optional<QString> &message, Done done = {});
    void revertCommit(const QString &hash, Done done = {});
    void resetSoft(const QString &hash, Done done = {});
    void resetMixed(const QString &hash, Done done = {});
    void cherryPick(const QString &hash, Done done = {});

    // ---- AI message and commit-and-push ---------------------------------------------
    void generateCommitMessage(const CommitMessageRouter &router, ProviderType provider, const QString &model,
                               Done done = {});
    void commitAndPush(Done done = {});

Q_SIGNALS:
    // One signal per group of properties; each is emitted on every assignment.
    void repositoryChanged();     // repoPath, isGitRepo
    void loadingChanged();        // isLoading, isLoadingMore
    void errorMessageChanged();
    void toastChanged();          // toastMessage, toastIsError
    void branchStateChanged();    // currentBranch, aheadBehind, hasUpstream
    void historyChanged();        // commits, graphLines, maxLaneCount, hasMoreCommits
    void refsChanged();           // branches, tags, stashes
    void statusChanged();         // stagedFiles, unstagedFiles
    void selectedCommitChanged(); // selectedCommitId
    void commitDetailChanged();   // commitDetail, isLoadingDetail, detailFileDiff, detailSelectedFile
    void fileDiffChanged();       // selectedFilePath, selectedFileDiff, isShowingDiff
    void commitMessageChanged();
    void searchQueryChanged();
    void stashDetailsChanged();   // stashDetailsCache, loadingStashDetails
    void busyChanged();           // isGeneratingMessage, isCommitPushing
    void pendingDestructiveChanged();
    void repositoryProgramsChanged();

private:
    struct Private;
    friend struct Private;
    friend class GitUpkeepModel;

    // ---- What the parts run through --------------------------------------------------
    using Continuation = std::function<void(bool current)>;
    // `work` runs on a worker with the current service; the continuation it returns runs
    // on the GUI thread with whether the model is still on the same folder, and never
    // after the model is gone.
    void runTask(std::function<Continuation(const GitService &)> work);
    template <typename R>
    void run(std::function<R(const GitService &)> work, std::function<void(R, bool current)> then)
    {
        runTask([work = std::move(work), then = std::move(then)](const GitService &service) -> Continuation {
            auto result = std::make_shared<R>(work(service));
            return [then, result](bool current) { then(std::move(*result), current); };
        });
    }
    static void finish(const Done &done)
    {
        if (done)
            done();
    }
    void showToast(const QString &text, bool isError);
    void setErrorMessage(const std::optional<QString> &text);
    // The form of a changing operation: on success a full reload, then the write's
    // toast; on failure its failure toast and no reload.
    void runWrite(const GitWrite &write, Done done);
    // Waits for the user to confirm `action`; then `operation` runs (never after the
    // model is gone).
    void raise(const GitDestructiveAction &action, std::function<void(Done)> operation);

    QString m_repoPath;
    std::shared_ptr<GitService> m_service;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_toastMessage;
    bool m_toastIsError = false;
    bool m_isGitRepo = false;
    QString m_currentBranch;
    QList<GitCommit> m_commits;
    QList<GitBranch> m_branches;
    QList<GitTag> m_tags;
    QList<GitStash> m_stashes;
    QList<GitFileStatus> m_stagedFiles;
    QList<GitFileStatus> m_unstagedFiles;
    std::optional<std::pair<qint64, qint64>> m_aheadBehind;
    bool m_hasUpstream = false;
    QList<GitGraphLine> m_graphLines;
    qint64 m_maxLaneCount = 0;
    std::optional<QString> m_selectedCommitId;
    std::optional<QString> m_selectedFilePath;
    std::optional<GitFileDiff> m_selectedFileDiff;
    bool m_isShowingDiff = false;
    QString m_commitMessage;
    QString m_searchQuery;
    std::optional<GitCommitDetail> m_commitDetail;
    bool m_isLoadingDetail = false;
    std::optional<GitFileDiff> m_detailFileDiff;
    std::optional<QString> m_detailSelectedFile;
    bool m_hasMoreCommits = true;
    qint64 m_loadedCommitCount = 0;
    bool m_isLoadingMore = false;
    QHash<qint64, GitStashDetails> m_stashDetailsCache;
    QSet<qint64> m_loadingStashDetails;
    bool m_isGeneratingMessage = false;
    bool m_isCommitPushing = false;
    std::optional<GitDestructiveAction> m_pendingDestructive;
    std::optional<GitRepoProgramsReport> m_repositoryPrograms;
    std::unique_ptr<Private> d;
    // The parts, after the state they read.
    std::unique_ptr<GitUpkeepModel> m_upkeep;
};

} // namespace orv
