/*
 * Converts a project record to a JSON object and back. Writing puts out the fields as they stand,
 * while reading checks each key before its value is used and stops at the first failure. A caller
 * of the reader therefore gets either a complete record or an error text in Portuguese, not a
 * half-filled project.
 */
#include "models/WorkspaceProject.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

using namespace Qt::StringLiterals;

namespace orv {

// Empty fields are written too, because fromJson() refuses an object that lacks a key.
QJsonObject WorkspaceProject::toJson() const
{
    return QJsonObject{{u"group"_s, group},
                       {u"id"_s, id.toString(QUuid::WithoutBraces).toUpper()},
                       {u"isPinned"_s, isPinned},
                       {u"name"_s, name},
                       {u"order"_s, order},
                       {u"path"_s, path},
                       {u"tags"_s, QJsonArray::fromStringList(tags)}};
}

std::expected<WorkspaceProject, QString> WorkspaceProject::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(u"não é um objeto"_s);
    const QJsonObject o = value.toObject();
    const auto missing = [](const char *key) {
        return std::unexpected(u"\"%1\" falta ou tem o tipo errado"_s.arg(QLatin1StringView(key)));
    };
    WorkspaceProject p;
    // An absent key reads as Undefined, which fails isString() just as a wrong type does. Empty
    // strings pass, as a project without a group needs.
    for (const char *key : {"group", "name", "path", "id"}) {
        if (!o.value(QLatin1StringView(key)).isString())
            return missing(key);
    }
    p.group = o.value(u"group").toString();
    p.name = o.value(u"name").toString();
    p.path = o.value(u"path").toString();
    p.id = QUuid::fromString(o.value(u"id").toString());
    // QUuid also parses the braced form of 38 characters; the length check admits only the
    // 36-character one.
    if (p.id.isNull() || o.value(u"id").toString().size() != 36)
        return missing("id");
    if (!o.value(u"isPinned").isBool())
        return missing("isPinned");
    p.isPinned = o.value(u"isPinned").toBool();
    const QJsonValue order = o.value(u"order");
    // JSON has one number type, so 2.5 arrives here and is refused because it truncates to 2. The
    // bound stays below the qint64 limit of about 9.22e18, which keeps toInteger() in range.
    if (!order.isDouble() || std::trunc(order.toDouble()) != order.toDouble() || std::abs(order.toDouble()) > 9.2e18)
        return missing("order");
    p.order = order.toInteger();
    if (!o.value(u"tags").isArray())
        return missing("tags");
    for (const QJsonValue &tag : o.value(u"tags").toArray()) {
        if (!tag.isString())
            return missing("tags");
        p.tags.append(tag.toString());
    }
    return p;
}

} // namespace orv
