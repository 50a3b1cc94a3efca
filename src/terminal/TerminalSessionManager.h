#pragma once
// The registry of live terminal sessions, keyed by session identifier (a tab's
// identifier or a mosaic pane's session identifier). Owned by the application
// state; GUI thread only.
#include "terminal/TerminalSession.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class TerminalSessionManager {
public:
    explicit TerminalSessionManager(const TerminalSession::Services &services);
    ~TerminalSessionManager();
    TerminalSessionManager(const TerminalSessionManager &) = delete;
    TerminalSessionManager &operator=(const TerminalSessionManager &) = delete;

    // The registered session, or a new one (not yet started) for the folder; the
    // folder is ignored when the session exists.
    std::shared_ptr<TerminalSession> session(const QUuid &id, const std::optional<QString> &initialDirectory);
    // The registered session, or null; never creates one.
    std::shared_ptr<TerminalSession> find(const QUuid &id) const { return m_sessions.value(id); }
    // Terminates and unregisters the session; the object lives on while others hold it.
    void destroySession(const QUuid &id);

private:
    TerminalSession::Services m_services;
    QHash<QUuid, std::shared_ptr<TerminalSession>> m_sessions;
};

} // namespace orv
