// Mosaic panes, the shell that a tab's typed lines reach, and the explorer selection
// handed to the agent.
#include "app/AppState.h"
#include "app/PathText.h"
#include "app/TabAgentState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "utils/SessionLogger.h"

#include <algorithm>

namespace orv {

void AppState::setFocusedPaneValue(const QUuid &tabId, const std::optional<QUuid> &paneId)
{
    if (paneId)
        m_focusedMosaicPaneIds.insert(tabId, *paneId);
    else
        m_focusedMosaicPaneIds.remove(tabId);
    Q_EMIT focusedMosaicPaneIdsChanged();
}

void AppState::setFocusedPane(const QUuid &paneId, const QUuid &tabId)
{
    const auto current = m_focusedMosaicPaneIds.constFind(tabId);
    if (current != m_focusedMosaicPaneIds.cend() && *current == paneId)
        return;
    setFocusedPaneValue(tabId, paneId);
    notifyTabStateChanged();
}

QUuid AppState::effectiveSessionId(const TerminalTab &tab) const
{
    if (tab.tabMode != TabMode::mosaic || !tab.mosaicLayout)
        return tab.id;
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

void AppState::addMosaicTab(const MosaicNode &layout, const QString &title)
{
    // A layout whose shells another tab or process already uses (a duplicated tab) gets
    // fresh ids: two panes must never show one shell.
    QSet<QUuid> inUse;
    for (const TerminalTab &tab : std::as_const(m_tabs)) {
        inUse.insert(tab.id);
        if (tab.mosaicLayout) {
            for (const QUuid &sessionId : tab.mosaicLayout->allTerminalSessionIds())
                inUse.insert(sessionId);
        }
    }
    for (const BackgroundProcess &process : std::as_const(m_backgroundProcesses))
        inUse.insert(process.id);
    const QList<QUuid> sessions = layout.allTerminalSessionIds();
    const bool shared =
        std::any_of(sessions.cbegin(), sessions.cend(), [&](const QUuid &id) { return inUse.contains(id); });

    TerminalTab tab = makeNewTab(title, m_config.get(Settings::defaultDirectory), TabMode::mosaic);
    tab.mosaicLayout = shared ? layout.withFreshIds() : layout;
    appendAndSelect(tab);
    const QList<QUuid> panes = tab.mosaicLayout->allPaneIds();
    if (!panes.isEmpty())
        setFocusedPaneValue(tab.id, panes.first());
    notifyTabStateChanged();
}

void AppState::updateMosaicLayout(const QUuid &tabId, const MosaicNode &layout)
{
    const qsizetype index = indexOfTab(tabId);
    if (index < 0)
        return;
    TerminalTab &tab = m_tabs[index];
    const QList<QUuid> oldSessions =
        tab.mosaicLayout ? tab.mosaicLayout->allTerminalSessionIds() : QList<QUuid>();
    const QList<QUuid> newSessions = layout.allTerminalSessionIds();
    for (const QUuid &sessionId : oldSessions) {
        if (!newSessions.contains(sessionId))
            m_sessionManager->destroySession(sessionId);
    }
    tab.mosaicLayout = layout;
    Q_EMIT tabsChanged();

    const auto focused = m_focusedMosaicPaneIds.constFind(tabId);
    const QList<QUuid> panes = layout.allPaneIds();
    if (focused != m_focusedMosaicPaneIds.cend() && !panes.contains(*focused))
        setFocusedPaneValue(tabId, panes.isEmpty() ? std::nullopt : std::optional(panes.first()));
    notifyTabStateChanged();
}

void AppState::sendTerminalCommand(const QString &command)
{
    const std::optional<TerminalTab> tab = activeTab();
    if (!tab)
        return;
    const auto session = m_sessionManager->session(effectiveSessionId(*tab), tab->currentDirectory);
    // The run log first: a line that the shell drops (not started yet) is still noted.
    m_sessionLogger.logTerminalCommand(command);
    session->sendCommand(command);
}

void AppState::updateExplorerSelection(const QUuid &tabId, const QStringList &paths)
{
    QStringList normalized;
    normalized.reserve(paths.size());
    for (const QString &path : paths)
        normalized.append(PathText::standardized(path));
    std::sort(normalized.begin(), normalized.end());
    normalized.erase(std::unique(normalized.begin(), normalized.end()), normalized.end());

    const auto state = agentState(tabId);
    if (state->explorerSelectionPaths == normalized)
        return;
    state->explorerSelectionPaths = normalized;
    notifyTabStateChanged();
}

} // namespace orv
