/*
 * Keeps one record for each command block whose command the detector recognises, keyed by block
 * id. The record is created when the command starts, its status follows the recent output, and it
 * is removed when the command ends. Status changes on the way and the final state go to the
 * publish callback, if one was given. Calls for a block without a record do nothing, so a caller
 * can report every block without checking first.
 */
#include "integration/ExternalAgentMonitor.h"

namespace orv {

ExternalAgentMonitor::ExternalAgentMonitor(Publish publish, Clock clock)
    : m_publish(std::move(publish)), m_clock(std::move(clock))
{
}

std::optional<ExternalAgent> ExternalAgentMonitor::agent(const QUuid &blockId) const
{
    const auto it = m_tracked.constFind(blockId);
    return it == m_tracked.cend() ? std::nullopt : std::optional(*it);
}

bool ExternalAgentMonitor::isFollowing(const QUuid &blockId) const
{
    return m_tracked.contains(blockId);
}

void ExternalAgentMonitor::commandStarted(const QUuid &blockId, const QString &command, const QUuid &tabId)
{
    const std::optional<ExternalAgent::Kind> kind = ExternalAgentDetector::detect(command);
    if (!kind)
        return;
    ExternalAgent agent;
    agent.id = QUuid::createUuid();
    agent.kind = *kind;
    agent.tabId = tabId;
    agent.status = ExternalAgent::Status::working;
    agent.startedAt = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // A second start under the same block id replaces the earlier record, with a fresh agent id
    // and start time.
    m_tracked.insert(blockId, agent);
}

void ExternalAgentMonitor::outputChanged(const QUuid &blockId, const QString &recentOutput)
{
    const auto it = m_tracked.find(blockId);
    if (it == m_tracked.end())
        return;
    const ExternalAgent::Status status = ExternalAgentDetector::status(recentOutput, true);
    if (status == it->status)
        return;
    // Stored before publishing, so the same status found in the next output compares equal and
    // stays silent.
    it->status = status;
    if (m_publish)
        m_publish(*it);
}

void ExternalAgentMonitor::commandFinished(const QUuid &blockId, qint32 exitCode, const QString &output)
{
    const auto it = m_tracked.constFind(blockId);
    if (it == m_tracked.cend())
        return;
    // Copied out because erasing invalidates the iterator. The record is gone before the callback
    // runs, so a receiver that asks for this block finds nothing.
    ExternalAgent agent = *it;
    m_tracked.erase(it);
    // A non-zero exit code is enough for failed; with exit code 0 the output is searched too, and
    // a failure found there overrides the code.
    agent.status = exitCode != 0 || ExternalAgentDetector::holdsFailure(output) ? ExternalAgent::Status::failed
                                                                               : ExternalAgent::Status::done;
    if (m_publish)
        m_publish(agent);
}

} // namespace orv
