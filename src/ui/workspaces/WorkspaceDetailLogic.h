#pragma once
// The workspace detail view's rules without a window: the saved-tabs list with its
// missing-folder marks, and what the trash button does. WorkspaceDetailView only
// draws them.
#include "config/OrvWorkspace.h"
#include "platform/PathProbe.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace orv {

class OrvWorkspaceStore;
class WorkspaceState;

struct SavedTabRow {
    QString title;
    QString directory;      // as stored
    bool folderMissing = false; // "pasta ausente"; not before the check has answered
    bool operator==(const SavedTabRow &) const = default;
};

class WorkspaceDetailLogic {
public:
    static constexpr char kDeleteSymbol[] = "trash";

    // "Abas salvas (3)"
    static QString tabsHeading(const OrvWorkspace &workspace);
    // One row per saved tab, in stored order; repeated tabs are listed each time.
    static QList<SavedTabRow> tabRows(const OrvWorkspace &workspace, const ExistenceLookup &exists);
    // The folders whose existence the rows show.
    static QStringList probedPaths(const OrvWorkspace &workspace);

    // The trash button, at once and without asking: the workspace stops being the
    // active one when it was, then leaves the store. Open tabs and files stay as they are.
    static void deleteWorkspace(WorkspaceState &active, OrvWorkspaceStore &store, const QUuid &workspaceId);
};

} // namespace orv
