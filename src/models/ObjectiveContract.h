#pragma once
// What must be true at the end of a run, independent of how it is reached.
#include "models/AutonomyEffect.h"
#include "models/JsonDecodeError.h"
#include "models/SuccessCriterion.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orv {

struct ObjectiveContract {
    QString objective; // the request in one sentence
    QList<SuccessCriterion> preconditions;
    QList<SuccessCriterion> postconditions; // the objective level is judged on these alone
    QList<AutonomyEffect> forbiddenEffects;
    qint64 minimumIndependentSources = 1; // distinct evidence sources that must back the postconditions; at least 1
    std::optional<QString> rollbackPolicy;

    bool operator==(const ObjectiveContract &) const = default;
    // Every key, "rollbackPolicy" only when it has a value.
    QJsonObject toJson() const;
    // Every key may be missing; a minimum below 1 is raised to 1. An unknown effect or
    // a malformed criterion fails the whole contract.
    static Decoded<ObjectiveContract> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
