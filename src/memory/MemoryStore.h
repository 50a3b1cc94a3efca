#pragma once
// The durable facts the agent knows about the user, kept in memories.json (a JSON array,
// indented, keys sorted, ISO 8601 dates) in the application's folder: at most 200, each
// at most 600 characters. Every change rewrites the file through the store writer.
//
// A file that cannot be decoded is moved aside ("memories.corrupted-<date>.json") and
// the store starts empty; when the move fails the store stays read-only for the run,
// so the damaged file is never written over (the store base's rule). Both cases, and
// the first of a run of failed writes, are also announced through alertRequested().
//
// Thread-safe: the GUI thread, agent runs and plan generations read and change it under
// its lock, and nobody waits for another thread's event loop. Emits changed() after
// every change, once the lock is let go; alerts come on the store's own thread.
#include "models/MemoryUpdate.h"
#include "models/UserMemory.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class MemoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxEntries = 200;
    static constexpr qsizetype kMaxContentLength = 600;

    using Clock = std::function<QDateTime()>;
    // Creates the folder and loads memories.json from it. `clock` gives "now".
    MemoryStore(const QString &baseDirectory, StoreWriter &writer, Clock clock = {}, QObject *parent = nullptr);
    // Waits for the writes already queued.
    ~MemoryStore() override;

    QString filePath() const;
    bool isReadOnly() const;

    // The list in stored order.
    QList<UserMemory> memories() const;
    // Pinned first, then the most recently updated; stable.
    QList<UserMemory> all() const;

    // Stores a fact, or counts a repeat of one (same trimmed text in any letter case and
    // same project path): the stored or counted memory, or nothing for an empty text.
    std::optional<UserMemory> add(const QString &content, MemoryCategory category, MemorySource source, bool pinned,
                                  const std::optional<QString> &projectPath);
    // A plan's "memoryUpdates", in order; the number applied. A removal names a memory by
    // its id or by its exact text (trimmed, any letter case, runs of blanks as one), never
    // by a piece of it; an update of an id no memory has is not counted.
    int applyUpdates(const QList<MemoryUpdate> &updates);
    void updateContent(const QUuid &id, const QString &content, std::optional<MemoryCategory> category);
    void togglePinned(const QUuid &id);
    // Removes every memory with the id.
    void remove(const QUuid &id);

    // Waits until every queued write has reached the disk (tests, quitting).
    void flush();

Q_SIGNALS:
    void changed();
    // Something the user must know about the file: a damaged file moved aside, the
    // read-only mode, a failed write.
    void alertRequested(const QString &title, const QString &body);

private:
    // The *Locked members and persist() run under the lock.
    std::optional<UserMemory> addLocked(const QString &content, MemoryCategory category, MemorySource source,
                                        bool pinned, const std::optional<QString> &projectPath);
    bool updateContentLocked(const QUuid &id, const QString &content, std::optional<MemoryCategory> category);
    void enforceCap();
    void persist();
    void load();
    QDateTime now() const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
