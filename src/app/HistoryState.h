#pragma once
// The conversation history of the whole run: every shell line sent to a tab and every
// finished agent run, oldest first. It is read from history.json once at start-up,
// before the tabs are restored, grows by append() and is never trimmed while the
// application runs (only the file keeps the newest 500); clear() empties it and
// deletes the file, unless that file could not be read (it is then kept as it is).
//
// Every change is saved through the store, off this thread. A GUI-thread object.
#include "models/HistoryEntry.h"

#include <QList>
#include <QObject>

#include <memory>

namespace orv {

class HistoryStore;
class StoreWriter;

class HistoryState : public QObject {
    Q_OBJECT
public:
    // history.json in `directory`, written through `writer`.
    HistoryState(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~HistoryState() override;

    const QList<HistoryEntry> &entries() const { return m_entries; }
    HistoryStore &store() const { return *m_store; }

    // Replaces the list with the file's; once, at start-up.
    void load();
    // Appends and saves the whole history.
    void append(const HistoryEntry &entry);
    void clear();

Q_SIGNALS:
    // The list changed (loaded, appended to or cleared).
    void historyChanged();
    // After the entry was appended and the history saved.
    void entryAppended(const orv::HistoryEntry &entry);

private:
    std::unique_ptr<HistoryStore> m_store;
    QList<HistoryEntry> m_entries;
};

} // namespace orv
