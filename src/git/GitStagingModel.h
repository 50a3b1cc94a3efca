#pragma once
// The staging part of a repository view model: the working tree's status, the file whose
// diff is shown, the commit message and the commit (plain, with a written message, and
// commit-and-push). Made and owned by its GitViewModel; GUI thread, git on the model's
// workers. Staging reports a failure in the model's error message, the commits in its
// toast.
#include "git/CommitMessageClient.h"
#include "git/GitError.h"
#include "git/GitRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

class GitService;
class GitViewModel;

class GitStagingModel : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    ~GitStagingModel() override;

    const QList<GitFileStatus> &stagedFiles() const { return m_stagedFiles; }
    const QList<GitFileStatus> &unstagedFiles() const { return m_unstagedFiles; }
    bool isDirty() const { return !m_stagedFiles.isEmpty() || !m_unstagedFiles.isEmpty(); }
    const std::optional<QString> &selectedFilePath() const { return m_selectedFilePath; }
    const std::optional<GitFileDiff> &selectedFileDiff() const { return m_selectedFileDiff; }
    bool isShowingDiff() const { return m_isShowingDiff; }
    const QString &commitMessage() const { return m_commitMessage; }
    bool isGeneratingMessage() const { return m_isGeneratingMessage; }
    bool isCommitPushing() const { return m_isCommitPushing; }

    void setCommitMessage(const QString &text);
    void setIsShowingDiff(bool showing);

    void loadDiff(const GitFileStatus &file, bool staged, Done done = {});
    void closeDiff();
    // Each re-reads the status when it worked.
    void stageFiles(const QList<GitFileStatus> &files, Done done = {});
    void stagePaths(const QStringList &paths, Done done = {});
    void stageAll(Done done = {});
    void unstageFiles(const QList<GitFileStatus> &files, Done done = {});
    void unstagePaths(const QStringList &paths, Done done = {});
    void unstageAll(Done done = {});
    void commitChanges(Done done = {});
    // Writes the message from the staged patch (credentials masked) with the chosen model.
    void generateCommitMessage(const CommitMessageRouter &router, ProviderType provider, const QString &model,
                               Done done = {});
    // A protected branch asks first.
    void commitAndPush(Done done = {});

Q_SIGNALS:
    void statusChanged();   // stagedFiles, unstagedFiles
    void fileDiffChanged(); // selectedFilePath, selectedFileDiff, isShowingDiff
    void commitMessageChanged();
    void busyChanged();     // isGeneratingMessage, isCommitPushing

private:
    friend class GitViewModel;
    friend class GitRefsModel;
    explicit GitStagingModel(GitViewModel &repository);
    void loadStatus(bool background, Done done);
    void setStatus(const QList<GitFileStatus> &staged, const QList<GitFileStatus> &unstaged);
    void clear();
    void staging(std::function<GitResult<void>(const GitService &)> work, Done done);
    void performCommitAndPush(Done done);

    GitViewModel &m_repository;
    QList<GitFileStatus> m_stagedFiles;
    QList<GitFileStatus> m_unstagedFiles;
    std::optional<QString> m_selectedFilePath;
    std::optional<GitFileDiff> m_selectedFileDiff;
    bool m_isShowingDiff = false;
    QString m_commitMessage;
    bool m_isGeneratingMessage = false;
    bool m_isCommitPushing = false;
};

} // namespace orv
