/*
 * Loads the selected account's repositories and keeps a second list of those that pass the search
 * and technology filters, in the chosen order. A successful load replaces the full list, marks the
 * index stale, filters, then starts technology detection. Detection results come back as signals
 * that mark the index stale again and schedule another filtering run. Search text waits for a
 * timer while filter and sort changes run at once; they share applyFilters, which rebuilds the
 * index only when needed. Counters let the callbacks drop the answers of replaced loads and
 * detection runs.
 */
#include "git/remote/RemoteRepoListModel.h"

#include "git/remote/OAuthService.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteGitProvider.h"
#include "git/remote/RemoteTask.h"
#include "git/remote/RepoTechDetector.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace orv {

namespace RepoSortOptions {

// fromLabel searches this list, so an option left out here could not be found by its label.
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

// The match is exact, letter case included, so the labels must stay distinct and a reworded label
// no longer matches text kept from before.
std::optional<RepoSortOption> fromLabel(const QString &text)
{
    for (RepoSortOption option : allCases())
        if (label(option) == text)
            return option;
    return std::nullopt;
}

} // namespace RepoSortOptions

RemoteRepoListModel::RemoteRepoListModel(RemoteExplorerViewModel &hub) : m_hub(hub)
{
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(250);
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        if (m_searchQuery == m_lastDebouncedQuery)
            return; // typed back to what is already filtered
        m_lastDebouncedQuery = m_searchQuery;
        applyFilters();
    });
    // Detection results arrive one repository at a time; they are folded into one
    // filtering run per short burst.
    m_techRefilter.setSingleShot(true);
    // Each signal restarts the timer, so the run comes 100 ms after the last result of a burst.
    m_techRefilter.setInterval(100);
    connect(&m_techRefilter, &QTimer::timeout, this, &RemoteRepoListModel::applyFilters);
    connect(&hub.detector(), &RepoTechDetector::techsChanged, this, [this] {
        // The search texts contain technology labels, so a new result outdates the index even
        // though names and dates are unchanged.
        m_indexStale = true;
        if (!m_repositories.isEmpty())
            m_techRefilter.start();
    });
}

RemoteRepoListModel::~RemoteRepoListModel() = default;

// The signal goes out at once for the new text; the filtered list follows when the timer fires.
// Each further change restarts the 250 ms.
void RemoteRepoListModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    m_searchDebounce.start();
    Q_EMIT changed();
}

void RemoteRepoListModel::toggleTechFilter(RepoTech tech)
{
    // QSet::remove tells whether the entry was there, so a filter that was on is switched off and
    // one that was off is inserted.
    if (!m_selectedTechFilters.remove(tech))
        m_selectedTechFilters.insert(tech);
    applyFilters();
}

void RemoteRepoListModel::clearTechFilters()
{
    m_selectedTechFilters.clear();
    applyFilters();
}

void RemoteRepoListModel::setSortOption(RepoSortOption option)
{
    m_sortOption = option;
    applyFilters();
}

// Built from the full list, not the filtered one, so choosing a filter does not shrink the
// choices. Repositories without a detection result add nothing. The set has no defined order,
// hence the sort by label.
QList<RepoTech> RemoteRepoListModel::availableTechs() const
{
    QSet<RepoTech> found;
    const auto &techs = m_hub.detector().techsByRepo();
    for (const RemoteRepository &repo : m_repositories)
        found.unite(techs.value(repo.fullName));
    QList<RepoTech> list(found.begin(), found.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(list.begin(), list.end(), [&](RepoTech a, RepoTech b) {
        return collator.compare(RepoTechs::label(a).toCaseFolded(), RepoTechs::label(b).toCaseFolded()) < 0;
    });
    return list;
}

// Position i in each array of the index belongs to position i of the given list, so an index is
// valid only for the list, in the same order, that it was built from.
RemoteRepoListModel::FilterIndex RemoteRepoListModel::buildIndex(const QList<RemoteRepository> &repositories,
                                                                  const QHash<QString, QSet<RepoTech>> &techsByRepo)
{
    FilterIndex index;
    const qsizetype count = repositories.size();
    index.haystacks.reserve(count);
    index.updated.reserve(count);
    for (const RemoteRepository &repo : repositories) {
        QString text;
        text.reserve(repo.name.size() + repo.fullName.size() + 64);
        // The fields are joined by spaces into one text: name "orv", full name "me/orv",
        // description "Git client" and language "C++" give "orv me/orv git client c++ " once
        // lower-cased, with technology labels after it. A query may therefore match across two
        // neighbouring fields.
        text += repo.name + QLatin1Char(' ') + repo.fullName + QLatin1Char(' ') + repo.description.value_or(QString())
                + QLatin1Char(' ') + repo.language.value_or(QString()) + QLatin1Char(' ');
        bool first = true;
        for (RepoTech tech : techsByRepo.value(repo.fullName)) {
            if (!first)
                text += QLatin1Char(' ');
            text += RepoTechs::label(tech);
            first = false;
        }
        index.haystacks.append(text.toLower());
        index.updated.push_back(repo.updatedAt.toMSecsSinceEpoch());
    }

    // Folded first: the collator of the C locale ignores its case setting.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per name is computed up front, so the sort compares ready keys instead of collating
    // both names each time.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (const RemoteRepository &repo : repositories)
        keys.push_back(collator.sortKey(repo.name.toCaseFolded()));
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    index.nameRank.assign(count, 0);
    int rank = 0;
    // The rank rises only where the key differs from the one before. Names "beta", "Alpha",
    // "alpha" sort to the order 1, 2, 0 and get the ranks 1, 0, 0.
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0)
            ++rank;
        index.nameRank[order[i]] = rank;
    }
    return index;
}

// Works on positions and copies the records only at the end, so sorting moves integers, not whole
// repositories. The index must have been built from this same list.
QList<RemoteRepository> RemoteRepoListModel::filterAndSort(const QList<RemoteRepository> &repositories,
                                                           const FilterIndex &index, const QString &searchQuery,
                                                           const QSet<RepoTech> &filters, RepoSortOption sort,
                                                           const QHash<QString, QSet<RepoTech>> &techsByRepo)
{
    // Lower-cased first, then spaces and tabs trimmed; line breaks stay part of the query.
    QString query = searchQuery.toLower();
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    // For "  Qt " start stops at 2 and end at 4, which leaves "qt". A query of blanks only becomes
    // empty and keeps every repository.
    query = query.mid(start, end - start);

    std::vector<int> kept;
    kept.reserve(repositories.size());
    for (int i = 0; i < int(repositories.size()); ++i) {
        if (!query.isEmpty() && !index.haystacks[i].contains(query))
            continue;
        if (!filters.isEmpty()) {
            const auto found = techsByRepo.constFind(repositories[i].fullName);
            // Every chosen technology must be present: a repository with A and B passes the filter
            // A but not A with C. One without a detection result fails as soon as any filter is
            // set.
            if (found == techsByRepo.constEnd() || !found->contains(filters))
                continue;
        }
        kept.push_back(i);
    }
    // Stable, so ties keep their loaded order in both directions. With the ranks 1, 0, 0 the
    // ascending order is 1, 2, 0 and the descending one 0, 1, 2.
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
        switch (sort) {
        case RepoSortOption::nameAsc:
            return index.nameRank[a] < index.nameRank[b];
        case RepoSortOption::nameDesc:
            return index.nameRank[a] > index.nameRank[b];
        case RepoSortOption::updatedDesc:
            return index.updated[a] > index.updated[b];
        case RepoSortOption::updatedAsc:
            return index.updated[a] < index.updated[b];
        }
        return false;
    });
    QList<RemoteRepository> result;
    result.reserve(qsizetype(kept.size()));
    for (int i : kept)
        result.append(repositories[i]);
    return result;
}

void RemoteRepoListModel::applyFilters()
{
    // The size test alone would miss a new list of equal length or changed technologies; the flag
    // covers those. Typing or changing the sort reuses the index.
    if (m_indexStale || m_index.haystacks.size() != m_repositories.size()) {
        m_index = buildIndex(m_repositories, m_hub.detector().techsByRepo());
        m_indexStale = false;
    }
    m_filteredRepositories = filterAndSort(m_repositories, m_index, m_searchQuery, m_selectedTechFilters, m_sortOption,
                                           m_hub.detector().techsByRepo());
    Q_EMIT changed();
}

// The technology filters and the sort option are kept for the next account.
void RemoteRepoListModel::clearForAccountChange(bool clearSearch)
{
    ++m_loadGeneration; // a load of the previous account no longer lands here
    m_repositories.clear();
    m_filteredRepositories.clear();
    m_indexStale = true;
    if (clearSearch) {
        m_searchQuery.clear();
        // Lets the timer callback bring m_lastDebouncedQuery in line with the emptied text.
        m_searchDebounce.start();
    }
    Q_EMIT changed();
}

void RemoteRepoListModel::loadRepositories()
{
    const auto account = m_hub.selectedAccount();
    if (!account)
        return;
    const auto token = m_hub.oauth().token(*account);
    if (!token)
        return;
    RemoteProviderPtr provider = makeRemoteProvider(*account, *token);
    // The detail model and the technology detection take their provider from the hub, so it is set
    // before the load starts.
    m_hub.setCurrentProvider(provider);
    const quint64 generation = ++m_loadGeneration;
    m_isLoading = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    runRemoteTask(
        this, [provider] { return allRepositories(*provider, std::nullopt, 100, 20); },
        [this, generation](const RemoteResult<QList<RemoteRepository>> &repos) {
            if (generation != m_loadGeneration)
                return; // another account was chosen meanwhile
            if (repos) {
                m_repositories = *repos;
                m_indexStale = true;
                m_filteredRepositories = m_repositories;
                applyFilters();
            } else {
                // A failed load leaves both lists as they were.
                m_errorMessage = repos.error().description();
            }
            m_isLoading = false;
            Q_EMIT changed();
            // Reached after a failure as well; with no repositories loaded it returns at once.
            detectTechsForCurrentRepos();
        });
}

void RemoteRepoListModel::detectTechsForCurrentRepos()
{
    const RemoteProviderPtr provider = m_hub.currentProvider();
    if (!provider || m_repositories.isEmpty())
        return;
    // When a newer run has started, the older one's completion must not report the work as
    // finished.
    const quint64 generation = ++m_detectGeneration;
    m_isDetectingTechs = true;
    m_techDetectionProgress = {0, int(m_repositories.size())};
    Q_EMIT changed();
    // This callback only closes the progress, which goes from 0 of n straight to n of n; the
    // results themselves arrive through techsChanged.
    m_hub.detector().detectMany(m_repositories, provider, 4, this, [this, generation] {
        if (generation != m_detectGeneration)
            return;
        m_techDetectionProgress = {int(m_repositories.size()), int(m_repositories.size())};
        m_isDetectingTechs = false;
        Q_EMIT changed();
    });
}

} // namespace orv

#include "moc_RemoteRepoListModel.cpp"
