// Opening, focusing, closing, selecting and pinning tabs.
#include "ai/ProviderSettings.h"
#include "app/AppState.h"
#include "app/PathText.h"
#include "app/TabAgentState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/RecentDirectoriesStore.h"
#include "terminal/TerminalSessionManager.h"

#include <QFileInfo>

namespace orv {

// Provider, model and approval mode come from the settings as they are right now.
TerminalTab AppState::makeNewTab(const QString &title, const QString &directory, TabMode mode) const
{
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.title = title;
    tab.currentDirectory = directory;
    tab.provider = m_config.get(Settings::defaultProvider);
    tab.model = m_config.get(Settings::model(tab.provider));
    tab.approvalMode = m_config.get(Settings::defaultApprovalMode);
    tab.tabMode = mode;
    return tab;
}

qsizetype AppState::indexOfTab(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i).id == id)
            return i;
    }
    return -1;
}

void AppState::appendAndSelect(const TerminalTab &tab)
{
    m_tabs.append(tab);
    Q_EMIT tabsChanged();
    setActiveTabIdValue(tab.id);
}

void AppState::recordRecentDirectory(const QString &directory)
{
    m_recents.add(directory);
}

// Folders compare as texts after the tilde is expanded: no other normalisation, so a
// folder reached through a symbolic link counts as another folder.
bool AppState::focusExistingTab(TabMode mode, const QString &directory)
{
    const QString wanted = expandTilde(directory);
    for (const TerminalTab &tab : std::as_const(m_tabs)) {
        if (tab.tabMode == mode && expandTilde(tab.currentDirectory) == wanted) {
            setActiveTabIdValue(tab.id);
            notifyTabStateChanged();
            return true;
        }
    }
    return false;
}

void AppState::createTab(const QString &directory, bool forceNewTab)
{
    if (!forceNewTab && focusExistingTab(TabMode::terminal, directory))
        return;
    appendAndSelect(
        makeNewTab(QStringLiteral("Terminal %1").arg(m_tabs.size() + 1), directory, TabMode::terminal));
    recordRecentDirectory(directory);
    notifyTabStateChanged();
}

void AppState::addExplorerTab(const std::optional<QString> &directory, bool forceNewTab)
{
    const QString folder = directory.value_or(m_config.get(Settings::defaultDirectory));
    if (!forceNewTab && focusExistingTab(TabMode::explorer, folder))
        return;
    appendAndSelect(makeNewTab(lastPathComponent(folder), folder, TabMode::explorer));
    recordRecentDirectory(folder);
    notifyTabStateChanged();
}

void AppState::addGitTab(const std::optional<QString> &directory, bool forceNewTab)
{
    const QString folder = directory.value_or(m_config.get(Settings::defaultDirectory));
    if (!forceNewTab && focusExistingTab(TabMode::git, folder))
        return;
    appendAndSelect(makeNewTab(QStringLiteral("Git: ") + lastPathComponent(folder), folder, TabMode::git));
    notifyTabStateChanged();
}

void AppState::addDiskAnalyzerTab(const std::optional<QString> &directory)
{
    const QString folder = directory.value_or(m_config.get(Settings::defaultDirectory));
    if (focusExistingTab(TabMode::diskAnalyzer, folder))
        return;
    const TerminalTab tab =
        makeNewTab(QStringLiteral("Disco: ") + lastPathComponent(folder), folder, TabMode::diskAnalyzer);
    appendAndSelect(tab);
    m_diskAnalyzerAutoScanTabs.insert(tab.id);
    recordRecentDirectory(folder);
    notifyTabStateChanged();
}

void AppState::selectOrAppendSingleTab(TabMode mode)
{
    const auto existing =
        std::find_if(m_tabs.cbegin(), m_tabs.cend(), [&](const TerminalTab &t) { return t.tabMode == mode; });
    if (existing != m_tabs.cend())
        setActiveTabIdValue(existing->id);
    else
        appendAndSelect(makeNewTab(defaultTitle(mode), m_config.get(Settings::defaultDirectory), mode));
}

void AppState::addWhatsAppTab()
{
    selectOrAppendSingleTab(TabMode::whatsapp);
    notifyTabStateChanged();
}

void AppState::addTextEditorTab(const QString &filePath)
{
    const QString folder = PathText::parentPath(filePath);
    TerminalTab tab = makeNewTab(lastPathComponent(filePath), folder, TabMode::textEditor);
    tab.editorFilePath = filePath;
    appendAndSelect(tab);
    recordRecentDirectory(folder);
    notifyTabStateChanged();
}

void AppState::openFileInEditor(const QString &path)
{
    const QString expanded = expandTilde(path);
    for (const TerminalTab &tab : std::as_const(m_tabs)) {
        if (tab.tabMode == TabMode::textEditor && tab.editorFilePath == expanded) {
            setActiveTabIdValue(tab.id);
            notifyTabStateChanged();
            return;
        }
    }
    addTextEditorTab(expanded);
}

void AppState::revealInExplorer(const QString &path)
{
    const QString expanded = expandTilde(path);
    const QFileInfo info(expanded);
    if (!info.exists())
        return;
    if (info.isDir()) {
        addExplorerTab(expanded, false);
        setPendingRevealPath(std::nullopt);
    } else {
        addExplorerTab(PathText::parentPath(expanded), false);
        setPendingRevealPath(expanded);
    }
}

void AppState::applyDefaultApprovalModeToAllTabs(ApprovalMode mode)
{
    bool changed = false;
    for (TerminalTab &tab : m_tabs) {
        if (tab.approvalMode != mode) {
            tab.approvalMode = mode;
            changed = true;
        }
    }
    if (!changed)
        return;
    Q_EMIT tabsChanged();
    saveSession();
    notifyTabStateChanged();
}

qint64 AppState::editorBufferReloadToken(const QUuid &tabId) const
{
    return m_editorBufferReloadGeneration.value(tabId, 0);
}

bool AppState::diskAnalyzerMayScanOnAppear(const std::optional<QUuid> &tabId) const
{
    return tabId && m_diskAnalyzerAutoScanTabs.contains(*tabId);
}

// ---- Closing --------------------------------------------------------------------------

void AppState::closeTab(const QUuid &id, bool force)
{
    // Closing the last tab opens its replacement inside the same operation: one tail.
    TailBatch batch(*this);
    closeTabImpl(id, force, true);
}

void AppState::closeTabImpl(const QUuid &id, bool force, bool replaceLastTab)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0)
        return;
    const TerminalTab tab = m_tabs.at(index);
    if (tab.isPinned && !force)
        return;
    const bool wasSelected = m_activeTabId == id;

    if (tab.mosaicLayout) {
        for (const QUuid &sessionId : tab.mosaicLayout->allTerminalSessionIds())
            m_sessionManager->destroySession(sessionId);
    }
    if (const auto state = m_tabAgentStates.take(id))
        state->cancel();
    if (m_focusedMosaicPaneIds.remove(id) > 0)
        Q_EMIT focusedMosaicPaneIdsChanged();
    m_editorBufferReloadGeneration.remove(id);
    m_diskAnalyzerAutoScanTabs.remove(id);
    m_sessionManager->destroySession(id);
    removeBackgroundProcesses(id);

    m_tabs.removeIf([&](const TerminalTab &t) { return t.id == id; });
    Q_EMIT tabsChanged();

    if (wasSelected) {
        if (m_tabs.isEmpty())
            setActiveTabIdValue(std::nullopt);
        else if (index < m_tabs.size())
            setActiveTabIdValue(m_tabs.at(index).id); // the right-hand neighbour
        else
            setActiveTabIdValue(m_tabs.last().id);
    }

    if (m_tabs.isEmpty() && replaceLastTab) {
        if (m_config.get(Settings::askDirectoryOnNewTab))
            setIsShowingDirectoryPicker(true);
        else
            createTab(m_config.get(Settings::defaultDirectory), true);
    }
    notifyTabStateChanged();
}

namespace {
// Snapshot first: each close changes the list it was taken from.
QList<QUuid> unpinnedIds(const QList<TerminalTab> &tabs, qsizetype from, qsizetype to,
                         const QUuid &except = {})
{
    QList<QUuid> ids;
    for (qsizetype i = from; i < to; ++i) {
        if (!tabs.at(i).isPinned && (except.isNull() || tabs.at(i).id != except))
            ids.append(tabs.at(i).id);
    }
    return ids;
}
} // namespace

void AppState::closeTabsToRight(const QUuid &id)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0)
        return;
    for (const QUuid &other : unpinnedIds(m_tabs, index + 1, m_tabs.size()))
        closeTab(other, false);
}

void AppState::closeTabsToLeft(const QUuid &id)
{
    const qsizetype index = indexOfTab(id);
    if (index <= 0)
        return;
    for (const QUuid &other : unpinnedIds(m_tabs, 0, index))
        closeTab(other, false);
}

void AppState::closeOtherTabs(const QUuid &id)
{
    for (const QUuid &other : unpinnedIds(m_tabs, 0, m_tabs.size(), id))
        closeTab(other, false);
}

// ---- Pinning and selecting ------------------------------------------------------------

void AppState::togglePin(const QUuid &id)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0)
        return;
    m_tabs[index].isPinned = !m_tabs[index].isPinned;
    if (m_tabs.at(index).isPinned) {
        const TerminalTab tab = m_tabs.takeAt(index);
        const qsizetype pinned =
            std::count_if(m_tabs.cbegin(), m_tabs.cend(), [](const TerminalTab &t) { return t.isPinned; });
        m_tabs.insert(pinned, tab);
    }
    Q_EMIT tabsChanged();
    notifyTabStateChanged();
}

void AppState::selectNextTab()
{
    const qsizetype index = m_activeTabId ? indexOfTab(*m_activeTabId) : -1;
    if (m_tabs.size() < 2 || index < 0)
        return;
    setActiveTabIdValue(m_tabs.at((index + 1) % m_tabs.size()).id);
    notifyTabStateChanged();
}

void AppState::selectPreviousTab()
{
    const qsizetype index = m_activeTabId ? indexOfTab(*m_activeTabId) : -1;
    if (m_tabs.size() < 2 || index < 0)
        return;
    setActiveTabIdValue(m_tabs.at((index - 1 + m_tabs.size()) % m_tabs.size()).id);
    notifyTabStateChanged();
}

void AppState::selectTabAt(qsizetype index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    setActiveTabIdValue(m_tabs.at(index).id);
    notifyTabStateChanged();
}

void AppState::selectTab(const QUuid &id)
{
    if (indexOfTab(id) < 0)
        return;
    setActiveTabIdValue(id);
    notifyTabStateChanged();
}

std::optional<TerminalTab> AppState::activeTab() const
{
    if (!m_activeTabId)
        return std::nullopt;
    const qsizetype index = indexOfTab(*m_activeTabId);
    if (index < 0)
        return std::nullopt;
    return m_tabs.at(index);
}

void AppState::setActiveTab(const std::optional<TerminalTab> &tab)
{
    if (!tab)
        return;
    const qsizetype index = indexOfTab(tab->id);
    if (index < 0)
        return;
    m_tabs[index] = *tab;
    Q_EMIT tabsChanged();
    notifyTabStateChanged();
}

void AppState::modifyActiveTab(const std::function<void(TerminalTab &)> &change)
{
    std::optional<TerminalTab> tab = activeTab();
    if (!tab)
        return;
    change(*tab);
    setActiveTab(tab);
}

} // namespace orv
