/*
 * Converts a user memory to and from its JSON object. Both directions use the same key names and
 * the raw text of the enums, so a key changed on one side must change on the other or stored
 * memories stop reading back.
 */
#include "models/UserMemory.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"

namespace orv {

QJsonObject UserMemory::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("category"), toRaw(category)},
                  {QStringLiteral("content"), content},
                  {QStringLiteral("source"), toRaw(source)},
                  {QStringLiteral("createdAt"), iso8601(createdAt)},
                  {QStringLiteral("updatedAt"), iso8601(updatedAt)},
                  {QStringLiteral("hitCount"), hitCount},
                  {QStringLiteral("pinned"), pinned}};
    // A global memory gets no key at all, not a null or empty text, which the optional read in
    // fromJson accepts as absent.
    if (projectPath)
        o.insert(QStringLiteral("projectPath"), *projectPath);
    return o;
}

Decoded<UserMemory> UserMemory::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->required(u"id", JsonRead::uuid));
    ORV_DECODE(category, f->required(u"category", JsonRead::rawEnum<MemoryCategory>));
    ORV_DECODE(content, f->required(u"content", JsonRead::string));
    ORV_DECODE(source, f->required(u"source", JsonRead::rawEnum<MemorySource>));
    ORV_DECODE(createdAt, f->required(u"createdAt", JsonRead::iso8601Date));
    ORV_DECODE(updatedAt, f->required(u"updatedAt", JsonRead::iso8601Date));
    ORV_DECODE(hitCount, f->required(u"hitCount", JsonRead::integer));
    ORV_DECODE(pinned, f->required(u"pinned", JsonRead::boolean));
    ORV_DECODE(projectPath, f->optional(u"projectPath", JsonRead::string));
    // The braces fill the fields by position, so the order must follow the struct's declaration;
    // createdAt and updatedAt share a type and could be swapped without a compile error.
    return UserMemory{*id, *category, *content, *source, *createdAt, *updatedAt, *hitCount, *pinned, *projectPath};
}

} // namespace orv
