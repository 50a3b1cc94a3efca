#pragma once
// The current account's repositories: the load (every page, up to 2,000), the search
// (250 ms quiet period, a repeated text dropped), the technology filter and the sort.
// GUI thread; `changed()` follows every field.
#include "git/remote/RemoteRecords.h"
#include "git/remote/RepoTech.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

namespace orv {

class RemoteExplorerViewModel;

enum class RepoSortOption { nameAsc, nameDesc, updatedDesc, updatedAsc };
namespace RepoSortOptions {
QList<RepoSortOption> allCases();
QString label(RepoSortOption option); // "Nome A→Z", "Nome Z→A", "Atualizado recente", "Atualizado antigo"
std::optional<RepoSortOption> fromLabel(const QString &label);
} // namespace RepoSortOptions

class RemoteRepoListModel : public QObject {
    Q_OBJECT
public:
    explicit RemoteRepoListModel(RemoteExplorerViewModel &hub);
    ~RemoteRepoListModel() override;

    const QList<RemoteRepository> &repositories() const { return m_repositories; }
    const QList<RemoteRepository> &filteredRepositories() const { return m_filteredRepositories; }
    QString searchQuery() const { return m_searchQuery; }
    // Filters after the quiet period unless the text is back to the last filtered one.
    void setSearchQuery(const QString &query);
    bool isLoading() const { return m_isLoading; }
    const QSet<RepoTech> &selectedTechFilters() const { return m_selectedTechFilters; }
    void toggleTechFilter(RepoTech tech);
    void clearTechFilters();
    RepoSortOption sortOption() const { return m_sortOption; }
    void setSortOption(RepoSortOption option);
    bool isDetectingTechs() const { return m_isDetectingTechs; }
    std::pair<int, int> techDetectionProgress() const { return m_techDetectionProgress; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // The technologies found among every loaded repository, by label.
    QList<RepoTech> availableTechs() const;

    void applyFilters();
    // Loads the selected account's repositories; without a token nothing changes.
    void loadRepositories();
    // Empties both lists and the search (a change of account).
    void clearForAccountChange(bool clearSearch);

    // What a keystroke needs ready, made once per load or change of detected technologies:
    // each repository's lower-cased search text, its rank by name, its update time.
    struct FilterIndex {
        QStringList haystacks;
        std::vector<int> nameRank; // equal names (letter case aside) share a rank
        std::vector<qint64> updated;
    };
    static FilterIndex buildIndex(const QList<RemoteRepository> &repositories,
                                  const QHash<QString, QSet<RepoTech>> &techsByRepo);

    // The filter and sort itself, pure: what `applyFilters` assigns.
    static QList<RemoteRepository> filterAndSort(const QList<RemoteRepository> &repositories, const FilterIndex &index,
                                                 const QString &query, const QSet<RepoTech> &filters,
                                                 RepoSortOption sort, const QHash<QString, QSet<RepoTech>> &techsByRepo);
    static QList<RemoteRepository> filterAndSort(const QList<RemoteRepository> &repositories, const QString &query,
                                                 const QSet<RepoTech> &filters, RepoSortOption sort,
                                                 const QHash<QString, QSet<RepoTech>> &techsByRepo)
    {
        return filterAndSort(repositories, buildIndex(repositories, techsByRepo), query, filters, sort, techsByRepo);
    }

Q_SIGNALS:
    void changed();

private:
    void detectTechsForCurrentRepos();

    RemoteExplorerViewModel &m_hub;
    QList<RemoteRepository> m_repositories;
    QList<RemoteRepository> m_filteredRepositories;
    QString m_searchQuery;
    QString m_lastDebouncedQuery;
    bool m_isLoading = false;
    QSet<RepoTech> m_selectedTechFilters;
    RepoSortOption m_sortOption = RepoSortOption::nameAsc;
    bool m_isDetectingTechs = false;
    std::pair<int, int> m_techDetectionProgress{0, 0};
    std::optional<QString> m_errorMessage;
    QTimer m_searchDebounce;
    QTimer m_techRefilter;
    FilterIndex m_index;
    bool m_indexStale = true;
    quint64 m_loadGeneration = 0;
    quint64 m_detectGeneration = 0;
};

} // namespace orv
