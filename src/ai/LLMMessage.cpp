/*
 * Reduces messages made of text and image parts to plain strings. flattened() leaves a placeholder
 * where each image stood, while joinedText() drops images without a trace.
 */
#include "ai/LLMMessage.h"

#include <algorithm>

namespace orv {

bool LLMMessage::hasImage() const
{
    return std::any_of(content.cbegin(), content.cend(), [](const ContentPart &p) { return p.isImage(); });
}

QString LLMMessage::joinedText() const
{
    QString out;
    for (const ContentPart &p : content) {
        if (!p.isImage())
            out += p.text;
    }
    return out;
}

QJsonObject ChatMessage::toJson() const
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

ChatMessage flattened(const LLMMessage &message)
{
    ChatMessage out{message.role, {}};
    // Without a length, fromUtf16() reads up to the terminating zero that the placeholder literal
    // carries.
    for (const ContentPart &p : message.content)
        out.content += p.isImage() ? QString::fromUtf16(kImagePlaceholder) : p.text;
    return out;
}

// Gives one output message per input, in the same order.
QList<ChatMessage> flattened(const QList<LLMMessage> &messages)
{
    QList<ChatMessage> out;
    out.reserve(messages.size());
    for (const LLMMessage &m : messages)
        out.append(flattened(m));
    return out;
}

} // namespace orv
