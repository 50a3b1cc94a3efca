/*
 * Converts the result of one criterion to JSON and back, filling in a status that the JSON leaves
 * out from its pass flag.
 */
#include "models/CriterionResult.h"

#include "models/JsonFields.h"

#include <QJsonArray>

namespace orv {

QJsonObject CriterionResult::toJson() const
{
    QJsonObject o{{QStringLiteral("criterionId"), criterionId},
                  {QStringLiteral("passed"), passed},
                  {QStringLiteral("evidence"), JsonWrite::array(evidence)},
                  {QStringLiteral("verificationStatus"), toRaw(verificationStatus)}};
    if (actual)
        o.insert(QStringLiteral("actual"), *actual);
    return o;
}

Decoded<CriterionResult> CriterionResult::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(criterionId, f->required(u"criterionId", JsonRead::string));
    ORV_DECODE(passed, f->required(u"passed", JsonRead::boolean));
    ORV_DECODE(actual, f->optional(u"actual", JsonRead::string));
    ORV_DECODE(evidence, f->optional(u"evidence", JsonRead::listOf(&ObservedFact::fromJson)));
    ORV_DECODE(status, f->optional(u"verificationStatus", JsonRead::rawEnum<CriterionVerificationStatus>));
    // With no "verificationStatus", "passed": true reads as passed and false as failed. An
    // explicit status wins even where it disagrees with "passed", and awaitingConfirmation and
    // skipped can come from nowhere else.
    const auto fallback = *passed ? CriterionVerificationStatus::passed : CriterionVerificationStatus::failed;
    // *actual opens the decode result only and is still an optional, so a missing key stays
    // without a value.
    return CriterionResult{*criterionId, *passed, *actual, evidence->value_or(QList<ObservedFact>{}),
                           status->value_or(fallback)};
}

} // namespace orv
