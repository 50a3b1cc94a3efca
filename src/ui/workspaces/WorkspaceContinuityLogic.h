#pragma once
// The continuity notes' rules without a window, shared by the continuity card and the
// continuity section of the detail view: the hint for empty notes, the resource chips,
// the save, and the "Atualizado em" line. Also which workspace the root view's card
// shows, if any.
#include "config/OrvWorkspace.h"
#include "platform/PathProbe.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class OrvWorkspaceStore;
class PanelState;
class WorkspaceState;

struct ContinuityChip {
    OrvWorkspaceResource resource;
    QString symbol;
    bool enabled = true; // disabled while the resource is unavailable; no other mark
    bool operator==(const ContinuityChip &) const = default;
};

// The three texts as typed, never trimmed.
struct ContinuityTexts {
    QString objective;
    QString lastResult;
    QString nextStep;
    bool operator==(const ContinuityTexts &) const = default;
};

class WorkspaceContinuityLogic {
public:
    static constexpr int kMaxChips = 6;
    static constexpr char kEmptyHint[] =
        "Nada anotado da última vez. Escreva onde você parou para a próxima retomada começar pronta.";

    // Whether the card shows the hint: decided by the stored notes, not by what is typed.
    static bool showsEmptyHint(const OrvWorkspace &workspace);
    // The first six resources in stored order; none when it has no resources.
    static QList<ContinuityChip> chips(const OrvWorkspace &workspace, const ExistenceLookup &exists);

    static ContinuityTexts storedTexts(const OrvWorkspace &workspace);
    // Stores the texts unchanged as the notes of exactly that workspace, stamped now;
    // always writes, so the workspace moves to the top of the list. An id no longer
    // stored is ignored.
    static void save(OrvWorkspaceStore &store, const QUuid &workspaceId, const ContinuityTexts &texts);

    // "Atualizado em 5 de jan. de 2024, 14:30": the abbreviated date and the short time,
    // in local time.
    static QString updatedAtText(const QDateTime &updatedAt);

    // The workspace the root view's continuity card is for: the active one while the
    // flag is set and it is stored; none otherwise.
    static std::optional<QUuid> cardWorkspaceId(const PanelState &panels, const WorkspaceState &workspaces);
};

} // namespace orv
