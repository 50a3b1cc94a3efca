/*
 * Keeps the shelf's entries and collections in memory and mirrors them to one JSON document. The
 * constructor fills both lists from the file; after that a mutation changes the lists, emits the
 * matching signal and then hands a complete snapshot to the file store. Collections hold copies of
 * entries, ids included, so an edit to the shelf does not reach them until they are updated
 * explicitly, whereas a path relocation is applied to both. Whether a file exists is asked of the
 * disk at query time and is not stored.
 */
#include "config/ShelfStore.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Whole seconds in UTC: a moment at 12.9 s is recorded as 12 s.
QDateTime shelfNow()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

// exists() follows symbolic links and is false for one whose target is gone. The second test makes
// such a link count as present, since the link itself is still there.
bool shelfPathExists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QStringList shelfExisting(const QList<ShelfItem> &items)
{
    QStringList paths;
    for (const ShelfItem &item : items) {
        if (shelfPathExists(item.path))
            paths.append(item.path);
    }
    return paths;
}

// The first matching pair wins, so the caller orders the pairs. With source "/a/b" and destination
// "/x", "/a/b/c.txt" keeps its tail from position 4, "/c.txt", and becomes "/x/c.txt". The slash
// added to the source keeps "/a/bc" from matching.
std::optional<QString> shelfRelocated(const QString &path, const QList<std::pair<QString, QString>> &moves)
{
    const QString p = standardisedPath(path);
    for (const auto &[source, destination] : moves) {
        if (p == source)
            return destination;
        if (p.startsWith(source + u'/'))
            return destination + p.mid(source.size());
    }
    return std::nullopt;
}

} // namespace

ShelfStore::ShelfStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + u"/shelf.json"_s, u"prateleira"_s, JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                     u"Prateleira: arquivo ilegível, preservado sem reescrita"_s})
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

ShelfStore::~ShelfStore()
{
    // Snapshots may still be queued in the writer; they have to land before the store goes away.
    m_file.writer().flush();
}

QString ShelfStore::filePath() const
{
    return m_file.path();
}

bool ShelfStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

// All or nothing: one malformed entry keeps the whole file out of reach of our writes.
void ShelfStore::load()
{
    // Taken once, so that all the records of one load are decoded against the same instant.
    const QDateTime now = shelfNow();
    m_file.load([this, now](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(u"o arquivo não contém um objeto"_s);
        const QJsonObject o = doc.object();
        QList<ShelfItem> items;
        QList<ShelfCollection> collections;
        const QJsonValue list = o.value(u"items");
        // A missing or null list counts as empty; a value of another type rejects the whole file.
        // The collections below follow the same rule.
        if (!list.isUndefined() && !list.isNull()) {
            if (!list.isArray())
                return std::unexpected(u"\"items\" não é uma lista"_s);
            for (const QJsonValue &v : list.toArray()) {
                auto item = ShelfItem::fromJson(v, now);
                // The number in the message is zero-based: it is the count of records accepted so
                // far, so a fault in the third entry reports 2.
                if (!item)
                    return std::unexpected(u"o item %1 não está no formato esperado"_s.arg(items.size()));
                items.append(*item);
            }
        }
        const QJsonValue cols = o.value(u"collections");
        if (!cols.isUndefined() && !cols.isNull()) {
            if (!cols.isArray())
                return std::unexpected(u"\"collections\" não é uma lista"_s);
            for (const QJsonValue &v : cols.toArray()) {
                auto c = ShelfCollection::fromJson(v, now);
                if (!c)
                    return std::unexpected(u"a coleção %1 não está no formato esperado"_s.arg(collections.size()));
                collections.append(*c);
            }
        }
        // Assigned only once both lists have decoded, so a rejected file leaves no half-loaded
        // shelf behind.
        m_items = items;
        m_collections = collections;
        return {};
    });
}

// The immediate result is dropped because the change in memory stands either way; a write that
// fails later is logged by the callback.
void ShelfStore::persist()
{
    QJsonArray items;
    for (const ShelfItem &item : m_items)
        items.append(item.toJson());
    QJsonArray collections;
    for (const ShelfCollection &c : m_collections)
        collections.append(c.toJson());
    // Built from scratch, so other top-level members found in the file are not carried over.
    const QJsonDocument doc(
        QJsonObject{{u"version"_s, 1}, {u"items"_s, items}, {u"collections"_s, collections}});
    (void)m_file.save(doc, this, [](const Result<void> &written) {
        if (!written)
            qCCritical(OrvLog::config, "Falha ao salvar prateleira: %s", qUtf8Printable(written.error().detail));
    });
}

// Compares whole texts, so the argument must already be standardised. Only the shelf is searched,
// not the collections.
bool ShelfStore::contains(const QString &path) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const ShelfItem &i) { return i.path == path; });
}

int ShelfStore::add(const QStringList &paths, const std::optional<QUuid> &workspaceId)
{
    int added = 0;
    for (const QString &raw : paths) {
        const QString path = standardisedPath(raw);
        // The check sees entries appended earlier in this loop, so a path given twice in one call
        // is added once and counted once.
        if (path.isEmpty() || contains(path))
            continue;
        m_items.append(ShelfItem{QUuid::createUuid(), path, shelfNow(), {}, workspaceId, false});
        ++added;
    }
    if (added > 0) {
        Q_EMIT itemsChanged();
        persist();
    }
    return added;
}

// A non-empty set signals and saves even when none of its ids is on the shelf; only an empty set
// is ignored.
void ShelfStore::remove(const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return;
    m_items.removeIf([&](const ShelfItem &i) { return ids.contains(i.id); });
    Q_EMIT itemsChanged();
    persist();
}

void ShelfStore::setReserved(bool reserved, const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return;
    // Tracks real changes, so setting a flag to the value it already has neither signals nor
    // rewrites the file.
    bool changed = false;
    for (ShelfItem &item : m_items) {
        if (ids.contains(item.id) && item.isReserved != reserved) {
            item.isReserved = reserved;
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT itemsChanged();
        persist();
    }
}

void ShelfStore::toggleReserved(const QUuid &id)
{
    for (ShelfItem &item : m_items) {
        if (item.id == id) {
            item.isReserved = !item.isReserved;
            Q_EMIT itemsChanged();
            persist();
            return;
        }
    }
}

void ShelfStore::clear()
{
    m_items.removeIf([](const ShelfItem &i) { return !i.isReserved; });
    Q_EMIT itemsChanged();
    persist();
}

// `toOffset` refers to the list before the move, so the insertion point counts only the staying
// entries that stood before it. For A B C D with offsets 0 and 2 and `toOffset` 4, A and C are
// lifted out, B and D stay, `insertAt` is 2 and the result is B D A C. Repeated offsets are
// collapsed, and those outside the list match nothing.
void ShelfStore::moveItems(const QList<int> &offsets, int toOffset)
{
    QList<int> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<ShelfItem> moving;
    QList<ShelfItem> rest;
    int insertAt = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (sorted.contains(i)) {
            moving.append(m_items[i]);
        } else {
            if (i < toOffset)
                ++insertAt;
            rest.append(m_items[i]);
        }
    }
    for (int k = 0; k < moving.size(); ++k)
        rest.insert(insertAt + k, moving[k]);
    m_items = rest;
    Q_EMIT itemsChanged();
    persist();
}

std::optional<ShelfCollection> ShelfStore::promoteToCollection(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || m_items.isEmpty())
        return std::nullopt;
    // The entries are copied with their ids and reserved flags; later shelf edits leave this copy
    // alone.
    ShelfCollection c{QUuid::createUuid(), trimmed, m_items, shelfNow()};
    m_collections.prepend(c);
    Q_EMIT collectionsChanged();
    persist();
    return c;
}

void ShelfStore::loadCollection(const QUuid &id, bool replacing)
{
    const auto at = std::find_if(m_collections.cbegin(), m_collections.cend(),
                                 [&](const ShelfCollection &c) { return c.id == id; });
    if (at == m_collections.cend())
        return;
    if (replacing) {
        // Reserved entries are replaced too, and an empty collection empties the shelf.
        m_items = at->items;
    } else {
        for (const ShelfItem &item : at->items) {
            // On a shared path the shelf's own entry stays, with its id and reserved flag; the
            // collection's copy is skipped.
            if (!contains(item.path))
                m_items.append(item);
        }
    }
    Q_EMIT itemsChanged();
    persist();
}

void ShelfStore::updateCollectionFromShelf(const QUuid &id)
{
    for (ShelfCollection &c : m_collections) {
        if (c.id == id) {
            // Replaces the collection's entries rather than merging them; its name and its place
            // in the list stay.
            c.items = m_items;
            c.updatedAt = shelfNow();
            Q_EMIT collectionsChanged();
            persist();
            return;
        }
    }
}

void ShelfStore::deleteCollection(const QUuid &id)
{
    m_collections.removeIf([&](const ShelfCollection &c) { return c.id == id; });
    Q_EMIT collectionsChanged();
    persist();
}

// Each path is relocated at most once, so moves are not chained: with "/a" to "/b" and "/b" to
// "/c", an entry at "/a" ends at "/b". With "/a" to "/b" and "/a/x" to "/c", the entry "/a/x"
// becomes "/c" while "/a/y" becomes "/b/y".
void ShelfStore::reconcilePaths(const QHash<QString, QString> &moves)
{
    QList<std::pair<QString, QString>> pairs;
    for (auto it = moves.cbegin(); it != moves.cend(); ++it)
        pairs.append({standardisedPath(it.key()), standardisedPath(it.value())});
    // The longest source first: a file moved by itself wins over its folder's move.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    if (pairs.isEmpty())
        return;
    bool itemsMoved = false;
    for (ShelfItem &item : m_items) {
        if (auto to = shelfRelocated(item.path, pairs)) {
            item.path = *to;
            itemsMoved = true;
        }
    }
    bool collectionsMoved = false;
    for (ShelfCollection &c : m_collections) {
        bool any = false;
        for (ShelfItem &item : c.items) {
            if (auto to = shelfRelocated(item.path, pairs)) {
                item.path = *to;
                any = true;
            }
        }
        // Only collections that held a moved path get a new date.
        if (any) {
            c.updatedAt = shelfNow();
            collectionsMoved = true;
        }
    }
    if (itemsMoved)
        Q_EMIT itemsChanged();
    if (collectionsMoved)
        Q_EMIT collectionsChanged();
    // One save covers both lists, after both signals.
    if (itemsMoved || collectionsMoved)
        persist();
}

QStringList ShelfStore::existingPaths() const
{
    return shelfExisting(m_items);
}

QStringList ShelfStore::existingPaths(const QSet<QUuid> &ids) const
{
    return shelfExisting(selectedItems(ids));
}

// An unknown id gives an empty list, just like a collection whose files are all gone.
QStringList ShelfStore::existingPathsOfCollection(const QUuid &collectionId) const
{
    for (const ShelfCollection &c : m_collections) {
        if (c.id == collectionId)
            return shelfExisting(c.items);
    }
    return {};
}

// Walks the shelf rather than the set, so the result is in shelf order and ids not on the shelf
// are ignored.
QList<ShelfItem> ShelfStore::selectedItems(const QSet<QUuid> &ids) const
{
    QList<ShelfItem> out;
    for (const ShelfItem &item : m_items) {
        if (ids.contains(item.id))
            out.append(item);
    }
    return out;
}

int ShelfStore::reservedCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const ShelfItem &i) { return i.isReserved; }));
}

// Uses the same test as existingPaths(), so a dangling link is not counted as missing. Each call
// looks at the disk once per entry.
int ShelfStore::missingCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const ShelfItem &i) { return !shelfPathExists(i.path); }));
}

} // namespace orv

#include "moc_ShelfStore.cpp"
