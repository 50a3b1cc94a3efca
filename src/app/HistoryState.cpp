#include "app/HistoryState.h"

#include "config/HistoryStore.h"

namespace orv {

HistoryState::HistoryState(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent), m_store(std::make_unique<HistoryStore>(directory, writer))
{
}

HistoryState::~HistoryState() = default;

void HistoryState::load()
{
    m_entries = m_store->load();
    Q_EMIT historyChanged();
}

void HistoryState::append(const HistoryEntry &entry)
{
    m_entries.append(entry);
    m_store->save(m_entries);
    Q_EMIT historyChanged();
    Q_EMIT entryAppended(entry);
}

void HistoryState::clear()
{
    m_entries.clear();
    m_store->clear();
    Q_EMIT historyChanged();
}

} // namespace orv
