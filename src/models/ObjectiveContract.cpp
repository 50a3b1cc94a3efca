/*
 * Translates an objective contract to and from JSON, being strict about the form of what is
 * present and lenient about what is absent. Reading goes field by field through one opened object,
 * and gaps are filled only at the end, when the contract is assembled.
 */
#include "models/ObjectiveContract.h"

#include "models/JsonFields.h"

#include <QJsonArray>

#include <algorithm>

namespace orv {

QJsonObject ObjectiveContract::toJson() const
{
    // Effects go out as their raw words, the same form that the rawEnum reader takes back in.
    QJsonArray effects;
    for (AutonomyEffect e : forbiddenEffects)
        effects.append(toRaw(e));
    QJsonObject o{{QStringLiteral("objective"), objective},
                  {QStringLiteral("preconditions"), JsonWrite::array(preconditions)},
                  {QStringLiteral("postconditions"), JsonWrite::array(postconditions)},
                  {QStringLiteral("forbiddenEffects"), effects},
                  {QStringLiteral("minimumIndependentSources"), minimumIndependentSources}};
    if (rollbackPolicy)
        o.insert(QStringLiteral("rollbackPolicy"), *rollbackPolicy);
    return o;
}

Decoded<ObjectiveContract> ObjectiveContract::fromJson(const QJsonValue &value, const QString &path)
{
    const auto criteria = JsonRead::listOf(&SuccessCriterion::fromJson);
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(objective, f->optional(u"objective", JsonRead::string));
    ORV_DECODE(pre, f->optional(u"preconditions", criteria));
    ORV_DECODE(post, f->optional(u"postconditions", criteria));
    ORV_DECODE(effects, f->optional(u"forbiddenEffects", JsonRead::listOf(JsonRead::rawEnum<AutonomyEffect>)));
    ORV_DECODE(minimum, f->optional(u"minimumIndependentSources", JsonRead::integer));
    ORV_DECODE(rollback, f->optional(u"rollbackPolicy", JsonRead::string));
    // Each missing list becomes an empty one, and a missing minimum becomes 1. The max also lifts
    // a given 0 or -3 to 1 and leaves 4 alone. The rollback policy stays optional, so its absence
    // survives a round trip.
    return ObjectiveContract{objective->value_or(QString{}),
                             pre->value_or(QList<SuccessCriterion>{}),
                             post->value_or(QList<SuccessCriterion>{}),
                             effects->value_or(QList<AutonomyEffect>{}),
                             std::max<qint64>(1, minimum->value_or(1)),
                             *rollback};
}

} // namespace orv
