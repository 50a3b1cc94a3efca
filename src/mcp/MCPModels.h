#pragma once
// The records of the MCP client: the tools a running server announces with their
// input schemas, the result of one call, the replies of the JSON-RPC wire and the
// errors with the texts users see. Server configurations and plan calls live in
// models/MCPServerConfig.h.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orv {

// One argument of a tool; shared because array arguments nest (`items`).
struct MCPPropertySchema {
    std::optional<QString> type;
    std::optional<QString> description;
    std::shared_ptr<const MCPPropertySchema> items;
    std::optional<QStringList> enumValues; // "enum"

    QJsonObject toJson() const;
};

struct MCPToolSchema {
    std::optional<QString> type;
    std::optional<QMap<QString, MCPPropertySchema>> properties;
    std::optional<QStringList> required;

    QJsonObject toJson() const;
    // Every member is optional; one present with another JSON type (a list of types,
    // an "enum" of numbers) makes the whole schema unreadable.
    static std::optional<MCPToolSchema> fromJson(const QJsonValue &value);
};

struct MCPTool {
    QString serverName;
    QString name;
    QString description;
    std::optional<MCPToolSchema> inputSchema;
    // The server's own "annotations.readOnlyHint", when it gave one: the tool changes
    // nothing. The only word about a tool's risk that does not come from the model.
    std::optional<bool> readOnlyHint = std::nullopt;

    // "server.tool"
    QString identity() const { return serverName + QLatin1Char('.') + name; }
};

struct MCPToolResult {
    QString server;
    QString tool;
    QString content;
    bool isError = false;
};

struct JSONRPCError {
    qint64 code = 0;
    QString message;
};

struct JSONRPCResponse {
    qint64 id = 0;
    std::optional<QJsonObject> result;
    std::optional<JSONRPCError> error;
};

struct MCPError {
    enum class Kind { launchFailed, initFailed, toolCallFailed, serverNotFound, disconnected, timeout };
    Kind kind = Kind::disconnected;
    QString subject; // server name, tool name or command, by kind
    QString reason;

    static MCPError launchFailed(const QString &server, const QString &reason) { return {Kind::launchFailed, server, reason}; }
    static MCPError initFailed(const QString &server, const QString &reason) { return {Kind::initFailed, server, reason}; }
    static MCPError toolCallFailed(const QString &tool, const QString &reason) { return {Kind::toolCallFailed, tool, reason}; }
    static MCPError serverNotFound(const QString &command) { return {Kind::serverNotFound, command, {}}; }
    static MCPError disconnected() { return {Kind::disconnected, {}, {}}; }
    static MCPError timeout() { return {Kind::timeout, {}, {}}; }

    // The user-facing description.
    QString text() const;
};

} // namespace orv

Q_DECLARE_METATYPE(orv::MCPTool)
