#pragma once
// One native tool call requested by a model: the provider's call id, the tool name
// and its arguments, every value as text.
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace orv {

struct OrvToolCall {
    QString id;
    QString name;
    QMap<QString, QString> arguments;

    bool operator==(const OrvToolCall &) const = default;

    // One element of a chat-completions "tool_calls" array:
    // {"id", "function": {"name", "arguments": JSON text}}. Nothing when a part is
    // missing or has the wrong type; arguments that are not a JSON object give an
    // empty argument map. Numbers become decimal text, true/false "true"/"false", any other
    // value its compact JSON text.
    static std::optional<OrvToolCall> fromOpenAI(const QJsonObject &element);

    // {"id", "name", "arguments": {string members}}; decoding needs all three.
    QJsonObject toJson() const;
    static std::optional<OrvToolCall> fromJson(const QJsonValue &value);
};

} // namespace orv
