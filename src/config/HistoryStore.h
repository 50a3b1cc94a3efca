#pragma once
// The conversation history's file, history.json in the base folder: a JSON array of
// entries, oldest first, of which only the newest kMaxEntries are written. The store
// holds no entries; the application state keeps the list and hands it over whole.
//
// A file that exists but cannot be read or decoded (one bad entry is enough) is logged
// ("Failed to load history: %s"), kept as it is and never written over or deleted in
// this run; the user is told once through the store writer's fileKept().
//
// save() returns at once: the list is encoded on the store's own worker thread and
// handed to the store writer, and saves that arrive while one is encoding collapse
// into the newest. Called on one thread (the GUI thread).
#include <QList>
#include <QString>

#include <memory>

namespace orv {

class StoreWriter;
struct HistoryEntry;

class HistoryStore {
public:
    static constexpr qsizetype kMaxEntries = 500;

    // history.json in `directory`, written through `writer`; the folder is made when a
    // save needs it.
    HistoryStore(const QString &directory, StoreWriter &writer);
    // Finishes the queued saves.
    ~HistoryStore();

    QString filePath() const;
    // The file could not be read at load(): nothing is written or deleted in this run.
    bool fileIsUnreadable() const;

    // The saved history in file order; empty when there is none or it is unreadable.
    QList<HistoryEntry> load();
    // Queues the newest kMaxEntries of `entries` for writing.
    void save(const QList<HistoryEntry> &entries);
    // Drops the queued saves and deletes the file, unless it was kept unreadable.
    void clear();

    // Waits until every queued save has reached the writer and the writer the disk.
    void flush();
    // How many lists were encoded so far (saves that collapsed count once).
    int encodedCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
