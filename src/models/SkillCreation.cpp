/*
 * Maps a requested skill to and from JSON, leaving out the icon key when there is no icon.
 */
#include "models/SkillCreation.h"

#include "models/JsonFields.h"

namespace orv {

QJsonObject SkillCreation::toJson() const
{
    QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("instruction"), instruction}};
    if (icon)
        o.insert(QStringLiteral("icon"), *icon);
    return o;
}

Decoded<SkillCreation> SkillCreation::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(name, f->required(u"name", JsonRead::string));
    ORV_DECODE(instruction, f->required(u"instruction", JsonRead::string));
    ORV_DECODE(icon, f->optional(u"icon", JsonRead::string));
    // The values go in by position, so they must keep the member order: name, instruction, icon.
    return SkillCreation{*name, *instruction, *icon};
}

} // namespace orv
