/*
 * Turns tool schemas into JSON and back, and gives MCP errors their user-facing texts. Reading is
 * all or nothing: a helper that meets a member of the wrong JSON type reports failure, and its
 * callers pass that up until the whole schema is dropped. Writing inserts only the members that
 * are set, so one that was absent when read stays absent when written.
 */
#include "mcp/MCPModels.h"

#include <QJsonArray>

namespace orv {

namespace {

// Reads an optional member that must be a string when present.
bool optionalString(const QJsonObject &o, QStringView key, std::optional<QString> &out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Gathers the strings in a local list and assigns `out` only after the last one passed, so a
// failed read such as ["a", 1] leaves `out` untouched. An empty array gives a present, empty list,
// which is not the same as a missing key.
bool optionalStringList(const QJsonObject &o, QStringView key, std::optional<QStringList> &out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return false;
    QStringList list;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString())
            return false;
        list.append(e.toString());
    }
    out = list;
    return true;
}

// Calls itself for "items". The property itself is depth 0, so 32 nested levels are read and a
// 33rd fails the whole property.
std::optional<MCPPropertySchema> propertyFromJson(const QJsonValue &value, int depth)
{
    // A hostile server could nest "items" without end; 32 levels is far beyond any real schema.
    if (!value.isObject() || depth > 32)
        return std::nullopt;
    const QJsonObject o = value.toObject();
    MCPPropertySchema p;
    if (!optionalString(o, u"type", p.type) || !optionalString(o, u"description", p.description)
        || !optionalStringList(o, u"enum", p.enumValues))
        return std::nullopt;
    if (o.contains(u"items")) {
        auto items = propertyFromJson(o.value(u"items"), depth + 1);
        if (!items)
            return std::nullopt;
        p.items = std::make_shared<const MCPPropertySchema>(std::move(*items));
    }
    return p;
}

} // namespace

QJsonObject MCPPropertySchema::toJson() const
{
    QJsonObject o;
    if (type)
        o.insert(QStringLiteral("type"), *type);
    if (description)
        o.insert(QStringLiteral("description"), *description);
    if (items)
        o.insert(QStringLiteral("items"), items->toJson());
    if (enumValues)
        o.insert(QStringLiteral("enum"), QJsonArray::fromStringList(*enumValues));
    return o;
}

QJsonObject MCPToolSchema::toJson() const
{
    QJsonObject o;
    if (type)
        o.insert(QStringLiteral("type"), *type);
    // A present but empty map is written as an empty object, which keeps it distinct from a schema
    // without "properties".
    if (properties) {
        QJsonObject props;
        for (auto it = properties->cbegin(); it != properties->cend(); ++it)
            props.insert(it.key(), it.value().toJson());
        o.insert(QStringLiteral("properties"), props);
    }
    if (required)
        o.insert(QStringLiteral("required"), QJsonArray::fromStringList(*required));
    return o;
}

std::optional<MCPToolSchema> MCPToolSchema::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    MCPToolSchema s;
    if (!optionalString(o, u"type", s.type) || !optionalStringList(o, u"required", s.required))
        return std::nullopt;
    if (o.contains(u"properties")) {
        const QJsonValue props = o.value(u"properties");
        if (!props.isObject())
            return std::nullopt;
        QMap<QString, MCPPropertySchema> map;
        const QJsonObject po = props.toObject();
        for (auto it = po.begin(); it != po.end(); ++it) {
            auto p = propertyFromJson(it.value(), 0);
            // One unreadable property rejects the schema, so no tool is described with an argument
            // silently left out.
            if (!p)
                return std::nullopt;
            map.insert(it.key(), std::move(*p));
        }
        s.properties = std::move(map);
    }
    return s;
}

QString MCPError::text() const
{
    // There is no default case, so a compiler can warn when a new kind has no text here. The last
    // two kinds ignore `subject` and `reason`.
    switch (kind) {
    case Kind::launchFailed:
        return QStringLiteral("Falha ao iniciar MCP '") + subject + QStringLiteral("': ") + reason;
    case Kind::initFailed:
        return QStringLiteral("Falha ao inicializar MCP '") + subject + QStringLiteral("': ") + reason;
    case Kind::toolCallFailed:
        return QStringLiteral("Falha ao chamar tool '") + subject + QStringLiteral("': ") + reason;
    case Kind::serverNotFound:
        return QStringLiteral("Servidor MCP '") + subject + QStringLiteral("' não encontrado");
    case Kind::disconnected:
        return QStringLiteral("Servidor MCP desconectado");
    case Kind::timeout:
        return QStringLiteral("Timeout na comunicação com MCP");
    }
    return {};
}

} // namespace orv
