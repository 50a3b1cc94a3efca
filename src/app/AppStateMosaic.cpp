// Mosaic panes and the shell that a tab's typed lines reach.
#include "app/AppState.h"
#include "app/HistoryState.h"
#include "app/BackgroundProcessState.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "safety/SessionSecretValues.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"
#include "utils/SessionLogger.h"

#include <QSet>
#include <algorithm>

namespace orv {

void AppState::setFocusedPane(const QUuid &paneId, const QUuid &tabId)
{
    const QHash<QUuid, QUuid> &focused = m_tabList->focusedMosaicPaneIds();
    const auto current = focused.constFind(tabId);
    if (current != focused.cend() && *current == paneId)
        return;
    m_tabList->setFocusedPane(tabId, paneId);
    notifyTabsChanged();
}

void AppState::addMosaicTab(const MosaicNode &layout, const QString &title)
{
    // A layout whose shells another tab or process already uses (a duplicated tab) gets
    // fresh ids: two panes must never show one shell.
    QSet<QUuid> inUse;
    for (const TerminalTab &tab : m_tabList->tabs()) {
        inUse.insert(tab.id);
        if (tab.mosaicLayout) {
            for (const QUuid &sessionId : tab.mosaicLayout->allTerminalSessionIds())
                inUse.insert(sessionId);
        }
    }
    for (const BackgroundProcess &process : m_background->processes())
        inUse.insert(process.id);
    const QList<QUuid> sessions = layout.allTerminalSessionIds();
    const bool shared =
        std::any_of(sessions.cbegin(), sessions.cend(), [&](const QUuid &id) { return inUse.contains(id); });

    TerminalTab tab = makeNewTab(title, m_config.get(Settings::defaultDirectory), TabMode::mosaic);
    tab.mosaicLayout = shared ? layout.withFreshIds() : layout;
    appendAndSelect(tab);
    const QList<QUuid> panes = tab.mosaicLayout->allPaneIds();
    if (!panes.isEmpty())
        m_tabList->setFocusedPane(tab.id, panes.first());
    notifyTabsChanged();
}

void AppState::updateMosaicLayout(const QUuid &tabId, const MosaicNode &layout)
{
    const std::optional<TerminalTab> tab = m_tabList->tab(tabId);
    if (!tab)
        return;
    const QList<QUuid> oldSessions =
        tab->mosaicLayout ? tab->mosaicLayout->allTerminalSessionIds() : QList<QUuid>();
    const QList<QUuid> newSessions = layout.allTerminalSessionIds();
    for (const QUuid &sessionId : oldSessions) {
        if (!newSessions.contains(sessionId))
            m_sessionManager->destroySession(sessionId);
    }
    m_tabList->update(tabId, [&](TerminalTab &t) { t.mosaicLayout = layout; });

    const QHash<QUuid, QUuid> &focused = m_tabList->focusedMosaicPaneIds();
    const auto current = focused.constFind(tabId);
    const QList<QUuid> panes = layout.allPaneIds();
    if (current != focused.cend() && !panes.contains(*current))
        m_tabList->setFocusedPane(tabId, panes.isEmpty() ? std::nullopt : std::optional(panes.first()));
    notifyTabsChanged();
}

void AppState::sendTerminalCommand(const QString &command)
{
    const std::optional<TerminalTab> tab = m_tabList->activeTab();
    if (!tab)
        return;
    // Learned first: the line's own entry is kept with what it assigns masked.
    m_sessionSecrets->learnFromLine(command);
    m_history->append(HistoryEntry::terminalCommand(command, tab->id, tab->title, now()));
    const auto session =
        m_sessionManager->session(m_tabList->effectiveSessionId(*tab), tab->currentDirectory);
    // The run log first: a line that the shell drops (not started yet) is still noted.
    m_sessionLogger.logTerminalCommand(command);
    session->sendCommand(command);
}

} // namespace orv
