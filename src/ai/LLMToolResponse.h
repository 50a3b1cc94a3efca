#pragma once
// The reply of one tool-calling request: the native tool calls the model asks for,
// in its order, or its final text.
#include "ai/tools/OrvToolCall.h"

#include <QList>
#include <QString>

#include <variant>

namespace orv {

struct LLMToolResponse {
    std::variant<QList<OrvToolCall>, QString> value;

    static LLMToolResponse toolCalls(QList<OrvToolCall> calls) { return {std::move(calls)}; }
    static LLMToolResponse text(QString text) { return {std::move(text)}; }

    bool isToolCalls() const { return std::holds_alternative<QList<OrvToolCall>>(value); }
    // Empty when the reply is the other kind.
    QList<OrvToolCall> calls() const { return isToolCalls() ? std::get<QList<OrvToolCall>>(value) : QList<OrvToolCall>{}; }
    QString finalText() const { return isToolCalls() ? QString() : std::get<QString>(value); }

    bool operator==(const LLMToolResponse &) const = default;
};

} // namespace orv
