#pragma once
// The history part of a repository view model: the loaded pages of commits with their
// lanes, the search over them, the selected commit and its detail. Made and owned by its
// GitViewModel; GUI thread, git on the model's workers. The first page comes with each
// full reload; a next page asked for before a newer first page is dropped, and so is a
// detail that a newer selection replaced.
#include "git/GitRecords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orv {

class GitViewModel;

class GitHistoryModel : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;
    static constexpr qint64 kBatchSize = 200;
    static constexpr int kMaxLanes = 10;

    ~GitHistoryModel() override;

    const QList<GitCommit> &commits() const { return m_commits; }
    const QList<GitGraphLine> &graphLines() const { return m_graphLines; }
    qint64 maxLaneCount() const { return m_maxLaneCount; }
    bool hasMoreCommits() const { return m_hasMoreCommits; }
    qint64 loadedCommitCount() const { return m_loadedCommitCount; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<QString> &selectedCommitId() const { return m_selectedCommitId; }
    const std::optional<GitCommitDetail> &commitDetail() const { return m_commitDetail; }
    bool isLoadingDetail() const { return m_isLoadingDetail; }
    const std::optional<GitFileDiff> &detailFileDiff() const { return m_detailFileDiff; }
    const std::optional<QString> &detailSelectedFile() const { return m_detailSelectedFile; }
    // The commits the search matches (subject, author, short hash, branch or tag names).
    QList<GitCommit> filteredCommits() const;

    void setSearchQuery(const QString &text);
    // A change starts loading the commit's detail.
    void setSelectedCommitId(const std::optional<QString> &hash);

    void loadMoreCommits(Done done = {});
    // Near the end of the list, the next page; while searching, up to five pages more
    // until one adds a match.
    void loadMoreIfNeeded(qsizetype viewedIndex, Done done = {});
    void loadCommitDetail(Done done = {});
    void loadDetailFileDiff(const QString &hash, const QString &path, Done done = {});
    void closeDetailDiff();

Q_SIGNALS:
    void historyChanged();        // commits, graphLines, maxLaneCount, hasMoreCommits
    void loadingMoreChanged();    // isLoadingMore
    void selectedCommitChanged(); // selectedCommitId
    void commitDetailChanged();   // commitDetail, isLoadingDetail, detailFileDiff, detailSelectedFile
    void searchQueryChanged();

private:
    friend class GitViewModel;
    explicit GitHistoryModel(GitViewModel &repository);
    // The reload's first page.
    void loadFirstPage(Done done);
    // A relocation: everything goes, and a selection's detail with it.
    void clear();
    void layoutGraph();

    GitViewModel &m_repository;
    // Grows with every first page: a next page asked for before it is dropped.
    quint64 m_historyGeneration = 0;
    qint64 m_commitDetailGeneration = 0;
    qint64 m_detailFileDiffGeneration = 0;
    QList<GitCommit> m_commits;
    QList<GitGraphLine> m_graphLines;
    qint64 m_maxLaneCount = 0;
    bool m_hasMoreCommits = true;
    qint64 m_loadedCommitCount = 0;
    bool m_isLoadingMore = false;
    QString m_searchQuery;
    std::optional<QString> m_selectedCommitId;
    std::optional<GitCommitDetail> m_commitDetail;
    bool m_isLoadingDetail = false;
    std::optional<GitFileDiff> m_detailFileDiff;
    std::optional<QString> m_detailSelectedFile;
};

} // namespace orv
