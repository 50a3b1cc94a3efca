/*
 * Keeps process records in a list in the order they were added and searches it from the front by
 * id, handing out copies so that a later change to the list leaves a caller's record intact.
 */
#include "app/BackgroundProcessState.h"

#include <algorithm>

namespace orv {

BackgroundProcessState::BackgroundProcessState(QObject *parent) : QObject(parent) {}

BackgroundProcessState::~BackgroundProcessState() = default;

std::optional<BackgroundProcess> BackgroundProcessState::process(const QUuid &id) const
{
    const auto found = std::find_if(m_processes.cbegin(), m_processes.cend(),
                                    [&](const BackgroundProcess &p) { return p.id == id; });
    if (found == m_processes.cend())
        return std::nullopt;
    return *found;
}

void BackgroundProcessState::add(const BackgroundProcess &process)
{
    m_processes.append(process);
    Q_EMIT processesChanged();
}

bool BackgroundProcessState::remove(const QUuid &id)
{
    // removeIf() returns how many records it dropped; zero means the list is as it was.
    if (m_processes.removeIf([&](const BackgroundProcess &p) { return p.id == id; }) == 0)
        return false;
    Q_EMIT processesChanged();
    return true;
}

} // namespace orv

#include "moc_BackgroundProcessState.cpp"
