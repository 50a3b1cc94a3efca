/*
 * Writes a plan's analysis as JSON and reads it back, handing each observed fact to its own
 * reader.
 */
#include "models/PlanAnalysis.h"

#include "models/JsonFields.h"

#include <QJsonArray>

namespace orv {

QJsonObject PlanAnalysis::toJson() const
{
    return QJsonObject{{QStringLiteral("understood"), understood},
                       {QStringLiteral("target"), target},
                       {QStringLiteral("observed"), JsonWrite::array(observed)},
                       {QStringLiteral("risks"), QJsonArray::fromStringList(risks)}};
}

Decoded<PlanAnalysis> PlanAnalysis::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(understood, f->required(u"understood", JsonRead::string));
    ORV_DECODE(target, f->required(u"target", JsonRead::string));
    // The key must be there, but an empty array is accepted. PlanHarness::validatePreview later
    // treats such a list as no evidence, which matters for plans that make risky changes.
    ORV_DECODE(observed, f->required(u"observed", JsonRead::listOf(&ObservedFact::fromJson)));
    ORV_DECODE(risks, f->required(u"risks", JsonRead::stringList));
    return PlanAnalysis{*understood, *target, *observed, *risks};
}

} // namespace orv
