#pragma once
// One finished file step of an agent run, announced so that the file views of every tab
// reload the folder it touched and mark what changed. The run orchestration builds it
// with `announcing`, keeps it as the tab's latest mutation and posts it with the tab's
// id (kAgentFileMutationNotice). Plain value; any thread.
#include "models/ExecutionStep.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

// The name of the notice, with "tabId" in its user information.
inline constexpr char kAgentFileMutationNotice[] = "OrvaneTerm.agentFileMutation";

struct AgentFileMutation {
    QUuid id;
    QStringList paths; // standardized
    ExecutionStepStatus status = ExecutionStepStatus::completed;
    QDateTime timestamp;

    // The mutation to announce for an updated step: a file kind, a finished status
    // (failed, blocked, cancelled, skipped and rolledBack included) and affected paths;
    // nothing otherwise.
    static std::optional<AgentFileMutation> announcing(const ExecutionStep &step);

    // Some path is the folder itself or sits directly in it.
    bool affects(const QString &directory) const;
    // The paths that sit directly in the folder: the entries its listing shows.
    QSet<QString> visiblePaths(const QString &directory) const;

    bool operator==(const AgentFileMutation &) const = default;
};

} // namespace orv
