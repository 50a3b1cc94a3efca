/*
 * Hands out one shared session per id, made on first request and kept in the map until
 * destroySession() drops it, after which the same id gets a fresh one.
 */
#include "terminal/TerminalSessionManager.h"

#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QThread>

namespace orv {

TerminalSessionManager::TerminalSessionManager(const TerminalSession::Services &services) : m_services(services) {}

TerminalSessionManager::~TerminalSessionManager() = default;

std::shared_ptr<TerminalSession> TerminalSessionManager::session(const QUuid &id,
                                                                 const std::optional<QString> &initialDirectory)
{
    if (auto found = m_sessions.constFind(id); found != m_sessions.constEnd())
        return *found;
    // A QObject with timers and socket notifiers must die on its own thread, even
    // when the last holder lets go elsewhere (an agent task).
    std::shared_ptr<TerminalSession> created(new TerminalSession(id, initialDirectory, std::nullopt, m_services),
                                             [](TerminalSession *s) {
                                                 // On the session's own thread it is gone as soon as
                                                 // the last pointer drops; elsewhere the deletion is
                                                 // only posted and waits for that thread's event
                                                 // loop.
                                                 if (QThread::currentThread() == s->thread())
                                                     delete s;
                                                 else
                                                     s->deleteLater();
                                             });
    m_sessions.insert(id, created);
    return created;
}

void TerminalSessionManager::destroySession(const QUuid &id)
{
    // take() unregisters before terminate() runs, so a lookup made meanwhile no longer finds this
    // session; s keeps it alive through the call. An unknown id yields null and terminates
    // nothing.
    if (const std::shared_ptr<TerminalSession> s = m_sessions.take(id))
        s->terminate();
    qCInfo(OrvLog::terminal, "Destroyed terminal session for tab %s",
           qUtf8Printable(uuidText(id)));
}

} // namespace orv
