#pragma once
// The shelf: an ordered list of file references plus named collections of their
// copies, kept in shelf.json. Every change rewrites the whole file through the store
// writer. A file that exists but cannot be read or decoded is logged ("Prateleira:
// arquivo ilegível, preservado sem reescrita"), left as it is and never written in
// this run; the shelf then works in memory only.
//
// Paths are stored and compared in their standardised form, as whole texts.
// A GUI-thread object.
#include "config/JsonStore.h"
#include "models/ShelfItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

class ShelfStore : public QObject {
    Q_OBJECT
public:
    ShelfStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~ShelfStore() override;

    const QList<ShelfItem> &items() const { return m_items; }
    const QList<ShelfCollection> &collections() const { return m_collections; }
    QString filePath() const;
    bool fileIsUnreadable() const;

    // Appends an entry per new standardised path; returns how many were added.
    int add(const QStringList &paths, const std::optional<QUuid> &workspaceId);
    void remove(const QSet<QUuid> &ids);
    void setReserved(bool reserved, const QSet<QUuid> &ids);
    void toggleReserved(const QUuid &id);
    // Removes every entry that is not reserved.
    void clear();
    // The entries at `offsets` keep their order and go before the entry that stood at
    // `toOffset` (the end when it equals the count).
    void moveItems(const QList<int> &offsets, int toOffset);

    // A copy of the shelf under the trimmed name, first in the list; none for an empty
    // name or an empty shelf.
    std::optional<ShelfCollection> promoteToCollection(const QString &name);
    void loadCollection(const QUuid &id, bool replacing);
    void updateCollectionFromShelf(const QUuid &id);
    void deleteCollection(const QUuid &id);

    // Old path -> new path of files a finished batch moved or renamed.
    void reconcilePaths(const QHash<QString, QString> &moves);

    // Paths of the entries whose files exist now, in shelf order.
    QStringList existingPaths() const;
    QStringList existingPaths(const QSet<QUuid> &ids) const;
    QStringList existingPathsOfCollection(const QUuid &collectionId) const;
    QList<ShelfItem> selectedItems(const QSet<QUuid> &ids) const;
    int reservedCount() const;
    int missingCount() const;

    // Hands files to the conversation input bar (attachRequested()).
    void requestAttach(const QStringList &paths) { Q_EMIT attachRequested(paths); }

Q_SIGNALS:
    void itemsChanged();
    void collectionsChanged();
    // The shelf's "paths" for the input bar to attach.
    void attachRequested(const QStringList &paths);

private:
    void load();
    void persist();
    bool contains(const QString &path) const;

    JsonStore m_file;
    QList<ShelfItem> m_items;
    QList<ShelfCollection> m_collections;
};

} // namespace orv
