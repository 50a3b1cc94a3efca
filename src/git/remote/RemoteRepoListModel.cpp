#include "git/remote/RemoteRepoListModel.h"

#include "git/remote/RemoteExplorerViewModel.h"

namespace orv {

namespace RepoSortOptions {
QList<RepoSortOption> allCases()
{
    return {RepoSortOption::nameAsc, RepoSortOption::nameDesc, RepoSortOption::updatedDesc, RepoSortOption::updatedAsc};
}
QString label(RepoSortOption option)
{
    switch (option) {
    case RepoSortOption::nameAsc:
        return QStringLiteral("Nome A→Z");
    case RepoSortOption::nameDesc:
        return QStringLiteral("Nome Z→A");
    case RepoSortOption::updatedDesc:
        return QStringLiteral("Atualizado recente");
    case RepoSortOption::updatedAsc:
        return QStringLiteral("Atualizado antigo");
    }
    return {};
}
std::optional<RepoSortOption> fromLabel(const QString &text)
{
    for (RepoSortOption option : allCases())
        if (label(option) == text)
            return option;
    return std::nullopt;
}
} // namespace RepoSortOptions

RemoteRepoListModel::RemoteRepoListModel(RemoteExplorerViewModel &hub) : m_hub(hub) {}
RemoteRepoListModel::~RemoteRepoListModel() = default;

void RemoteRepoListModel::setSearchQuery(const QString &query) { m_searchQuery = query; Q_EMIT changed(); }
void RemoteRepoListModel::toggleTechFilter(RepoTech) {}
void RemoteRepoListModel::clearTechFilters() {}
void RemoteRepoListModel::setSortOption(RepoSortOption option) { m_sortOption = option; Q_EMIT changed(); }
QList<RepoTech> RemoteRepoListModel::availableTechs() const { return {}; }
void RemoteRepoListModel::applyFilters() {}
void RemoteRepoListModel::loadRepositories() {}
void RemoteRepoListModel::clearForAccountChange(bool) {}
QList<RemoteRepository> RemoteRepoListModel::filterAndSort(const QList<RemoteRepository> &repositories, const QString &,
                                                           const QSet<RepoTech> &, RepoSortOption,
                                                           const QHash<QString, QSet<RepoTech>> &)
{
    return repositories;
}
void RemoteRepoListModel::detectTechsForCurrentRepos() {}

} // namespace orv
