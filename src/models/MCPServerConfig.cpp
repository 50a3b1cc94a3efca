/*
 * Converts server configurations and tool calls to JSON and back. Decoding is all or nothing: a
 * wrong type in a field that is read, down to a single argument or environment value, gives no
 * record instead of a partly filled one. Unknown keys are ignored.
 */
#include "models/MCPServerConfig.h"

#include "models/JsonFields.h"

namespace orv {

QJsonObject MCPServerConfig::toJson() const
{
    // With no variables this still writes an empty object, since fromJson() requires the key.
    QJsonObject envObject;
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        envObject.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("command"), command},
                       {QStringLiteral("args"), QJsonArray::fromStringList(args)},
                       {QStringLiteral("env"), envObject},
                       {QStringLiteral("enabled"), enabled}};
}

std::optional<MCPServerConfig> MCPServerConfig::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue name = o.value(u"name");
    const QJsonValue command = o.value(u"command");
    const QJsonValue args = o.value(u"args");
    const QJsonValue env = o.value(u"env");
    const QJsonValue enabled = o.value(u"enabled");
    // A missing key is undefined and fails here too, so an absent "enabled" does not fall back to
    // the member's default of true.
    if (!name.isString() || !command.isString() || !args.isArray() || !env.isObject() || !enabled.isBool())
        return std::nullopt;
    MCPServerConfig c;
    c.name = name.toString();
    c.command = command.toString();
    for (const QJsonValue &a : args.toArray()) {
        // toString() gives an empty string for a number, so the type is tested first: ["-p", 80]
        // is refused, not read as "-p" and "".
        if (!a.isString())
            return std::nullopt;
        c.args.append(a.toString());
    }
    const QJsonObject envObject = env.toObject();
    for (auto it = envObject.begin(); it != envObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        c.env.insert(it.key(), it.value().toString());
    }
    c.enabled = enabled.toBool();
    return c;
}

std::optional<QList<MCPServerConfig>> MCPServerConfig::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    // An empty array gives an empty list, not a failure. Order is kept, and entries that repeat a
    // name all stay in.
    QList<MCPServerConfig> list;
    for (const QJsonValue &v : value.toArray()) {
        auto c = fromJson(v);
        if (!c)
            return std::nullopt;
        list.append(*c);
    }
    return list;
}

QJsonArray MCPServerConfig::listToJson(const QList<MCPServerConfig> &servers)
{
    return JsonWrite::array(servers);
}

QJsonObject MCPToolCall::toJson() const
{
    QJsonObject o{{QStringLiteral("server"), server},
                  {QStringLiteral("tool"), tool},
                  {QStringLiteral("arguments"), arguments}};
    // Left out when unset, never written as null; fromJson() reads both forms as unset.
    if (expectedRisk)
        o.insert(QStringLiteral("expectedRisk"), *expectedRisk);
    return o;
}

std::optional<MCPToolCall> MCPToolCall::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue server = o.value(u"server");
    const QJsonValue tool = o.value(u"tool");
    const QJsonValue arguments = o.value(u"arguments");
    if (!server.isString() || !tool.isString() || !arguments.isObject())
        return std::nullopt;
    MCPToolCall call{server.toString(), tool.toString(), arguments.toObject(), std::nullopt};
    const QJsonValue risk = o.value(u"expectedRisk");
    // Text is kept, a missing key or null leaves the risk unset, and another type, such as 3,
    // fails the whole call.
    if (risk.isString())
        call.expectedRisk = risk.toString();
    else if (!risk.isUndefined() && !risk.isNull())
        return std::nullopt;
    return call;
}

} // namespace orv
