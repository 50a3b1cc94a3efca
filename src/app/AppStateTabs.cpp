// Opening, focusing, closing, selecting and pinning tabs.
#include "agent/TabKindRegistry.h"
#include "ai/ProviderSettings.h"
#include "app/AppState.h"
#include "app/BackgroundProcessState.h"
#include "app/DesktopServices.h"
#include "app/DiskState.h"
#include "app/GitState.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/RecentDirectoriesStore.h"
#include "config/WhatsAppSettings.h"
#include "platform/PathProbe.h"
#include "platform/PathText.h"
#include "terminal/TerminalSessionManager.h"
#include "whatsapp/WhatsAppStore.h"

#include <QTimer>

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

void AppState::appendAndSelect(const TerminalTab &tab)
{
    m_tabList->append(tab);
    m_tabList->select(tab.id);
}

void AppState::recordRecentDirectory(const QString &directory)
{
    m_recents.add(directory);
}

// Folders compare as texts after the tilde is expanded: no other normalisation, so a
// folder reached through a symbolic link counts as another folder.
std::optional<QUuid> AppState::openTab(TabMode mode, const QString &directory) const
{
    const QString wanted = expandTilde(directory);
    for (const TerminalTab &tab : m_tabList->tabs()) {
        if (tab.tabMode == mode && expandTilde(tab.currentDirectory) == wanted)
            return tab.id;
    }
    return std::nullopt;
}

bool AppState::focusExistingTab(TabMode mode, const QString &directory)
{
    const std::optional<QUuid> id = openTab(mode, directory);
    if (!id)
        return false;
    m_tabList->select(*id);
    notifyTabsChanged();
    return true;
}

void AppState::createTab(const QString &directory, bool forceNewTab)
{
    if (!forceNewTab && focusExistingTab(TabMode::terminal, directory))
        return;
    appendAndSelect(makeNewTab(QStringLiteral("Terminal %1").arg(m_tabList->tabs().size() + 1), directory,
                               TabMode::terminal));
    recordRecentDirectory(directory);
    notifyTabsChanged();
}

void AppState::addExplorerTab(const std::optional<QString> &directory, bool forceNewTab)
{
    const QString folder = directory.value_or(m_config.get(Settings::defaultDirectory));
    if (!forceNewTab && focusExistingTab(TabMode::explorer, folder))
        return;
    appendAndSelect(makeNewTab(lastPathComponent(folder), folder, TabMode::explorer));
    recordRecentDirectory(folder);
    notifyTabsChanged();
}

void AppState::addGitTab(const std::optional<QString> &directory, bool forceNewTab)
{
    const QString folder = directory.value_or(m_config.get(Settings::defaultDirectory));
    if (!forceNewTab && focusExistingTab(TabMode::git, folder))
        return;
    appendAndSelect(makeNewTab(QStringLiteral("Git: ") + lastPathComponent(folder), folder, TabMode::git));
    notifyTabsChanged();
}

void AppState::addDiskAnalyzerTab(const std::optional<QString> &directory)
{
    const QString folder = directory.value_or(m_config.get(Settings::defaultDirectory));
    if (focusExistingTab(TabMode::diskAnalyzer, folder))
        return;
    const TerminalTab tab =
        makeNewTab(QStringLiteral("Disco: ") + lastPathComponent(folder), folder, TabMode::diskAnalyzer);
    appendAndSelect(tab);
    m_tabList->markDiskAnalyzerAutoScan(tab.id);
    recordRecentDirectory(folder);
    notifyTabsChanged();
}

void AppState::selectOrAppendSingleTab(TabMode mode)
{
    const QList<TerminalTab> &tabs = m_tabList->tabs();
    const auto existing =
        std::find_if(tabs.cbegin(), tabs.cend(), [&](const TerminalTab &t) { return t.tabMode == mode; });
    if (existing != tabs.cend())
        m_tabList->select(existing->id);
    else
        appendAndSelect(makeNewTab(m_tabKinds->kind(mode).title, m_config.get(Settings::defaultDirectory), mode));
}

void AppState::addWhatsAppTab()
{
    const qsizetype before = m_tabList->tabs().size();
    selectOrAppendSingleTab(TabMode::whatsapp);
    if (m_tabList->tabs().size() > before && m_config.get(Settings::whatsappEnabled))
        QTimer::singleShot(0, this, [this] { desktop().whatsApp().boot(); });
    notifyTabsChanged();
}

void AppState::addTextEditorTab(const QString &filePath)
{
    const QString folder = PathText::parentPath(filePath);
    TerminalTab tab = makeNewTab(lastPathComponent(filePath), folder, TabMode::textEditor);
    tab.editorFilePath = filePath;
    appendAndSelect(tab);
    recordRecentDirectory(folder);
    notifyTabsChanged();
}

void AppState::openFileInEditor(const QString &path)
{
    const QString expanded = expandTilde(path);
    for (const TerminalTab &tab : m_tabList->tabs()) {
        if (tab.tabMode == TabMode::textEditor && tab.editorFilePath == expanded) {
            m_tabList->select(tab.id);
            notifyTabsChanged();
            return;
        }
    }
    addTextEditorTab(expanded);
}

void AppState::revealInExplorer(const QString &path)
{
    const QString expanded = expandTilde(path);
    m_probe.check({expanded}, m_probePatience, this, [this, expanded](const PathProbe::FactsByPath &facts) {
        const auto found = facts.constFind(expanded);
        if (found == facts.cend() || !found->exists)
            return;
        if (found->isDirectory) {
            addExplorerTab(expanded, false);
            m_panels->setPendingRevealPath(std::nullopt);
        } else {
            addExplorerTab(PathText::parentPath(expanded), false);
            m_panels->setPendingRevealPath(expanded);
        }
    });
}

void AppState::applyDefaultApprovalModeToAllTabs(ApprovalMode mode)
{
    QList<TerminalTab> tabs = m_tabList->tabs();
    bool changed = false;
    for (TerminalTab &tab : tabs) {
        if (tab.approvalMode != mode) {
            tab.approvalMode = mode;
            changed = true;
        }
    }
    if (!changed)
        return;
    m_tabList->setTabs(tabs);
    saveSession();
    notifyTabsChanged();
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
    const std::optional<TerminalTab> tab = m_tabList->tab(id);
    if (!tab)
        return;
    if (tab->isPinned && !force)
        return;

    if (tab->mosaicLayout) {
        for (const QUuid &sessionId : tab->mosaicLayout->allTerminalSessionIds())
            m_sessionManager->destroySession(sessionId);
    }
    m_agents->remove(id);
    m_git->dropTab(id);
    m_disk->dropTab(id);
    m_tabList->forgetMarks(id);
    m_sessionManager->destroySession(id);
    m_background->remove(id);
    m_tabList->remove(id);

    if (m_tabList->tabs().isEmpty() && replaceLastTab) {
        if (m_config.get(Settings::askDirectoryOnNewTab))
            m_panels->setIsShowingDirectoryPicker(true);
        else
            createTab(m_config.get(Settings::defaultDirectory), true);
    }
    notifyTabsChanged();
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
    const qsizetype index = m_tabList->indexOf(id);
    if (index < 0)
        return;
    for (const QUuid &other : unpinnedIds(m_tabList->tabs(), index + 1, m_tabList->tabs().size()))
        closeTab(other, false);
}

void AppState::closeTabsToLeft(const QUuid &id)
{
    const qsizetype index = m_tabList->indexOf(id);
    if (index <= 0)
        return;
    for (const QUuid &other : unpinnedIds(m_tabList->tabs(), 0, index))
        closeTab(other, false);
}

void AppState::closeOtherTabs(const QUuid &id)
{
    for (const QUuid &other : unpinnedIds(m_tabList->tabs(), 0, m_tabList->tabs().size(), id))
        closeTab(other, false);
}

// ---- Pinning and selecting ------------------------------------------------------------

void AppState::togglePin(const QUuid &id)
{
    if (m_tabList->togglePin(id))
        notifyTabsChanged();
}

void AppState::selectNextTab()
{
    if (const std::optional<QUuid> next = m_tabList->nextTabId()) {
        m_tabList->select(next);
        notifyTabsChanged();
    }
}

void AppState::selectPreviousTab()
{
    if (const std::optional<QUuid> previous = m_tabList->previousTabId()) {
        m_tabList->select(previous);
        notifyTabsChanged();
    }
}

void AppState::selectTabAt(qsizetype index)
{
    if (index < 0 || index >= m_tabList->tabs().size())
        return;
    m_tabList->select(m_tabList->tabs().at(index).id);
    notifyTabsChanged();
}

void AppState::selectTab(const QUuid &id)
{
    if (!m_tabList->contains(id))
        return;
    m_tabList->select(id);
    notifyTabsChanged();
}

void AppState::setActiveTab(const std::optional<TerminalTab> &tab)
{
    if (tab && m_tabList->replace(*tab))
        notifyTabsChanged();
}

void AppState::modifyActiveTab(const std::function<void(TerminalTab &)> &change)
{
    std::optional<TerminalTab> tab = m_tabList->activeTab();
    if (!tab)
        return;
    change(*tab);
    setActiveTab(tab);
}

} // namespace orv
