/*
 * Decides what the workspace panel lists, selects and allows, from values passed in and without
 * state of its own. Saving is handed to the tab operations, and whether it reached the disk is
 * asked of the store separately.
 */
#include "ui/workspaces/WorkspacePanelLogic.h"

#include "app/TabOperations.h"
#include "config/OrvWorkspaceStore.h"

namespace orv {

namespace {
// Spaces and tabs, not line breaks.
bool isBlank(QChar c)
{
    // The category also covers spaces such as the no-break space; tab is a control character and
    // needs its own test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}
} // namespace

QList<WorkspacePanelRow> WorkspacePanelLogic::rows(const QList<OrvWorkspace> &workspaces,
                                                   const std::optional<QUuid> &activeWorkspaceId,
                                                   const std::optional<QUuid> &selectedId)
{
    QList<WorkspacePanelRow> rows;
    rows.reserve(workspaces.size());
    for (const OrvWorkspace &workspace : workspaces) {
        // An empty optional equals no id, so without an active or selected workspace no row is
        // marked.
        rows.append(WorkspacePanelRow{workspace.id, workspace.icon, workspace.name, workspace.subtitle(),
                                      activeWorkspaceId == workspace.id, selectedId == workspace.id});
    }
    return rows;
}

std::optional<QUuid> WorkspacePanelLogic::firstSelection(const std::optional<QUuid> &activeWorkspaceId,
                                                         const QList<OrvWorkspace> &workspaces)
{
    // The id is not looked up in the list; one that is not stored makes the panel show its empty
    // detail.
    if (activeWorkspaceId)
        return activeWorkspaceId;
    if (!workspaces.isEmpty())
        return workspaces.first().id;
    return std::nullopt;
}

bool WorkspacePanelLogic::canSave(const QString &newName)
{
    // An empty name has no character to find and gives false, as does one of spaces and tabs; " a"
    // gives true.
    return std::any_of(newName.cbegin(), newName.cend(), [](QChar c) { return !isBlank(c); });
}

bool WorkspacePanelLogic::showsUpdateButton(const std::optional<QUuid> &activeWorkspaceId,
                                            const OrvWorkspaceStore &store)
{
    return activeWorkspaceId && store.workspace(*activeWorkspaceId).has_value();
}

std::optional<QUuid> WorkspacePanelLogic::saveCurrent(TabOperations &tabs, const QString &newName)
{
    const std::optional<OrvWorkspace> saved = tabs.saveCurrentAsWorkspace(newName);
    if (!saved)
        return std::nullopt;
    return saved->id;
}

std::optional<QString> WorkspacePanelLogic::saveError(const OrvWorkspaceStore &store)
{
    // Reports the store's state at the time of the call, so it has to be asked after the save.
    const Result<void> writable = store.writable();
    if (writable)
        return std::nullopt;
    return writable.error().message;
}

} // namespace orv
