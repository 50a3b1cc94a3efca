/*
 * Renders a tool definition as the nested JSON object of OpenAI function calling, going through
 * the parameters once to fill both the property map and the list of required names.
 */
#include "tools/OrvToolDefinition.h"

#include <QJsonArray>

namespace orv {

QJsonObject OrvToolDefinition::toOpenAISchema() const
{
    QJsonObject properties;
    QJsonArray required;
    // QJsonObject orders its keys by name, so the declared parameter order survives only in
    // 'required'.
    for (const OrvToolParam &p : parameters) {
        QJsonObject property{{QStringLiteral("type"), p.type}, {QStringLiteral("description"), p.description}};
        // Tests for presence, not content: a list that is present but empty still writes an empty
        // 'enum'.
        if (p.enumValues)
            property.insert(QStringLiteral("enum"), QJsonArray::fromStringList(*p.enumValues));
        properties.insert(p.name, property);
        if (p.required)
            required.append(p.name);
    }
    const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                             {QStringLiteral("properties"), properties},
                             {QStringLiteral("required"), required}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name},
                                                                {QStringLiteral("description"), description},
                                                                {QStringLiteral("parameters"), schema}}}};
}

} // namespace orv
