#pragma once
// The outcome of a run. It belongs to the application: the model is told never to
// send one, and a plan that carries a malformed one fails to read.
#include "models/CriterionResult.h"
#include "models/JsonDecodeError.h"
#include "models/LeveledVerdict.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <optional>

namespace orv {

struct AgentPlan;

struct PlanVerdict {
    enum class Status { success, partial, failed, awaitingConfirmation, cancelled };

    Status status = Status::awaitingConfirmation;
    QList<CriterionResult> evidence; // the results it was computed from, unchanged
    QStringList unmet;               // what is not met, in the order found
    QList<LeveledVerdict> levels;    // execution, state and objective

    // The first level whose level is objective.
    std::optional<LeveledVerdict> objectiveLevel() const;

    // The verdict lowered to partial, with the objective level's detail added to
    // `unmet`, when the objective was not met (from success or awaitingConfirmation) or
    // is unknown after a success of a plan that changed something; otherwise unchanged.
    PlanVerdict reconciled(const AgentPlan &plan) const;

    bool operator==(const PlanVerdict &) const = default;
    // All four keys are written; only "status" is required when read.
    QJsonObject toJson() const;
    static Decoded<PlanVerdict> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<PlanVerdict::Status> {
    using S = PlanVerdict::Status;
    static constexpr std::pair<S, std::string_view> table[] = {{S::success, "success"},
                                                               {S::partial, "partial"},
                                                               {S::failed, "failed"},
                                                               {S::awaitingConfirmation, "awaitingConfirmation"},
                                                               {S::cancelled, "cancelled"}};
};

} // namespace orv
