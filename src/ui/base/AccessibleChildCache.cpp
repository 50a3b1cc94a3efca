/*
 * Maps a key to the id of an interface registered with Qt, plus a clock value that grows with each
 * hit or insertion and so orders the entries by use.
 */
#include "ui/base/AccessibleChildCache.h"

#include <QAccessible>

#include <algorithm>
#include <vector>

namespace orv {

// Qt may have deleted the interface meanwhile; its id then gives null, and the stale entry is
// dropped so that the caller makes a new one.
QAccessibleInterface *AccessibleChildCache::find(qint64 key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    QAccessibleInterface *face = QAccessible::accessibleInterface(found->id);
    if (!face) {
        m_entries.erase(found);
        return nullptr;
    }
    found->used = ++m_clock;
    return face;
}

QAccessibleInterface *AccessibleChildCache::insert(qint64 key, QAccessibleInterface *face)
{
    // The new entry has the highest clock value, so trim keeps it as long as the limit is at least
    // 2.
    m_entries.insert(key, Entry{QAccessible::registerAccessibleInterface(face), ++m_clock});
    if (m_entries.size() > m_limit)
        trim();
    return face;
}

void AccessibleChildCache::clear()
{
    for (const Entry &entry : std::as_const(m_entries))
        QAccessible::deleteAccessibleInterface(entry.id);
    m_entries.clear();
}

// Drops the least recently used half at once, so a walk over every row costs a sort per
// limit/2 rows rather than a scan per row.
void AccessibleChildCache::trim()
{
    std::vector<std::pair<quint64, qint64>> byUse;
    byUse.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byUse.emplace_back(it->used, it.key());
    // With a limit of 100, the 101st entry makes this 51, and 50 stay.
    const size_t drop = byUse.size() - size_t(m_limit / 2);
    std::nth_element(byUse.begin(), byUse.begin() + qsizetype(drop), byUse.end());
    for (size_t i = 0; i < drop; ++i) {
        const auto found = m_entries.find(byUse[i].second);
        QAccessible::deleteAccessibleInterface(found->id);
        m_entries.erase(found);
    }
}

} // namespace orv
