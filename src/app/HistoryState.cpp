/*
 * Runs every entry through redactSecrets before the list is saved or announced. Each change
 * updates the list first, then the store, and signals last, so a slot reading entries() already
 * sees the new state.
 */
#include "app/HistoryState.h"

#include "config/HistoryStore.h"
#include "safety/SessionSecretValues.h"

namespace orv {

HistoryState::HistoryState(const QString &directory, StoreWriter &writer, const SessionSecretValues *secrets,
                           QObject *parent)
    : QObject(parent), m_secrets(secrets), m_store(std::make_unique<HistoryStore>(directory, writer))
{
}

HistoryState::~HistoryState() = default;

HistoryEntry HistoryState::masked(const HistoryEntry &entry) const
{
    return entry.mappingTexts([this](const QString &text) { return redactSecrets(text, m_secrets).text; });
}

void HistoryState::load()
{
    m_entries = m_store->load();
    bool changed = false;
    // The flag only ever turns on: one altered text in one entry is enough to save the whole list
    // again, and an unaltered history writes nothing.
    const auto mask = [this, &changed](const QString &text) {
        QString out = redactSecrets(text, m_secrets).text;
        changed = changed || out != text;
        return out;
    };
    for (HistoryEntry &entry : m_entries)
        entry = entry.mappingTexts(mask);
    // A file from before secrets were masked keeps them no longer than this start.
    if (changed)
        m_store->save(m_entries);
    Q_EMIT historyChanged();
}

void HistoryState::append(const HistoryEntry &entry)
{
    // Masked once, so that the list, the file and entryAppended carry the same text.
    const HistoryEntry kept = masked(entry);
    m_entries.append(kept);
    m_store->save(m_entries);
    Q_EMIT historyChanged();
    Q_EMIT entryAppended(kept);
}

void HistoryState::clear()
{
    m_entries.clear();
    m_store->clear();
    Q_EMIT historyChanged();
}

} // namespace orv

#include "moc_HistoryState.cpp"
