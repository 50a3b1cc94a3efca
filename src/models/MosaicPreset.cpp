/*
 * Builds a named layout preset from a live mosaic and carries it to and from JSON. A typed name
 * and a node tree go in through capture, which reduces the tree to a template; reading accepts a
 * preset only when all its fields decode.
 */
#include "models/MosaicPreset.h"

#include "platform/DateCoding.h"
#include "platform/Uuid.h"

using namespace Qt::StringLiterals;

namespace orv {

std::optional<MosaicPreset> MosaicPreset::capture(const QString &typedName, const MosaicNode &layout,
                                                  const QDateTime &now)
{
    // Trimming comes before the check, so a name of three spaces counts as empty and yields
    // nothing.
    const QString name = typedName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return MosaicPreset{QUuid::createUuid(), name, QString::fromLatin1(kDefaultIcon),
                        LayoutTemplate::from(layout), now};
}

QJsonObject MosaicPreset::toJson() const
{
    return QJsonObject{{u"id"_s, uuidText(id)},
                       {u"name"_s, name},
                       {u"icon"_s, icon},
                       {u"layout"_s, layout.toJson()},
                       {u"createdAt"_s, iso8601(createdAt)}};
}

std::optional<MosaicPreset> MosaicPreset::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(u"id"), name = o.value(u"name"), icon = o.value(u"icon"),
                     createdAt = o.value(u"createdAt");
    // QJsonValue::toString gives an empty string for other types, so without this check a numeric
    // name would load as blank.
    if (!id.isString() || !name.isString() || !icon.isString() || !createdAt.isString())
        return std::nullopt;
    const auto uuid = parseUuid(id.toString());
    const auto date = parseIso8601(createdAt.toString());
    auto layout = LayoutTemplate::fromJson(o.value(u"layout"));
    if (!uuid || !date || !layout)
        return std::nullopt;
    return MosaicPreset{*uuid, name.toString(), icon.toString(), *layout, *date};
}

} // namespace orv
