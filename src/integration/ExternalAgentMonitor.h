#pragma once
// Follows the outside coding agents that one terminal's command blocks run: the block
// recorder reports each block's start, its recent output (at most once a second) and
// its end; a recognised agent's state changes are handed to `publish`, which the
// application points at its in-app inbox. It only watches: nothing here talks to the
// tools. GUI thread, like the recorder that owns it.
#include "integration/ExternalAgent.h"
#include "terminal/TerminalBlockRecorder.h"

#include <QHash>

#include <functional>

namespace orv {

class ExternalAgentMonitor final : public ExternalAgentTracking {
public:
    using Publish = std::function<void(const ExternalAgent &)>;
    using Clock = std::function<QDateTime()>;

    explicit ExternalAgentMonitor(Publish publish, Clock clock = {});

    std::optional<ExternalAgent> agent(const QUuid &blockId) const;

    // An agent's block starts it as working; nothing is published yet.
    void commandStarted(const QUuid &blockId, const QString &command, const QUuid &tabId) override;
    bool isFollowing(const QUuid &blockId) const override;
    // Publishes only a change of status.
    void outputChanged(const QUuid &blockId, const QString &recentOutput) override;
    // Publishes the final state (done or failed) once more and forgets the agent.
    void commandFinished(const QUuid &blockId, qint32 exitCode, const QString &output) override;

private:
    Publish m_publish;
    Clock m_clock;
    QHash<QUuid, ExternalAgent> m_tracked;
};

} // namespace orv
