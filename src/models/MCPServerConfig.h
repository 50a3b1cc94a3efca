#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

// One configured MCP server. Identity is `name`; equality compares all five fields.
struct MCPServerConfig {
    QString name;
    QString command;
    QStringList args;
    QMap<QString, QString> env;
    bool enabled = true;

    bool operator==(const MCPServerConfig &) const = default;

    QJsonObject toJson() const;
    // All five members are required, each with its exact JSON type.
    static std::optional<MCPServerConfig> fromJson(const QJsonValue &value);

    // The stored server list: a JSON array of configurations. Any element that fails
    // makes the whole list unreadable.
    static std::optional<QList<MCPServerConfig>> listFromJson(const QJsonValue &value);
    static QJsonArray listToJson(const QList<MCPServerConfig> &servers);
};

// One MCP tool call of a plan.
struct MCPToolCall {
    QString server;
    QString tool;
    QJsonObject arguments;
    std::optional<QString> expectedRisk;

    bool operator==(const MCPToolCall &) const = default;
    QJsonObject toJson() const;
    static std::optional<MCPToolCall> fromJson(const QJsonValue &value);
};

} // namespace orv
