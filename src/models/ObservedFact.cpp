/*
 * Writes one piece of evidence as JSON and reads it back, keeping an absent optional field
 * distinct from an empty one.
 */
#include "models/ObservedFact.h"

#include "models/JsonFields.h"

#include <QJsonArray>

namespace orv {

QJsonObject ObservedFact::toJson() const
{
    QJsonObject o{{QStringLiteral("source"), toRaw(source)}, {QStringLiteral("summary"), summary}};
    // An empty list that is present is still written, as [], so it does not come back as absent.
    if (paths)
        o.insert(QStringLiteral("paths"), QJsonArray::fromStringList(*paths));
    if (contentHash)
        o.insert(QStringLiteral("contentHash"), *contentHash);
    return o;
}

Decoded<ObservedFact> ObservedFact::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(source, f->required(u"source", JsonRead::rawEnum<Source>));
    ORV_DECODE(summary, f->required(u"summary", JsonRead::string));
    ORV_DECODE(paths, f->optional(u"paths", JsonRead::stringList));
    ORV_DECODE(contentHash, f->optional(u"contentHash", JsonRead::string));
    // The dereference removes only the decoding wrapper; paths and contentHash remain optionals.
    return ObservedFact{*source, *summary, *paths, *contentHash};
}

} // namespace orv
