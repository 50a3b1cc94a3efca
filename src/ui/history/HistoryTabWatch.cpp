/*
 * Remembers the title each drawn group's tab had and compares it with the live tab list when a tab
 * comes, goes or changes, while a reset or a new selection emits changed without comparing; a view
 * calls drew after a redraw to renew the stored titles.
 */
#include "ui/history/HistoryTabWatch.h"

#include "app/TabListState.h"

namespace orv {

HistoryTabWatch::HistoryTabWatch(TabListState &tabs, QObject *parent) : QObject(parent), m_tabs(tabs)
{
    connect(&tabs, &TabListState::tabInserted, this, [this](qsizetype, const QUuid &id) { check(id); });
    connect(&tabs, &TabListState::tabRemoved, this, &HistoryTabWatch::check);
    connect(&tabs, &TabListState::tabChanged, this, &HistoryTabWatch::check);
    connect(&tabs, &TabListState::tabsReset, this, &HistoryTabWatch::changed);
    connect(&tabs, &TabListState::activeTabIdChanged, this, &HistoryTabWatch::changed);
}

void HistoryTabWatch::drew(const QList<HistoryGroup> &groups)
{
    m_drawn.clear();
    for (const HistoryGroup &group : groups) {
        if (group.tabId)
            m_drawn.insert(*group.tabId, titleNow(*group.tabId));
    }
}

// A closed tab gives nullopt, which never equals a stored title, so closing or reopening a drawn
// tab counts as a difference.
std::optional<QString> HistoryTabWatch::titleNow(const QUuid &id) const
{
    const std::optional<TerminalTab> tab = m_tabs.tab(id);
    return tab ? std::optional(tab->title) : std::nullopt;
}

void HistoryTabWatch::check(const QUuid &id)
{
    const auto drawn = m_drawn.constFind(id);
    if (drawn != m_drawn.cend() && *drawn != titleNow(id))
        Q_EMIT changed();
}

} // namespace orv

#include "moc_HistoryTabWatch.cpp"
