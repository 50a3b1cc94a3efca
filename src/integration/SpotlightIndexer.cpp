/*
 * Turns the recent folders, workspace projects and favourites into search items and answers
 * queries over them from memory. Each index call builds its list of items and hands it to
 * replace(), which swaps that domain's entry in m_domains and emits changed(). Searches fold the
 * terms and the item texts the same way, then walk items() in the fixed domain order. The enabled
 * callback is asked anew at each index or search call, but switching it off does not empty the
 * index by itself: that takes reindexAll() or removeAll().
 */
#include "integration/SpotlightIndexer.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "config/RecentDirectoriesStore.h"
#include "config/WorkspaceStore.h"
#include "files/FavoritesStore.h"
#include "platform/TextFolding.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The order here is the order of items() and so of search results; m_domains is a hash and has no
// order of its own.
const QStringList &allDomains()
{
    static const QStringList domains{QString::fromLatin1(SpotlightIndexer::kRecentsDomain),
                                     QString::fromLatin1(SpotlightIndexer::kWorkspacesDomain),
                                     QString::fromLatin1(SpotlightIndexer::kFavoritesDomain)};
    return domains;
}

SpotlightItem makeItem(const QString &domain, const QString &path, const QString &title)
{
    SpotlightItem item;
    item.domain = domain;
    // With the path "/tmp" the id ends in "/dir:/tmp". A folder that is both recent and a
    // favourite gets two ids, one per domain, and can be found twice.
    item.id = domain + u"/dir:"_s + path;
    item.title = title;
    item.path = path;
    // Asks the file system once per item, on the calling thread. The answer is kept until the
    // domain is indexed again, even when the folder is removed meanwhile.
    item.isFolder = QFileInfo(path).isDir();
    return item;
}

bool holdsEveryTerm(const SpotlightItem &item, const QStringList &foldedTerms)
{
    // The line breaks keep a term from matching across two fields: title "ab" and path "cd" do not
    // hold "bc".
    const QString haystack = TextFolding::fold(item.title + u'\n' + item.path + u'\n' + item.contentDescription + u'\n'
                                               + item.keywords.join(u'\n'));
    for (const QString &term : foldedTerms) {
        if (!haystack.contains(term))
            return false;
    }
    return true;
}

QStringList foldedTerms(const QStringList &terms)
{
    QStringList folded;
    for (const QString &term : terms) {
        // Blank terms are dropped because every text contains the empty string, so they would
        // restrict nothing.
        const QString t = TextFolding::fold(term.trimmed());
        if (!t.isEmpty())
            folded.append(t);
    }
    return folded;
}

} // namespace

SpotlightIndexer::SpotlightIndexer(Sources sources, QObject *parent) : QObject(parent), m_sources(std::move(sources))
{
}

SpotlightIndexer::~SpotlightIndexer() = default;

bool SpotlightIndexer::isEnabled() const
{
    // Without an enabled callback the index counts as switched on.
    return !m_sources.enabled || m_sources.enabled();
}

void SpotlightIndexer::reindexAll()
{
    if (!isEnabled()) {
        removeAll();
        return;
    }
    // A missing source passes an empty list, which makes replace() drop what that domain held
    // before.
    indexRecentDirectories(m_sources.recents ? m_sources.recents() : QList<RecentDirectory>{});
    indexWorkspaces(m_sources.workspaces ? m_sources.workspaces() : QList<WorkspaceProject>{});
    indexFavorites(m_sources.favorites ? m_sources.favorites() : QList<FavoriteItem>{});
}

void SpotlightIndexer::indexRecentDirectories(const QList<RecentDirectory> &recents)
{
    if (!isEnabled())
        return;
    const QString domain = QString::fromLatin1(kRecentsDomain);
    QList<SpotlightItem> items;
    for (const RecentDirectory &recent : recents) {
        SpotlightItem item = makeItem(domain, recent.path, recent.name);
        item.contentDescription = u"Abrir "_s + recent.path + u" no OrvaneTerm"_s;
        item.keywords = {u"terminal"_s, u"orvaneterm"_s, u"recente"_s, recent.name};
        item.lastUsed = recent.visitedAt;
        items.append(std::move(item));
    }
    replace(domain, std::move(items));
}

void SpotlightIndexer::indexWorkspaces(const QList<WorkspaceProject> &projects)
{
    if (!isEnabled())
        return;
    const QString domain = QString::fromLatin1(kWorkspacesDomain);
    QList<SpotlightItem> items;
    for (const WorkspaceProject &project : projects) {
        SpotlightItem item = makeItem(domain, project.path, project.name);
        item.contentDescription =
            project.group.isEmpty() ? u"Projeto do OrvaneTerm"_s : u"Projeto do OrvaneTerm em "_s + project.group;
        item.keywords = QStringList{u"projeto"_s, u"workspace"_s, u"orvaneterm"_s, project.name} + project.tags;
        items.append(std::move(item));
    }
    replace(domain, std::move(items));
}

void SpotlightIndexer::indexFavorites(const QList<FavoriteItem> &favorites)
{
    if (!isEnabled())
        return;
    const QString domain = QString::fromLatin1(kFavoritesDomain);
    QList<SpotlightItem> items;
    for (const FavoriteItem &favorite : favorites) {
        SpotlightItem item = makeItem(domain, favorite.path, favorite.name);
        item.contentDescription = u"Favorito do OrvaneTerm"_s;
        item.keywords = {u"favorito"_s, u"orvaneterm"_s, favorite.name};
        items.append(std::move(item));
    }
    replace(domain, std::move(items));
}

void SpotlightIndexer::removeAll()
{
    // replace() stores no empty list, so an empty hash means there are no items and nobody needs
    // telling.
    if (m_domains.isEmpty())
        return;
    m_domains.clear();
    Q_EMIT changed();
}

void SpotlightIndexer::replace(const QString &domain, QList<SpotlightItem> items)
{
    // Going from nothing to nothing is no change and stays silent. Any other call emits changed(),
    // even when the new items equal the old ones.
    if (items.isEmpty() && !m_domains.contains(domain))
        return;
    if (items.isEmpty())
        m_domains.remove(domain);
    else
        m_domains.insert(domain, std::move(items));
    Q_EMIT changed();
}

QList<SpotlightItem> SpotlightIndexer::items() const
{
    QList<SpotlightItem> all;
    for (const QString &domain : allDomains())
        all += m_domains.value(domain);
    return all;
}

QStringList SpotlightIndexer::search(const QStringList &terms) const
{
    const QStringList folded = foldedTerms(terms);
    QStringList ids;
    // With no terms left, holdsEveryTerm() would accept every item.
    if (folded.isEmpty() || !isEnabled())
        return ids;
    for (const SpotlightItem &item : items()) {
        if (holdsEveryTerm(item, folded))
            ids.append(item.id);
    }
    return ids;
}

QStringList SpotlightIndexer::narrow(const QStringList &ids, const QStringList &terms) const
{
    const QStringList folded = foldedTerms(terms);
    QStringList kept;
    if (folded.isEmpty() || !isEnabled())
        return kept;
    for (const QString &id : ids) {
        // Ids that have left the index since the first search are dropped here, as item() finds
        // nothing for them.
        if (const auto found = item(id); found && holdsEveryTerm(*found, folded))
            kept.append(id);
    }
    return kept;
}

std::optional<SpotlightItem> SpotlightIndexer::item(const QString &id) const
{
    for (const QString &domain : allDomains()) {
        // The slash makes the whole domain name match, and the test spares walking lists that
        // cannot hold the id.
        if (!id.startsWith(domain + u'/'))
            continue;
        for (const SpotlightItem &item : m_domains.value(domain)) {
            if (item.id == id)
                return item;
        }
    }
    return std::nullopt;
}

std::optional<QString> SpotlightIndexer::handleSpotlightActivity(const QString &identifier)
{
    // Reads the text alone and does not consult m_domains, so a result still opens after its item
    // was replaced or the index cleared.
    for (const QString &domain : allDomains()) {
        const QString prefix = domain + u"/dir:"_s;
        if (identifier.startsWith(prefix))
            return identifier.sliced(prefix.size());
    }
    return std::nullopt;
}

} // namespace orv

#include "moc_SpotlightIndexer.cpp"
