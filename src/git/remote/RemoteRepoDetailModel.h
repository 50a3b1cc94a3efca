#pragma once
// The detail of one repository: its files on the default branch (a folder at a time,
// a file's text up to a cap), its open pull requests and open issues. Answers that no
// longer match the repository, folder or file chosen last are dropped. GUI thread;
// `changed()` follows every field.
#include "git/remote/RemoteRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class RemoteExplorerViewModel;

class RemoteRepoDetailModel : public QObject {
    Q_OBJECT
public:
    // Text past this many characters is not shown.
    static constexpr qsizetype kMaxContentChars = 1 << 20;

    explicit RemoteRepoDetailModel(RemoteExplorerViewModel &hub);
    ~RemoteRepoDetailModel() override;

    const std::optional<RemoteRepository> &selectedRepo() const { return m_selectedRepo; }
    bool isShowingDetail() const { return m_isShowingDetail; }
    void setShowingDetail(bool showing);
    const QList<RemoteFileNode> &fileTree() const { return m_fileTree; }
    const QStringList &currentPath() const { return m_currentPath; }
    std::optional<QString> fileContent() const { return m_fileContent; }
    std::optional<QString> selectedFilePath() const { return m_selectedFilePath; }
    bool isLoadingContent() const { return m_isLoadingContent; }
    const QList<RemotePullRequest> &pullRequests() const { return m_pullRequests; }
    const QList<RemoteIssue> &issues() const { return m_issues; }
    bool isLoadingPRs() const { return m_isLoadingPRs; }
    bool isLoadingIssues() const { return m_isLoadingIssues; }

    void openRepoDetail(const RemoteRepository &repo);
    void loadFileTree(const QString &path);
    void navigateToDirectory(const RemoteFileNode &node);
    void navigateBack();
    void navigateToRoot();
    void loadFileContent(const RemoteFileNode &node);
    void loadPullRequests();
    void loadIssues();

Q_SIGNALS:
    void changed();

private:
    RemoteExplorerViewModel &m_hub;
    std::optional<RemoteRepository> m_selectedRepo;
    bool m_isShowingDetail = false;
    QList<RemoteFileNode> m_fileTree;
    QStringList m_currentPath;
    std::optional<QString> m_fileContent;
    std::optional<QString> m_selectedFilePath;
    bool m_isLoadingContent = false;
    QList<RemotePullRequest> m_pullRequests;
    QList<RemoteIssue> m_issues;
    bool m_isLoadingPRs = false;
    bool m_isLoadingIssues = false;
    // Each load remembers the generation it was started under; a newer choice wins.
    quint64 m_repoGeneration = 0;
    quint64 m_contentGeneration = 0;
};

} // namespace orv
