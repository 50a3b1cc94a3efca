/*
 * Writes a verdict as a JSON object and reads it back, with enums stored as their raw words.
 * Reading goes key by key and returns the error of the first one that fails.
 */
#include "models/LeveledVerdict.h"

#include "models/JsonFields.h"

#include <QJsonArray>

namespace orv {

QJsonObject LeveledVerdict::toJson() const
{
    return QJsonObject{{QStringLiteral("level"), toRaw(level)},
                       {QStringLiteral("outcome"), toRaw(outcome)},
                       {QStringLiteral("detail"), detail},
                       {QStringLiteral("evidence"), JsonWrite::array(evidence)}};
}

Decoded<LeveledVerdict> LeveledVerdict::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(level, f->required(u"level", JsonRead::rawEnum<VerificationLevel>));
    ORV_DECODE(outcome, f->required(u"outcome", JsonRead::rawEnum<Outcome>));
    ORV_DECODE(detail, f->required(u"detail", JsonRead::string));
    // For a verdict at the root, the third element is read with the path "evidence.2".
    ORV_DECODE(evidence, f->required(u"evidence", JsonRead::listOf(&CriterionResult::fromJson)));
    return LeveledVerdict{*level, *outcome, *detail, *evidence};
}

} // namespace orv
