#pragma once
// The executable form of an agent plan: one ordered list of steps, one per action, built
// by the dry-run planner before anything runs. Plain value; any thread.
#include "models/ExecutionStep.h"
#include "models/JsonDecodeError.h"
#include "models/RiskLevel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <utility>

namespace orv {

// The user's answer to the dry-run confirmation before an execution plan runs.
enum class DryRunDecision { approve, cancel };

struct ExecutionPlan {
    struct Progress {
        qsizetype total = 0;
        qsizetype finished = 0;     // status completed or later
        qsizetype succeeded = 0;    // one of the three completed statuses
        qsizetype unsuccessful = 0; // finished - succeeded

        bool operator==(const Progress &) const = default;
    };

    QUuid id;
    QUuid sessionId; // every step carries the same value
    QString userPrompt;
    QList<ExecutionStep> steps; // in execution order
    QDateTime createdAt;

    Progress progress() const;
    // The highest step risk; readOnly without steps.
    RiskLevel maxRisk() const;
    // Every affected path of every step, once each, in ascending plain string order.
    QStringList allAffectedPaths() const;
    // The steps grouped by kind, plan order inside a group, groups ordered by the kind's
    // display name.
    QList<std::pair<ExecutionStepKind, QList<ExecutionStep>>> stepsByKind() const;

    bool operator==(const ExecutionPlan &) const = default;
    // All five keys, all required when read.
    QJsonObject toJson() const;
    static Decoded<ExecutionPlan> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
