/*
 * Maps a success criterion to and from JSON, with its kind carried as a raw name rather than a
 * number.
 */
#include "models/SuccessCriterion.h"

#include "models/JsonFields.h"

#include <QJsonArray>

namespace orv {

QJsonObject SuccessCriterion::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("description"), description},
                  {QStringLiteral("kind"), toRaw(kind)},
                  {QStringLiteral("sourceStepIds"), QJsonArray::fromStringList(sourceStepIds)},
                  {QStringLiteral("required"), required}};
    // An absent expectation leaves the key out, which keeps it distinct from an empty text.
    if (expected)
        o.insert(QStringLiteral("expected"), *expected);
    return o;
}

Decoded<SuccessCriterion> SuccessCriterion::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->required(u"id", JsonRead::string));
    ORV_DECODE(description, f->required(u"description", JsonRead::string));
    ORV_DECODE(kind, f->required(u"kind", JsonRead::rawEnum<Kind>));
    ORV_DECODE(expected, f->optional(u"expected", JsonRead::string));
    ORV_DECODE(sourceStepIds, f->optional(u"sourceStepIds", JsonRead::stringList));
    ORV_DECODE(isRequired, f->optional(u"required", JsonRead::boolean));
    // Optional keys have two layers: the decoding result, opened by `*` or `->`, and the optional
    // inside it. Without "required" the inner one is empty and value_or gives true; an explicit
    // false stays false. `expected` keeps its inner optional.
    return SuccessCriterion{*id, *description, *kind, *expected, sourceStepIds->value_or(QStringList{}),
                            isRequired->value_or(true)};
}

} // namespace orv
