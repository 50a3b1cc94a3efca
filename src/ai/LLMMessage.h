#pragma once
// The chat message model that every provider client takes. None of these has a
// wire form of its own: each client encodes them into its provider's request.
#include <QJsonObject>
#include <QList>
#include <QString>

namespace orv {

// A text piece or an image (MIME type and Base64 bytes) of an LLMMessage.
struct ContentPart {
    enum class Kind { text, image };

    Kind kind = Kind::text;
    QString text;   // the text of a text part
    QString mime;   // image parts only
    QString base64; // image parts only

    static ContentPart fromText(QString text) { return {Kind::text, std::move(text), {}, {}}; }
    static ContentPart image(QString mime, QString base64) { return {Kind::image, {}, std::move(mime), std::move(base64)}; }
    bool isImage() const { return kind == Kind::image; }

    bool operator==(const ContentPart &) const = default;
};

// A message with text and image parts, in order.
struct LLMMessage {
    QString role; // "system", "user" or "assistant"
    QList<ContentPart> content;

    bool hasImage() const;
    // The text parts joined with no separator; image parts are left out.
    QString joinedText() const;

    bool operator==(const LLMMessage &) const = default;
};

// A plain chat message {"role", "content"}, the form of the text operations.
struct ChatMessage {
    QString role;
    QString content;

    QJsonObject toJson() const;
    bool operator==(const ChatMessage &) const = default;
};

// Stands in for an image sent to a model that cannot see it.
inline constexpr char16_t kImagePlaceholder[] = u"\n[imagem anexada — este modelo não suporta análise de imagem]\n";

// Keeps the role and concatenates the parts in order with no separator, each image
// replaced by kImagePlaceholder; a message without parts gives an empty content.
ChatMessage flattened(const LLMMessage &message);
QList<ChatMessage> flattened(const QList<LLMMessage> &messages);

} // namespace orv
