/*
 * Holds no state: the functions work from the workspace, store or panel values passed in, which
 * lets the card and the detail section share the same rules. Notes make a round trip through here,
 * from storedTexts() into the fields and from the typed texts back through save().
 */
#include "ui/workspaces/WorkspaceContinuityLogic.h"

#include "app/PanelState.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "platform/DisplayFormat.h"
#include "ui/workspaces/WorkspaceResourcesLogic.h"

namespace orv {


bool WorkspaceContinuityLogic::showsEmptyHint(const OrvWorkspace &workspace)
{
    return workspace.continuity.isEmpty();
}

QList<ContinuityChip> WorkspaceContinuityLogic::chips(const OrvWorkspace &workspace, const ExistenceLookup &exists)
{
    QList<ContinuityChip> chips;
    // first() must not be asked for more items than the list has, hence the minimum: nine
    // resources give six chips, two give two. Unavailable resources keep their place and are only
    // disabled.
    for (const OrvWorkspaceResource &resource : workspace.resources.first(
             std::min<qsizetype>(kMaxChips, workspace.resources.size()))) {
        chips.append(ContinuityChip{resource, WorkspaceResourcesLogic::symbol(resource.kind),
                                    WorkspaceResourcesLogic::isAvailable(resource, exists)});
    }
    return chips;
}

ContinuityTexts WorkspaceContinuityLogic::storedTexts(const OrvWorkspace &workspace)
{
    return ContinuityTexts{workspace.continuity.objective, workspace.continuity.lastResult,
                           workspace.continuity.nextStep};
}

void WorkspaceContinuityLogic::save(OrvWorkspaceStore &store, const QUuid &workspaceId, const ContinuityTexts &texts)
{
    // The time is taken in UTC, so the stored stamp does not depend on the local time zone.
    store.updateContinuity(workspaceId, OrvWorkspaceContinuity{texts.objective, texts.lastResult, texts.nextStep,
                                                               QDateTime::currentDateTimeUtc()});
}

QString WorkspaceContinuityLogic::updatedAtText(const QDateTime &updatedAt)
{
    return QStringLiteral("Atualizado em ") + DisplayFormat::abbreviatedDateTime(updatedAt);
}

std::optional<QUuid> WorkspaceContinuityLogic::cardWorkspaceId(const PanelState &panels, const WorkspaceState &workspaces)
{
    if (!panels.isShowingWorkspaceContinuity())
        return std::nullopt;
    // The flag alone is not enough: without an active workspace there is no card.
    const std::optional<OrvWorkspace> workspace = workspaces.activeWorkspace();
    if (!workspace)
        return std::nullopt;
    return workspace->id;
}

} // namespace orv
