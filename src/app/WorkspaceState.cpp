/*
 * Keeps the id of the active workspace and looks the workspace up in the store on each request, so
 * no copy can go stale.
 */
#include "app/WorkspaceState.h"

#include "config/OrvWorkspaceStore.h"

namespace orv {

WorkspaceState::WorkspaceState(OrvWorkspaceStore &store, QObject *parent) : QObject(parent), m_store(store) {}

WorkspaceState::~WorkspaceState() = default;

void WorkspaceState::setActiveWorkspaceId(const std::optional<QUuid> &id)
{
    // Setting the same id again emits nothing, so listeners hear real changes only.
    if (m_activeWorkspaceId == id)
        return;
    m_activeWorkspaceId = id;
    Q_EMIT activeWorkspaceIdChanged();
}

std::optional<OrvWorkspace> WorkspaceState::activeWorkspace() const
{
    if (!m_activeWorkspaceId)
        return std::nullopt;
    return m_store.workspace(*m_activeWorkspaceId);
}

} // namespace orv

#include "moc_WorkspaceState.cpp"
