/*
 * Converts accounts, chats and messages between JSON and C++ values, and builds the JSON of
 * commands. Each fromJson() fills a local record through small readers chained with ||, so the
 * first bad field ends the chain and the half-filled record is dropped. The list decoders share
 * one template that calls fromJson() for each element. 64-bit integers go out as doubles and come
 * back through a check that keeps them exact.
 */
#include "whatsapp/WhatsAppRecords.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Strict readers: a missing or null required key, or a value of another JSON type,
// fails the record.
bool readWAString(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Returns true for a missing or null key, after clearing the output; false means only that a value
// is there with the wrong type.
bool readWAOptionalString(const QJsonObject &o, const char *key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Only integral JSON numbers; booleans are refused.
bool readWAInteger(const QJsonObject &o, const char *key, qint64 &out)
{
    // A missing key reads as undefined, which is no number either, so this one test also makes the
    // key required.
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The bound is 2^53, up to which a double holds every whole number exactly; it also keeps the
    // cast below within qint64. 1700000000000 passes, 1.5 does not.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.007199254740992e15)
        return false;
    out = qint64(d);
    return true;
}

// An unset value leaves its key out instead of writing null. readWAOptionalString() reads both as
// unset, so a round trip keeps the difference between unset and empty.
void putWAOptional(QJsonObject &o, const char *key, const std::optional<QString> &value)
{
    if (value)
        o.insert(QLatin1StringView(key), *value);
}

// T needs a static fromJson() that returns an optional T. An empty array gives an empty list,
// which callers must tell apart from none, the sign of a failed decode.
template <typename T>
std::optional<QList<T>> decodeWAList(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        std::optional<T> item = T::fromJson(v);
        if (!item)
            return std::nullopt;
        out.append(std::move(*item));
    }
    return out;
}

} // namespace

QString WASession::displayName() const
{
    // A name that is set but empty is passed over like an unset one, so a blank name does not hide
    // the phone. The label is returned as it is, even when empty.
    if (name && !name->isEmpty())
        return *name;
    if (phone && !phone->isEmpty())
        return *phone;
    return label;
}

QJsonObject WASession::toJson() const
{
    QJsonObject o{{u"id"_s, id}, {u"label"_s, label}, {u"status"_s, toRaw(status)}, {u"createdAt"_s, double(createdAt)}};
    putWAOptional(o, "phone", phone);
    putWAOptional(o, "name", name);
    return o;
}

std::optional<WASession> WASession::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    WASession s;
    QString status;
    if (!readWAString(o, "id", s.id) || !readWAString(o, "label", s.label) || !readWAOptionalString(o, "phone", s.phone)
        || !readWAOptionalString(o, "name", s.name) || !readWAString(o, "status", status)
        || !readWAInteger(o, "createdAt", s.createdAt))
        return std::nullopt;
    // The text is matched only after all fields were read; one outside the RawEnum table fails the
    // record, so it is not left at the default "connecting".
    const std::optional<WAStatus> parsed = fromRaw<WAStatus>(status);
    if (!parsed)
        return std::nullopt;
    s.status = *parsed;
    return s;
}

QString WAChat::displayName() const
{
    if (!name.isEmpty())
        return name;
    // "123@host" gives "123". Empty pieces are skipped, so "@host" gives "host", and an id of just
    // "@" has no piece left and is shown whole.
    const QStringList pieces = id.split(u'@', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? id : pieces.first();
}

QJsonObject WAChat::toJson() const
{
    // isGroup goes out as a number because fromJson() reads it with readWAInteger(), which would
    // refuse a boolean.
    return QJsonObject{{u"id"_s, id},
                       {u"sessionId"_s, sessionId},
                       {u"name"_s, name},
                       {u"lastMessage"_s, lastMessage},
                       {u"lastMessageAt"_s, double(lastMessageAt)},
                       {u"unreadCount"_s, double(unreadCount)},
                       {u"isGroup"_s, double(isGroup)}};
}

std::optional<WAChat> WAChat::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    WAChat c;
    if (!readWAString(o, "id", c.id) || !readWAString(o, "sessionId", c.sessionId) || !readWAString(o, "name", c.name)
        || !readWAString(o, "lastMessage", c.lastMessage) || !readWAInteger(o, "lastMessageAt", c.lastMessageAt)
        || !readWAInteger(o, "unreadCount", c.unreadCount) || !readWAInteger(o, "isGroup", c.isGroup))
        return std::nullopt;
    return c;
}

QJsonObject WAMessage::toJson() const
{
    QJsonObject o{{u"id"_s, id},
                  {u"sessionId"_s, sessionId},
                  {u"chatId"_s, chatId},
                  {u"sender"_s, sender},
                  {u"senderName"_s, senderName},
                  {u"content"_s, content},
                  {u"timestamp"_s, double(timestamp)},
                  {u"isFromMe"_s, double(isFromMe)}};
    putWAOptional(o, "mediaType", mediaType);
    putWAOptional(o, "mediaUrl", mediaUrl);
    return o;
}

std::optional<WAMessage> WAMessage::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    WAMessage m;
    // Only the two media fields may be missing or null; an empty content string is accepted, but
    // the key must be there.
    if (!readWAString(o, "id", m.id) || !readWAString(o, "sessionId", m.sessionId) || !readWAString(o, "chatId", m.chatId)
        || !readWAString(o, "sender", m.sender) || !readWAString(o, "senderName", m.senderName)
        || !readWAString(o, "content", m.content) || !readWAOptionalString(o, "mediaType", m.mediaType)
        || !readWAOptionalString(o, "mediaUrl", m.mediaUrl) || !readWAInteger(o, "timestamp", m.timestamp)
        || !readWAInteger(o, "isFromMe", m.isFromMe))
        return std::nullopt;
    return m;
}

std::optional<QList<WASession>> decodeWASessions(const QByteArray &json) { return decodeWAList<WASession>(json); }
std::optional<QList<WAChat>> decodeWAChats(const QByteArray &json) { return decodeWAList<WAChat>(json); }
std::optional<QList<WAMessage>> decodeWAMessages(const QByteArray &json) { return decodeWAList<WAMessage>(json); }

// Takes one object as the whole document; an array holding a single message is refused, as that is
// the form decodeWAMessages() reads.
std::optional<WAMessage> decodeWAMessage(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return WAMessage::fromJson(doc.object());
}

QString WACommand::typeName(Kind kind)
{
    // With no default label, a compiler that checks enum switches can point out a new Kind that
    // has no name here. The empty string below is reached only by a value outside the enum.
    switch (kind) {
    case Kind::listSessions: return u"list_sessions"_s;
    case Kind::addSession: return u"add_session"_s;
    case Kind::removeSession: return u"remove_session"_s;
    case Kind::logoutSession: return u"logout_session"_s;
    case Kind::getChats: return u"get_chats"_s;
    case Kind::getMessages: return u"get_messages"_s;
    case Kind::sendMessage: return u"send_message"_s;
    case Kind::markRead: return u"mark_read"_s;
    case Kind::getChatContext: return u"get_chat_context"_s;
    }
    return {};
}

// The kind alone decides which fields are sent: a chatId set on a getChats command is ignored. The
// ids and the text go out even when empty, so the caller must fill those its kind uses. A new Kind
// needs a case both here and in typeName().
QJsonObject WACommand::toJson() const
{
    QJsonObject o{{u"type"_s, typeName(kind)}, {u"requestId"_s, requestId}};
    const auto withSession = [&] { o.insert(u"sessionId"_s, sessionId); };
    const auto withChat = [&] { o.insert(u"chatId"_s, chatId); };
    const auto withLimit = [&] {
        if (limit)
            o.insert(u"limit"_s, *limit);
    };
    switch (kind) {
    case Kind::listSessions: break;
    case Kind::addSession:
        withSession();
        if (label)
            o.insert(u"label"_s, *label);
        break;
    case Kind::removeSession:
    case Kind::logoutSession: withSession(); break;
    case Kind::getChats:
        withSession();
        withLimit();
        break;
    case Kind::getMessages:
        withSession();
        withChat();
        withLimit();
        // Sent for this kind only; when unset, the key is absent and the request carries no time
        // bound.
        if (beforeTimestamp)
            o.insert(u"beforeTimestamp"_s, double(*beforeTimestamp));
        break;
    case Kind::sendMessage:
        withSession();
        withChat();
        o.insert(u"text"_s, text);
        break;
    case Kind::markRead:
        withSession();
        withChat();
        break;
    case Kind::getChatContext:
        withSession();
        withChat();
        withLimit();
        break;
    }
    return o;
}

// The compact form has no line breaks, and a line feed inside a text is escaped, so a command
// always fits on one line.
QByteArray WACommand::encoded() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

} // namespace orv
