/*
 * Converts shelf entries and their collections to and from JSON, and gives paths one spelling for
 * comparison. Decoding is all or nothing: a collection passes each list element to the item
 * decoder with the same `now`, and one rejected item rejects the whole collection. A present value
 * of the wrong type is never replaced by a default.
 */
#include "models/ShelfItem.h"

#include "models/JsonFields.h"

#include "platform/DateCoding.h"
#include "platform/PathText.h"
#include "platform/Uuid.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Drops the fraction of a second and gives UTC: 12:00:00.750 becomes 12:00:00. Both decoders use
// it for the fallback date only.
QDateTime shelfWholeSeconds(const QDateTime &time)
{
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

QString standardisedPath(const QString &path)
{
    // Empty text stays empty and skips the standardising step.
    if (path.isEmpty())
        return path;
    // "é" can be one code point or "e" plus a combining accent; composing them makes both
    // spellings compare equal.
    return PathText::standardized(path).normalized(QString::NormalizationForm_C);
}

QJsonObject ShelfItem::toJson() const
{
    QJsonObject o{{u"id"_s, uuidText(id)},
                  {u"path"_s, path},
                  {u"addedAt"_s, iso8601(addedAt)},
                  {u"note"_s, note},
                  {u"isReserved"_s, isReserved}};
    // Without a workspace the key is left out, which fromJson reads back as none.
    if (workspaceId)
        o.insert(u"workspaceId"_s, uuidText(*workspaceId));
    return o;
}

std::optional<ShelfItem> ShelfItem::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ShelfItem item;
    const auto id = JsonRead::uuidOrFresh(o, u"id");
    const QJsonValue path = o.value(u"path");
    const auto added = JsonRead::dateOr(o, u"addedAt", shelfWholeSeconds(now));
    // The path has no default, so an entry without one is rejected.
    if (!id || !path.isString() || !added)
        return std::nullopt;
    item.id = *id;
    item.path = path.toString();
    item.addedAt = *added;
    // Text is taken, absent or null keeps the member's initial value, and any other type fails.
    // "isReserved" below follows the same pattern.
    const QJsonValue note = o.value(u"note");
    if (note.isString())
        item.note = note.toString();
    else if (!note.isUndefined() && !note.isNull())
        return std::nullopt;
    const QJsonValue ws = o.value(u"workspaceId");
    if (ws.isString()) {
        // Text that is no UUID fails the entry instead of silently dropping its workspace.
        item.workspaceId = parseUuid(ws.toString());
        if (!item.workspaceId)
            return std::nullopt;
    } else if (!ws.isUndefined() && !ws.isNull()) {
        return std::nullopt;
    }
    const QJsonValue reserved = o.value(u"isReserved");
    if (reserved.isBool())
        item.isReserved = reserved.toBool();
    else if (!reserved.isUndefined() && !reserved.isNull())
        return std::nullopt;
    return item;
}

QJsonObject ShelfCollection::toJson() const
{
    QJsonArray list;
    for (const ShelfItem &item : items)
        list.append(item.toJson());
    return QJsonObject{
        {u"id"_s, uuidText(id)}, {u"name"_s, name}, {u"items"_s, list}, {u"updatedAt"_s, iso8601(updatedAt)}};
}

std::optional<ShelfCollection> ShelfCollection::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ShelfCollection c;
    const auto id = JsonRead::uuidOrFresh(o, u"id");
    const auto updated = JsonRead::dateOr(o, u"updatedAt", shelfWholeSeconds(now));
    if (!id || !updated)
        return std::nullopt;
    c.id = *id;
    c.updatedAt = *updated;
    // The default name replaces only an absent or null key; an empty string is kept as the name.
    const QJsonValue name = o.value(u"name");
    if (name.isString())
        c.name = name.toString();
    else if (name.isUndefined() || name.isNull())
        c.name = QString::fromUtf8(kDefaultName);
    else
        return std::nullopt;
    const QJsonValue list = o.value(u"items");
    if (!list.isUndefined() && !list.isNull()) {
        if (!list.isArray())
            return std::nullopt;
        for (const QJsonValue &v : list.toArray()) {
            auto item = ShelfItem::fromJson(v, now);
            if (!item)
                return std::nullopt;
            c.items.append(*item);
        }
    }
    return c;
}

} // namespace orv
