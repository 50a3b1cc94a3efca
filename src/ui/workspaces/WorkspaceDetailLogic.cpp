/*
 * Turns a workspace into what the detail view shows of its tabs, and removes one when asked. The
 * functions keep no state: folder answers come in through the lookup, and the deletion goes
 * through the two objects passed in.
 */
#include "ui/workspaces/WorkspaceDetailLogic.h"

#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"

namespace orv {

QString WorkspaceDetailLogic::tabsHeading(const OrvWorkspace &workspace)
{
    return QStringLiteral("Abas salvas (%1)").arg(workspace.tabs.size());
}

QList<SavedTabRow> WorkspaceDetailLogic::tabRows(const OrvWorkspace &workspace, const ExistenceLookup &exists)
{
    QList<SavedTabRow> rows;
    rows.reserve(workspace.tabs.size());
    for (const SavedTab &tab : workspace.tabs)
        rows.append(SavedTabRow{tab.title, tab.currentDirectory, exists(tab.currentDirectory) == false});
    return rows;
}

QStringList WorkspaceDetailLogic::probedPaths(const OrvWorkspace &workspace)
{
    QStringList paths;
    for (const SavedTab &tab : workspace.tabs)
        paths.append(tab.currentDirectory);
    paths.removeDuplicates();
    return paths;
}

void WorkspaceDetailLogic::deleteWorkspace(WorkspaceState &active, OrvWorkspaceStore &store, const QUuid &workspaceId)
{
    // Cleared first, so a redraw set off by the store's change no longer finds the deleted id
    // active.
    if (active.activeWorkspaceId() == workspaceId)
        active.setActiveWorkspaceId(std::nullopt);
    store.deleteWorkspace(workspaceId);
}

} // namespace orv
