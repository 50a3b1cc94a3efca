// Saved workspaces as the open tabs meet them: save, resume, pin and open resources,
// and the single tab of each workspace-level mode.
#include "app/AppState.h"
#include "agent/TabKindRegistry.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/WorkspaceState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/OrvWorkspaceStore.h"
#include "editor/TextFileTypes.h"
#include "platform/DesktopOpener.h"
#include "platform/PathProbe.h"

namespace orv {

void AppState::markRepositories(const QUuid &workspaceId, const QStringList &folders)
{
    if (folders.isEmpty())
        return;
    QStringList paths;
    for (const QString &folder : folders)
        paths.append(expandTilde(folder));
    m_probe.check(paths, this, [this, workspaceId](const PathProbe::FactsByPath &facts) {
        // Read again: the workspace may have changed, or gone, while its folders were checked.
        std::optional<OrvWorkspace> workspace = m_workspaces.workspace(workspaceId);
        if (!workspace)
            return;
        using Kind = OrvWorkspaceResource::Kind;
        bool changed = false;
        for (OrvWorkspaceResource &resource : workspace->resources) {
            const auto found = facts.constFind(expandTilde(resource.target));
            if (resource.kind != Kind::folder || found == facts.cend() || !found->hasGitEntry)
                continue;
            // A label the user gave stays; the suggested one follows the kind.
            if (resource.label == OrvWorkspaceResource::defaultLabel(Kind::folder, resource.target))
                resource.label = OrvWorkspaceResource::defaultLabel(Kind::repository, resource.target);
            resource.kind = Kind::repository;
            changed = true;
        }
        if (changed)
            m_workspaces.upsert(*workspace);
    });
}

std::optional<OrvWorkspace> AppState::saveCurrentAsWorkspace(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // One resource per distinct folder of the open tabs, in order of first appearance.
    QList<OrvWorkspaceResource> resources;
    QStringList taken;
    for (const TerminalTab &tab : m_tabList->tabs()) {
        const QString &folder = tab.currentDirectory;
        if (folder.isEmpty() || taken.contains(folder))
            continue;
        taken.append(folder);
        const std::optional<PathProbe::Facts> known = m_probe.cached(expandTilde(folder));
        const auto kind = known && known->hasGitEntry ? OrvWorkspaceResource::Kind::repository
                                                      : OrvWorkspaceResource::Kind::folder;
        resources.append(OrvWorkspaceResource{QUuid::createUuid(), kind,
                                              OrvWorkspaceResource::defaultLabel(kind, folder), folder});
    }

    const QDateTime stamp = now();
    OrvWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = trimmed;
    workspace.icon = QString::fromLatin1(OrvWorkspace::kDefaultIcon);
    workspace.resources = resources;
    workspace.tabs = currentTabsSnapshot();
    workspace.activeTabId = m_tabList->activeTabId();
    workspace.continuity = OrvWorkspaceContinuity{{}, {}, {}, stamp};
    workspace.updatedAt = stamp;

    const OrvWorkspace stored = m_workspaces.upsert(workspace);
    m_workspaceState->setActiveWorkspaceId(stored.id);
    markRepositories(stored.id, taken);
    if (const Result<void> written = m_workspaces.writable(); !written) {
        m_panels->showTransientStatus(written.error().message); // held in memory only: no "salvo"
        return stored;
    }
    // One pass of arg(): a name holding "%2" must stay as typed.
    m_panels->showTransientStatus(QStringLiteral("Workspace \"%1\" salvo com %2 aba(s)")
                                      .arg(stored.name, QString::number(stored.tabs.size())));
    return stored;
}

void AppState::syncActiveWorkspaceTabs()
{
    // A workspace deleted meanwhile is left alone by the store.
    if (const std::optional<QUuid> active = m_workspaceState->activeWorkspaceId())
        m_workspaces.updateTabs(*active, currentTabsSnapshot(), m_tabList->activeTabId());
}

void AppState::resumeWorkspace(const QUuid &id)
{
    const std::optional<OrvWorkspace> workspace = m_workspaces.workspace(id);
    if (!workspace)
        return;
    QStringList folders;
    for (const SavedTab &saved : workspace->tabs)
        folders.append(expandTilde(saved.currentDirectory));
    for (const OrvWorkspaceResource &resource : workspace->resources) {
        if (resource.kind != OrvWorkspaceResource::Kind::url)
            folders.append(expandTilde(resource.target));
    }
    const quint64 ticket = ++m_resumeTicket;
    m_probe.check(folders, m_probePatience, this, [this, id, ticket](const PathProbe::FactsByPath &facts) {
        if (ticket != m_resumeTicket)
            return; // a newer resume replaced this one
        // Read again: the workspace may have changed, or gone, while its folders were checked.
        const std::optional<OrvWorkspace> workspace = m_workspaces.workspace(id);
        if (!workspace)
            return;
        QList<SavedTab> kept;
        qsizetype skipped = 0;
        for (const SavedTab &saved : workspace->tabs) {
            // Only an answer that the folder is gone closes a tab; a check that gave no
            // answer in time (a hung mount) keeps it.
            const auto found = facts.constFind(expandTilde(saved.currentDirectory));
            if (found != facts.cend() && !found->exists)
                ++skipped;
            else
                kept.append(saved);
        }
        // The fallback explorer opens only on a folder known to be there.
        std::optional<QString> explorerFolder;
        for (const OrvWorkspaceResource &resource : workspace->resources) {
            if (resource.kind == OrvWorkspaceResource::Kind::url)
                continue;
            const auto found = facts.constFind(expandTilde(resource.target));
            if (found != facts.cend() && found->exists) {
                explorerFolder = resource.target;
                break;
            }
        }
        finishResume(*workspace, kept, skipped, explorerFolder);
    });
}

void AppState::finishResume(const OrvWorkspace &workspace, const QList<SavedTab> &kept, qsizetype skipped,
                            const std::optional<QString> &explorerFolder)
{
    const std::optional<QUuid> leaving = m_workspaceState->activeWorkspaceId();
    if (leaving && *leaving != workspace.id)
        syncActiveWorkspaceTabs(); // the workspace being left keeps the tabs it had

    {
        // Closing, reopening and selecting are one change of the tabs: one tail.
        TailBatch batch(*this);
        const QList<TerminalTab> open = m_tabList->tabs();
        for (const TerminalTab &tab : open)
            closeTabImpl(tab.id, true, false);

        const ApprovalMode approvalMode = m_config.get(Settings::defaultApprovalMode);
        QList<TerminalTab> reopened;
        for (const SavedTab &saved : kept)
            reopened.append(reopenedTab(saved, approvalMode));
        m_tabList->setTabs(reopened);

        if (kept.isEmpty())
            openTab(TabMode::explorer, explorerFolder.value_or(m_config.get(Settings::defaultDirectory)), true);

        if (workspace.activeTabId && m_tabList->contains(*workspace.activeTabId))
            m_tabList->select(workspace.activeTabId);
        else
            m_tabList->select(m_tabList->tabs().isEmpty() ? std::nullopt
                                                          : std::optional(m_tabList->tabs().first().id));

        m_workspaceState->setActiveWorkspaceId(workspace.id);
        m_panels->setIsShowingWorkspaceContinuity(true);
        notifyTabsChanged();
    }
    saveSession();
    if (skipped > 0)
        m_panels->showTransientStatus(
            QStringLiteral("%1 aba(s) não reabriram: a pasta não existe mais").arg(skipped));
}

void AppState::openWorkspaceResource(const OrvWorkspaceResource &resource)
{
    switch (resource.kind) {
    case OrvWorkspaceResource::Kind::folder:
        openTab(TabMode::explorer, resource.target, false);
        return;
    case OrvWorkspaceResource::Kind::repository:
        openTab(TabMode::git, resource.target, false);
        return;
    case OrvWorkspaceResource::Kind::file:
        // Text files and pictures open in the editor, anything else in its default
        // application.
        if (TextFileTypes::shouldOpenInternally(expandTilde(resource.target)))
            openTab(TabMode::textEditor, resource.target);
        else
            DesktopOpener::openWithDefaultApplication(expandTilde(resource.target));
        return;
    case OrvWorkspaceResource::Kind::url: {
        const QUrl url(resource.target, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            m_agents->openBrowser(url);
        return;
    }
    }
}

void AppState::pinCurrentToActiveWorkspace()
{
    const std::optional<TerminalTab> tab = m_tabList->activeTab();
    if (!tab)
        return;
    if (tab->editorFilePath)
        pinPathToActiveWorkspace(*tab->editorFilePath, false);
    else
        pinPathToActiveWorkspace(tab->currentDirectory, true);
}

void AppState::pinPathToActiveWorkspace(const QString &path, bool isDirectory)
{
    const std::optional<QUuid> active = m_workspaceState->activeWorkspaceId();
    if (!active)
        return;
    using Kind = OrvWorkspaceResource::Kind;
    const std::optional<PathProbe::Facts> known = isDirectory ? m_probe.cached(expandTilde(path)) : std::nullopt;
    const Kind kind = !isDirectory                     ? Kind::file
                      : known && known->hasGitEntry ? Kind::repository
                                                    : Kind::folder;
    m_workspaces.addResource(
        OrvWorkspaceResource{QUuid::createUuid(), kind, OrvWorkspaceResource::defaultLabel(kind, path), path},
        *active);
    if (isDirectory)
        markRepositories(*active, {path});
    m_panels->showTransientStatus(QStringLiteral("Fixado no workspace"));
}

void AppState::openSettingsTab(std::optional<SettingsPane> pane)
{
    // Before the tab is looked up, so an open settings tab switches to the pane.
    if (pane)
        m_panels->setSettingsPane(*pane);
    openTab(TabMode::settings);
}

} // namespace orv
