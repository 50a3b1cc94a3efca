#pragma once
// The cross-repository search sheet: a mode (message, hash, author), a query and the
// repositories where the last search found commits or failed, each with its hits. A
// result opens its repository in a git tab and closes the sheet; a hit's hash can be
// copied. One search is current: a new one cancels the older (its result is dropped),
// and closing the sheet kills the git children of a search still running. GUI thread.
#include "git/CrossRepoSearchService.h"
#include "platform/Cancellation.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orv {

class WorkspaceStore;

class CrossRepoSearchView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWindow = 6;
    // Opens a repository in a git tab; empty: nothing opens (benchmarks).
    using OpenRepository = std::function<void(const QString &path)>;

    CrossRepoSearchView(OpenRepository openRepository, WorkspaceStore &store, QWidget *parent = nullptr);
    ~CrossRepoSearchView() override;

    CrossRepoSearchService::Mode mode() const { return m_mode; }
    void setMode(CrossRepoSearchService::Mode mode);
    QLineEdit *queryField() const { return m_query; }
    QPushButton *searchButton() const { return m_searchButton; }
    bool isSearching() const { return m_searching; }
    const QList<CrossRepoSearchService::RepoResult> &results() const { return m_results; }
    // The results that are shown: a hit or an error.
    QList<CrossRepoSearchService::RepoResult> filteredResults() const;

    void runSearch();
    // Stops the running search, killing its git children; its result is dropped.
    void cancelSearch();

protected:
    void done(int result) override;

private:
    void rebuildContent();
    void updateHeader();
    void updateControls();
    QWidget *repoSection(const CrossRepoSearchService::RepoResult &result, QWidget *parent);
    QWidget *hitRow(const CrossRepoSearchService::Hit &hit, const QString &repoPath, QWidget *parent);
    void openRepository(const QString &path);

    OpenRepository m_openRepository;
    WorkspaceStore &m_store;
    CrossRepoSearchService::Mode m_mode = CrossRepoSearchService::Mode::message;
    QList<CrossRepoSearchService::RepoResult> m_results;
    bool m_searching = false;
    quint64 m_generation = 0;
    CancellationToken m_cancel;

    QLabel *m_count = nullptr;
    QWidget *m_progress = nullptr;
    QLineEdit *m_query = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_searchButton = nullptr;
    QList<QToolButton *> m_modeButtons;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace orv
