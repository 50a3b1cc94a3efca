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
#include "platform/PathProbe.h"
#include "platform/PathText.h"
#include "terminal/TerminalSessionManager.h"

namespace orv {

// Provider, model and approval mode come from the settings as they are right now.
TerminalTab AppState::makeNewTab(const QString &title, const QString &directory, TabMode mode) const
{
    // Only builds the value: callers put it in the list themselves, so openBackgroundProcess can
    // still swap the id for the process's own first.
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.title = title;
    tab.currentDirectory = directory;
    tab.provider = m_config.get(Settings::defaultProvider);
    // The model setting is looked up per provider, so the provider has to be filled in before this
    // line.
    tab.model = m_config.get(Settings::model(tab.provider));
    tab.approvalMode = m_config.get(Settings::defaultApprovalMode);
    tab.tabMode = mode;
    return tab;
}

// Sends no notification: callers still have marks, folders or focus to set, and call
// notifyTabsChanged once those are done.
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
std::optional<QUuid> AppState::findOpenTab(TabMode mode, const QString &directory) const
{
    const QString wanted = expandTilde(directory);
    for (const TerminalTab &tab : m_tabList->tabs()) {
        if (tab.tabMode == mode && expandTilde(tab.currentDirectory) == wanted)
            return tab.id;
    }
    return std::nullopt;
}

// Finds the tab that openTab selects instead of adding one. A single kind matches on mode alone,
// so path and the reuse rule play no part; other kinds follow their reuse rule. The first match in
// list order wins.
std::optional<QUuid> AppState::existingTabFor(const TabKind &kind, const QString &path) const
{
    const QList<TerminalTab> &tabs = m_tabList->tabs();
    if (kind.single) {
        for (const TerminalTab &tab : tabs) {
            if (tab.tabMode == kind.mode)
                return tab.id;
        }
        return std::nullopt;
    }
    switch (kind.opening.reuse) {
    case TabOpening::Reuse::none: return std::nullopt;
    case TabOpening::Reuse::sameFolder: return findOpenTab(kind.mode, path);
    case TabOpening::Reuse::sameFile: {
        // Only the wanted path is expanded here; the stored editorFilePath is compared as it
        // stands, unlike the folders in findOpenTab, where both sides are expanded.
        const QString wanted = expandTilde(path);
        for (const TerminalTab &tab : tabs) {
            if (tab.tabMode == kind.mode && tab.editorFilePath == wanted)
                return tab.id;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Selects the tab that existingTabFor finds, or else builds one from what the TabKind says about
// title, file, folder and callbacks. A reused tab skips all of those later steps, so its folder is
// not recorded again and the opened callback does not run.
void AppState::openTab(TabMode mode, const std::optional<QString> &folder, bool forceNewTab)
{
    const TabKind &kind = m_tabKinds->kind(mode);
    const TabOpening &opening = kind.opening;
    // A kind opened once per window lives in the default folder, whoever asks.
    QString path = kind.single ? m_config.get(Settings::defaultDirectory)
                               : folder.value_or(m_config.get(Settings::defaultDirectory));
    // forceNewTab counts only for a kind that is not single and has mayForceNew set. With single
    // false, mayForceNew false and forceNewTab true, the last term is true and an open tab is
    // still looked for.
    const bool mayReuse = kind.single || !forceNewTab || !opening.mayForceNew;
    if (mayReuse) {
        if (const std::optional<QUuid> existing = existingTabFor(kind, path)) {
            m_tabList->select(*existing);
            notifyTabsChanged();
            return;
        }
        if (opening.reuse == TabOpening::Reuse::sameFile)
            path = expandTilde(path); // the file the next opening compares with
    }
    // For a kind that opens a file, path names the file and the tab lives in the parent folder:
    // /a/b.txt gives /a.
    const QString directory = opening.opensFile ? PathText::parentPath(path) : path;
    // The count is taken before the new tab is appended, so the first tab's title callback gets 0.
    const QString title = opening.title ? opening.title(path, m_tabList->tabs().size()) : kind.title;
    TerminalTab tab = makeNewTab(title, directory, mode);
    if (opening.opensFile)
        tab.editorFilePath = path;
    appendAndSelect(tab);
    if (opening.startsWhenShown)
        m_tabList->markDiskAnalyzerAutoScan(tab.id);
    if (opening.recordsFolder)
        recordRecentDirectory(directory);
    if (opening.opened)
        opening.opened(m_config);
    notifyTabsChanged();
}

// Nothing opens until the probe answers. A path that is missing, or has no entry in the answer,
// leaves tabs and panels as they were.
void AppState::revealInExplorer(const QString &path)
{
    const QString expanded = expandTilde(path);
    m_probe.check({expanded}, m_probePatience, this, [this, expanded](const PathProbe::FactsByPath &facts) {
        const auto found = facts.constFind(expanded);
        if (found == facts.cend() || !found->exists)
            return;
        // A file is shown through its folder: /a/b.txt opens the explorer on /a and leaves
        // /a/b.txt as the pending reveal. A folder clears the pending path, so one left by an
        // earlier file is not applied to it.
        if (found->isDirectory) {
            openTab(TabMode::explorer, expanded);
            m_panels->setPendingRevealPath(std::nullopt);
        } else {
            openTab(TabMode::explorer, PathText::parentPath(expanded));
            m_panels->setPendingRevealPath(expanded);
        }
    });
}

void AppState::applyDefaultApprovalModeToAllTabs(ApprovalMode mode)
{
    // Edits a copy and writes it back once; when every tab already has the mode, nothing is
    // stored, saved or notified.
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
    // The last argument asks for a replacement when the list becomes empty; finishResume passes
    // false because it fills the list itself.
    closeTabImpl(id, force, true);
}

// Ends what is kept under the tab's id, then removes the tab. An unknown id, or a pinned tab
// without force, changes nothing.
void AppState::closeTabImpl(const QUuid &id, bool force, bool replaceLastTab)
{
    const std::optional<TerminalTab> tab = m_tabList->tab(id);
    if (!tab)
        return;
    if (tab->isPinned && !force)
        return;

    // Mosaic panes run shells under ids of their own, which destroying the session with the tab's
    // id further down would not reach.
    if (tab->mosaicLayout) {
        for (const QUuid &sessionId : tab->mosaicLayout->allTerminalSessionIds())
            m_sessionManager->destroySession(sessionId);
    }
    m_agents->remove(id);
    m_git->dropTab(id);
    m_disk->dropTab(id);
    m_tabList->forgetMarks(id);
    m_sessionManager->destroySession(id);
    // A background process opened in a tab shares its id, and killBackgroundProcess relies on this
    // line to drop the entry.
    m_background->remove(id);
    m_tabList->remove(id);

    // When the setting asks for a folder, the list stays empty here and only the picker is shown.
    if (m_tabList->tabs().isEmpty() && replaceLastTab) {
        if (m_config.get(Settings::askDirectoryOnNewTab))
            m_panels->setIsShowingDirectoryPicker(true);
        else
            openTab(TabMode::terminal, m_config.get(Settings::defaultDirectory), true);
    }
    notifyTabsChanged();
}

namespace {
// Snapshot first: each close changes the list it was taken from.
QList<QUuid> unpinnedIds(const QList<TerminalTab> &tabs, qsizetype from, qsizetype to,
                         const QUuid &except = {})
{
    // The range excludes its end: with five tabs and index 2, closeTabsToRight passes 3 and 5 and
    // gets the unpinned ones among 3 and 4. A null except exempts nothing.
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
    // The tab at index stays open, so this never empties the list and no replacement tab opens.
    for (const QUuid &other : unpinnedIds(m_tabList->tabs(), index + 1, m_tabList->tabs().size()))
        closeTab(other, false);
}

void AppState::closeTabsToLeft(const QUuid &id)
{
    // Zero is turned away along with an unknown id, as the first tab has nothing to its left.
    const qsizetype index = m_tabList->indexOf(id);
    if (index <= 0)
        return;
    for (const QUuid &other : unpinnedIds(m_tabList->tabs(), 0, index))
        closeTab(other, false);
}

// The id is not looked up first: if no tab has it, none is exempt and every unpinned tab closes.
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
    // With no next tab the selection stays put and nobody is notified.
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

// Stores new contents for a tab and makes no select call, so the selection is not touched here. An
// empty value, or a replace that returns false, ends without a notification.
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
    // The callback edits a copy; the list sees the result only once setActiveTab writes it back.
    change(*tab);
    setActiveTab(tab);
}

} // namespace orv
