#pragma once
// The workspace panel's rules without a window: its rows, which workspace is selected
// when it appears, when saving is allowed and when the update button exists.
// WorkspacePanelView only draws them.
#include "config/OrvWorkspace.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class OrvWorkspaceStore;
class TabOperations;

struct WorkspacePanelRow {
    QUuid id;
    QString icon;     // the workspace's symbol
    QString name;
    QString subtitle; // one line
    bool isActive = false;   // green symbol, else accent
    bool isSelected = false; // tinted background
    bool operator==(const WorkspacePanelRow &) const = default;
};

class WorkspacePanelLogic {
public:
    static constexpr char kSymbol[] = "square.stack.3d.up";
    static constexpr char kEmptySymbol[] = "square.stack.3d.up.slash";

    // One row per stored workspace, in the store's order (newest first).
    static QList<WorkspacePanelRow> rows(const QList<OrvWorkspace> &workspaces,
                                         const std::optional<QUuid> &activeWorkspaceId,
                                         const std::optional<QUuid> &selectedId);

    // Each time the panel appears: the active workspace (stored or not), else the
    // newest, else none.
    static std::optional<QUuid> firstSelection(const std::optional<QUuid> &activeWorkspaceId,
                                               const QList<OrvWorkspace> &workspaces);

    // The save button's rule: the name is not empty without its surrounding spaces and
    // tabs. Line breaks count as text here; the save itself trims them too.
    static bool canSave(const QString &newName);

    // Only while the active id names a stored workspace.
    static bool showsUpdateButton(const std::optional<QUuid> &activeWorkspaceId, const OrvWorkspaceStore &store);

    // Saves the open tabs under the name as typed; the new workspace's id (to select
    // it), or none when the name was blank and nothing was saved.
    static std::optional<QUuid> saveCurrent(TabOperations &tabs, const QString &newName);

    // What the panel says after a save that could not reach the workspaces file
    // (the change then holds for this run only); nothing when saves are written.
    static std::optional<QString> saveError(const OrvWorkspaceStore &store);
};

} // namespace orv
