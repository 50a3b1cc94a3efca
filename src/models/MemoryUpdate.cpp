/*
 * Writes a memory change as JSON and reads it back, stopping at the first field that fails.
 */
#include "models/MemoryUpdate.h"

#include "models/JsonFields.h"

namespace orv {

QJsonObject MemoryUpdate::toJson() const
{
    QJsonObject o{{QStringLiteral("action"), toRaw(action)}};
    if (id)
        o.insert(QStringLiteral("id"), *id);
    if (category)
        o.insert(QStringLiteral("category"), *category);
    if (content)
        o.insert(QStringLiteral("content"), *content);
    return o;
}

Decoded<MemoryUpdate> MemoryUpdate::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(action, f->required(u"action", JsonRead::rawEnum<Action>));
    // Two layers: `id` says whether reading succeeded, *id whether there was a value.
    ORV_DECODE(id, f->optional(u"id", JsonRead::string));
    ORV_DECODE(category, f->optional(u"category", JsonRead::string));
    ORV_DECODE(content, f->optional(u"content", JsonRead::string));
    // The action does not decide which fields must be there: a "remove" without an id still
    // decodes.
    return MemoryUpdate{*action, *id, *category, *content};
}

} // namespace orv
