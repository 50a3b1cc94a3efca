/*
 * Works out, without any widget, how pinned resources are shown and which paths need an existence
 * check. probedPaths gives the paths to ask about; rows then joins the answers with symbol and
 * isAvailable into one display row per resource, in the workspace's order. pinCurrentTab stands
 * apart and acts on the application's active workspace.
 */
#include "ui/workspaces/WorkspaceResourcesLogic.h"

#include "app/TabOperations.h"
#include "app/WorkspaceState.h"

namespace orv {

QString WorkspaceResourcesLogic::symbol(OrvWorkspaceResource::Kind kind)
{
    switch (kind) {
    case OrvWorkspaceResource::Kind::folder:
        return QStringLiteral("folder");
    case OrvWorkspaceResource::Kind::repository:
        return QStringLiteral("arrow.triangle.branch");
    case OrvWorkspaceResource::Kind::file:
        return QStringLiteral("doc.text");
    case OrvWorkspaceResource::Kind::url:
        return QStringLiteral("link");
    }
    // Reached only by a value outside the listed kinds, which gets the file symbol.
    return QStringLiteral("doc.text");
}

bool WorkspaceResourcesLogic::isAvailable(const OrvWorkspaceResource &resource, const ExistenceLookup &exists)
{
    if (resource.kind == OrvWorkspaceResource::Kind::url)
        return true;
    // Only a definite false counts as missing; an empty answer compares unequal to false and
    // passes.
    return exists(resource.target) != false;
}

QStringList WorkspaceResourcesLogic::probedPaths(const QList<OrvWorkspaceResource> &resources)
{
    QStringList paths;
    for (const OrvWorkspaceResource &resource : resources) {
        if (resource.kind != OrvWorkspaceResource::Kind::url)
            paths.append(resource.target);
    }
    // Two resources pinned to the same path need only one check.
    paths.removeDuplicates();
    return paths;
}

QList<WorkspaceResourceRow> WorkspaceResourcesLogic::rows(const OrvWorkspace &workspace,
                                                          const ExistenceLookup &exists)
{
    QList<WorkspaceResourceRow> rows;
    rows.reserve(workspace.resources.size());
    for (const OrvWorkspaceResource &resource : workspace.resources) {
        const bool available = isAvailable(resource, exists);
        // A missing /tmp/a gets the targetText "/tmp/a — não encontrado", while resource.target
        // keeps the bare path.
        rows.append(WorkspaceResourceRow{
            resource, symbol(resource.kind), available,
            available ? resource.target : resource.target + QString::fromUtf8(kMissingSuffix)});
    }
    return rows;
}

void WorkspaceResourcesLogic::pinCurrentTab(WorkspaceState &workspaces, TabOperations &tabs,
                                            const QUuid &shownWorkspaceId)
{
    // The tab operations pin into the active workspace; the shown one stands in for it
    // during the one call.
    const std::optional<QUuid> previous = workspaces.activeWorkspaceId();
    // The previous id has to be read before this switch; it may be empty, and then no workspace is
    // active again afterwards.
    workspaces.setActiveWorkspaceId(shownWorkspaceId);
    tabs.pinCurrentToActiveWorkspace();
    workspaces.setActiveWorkspaceId(previous);
}

} // namespace orv
