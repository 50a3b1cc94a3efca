#pragma once
// A native tool as a model is offered it: name, Portuguese description, text
// parameters in a fixed order and a descriptive category, with its rendering as an
// OpenAI function-calling schema.
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct OrvToolParam {
    QString name;
    QString type = QStringLiteral("string");
    QString description;
    bool required = false;
    std::optional<QStringList> enumValues; // absent: free text

    bool operator==(const OrvToolParam &) const = default;
};

struct OrvToolDefinition {
    enum class ToolCategory { system, files, terminal, packages, macos, automation, development };

    QString name;
    QString description;
    QList<OrvToolParam> parameters;
    ToolCategory category = ToolCategory::system;

    bool operator==(const OrvToolDefinition &) const = default;

    // {"type": "function", "function": {"name", "description", "parameters":
    //  {"type": "object", "properties": {...}, "required": [...]}}}; "enum" only for
    // parameters that have allowed values, "required" always present.
    QJsonObject toOpenAISchema() const;
};

template <>
struct RawEnum<OrvToolDefinition::ToolCategory> {
    using C = OrvToolDefinition::ToolCategory;
    static constexpr std::pair<C, std::string_view> table[] = {
        {C::system, "Sistema"},   {C::files, "Arquivos"},     {C::terminal, "Terminal"},
        {C::packages, "Pacotes"}, {C::macos, "macOS"},        {C::automation, "Automação"},
        {C::development, "Desenvolvimento"}};
};

} // namespace orv
