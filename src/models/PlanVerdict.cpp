/*
 * Reads and writes a run's verdict as JSON and lowers a verdict that its own objective level does
 * not support. reconciled() looks that level up with objectiveLevel() and, when its outcome is
 * unknown, asks PlanHarness whether the plan changes anything. The lowering is made on a copy, so
 * the caller has to keep the returned value.
 */
#include "models/PlanVerdict.h"

#include "models/AgentPlan.h"
#include "models/JsonFields.h"
#include "models/PlanHarness.h"

#include <QJsonArray>

namespace orv {

std::optional<LeveledVerdict> PlanVerdict::objectiveLevel() const
{
    for (const LeveledVerdict &l : levels) {
        if (l.level == VerificationLevel::objective)
            return l;
    }
    return std::nullopt;
}

PlanVerdict PlanVerdict::reconciled(const AgentPlan &plan) const
{
    const std::optional<LeveledVerdict> objective = objectiveLevel();
    if (!objective)
        return *this;
    // A partial, failed or cancelled verdict is left alone, so failed cannot rise to partial and a
    // second call does not append the detail again.
    const bool notMet = objective->outcome == LeveledVerdict::Outcome::notMet &&
                        (status == Status::success || status == Status::awaitingConfirmation);
    // With an unknown objective, a plan that changes nothing keeps its success.
    const bool unproved = objective->outcome == LeveledVerdict::Outcome::unknown && status == Status::success &&
                          PlanHarness::containsMutation(plan);
    if (!notMet && !unproved)
        return *this;
    PlanVerdict lowered = *this;
    lowered.status = Status::partial;
    lowered.unmet.append(objective->detail);
    return lowered;
}

QJsonObject PlanVerdict::toJson() const
{
    return QJsonObject{{QStringLiteral("status"), toRaw(status)},
                       {QStringLiteral("evidence"), JsonWrite::array(evidence)},
                       {QStringLiteral("unmet"), QJsonArray::fromStringList(unmet)},
                       {QStringLiteral("levels"), JsonWrite::array(levels)}};
}

Decoded<PlanVerdict> PlanVerdict::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(status, f->required(u"status", JsonRead::rawEnum<Status>));
    ORV_DECODE(evidence, f->optional(u"evidence", JsonRead::listOf(&CriterionResult::fromJson)));
    ORV_DECODE(unmet, f->optional(u"unmet", JsonRead::stringList));
    ORV_DECODE(levels, f->optional(u"levels", JsonRead::listOf(&LeveledVerdict::fromJson)));
    // An absent list key becomes an empty list; without levels, reconciled() returns the verdict
    // as it is.
    return PlanVerdict{*status, evidence->value_or(QList<CriterionResult>{}), unmet->value_or(QStringList{}),
                       levels->value_or(QList<LeveledVerdict>{})};
}

} // namespace orv
