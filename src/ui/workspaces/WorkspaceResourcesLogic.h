#pragma once
// The pinned-resources section's rules without a window: each kind's symbol, when a
// resource is available, what a row shows, and pinning the current tab into the
// workspace on screen. The continuity card's chips use the same symbol and
// availability rules. WorkspaceResourcesSection only draws them.
#include "config/OrvWorkspace.h"
#include "platform/PathProbe.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace orv {

class TabOperations;
class WorkspaceState;

struct WorkspaceResourceRow {
    OrvWorkspaceResource resource;
    QString symbol;
    bool available = true; // accent symbol and "Abrir" enabled, else orange and disabled
    QString targetText;    // the target, with " — não encontrado" when unavailable
    bool operator==(const WorkspaceResourceRow &) const = default;
};

class WorkspaceResourcesLogic {
public:
    static constexpr char kMissingSuffix[] = " — não encontrado";
    static constexpr char kRemoveSymbol[] = "xmark";

    static QString symbol(OrvWorkspaceResource::Kind kind);

    // A url is always available and never checked; a path is available while something
    // exists there. A path not checked yet counts as available, so nothing is marked
    // missing on a guess.
    static bool isAvailable(const OrvWorkspaceResource &resource, const ExistenceLookup &exists);
    // The paths whose existence decides availability (every target but the urls').
    static QStringList probedPaths(const QList<OrvWorkspaceResource> &resources);

    static QList<WorkspaceResourceRow> rows(const OrvWorkspace &workspace, const ExistenceLookup &exists);

    // "Fixar aba atual": pins the selected tab's file or folder into the shown
    // workspace, whichever workspace is active, and leaves the active one as it was.
    static void pinCurrentTab(WorkspaceState &workspaces, TabOperations &tabs, const QUuid &shownWorkspaceId);
};

} // namespace orv
