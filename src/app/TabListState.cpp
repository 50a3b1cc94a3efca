/*
 * Holds the tabs in strip order, the selected id and the per-tab marks, joined only by tab id.
 * Changes to an existing tab find its row with indexOf(), alter the list and then emit. The
 * selection is not checked against the list: after setTabs() it can name a tab that is gone, and
 * activeTab() then returns none. The marks live in separate containers, so replacing a record
 * keeps them.
 */
#include "app/TabListState.h"

#include "models/MosaicNode.h"

#include <algorithm>

namespace orv {

TabListState::TabListState(QObject *parent) : QObject(parent) {}

TabListState::~TabListState() = default;

std::optional<TerminalTab> TabListState::activeTab() const
{
    return m_activeTabId ? tab(*m_activeTabId) : std::nullopt;
}

std::optional<TerminalTab> TabListState::tab(const QUuid &id) const
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_tabs.at(index);
}

qsizetype TabListState::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i).id == id)
            return i;
    }
    return -1;
}

void TabListState::append(const TerminalTab &tab)
{
    m_tabs.append(tab);
    Q_EMIT tabInserted(m_tabs.size() - 1, tab.id);
    Q_EMIT tabsChanged();
}

void TabListState::setTabs(const QList<TerminalTab> &tabs)
{
    m_tabs = tabs;
    Q_EMIT tabsReset();
    Q_EMIT tabsChanged();
}

bool TabListState::replace(const TerminalTab &tab)
{
    const qsizetype index = indexOf(tab.id);
    if (index < 0)
        return false;
    m_tabs[index] = tab;
    Q_EMIT tabChanged(tab.id);
    Q_EMIT tabsChanged();
    return true;
}

bool TabListState::update(const QUuid &id, const std::function<void(TerminalTab &)> &change)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return false;
    // The callback gets a reference into the list, so it must not add or remove tabs, and it must
    // keep the id, which tabChanged() reports. The signals follow even if it changes nothing.
    change(m_tabs[index]);
    Q_EMIT tabChanged(id);
    Q_EMIT tabsChanged();
    return true;
}

bool TabListState::remove(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return false;
    const bool wasSelected = m_activeTabId == id;
    m_tabs.removeAt(index);
    // When the selected tab goes, slots of these two signals still see its id as the selected one,
    // and activeTab() returns none until select() runs below.
    Q_EMIT tabRemoved(id);
    Q_EMIT tabsChanged();
    if (!wasSelected)
        return true;
    // The old index now names the former right-hand neighbour: removing index 1 of 3 selects the
    // new index 1, while removing index 2 selects the new last tab, also index 1.
    if (m_tabs.isEmpty())
        select(std::nullopt);
    else if (index < m_tabs.size())
        select(m_tabs.at(index).id); // the right-hand neighbour
    else
        select(m_tabs.last().id);
    return true;
}

bool TabListState::togglePin(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return false;
    m_tabs[index].isPinned = !m_tabs[index].isPinned;
    Q_EMIT tabChanged(id);
    if (m_tabs.at(index).isPinned) {
        const TerminalTab tab = m_tabs.takeAt(index);
        // The tab is already taken out, so the count leaves it out; with the pinned tabs in front,
        // it is the index just after them. With two pinned, pinning index 3 inserts at 2 and emits
        // tabMoved(); pinning index 2 puts it back without a move.
        const qsizetype pinned =
            std::count_if(m_tabs.cbegin(), m_tabs.cend(), [](const TerminalTab &t) { return t.isPinned; });
        m_tabs.insert(pinned, tab);
        if (pinned != index)
            Q_EMIT tabMoved(id, pinned);
    }
    Q_EMIT tabsChanged();
    return true;
}

void TabListState::select(const std::optional<QUuid> &id)
{
    if (m_activeTabId == id)
        return;
    m_activeTabId = id;
    Q_EMIT activeTabIdChanged();
}

std::optional<QUuid> TabListState::nextTabId() const
{
    const qsizetype index = m_activeTabId ? indexOf(*m_activeTabId) : -1;
    if (m_tabs.size() < 2 || index < 0)
        return std::nullopt;
    return m_tabs.at((index + 1) % m_tabs.size()).id;
}

std::optional<QUuid> TabListState::previousTabId() const
{
    const qsizetype index = m_activeTabId ? indexOf(*m_activeTabId) : -1;
    if (m_tabs.size() < 2 || index < 0)
        return std::nullopt;
    // The size is added because % keeps the sign in C++: from index 0 of 3 this gives 2, where -1
    // would be out of range.
    return m_tabs.at((index - 1 + m_tabs.size()) % m_tabs.size()).id;
}

void TabListState::setFocusedPane(const QUuid &tabId, const std::optional<QUuid> &paneId)
{
    if (paneId)
        m_focusedMosaicPaneIds.insert(tabId, *paneId);
    else
        m_focusedMosaicPaneIds.remove(tabId);
    Q_EMIT focusedMosaicPaneIdsChanged();
}

QUuid TabListState::effectiveSessionId(const TerminalTab &tab) const
{
    if (tab.tabMode != TabMode::mosaic || !tab.mosaicLayout)
        return tab.id;
    // A null id means that no pane is focused. A focused pane that the layout does not hold, or
    // one without a terminal, gives the tab's own id, not the first pane.
    QUuid paneId = m_focusedMosaicPaneIds.value(tab.id);
    if (paneId.isNull()) {
        const QList<QUuid> panes = tab.mosaicLayout->allPaneIds();
        if (panes.isEmpty())
            return tab.id;
        paneId = panes.first();
    }
    const std::optional<MosaicNode> pane = tab.mosaicLayout->findPane(paneId);
    if (pane && pane->content().isTerminal())
        return pane->content().sessionId;
    return tab.id;
}

qint64 TabListState::editorBufferReloadToken(const QUuid &tabId) const
{
    return m_editorBufferReloadGeneration.value(tabId, 0);
}

void TabListState::bumpEditorBufferReloadToken(const QUuid &tabId)
{
    // A missing entry starts at 0, as the getter reports it, so the first bump gives 1.
    ++m_editorBufferReloadGeneration[tabId];
}

void TabListState::markDiskAnalyzerAutoScan(const QUuid &tabId)
{
    m_diskAnalyzerAutoScanTabs.insert(tabId);
}

bool TabListState::diskAnalyzerMayScanOnAppear(const std::optional<QUuid> &tabId) const
{
    return tabId && m_diskAnalyzerAutoScanTabs.contains(*tabId);
}

void TabListState::forgetMarks(const QUuid &tabId)
{
    // Signals only when a focused pane was stored, unlike setFocusedPane().
    if (m_focusedMosaicPaneIds.remove(tabId) > 0)
        Q_EMIT focusedMosaicPaneIdsChanged();
    m_editorBufferReloadGeneration.remove(tabId);
    m_diskAnalyzerAutoScanTabs.remove(tabId);
}

} // namespace orv

#include "moc_TabListState.cpp"
