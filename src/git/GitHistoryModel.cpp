/*
 * Holds the loaded commits, their graph, the search text and the selected commit's detail, and
 * announces changes by signals. Git reads go through the repository's run, with a query and a
 * callback that stores the reply and then finishes done. loadFirstPage starts a history and
 * loadMoreCommits extends it, both ending in layoutGraph when the read succeeds, while
 * loadMoreIfNeeded can repeat the latter during a search. Counters noted at request time let a
 * callback recognise a reply that a newer request has overtaken.
 */
#include "git/GitHistoryModel.h"

#include "git/GitGraphLayoutEngine.h"
#include "git/GitService.h"
#include "git/GitViewModel.h"

#include <QPointer>
#include <QSet>

namespace orv {

GitHistoryModel::GitHistoryModel(GitViewModel &repository) : m_repository(repository) {}

GitHistoryModel::~GitHistoryModel() = default;

QList<GitCommit> GitHistoryModel::filteredCommits() const
{
    if (m_searchQuery.isEmpty())
        return m_commits;
    // Both sides are lowered so that case does not matter. Only the short hash is searched, so a
    // query longer than it cannot match by hash.
    const QString q = m_searchQuery.toLower();
    QList<GitCommit> out;
    for (const GitCommit &commit : m_commits) {
        const auto any = [&q](const QStringList &names) {
            for (const QString &name : names) {
                if (name.toLower().contains(q))
                    return true;
            }
            return false;
        };
        if (commit.subject.toLower().contains(q) || commit.authorName.toLower().contains(q) ||
            commit.shortHash.toLower().contains(q) || any(commit.branches) || any(commit.tags))
            out.append(commit);
    }
    return out;
}

void GitHistoryModel::setSearchQuery(const QString &text)
{
    m_searchQuery = text;
    Q_EMIT searchQueryChanged();
}

void GitHistoryModel::setSelectedCommitId(const std::optional<QString> &hash)
{
    // Compared before the assignment, after which the two would be equal. Selecting the same
    // commit again still signals but does not reload.
    const bool changed = hash != m_selectedCommitId;
    m_selectedCommitId = hash;
    Q_EMIT selectedCommitChanged();
    if (changed)
        loadCommitDetail();
}

void GitHistoryModel::clear()
{
    m_commits.clear();
    m_graphLines.clear();
    m_maxLaneCount = 0;
    m_hasMoreCommits = true;
    m_loadedCommitCount = 0;
    m_commitDetail.reset();
    m_detailFileDiff.reset();
    m_detailSelectedFile.reset();
    const bool hadSelection = m_selectedCommitId.has_value();
    m_selectedCommitId.reset();
    m_searchQuery.clear();
    Q_EMIT historyChanged();
    Q_EMIT commitDetailChanged();
    Q_EMIT selectedCommitChanged();
    Q_EMIT searchQueryChanged();
    // Drops a detail still loading for the old selection.
    if (hadSelection)
        loadCommitDetail();
}

void GitHistoryModel::loadFirstPage(Done done)
{
    // Raising the counter makes replies to earlier page requests fail their comparison, so they
    // can neither replace nor extend the newer history. done is still finished for them.
    const quint64 history = ++m_historyGeneration;
    m_repository.run<GitResult<QList<GitCommit>>>(
        [](const GitService &s) { return s.log(0, kBatchSize); },
        [this, done, history](GitResult<QList<GitCommit>> page, bool current) {
            if (current && history == m_historyGeneration) {
                if (page) {
                    m_commits = *page;
                    m_loadedCommitCount = page->size();
                    // A full page means there may be more. When the history is an exact multiple
                    // of the batch size, one further read comes back empty and ends the paging.
                    m_hasMoreCommits = page->size() >= kBatchSize;
                    layoutGraph();
                } else {
                    m_repository.setErrorMessage(page.error().description());
                }
            }
            GitViewModel::finish(done);
        });
}

void GitHistoryModel::layoutGraph()
{
    // Lays out the whole list again, not just the new page, because a parent loaded only now gives
    // an earlier commit an edge it lacked. Callers update the paging fields first, since
    // historyChanged is emitted here.
    auto result = GitGraphLayoutEngine(kMaxLanes).layout(m_commits);
    m_commits = std::move(result.commits);
    m_graphLines = std::move(result.lines);
    m_maxLaneCount = result.maxLaneCount;
    Q_EMIT historyChanged();
}

void GitHistoryModel::loadMoreCommits(Done done)
{
    if (!m_hasMoreCommits || m_repository.isLoading() || m_isLoadingMore) {
        GitViewModel::finish(done);
        return;
    }
    m_isLoadingMore = true;
    Q_EMIT loadingMoreChanged();
    const quint64 history = m_historyGeneration;
    // Counts commits read, not commits kept: if a page of 50 holds 2 already known, the list grows
    // by 48 but the next skip by 50.
    const qint64 skip = m_loadedCommitCount;
    m_repository.run<GitResult<QList<GitCommit>>>(
        [skip](const GitService &s) { return s.log(skip, kBatchSize); },
        [this, done, history](GitResult<QList<GitCommit>> page, bool current) {
            // Cleared even when the reply is discarded, or paging would stay blocked, and before
            // done, which may ask for the next page at once.
            m_isLoadingMore = false;
            // A page asked for before a newer first page belongs to an older history.
            if (current && history == m_historyGeneration) {
                if (page) {
                    QSet<QString> known;
                    known.reserve(m_commits.size());
                    for (const GitCommit &commit : std::as_const(m_commits))
                        known.insert(commit.id);
                    for (const GitCommit &commit : std::as_const(*page)) {
                        if (!known.contains(commit.id))
                            m_commits.append(commit);
                    }
                    m_loadedCommitCount += page->size();
                    m_hasMoreCommits = page->size() >= kBatchSize;
                    layoutGraph();
                } else {
                    m_repository.setErrorMessage(page.error().description());
                }
            }
            Q_EMIT loadingMoreChanged();
            GitViewModel::finish(done);
        });
}

void GitHistoryModel::loadMoreIfNeeded(qsizetype viewedIndex, Done done)
{
    if (!m_hasMoreCommits || m_repository.isLoading() || m_isLoadingMore) {
        GitViewModel::finish(done);
        return;
    }
    const qsizetype n = filteredCommits().size();
    // During a search only the last ten matches trigger loading: with 40 matches the threshold is
    // 30, so index 29 returns and index 30 goes on.
    const qsizetype t = std::max<qsizetype>(0, n - 10);
    if (!m_searchQuery.isEmpty() && viewedIndex < t) {
        GitViewModel::finish(done);
        return;
    }
    QPointer<GitHistoryModel> self(this);
    auto rounds = std::make_shared<int>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [self, n, rounds, next, done] {
        if (!self)
            return;
        // A page may hold no match, so loading repeats until the match count differs from n, the
        // search is cleared or the history ends. The limit of five repeats after the first page
        // also bounds a failing read, which changes none of these.
        if (self->m_searchQuery.isEmpty() || *rounds >= 5 || !self->m_hasMoreCommits ||
            self->filteredCommits().size() != n) {
            *next = nullptr; // break the cycle
            GitViewModel::finish(done);
            return;
        }
        ++*rounds;
        self->loadMoreCommits([next] {
            if (*next)
                (*next)();
        });
    };
    loadMoreCommits([next] {
        if (*next)
            (*next)();
    });
}

void GitHistoryModel::loadCommitDetail(Done done)
{
    if (!m_selectedCommitId) {
        m_commitDetail.reset();
        m_detailFileDiff.reset();
        m_detailSelectedFile.reset();
        Q_EMIT commitDetailChanged();
        GitViewModel::finish(done);
        return;
    }
    const QString hash = *m_selectedCommitId;
    // If commit A is requested with ticket 1 and B with ticket 2 before A answers, A's reply no
    // longer matches and is ignored. The previous detail stays in m_commitDetail until a reply is
    // accepted.
    const qint64 ticket = ++m_commitDetailGeneration;
    m_isLoadingDetail = true;
    m_detailFileDiff.reset();
    m_detailSelectedFile.reset();
    Q_EMIT commitDetailChanged();
    m_repository.run<GitResult<GitCommitDetail>>(
        [hash](const GitService &s) { return s.commitDetail(hash); },
        [this, ticket, done](GitResult<GitCommitDetail> result, bool) {
            if (ticket == m_commitDetailGeneration) {
                if (result) {
                    m_commitDetail = *result;
                } else {
                    m_commitDetail.reset();
                    m_repository.showToast(
                        QStringLiteral("Falha ao carregar commit: ") + result.error().description(), true);
                }
                m_isLoadingDetail = false;
                Q_EMIT commitDetailChanged();
            }
            GitViewModel::finish(done);
        });
}

void GitHistoryModel::loadDetailFileDiff(const QString &hash, const QString &path, Done done)
{
    // When a second file is requested before the first answers, only the second reply is stored. A
    // failed read leaves the file selected with no diff and shows no message.
    const qint64 ticket = ++m_detailFileDiffGeneration;
    m_detailSelectedFile = path;
    Q_EMIT commitDetailChanged();
    m_repository.run<GitResult<GitFileDiff>>(
        [hash, path](const GitService &s) { return s.commitDiffForFile(hash, path); },
        [this, ticket, done](GitResult<GitFileDiff> result, bool) {
            if (ticket == m_detailFileDiffGeneration) {
                if (result)
                    m_detailFileDiff = *result;
                else
                    m_detailFileDiff.reset();
                Q_EMIT commitDetailChanged();
            }
            GitViewModel::finish(done);
        });
}

void GitHistoryModel::closeDetailDiff()
{
    // Closes the file's diff only; the commit's detail and the selection stay as they are.
    m_detailFileDiff.reset();
    m_detailSelectedFile.reset();
    Q_EMIT commitDetailChanged();
}

} // namespace orv

#include "moc_GitHistoryModel.cpp"
