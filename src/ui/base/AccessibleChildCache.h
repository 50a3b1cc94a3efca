#pragma once
// The interfaces a painted view made for its rows or cells, kept by key up to a limit:
// past it the least recently asked half is deleted, and made again if a reader asks for
// it later. Qt's accessibility cache owns each interface; this only remembers its id.
// GUI thread.
#include <QHash>

class QAccessibleInterface;

namespace orv {

class AccessibleChildCache {
public:
    explicit AccessibleChildCache(int limit) : m_limit(limit) {}
    ~AccessibleChildCache() { clear(); }
    AccessibleChildCache(const AccessibleChildCache &) = delete;
    AccessibleChildCache &operator=(const AccessibleChildCache &) = delete;

    // The interface kept for key, marked as just used; null when none is kept.
    QAccessibleInterface *find(qint64 key);
    // Registers face (made for key) with Qt's cache and keeps it; may drop older ones.
    QAccessibleInterface *insert(qint64 key, QAccessibleInterface *face);
    void clear();
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        unsigned id = 0;
        quint64 used = 0;
    };
    void trim();

    int m_limit;
    quint64 m_clock = 0;
    QHash<qint64, Entry> m_entries;
};

} // namespace orv
