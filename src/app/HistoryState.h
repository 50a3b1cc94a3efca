#pragma once
// The conversation history of the whole run: every shell line sent to a tab and every
// finished agent run, oldest first. It is read from history.json once at start-up,
// before the tabs are restored, grows by append() and is never trimmed while the
// application runs (only the file keeps the newest 500); clear() empties it and
// deletes the file, unless that file could not be read (it is then kept as it is).
//
// Every entry is kept with its secrets masked (the redactor's patterns and the values
// the session learned), in memory and in the file, so that the palette, the exports,
// the titles and the prompts built from the history never see them; entries read from
// an older file are masked the same way and the file is rewritten when that changed any.
//
// Every change is saved through the store, off this thread. A GUI-thread object.
#include "models/HistoryEntry.h"

#include <QList>
#include <QObject>

#include <memory>

namespace orv {

class HistoryStore;
class SessionSecretValues;
class StoreWriter;

class HistoryState : public QObject {
    Q_OBJECT
public:
    // history.json in `directory`, written through `writer`; `secrets` (not owned; none:
    // the patterns alone) masks what the session learned.
    HistoryState(const QString &directory, StoreWriter &writer, const SessionSecretValues *secrets = nullptr,
                 QObject *parent = nullptr);
    ~HistoryState() override;

    const QList<HistoryEntry> &entries() const { return m_entries; }
    HistoryStore &store() const { return *m_store; }

    // Replaces the list with the file's; once, at start-up.
    void load();
    // Appends (masked) and saves the whole history.
    void append(const HistoryEntry &entry);
    void clear();

Q_SIGNALS:
    // The list changed (loaded, appended to or cleared).
    void historyChanged();
    // After the entry was appended and the history saved; the entry as kept.
    void entryAppended(const orv::HistoryEntry &entry);

private:
    HistoryEntry masked(const HistoryEntry &entry) const;

    const SessionSecretValues *m_secrets = nullptr;
    std::unique_ptr<HistoryStore> m_store;
    QList<HistoryEntry> m_entries;
};

} // namespace orv
