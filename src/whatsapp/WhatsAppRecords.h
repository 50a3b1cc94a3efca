#pragma once
// The records the bridge program sends and receives (accounts, chats, messages), the
// commands the application sends it and the events the store is told of. Decoding is
// strict: a required key missing, null or of the wrong JSON type fails the record, and
// one bad element fails a whole list; unknown keys are ignored; integers accept only
// integral JSON numbers (flags travel as 0 or 1, never as booleans).
#include "platform/RawEnum.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace orv {

enum class WAStatus { pendingQR, connecting, connected, disconnected, loggedOut, error };

template <>
struct RawEnum<WAStatus> {
    static constexpr std::pair<WAStatus, std::string_view> table[] = {
        {WAStatus::pendingQR, "pending_qr"}, {WAStatus::connecting, "connecting"},
        {WAStatus::connected, "connected"},  {WAStatus::disconnected, "disconnected"},
        {WAStatus::loggedOut, "logged_out"}, {WAStatus::error, "error"}};
};

// One WhatsApp account of the bridge.
struct WASession {
    QString id;
    QString label;
    std::optional<QString> phone;
    std::optional<QString> name;
    WAStatus status = WAStatus::connecting;
    qint64 createdAt = 0;

    // The name, else the phone, else the label.
    QString displayName() const;
    QJsonObject toJson() const;
    static std::optional<WASession> fromJson(const QJsonValue &value);
    bool operator==(const WASession &) const = default;
};

struct WAChat {
    QString id;
    QString sessionId;
    QString name;
    QString lastMessage;
    qint64 lastMessageAt = 0; // Unix milliseconds; below 1: none
    qint64 unreadCount = 0;
    qint64 isGroup = 0;

    // The name, else the part of the id before "@", else the whole id.
    QString displayName() const;
    QJsonObject toJson() const;
    static std::optional<WAChat> fromJson(const QJsonValue &value);
    bool operator==(const WAChat &) const = default;
};

struct WAMessage {
    QString id;
    QString sessionId;
    QString chatId;
    QString sender;
    QString senderName;
    QString content;
    std::optional<QString> mediaType;
    std::optional<QString> mediaUrl;
    qint64 timestamp = 0; // Unix milliseconds
    qint64 isFromMe = 0;

    QJsonObject toJson() const;
    static std::optional<WAMessage> fromJson(const QJsonValue &value);
    bool operator==(const WAMessage &) const = default;
};

// Strict lists from a reply's bytes: anything but an array of valid records is none.
std::optional<QList<WASession>> decodeWASessions(const QByteArray &json);
std::optional<QList<WAChat>> decodeWAChats(const QByteArray &json);
std::optional<QList<WAMessage>> decodeWAMessages(const QByteArray &json);
std::optional<WAMessage> decodeWAMessage(const QByteArray &json);

// One request to the bridge program; every kind carries the id its reply comes under.
struct WACommand {
    enum class Kind {
        listSessions,
        addSession,
        removeSession,
        logoutSession,
        getChats,
        getMessages,
        sendMessage,
        markRead,
        getChatContext
    };
    Kind kind = Kind::listSessions;
    QString requestId;
    QString sessionId;
    QString chatId;
    std::optional<QString> label;
    std::optional<int> limit;
    std::optional<qint64> beforeTimestamp;
    QString text;

    // The wire name ("list_sessions", ...).
    static QString typeName(Kind kind);
    // One compact JSON object; absent optional values are left out.
    QJsonObject toJson() const;
    QByteArray encoded() const;
};

struct WAQrEvent {
    QString sessionId;
    QString qr;
    QString qrImagePng; // a PNG as a base64 data URL
    bool operator==(const WAQrEvent &) const = default;
};

struct WASessionStatusEvent {
    QString sessionId;
    WAStatus status = WAStatus::connecting;
    std::optional<QString> phone;
    std::optional<QString> name;
    std::optional<QString> reason;
    bool operator==(const WASessionStatusEvent &) const = default;
};

struct WAChatsUpdateEvent {
    QString sessionId;
    QList<WAChat> chats;
    bool operator==(const WAChatsUpdateEvent &) const = default;
};

struct WAMessageEvent {
    QString sessionId;
    WAMessage message;
    bool operator==(const WAMessageEvent &) const = default;
};

using WAEvent = std::variant<WAQrEvent, WASessionStatusEvent, WAChatsUpdateEvent, WAMessageEvent>;

} // namespace orv
