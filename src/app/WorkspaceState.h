#pragma once
// The saved workspace the window works in, if any, over the workspace store. Saving,
// resuming and pinning join the open tabs and live in AppState; what only concerns the
// active workspace lives here.
//
// A GUI-thread object.
#include "config/OrvWorkspace.h"

#include <QObject>
#include <QUuid>
#include <optional>

namespace orv {

class OrvWorkspaceStore;

class WorkspaceState : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceState(OrvWorkspaceStore &store, QObject *parent = nullptr);
    ~WorkspaceState() override;

    // The saved workspaces this state resumes and writes into.
    OrvWorkspaceStore &store() const { return m_store; }
    std::optional<QUuid> activeWorkspaceId() const { return m_activeWorkspaceId; }
    // Publishes the change and does nothing else. The workspace views clear it when they
    // delete the active workspace and point it at the shown one for the length of a pin.
    void setActiveWorkspaceId(const std::optional<QUuid> &id);
    // None when no workspace is active or the active one is no longer stored.
    std::optional<OrvWorkspace> activeWorkspace() const;

Q_SIGNALS:
    void activeWorkspaceIdChanged();

private:
    OrvWorkspaceStore &m_store;
    std::optional<QUuid> m_activeWorkspaceId;
};

} // namespace orv
