// Saved workspaces as the open tabs meet them: save, resume, pin and open resources,
// and the single tab of each workspace-level mode.
#include "app/AppState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/OrvWorkspaceStore.h"

#include <QDir>
#include <QFileInfo>

namespace orv {

namespace {
bool hasGitEntry(const QString &folder)
{
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".git")));
}
} // namespace

std::optional<OrvWorkspace> AppState::activeWorkspace() const
{
    if (!m_activeWorkspaceId)
        return std::nullopt;
    return m_workspaces.workspace(*m_activeWorkspaceId);
}

std::optional<OrvWorkspace> AppState::saveCurrentAsWorkspace(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // One resource per distinct folder of the open tabs, in order of first appearance.
    QList<OrvWorkspaceResource> resources;
    QStringList taken;
    for (const TerminalTab &tab : std::as_const(m_tabs)) {
        const QString &folder = tab.currentDirectory;
        if (folder.isEmpty() || taken.contains(folder))
            continue;
        taken.append(folder);
        const auto kind = hasGitEntry(expandTilde(folder)) ? OrvWorkspaceResource::Kind::repository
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
    workspace.activeTabId = m_activeTabId;
    workspace.continuity = OrvWorkspaceContinuity{{}, {}, {}, stamp};
    workspace.updatedAt = stamp;

    const OrvWorkspace stored = m_workspaces.upsert(workspace);
    setActiveWorkspaceIdValue(stored.id);
    if (const Result<void> written = m_workspaces.writable(); !written) {
        showTransientStatus(written.error().message); // held in memory only: no "salvo"
        return stored;
    }
    // One pass of arg(): a name holding "%2" must stay as typed.
    showTransientStatus(QStringLiteral("Workspace \"%1\" salvo com %2 aba(s)")
                            .arg(stored.name, QString::number(stored.tabs.size())));
    return stored;
}

void AppState::syncActiveWorkspaceTabs()
{
    if (m_activeWorkspaceId) // a workspace deleted meanwhile is left alone by the store
        m_workspaces.updateTabs(*m_activeWorkspaceId, currentTabsSnapshot(), m_activeTabId);
}

void AppState::resumeWorkspace(const QUuid &id)
{
    const std::optional<OrvWorkspace> workspace = m_workspaces.workspace(id);
    if (!workspace)
        return;
    if (m_activeWorkspaceId && *m_activeWorkspaceId != id)
        syncActiveWorkspaceTabs(); // the workspace being left keeps the tabs it had

    QList<SavedTab> kept;
    qsizetype skipped = 0;
    for (const SavedTab &saved : workspace->tabs) {
        if (existsOnDisk(saved.currentDirectory))
            kept.append(saved);
        else
            ++skipped;
    }

    {
        // Closing, reopening and selecting are one change of the tabs: one tail.
        TailBatch batch(*this);
        const QList<TerminalTab> open = m_tabs;
        for (const TerminalTab &tab : open)
            closeTabImpl(tab.id, true, false);

        const ApprovalMode approvalMode = m_config.get(Settings::defaultApprovalMode);
        for (const SavedTab &saved : kept)
            m_tabs.append(reopenedTab(saved, approvalMode));
        Q_EMIT tabsChanged();

        if (kept.isEmpty()) {
            std::optional<QString> folder;
            for (const OrvWorkspaceResource &resource : workspace->resources) {
                if (resource.kind != OrvWorkspaceResource::Kind::url && existsOnDisk(resource.target)) {
                    folder = resource.target;
                    break;
                }
            }
            addExplorerTab(folder.value_or(m_config.get(Settings::defaultDirectory)), true);
        }

        if (workspace->activeTabId && indexOfTab(*workspace->activeTabId) >= 0)
            setActiveTabIdValue(workspace->activeTabId);
        else
            setActiveTabIdValue(m_tabs.isEmpty() ? std::nullopt : std::optional(m_tabs.first().id));

        setActiveWorkspaceIdValue(id);
        setIsShowingWorkspaceContinuity(true);
        notifyTabStateChanged();
    }
    saveSession();
    if (skipped > 0)
        showTransientStatus(QStringLiteral("%1 aba(s) não reabriram: a pasta não existe mais").arg(skipped));
}

void AppState::openWorkspaceResource(const OrvWorkspaceResource &resource)
{
    switch (resource.kind) {
    case OrvWorkspaceResource::Kind::folder:
        addExplorerTab(resource.target, false);
        return;
    case OrvWorkspaceResource::Kind::repository:
        addGitTab(resource.target, false);
        return;
    case OrvWorkspaceResource::Kind::file:
        // Needs the editor's text-file types to choose between an editor tab and the
        // desktop's default application; nothing opens until the editor exists.
        return;
    case OrvWorkspaceResource::Kind::url: {
        const QUrl url(resource.target, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            openBrowser(url);
        return;
    }
    }
}

void AppState::pinCurrentToActiveWorkspace()
{
    const std::optional<TerminalTab> tab = activeTab();
    if (!tab)
        return;
    if (tab->editorFilePath)
        pinPathToActiveWorkspace(*tab->editorFilePath, false);
    else
        pinPathToActiveWorkspace(tab->currentDirectory, true);
}

void AppState::pinPathToActiveWorkspace(const QString &path, bool isDirectory)
{
    if (!m_activeWorkspaceId)
        return;
    using Kind = OrvWorkspaceResource::Kind;
    const Kind kind = !isDirectory                     ? Kind::file
                      : hasGitEntry(expandTilde(path)) ? Kind::repository
                                                       : Kind::folder;
    m_workspaces.addResource(
        OrvWorkspaceResource{QUuid::createUuid(), kind, OrvWorkspaceResource::defaultLabel(kind, path), path},
        *m_activeWorkspaceId);
    showTransientStatus(QStringLiteral("Fixado no workspace"));
}

void AppState::openWorkspaceTab(TabMode mode)
{
    switch (mode) {
    case TabMode::whatsapp:
    case TabMode::settings:
    case TabMode::cockpit:
    case TabMode::timeline:
    case TabMode::remoteRepos:
        break;
    default:
        return;
    }
    selectOrAppendSingleTab(mode);
    notifyTabStateChanged();
}

} // namespace orv
