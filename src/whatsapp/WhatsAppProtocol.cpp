/*
 * Turns the bridge's text into typed values: one parser for the ready line with the port, and a
 * splitter and a decoder for the messages. decodeLine() parses a line as an object, picks a branch
 * by its "event" string and hands chats and messages to the strict decoders of the records. A line
 * that lacks something its branch requires gives the empty Line, with no word of the cause.
 */
#include "whatsapp/WhatsAppProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace orv::WhatsAppProtocol {

namespace {

std::optional<QJsonObject> parseProtocolObject(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// An empty string is a value here; only a missing key or another JSON type gives none.
std::optional<QString> protocolString(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// A value written back as its own JSON document; only objects and arrays make one.
std::optional<QByteArray> protocolDocument(const QJsonValue &v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    return std::nullopt;
}

} // namespace

std::optional<int> parseReadyLine(QByteArrayView line)
{
    const std::optional<QJsonObject> o = parseProtocolObject(line);
    if (!o || o->value("type"_L1) != QJsonValue(u"ready"_s))
        return std::nullopt;
    const QJsonValue port = o->value("port"_L1);
    if (!port.isDouble())
        return std::nullopt;
    const double d = port.toDouble();
    // JSON numbers arrive as doubles, so the whole-number test is made by hand: 8080 passes,
    // 8080.5 differs from its whole part and is refused, and 0 and 65536 fall outside the port
    // range.
    if (d != double(qint64(d)) || d < 1 || d > 65535)
        return std::nullopt;
    return int(d);
}

QList<QByteArray> splitMessage(const QByteArray &message)
{
    // "a\n\nb\n" splits into "a", "", "b" and "", of which "a" and "b" stay.
    QList<QByteArray> lines = message.split('\n');
    lines.removeIf([](const QByteArray &l) { return l.isEmpty(); });
    return lines;
}

Line decodeLine(QByteArrayView line)
{
    const std::optional<QJsonObject> parsed = parseProtocolObject(line);
    if (!parsed)
        return {};
    const QJsonObject &o = *parsed;
    const std::optional<QString> event = protocolString(o, "event"_L1);
    if (!event)
        return {};

    if (*event == "result"_L1) {
        const std::optional<QString> requestId = protocolString(o, "requestId"_L1);
        // Without its id a reply cannot be matched to a command, so it is dropped even when it
        // reports an error.
        if (!requestId)
            return {};
        Reply reply;
        reply.requestId = *requestId;
        const QJsonValue ok = o.value("ok"_L1);
        // Only the JSON value true is success; 1, "true" or a missing key take the error branch.
        reply.ok = ok.isBool() && ok.toBool();
        if (reply.ok) {
            reply.data = protocolDocument(o.value("data"_L1)).value_or(QByteArrayLiteral("null"));
        } else {
            reply.error = protocolString(o, "error"_L1).value_or(u"unknown_error"_s);
        }
        return reply;
    }
    if (*event == "qr"_L1) {
        const auto sessionId = protocolString(o, "sessionId"_L1);
        const auto qr = protocolString(o, "qr"_L1);
        const auto png = protocolString(o, "qrImagePng"_L1);
        if (!sessionId || !qr || !png)
            return {};
        return WAEvent{WAQrEvent{*sessionId, *qr, *png}};
    }
    if (*event == "session_status"_L1) {
        const auto sessionId = protocolString(o, "sessionId"_L1);
        const auto statusText = protocolString(o, "status"_L1);
        if (!sessionId || !statusText)
            return {};
        // An unknown status text drops the whole event, so the default status of the struct never
        // stands in for it.
        const std::optional<WAStatus> status = fromRaw<WAStatus>(*statusText);
        if (!status)
            return {};
        // These three are lenient: a value of the wrong type counts as absent, whereas
        // WASession::fromJson() fails the record for a phone or name of the wrong type.
        return WAEvent{WASessionStatusEvent{*sessionId, *status, protocolString(o, "phone"_L1),
                                            protocolString(o, "name"_L1), protocolString(o, "reason"_L1)}};
    }
    if (*event == "chats_update"_L1) {
        const auto sessionId = protocolString(o, "sessionId"_L1);
        if (!sessionId || !o.contains("chats"_L1))
            return {};
        // Written back to bytes because decodeWAChats() takes JSON text. An object gets through
        // this step but is refused there, where an array is required; one bad chat loses the whole
        // update.
        const std::optional<QByteArray> json = protocolDocument(o.value("chats"_L1));
        if (!json)
            return {};
        std::optional<QList<WAChat>> chats = decodeWAChats(*json);
        if (!chats)
            return {};
        return WAEvent{WAChatsUpdateEvent{*sessionId, std::move(*chats)}};
    }
    if (*event == "message"_L1) {
        const auto sessionId = protocolString(o, "sessionId"_L1);
        if (!sessionId)
            return {};
        // A missing "message" reads as an undefined value, which fromJson() refuses because it is
        // not an object.
        std::optional<WAMessage> message = WAMessage::fromJson(o.value("message"_L1));
        if (!message)
            return {};
        return WAEvent{WAMessageEvent{*sessionId, std::move(*message)}};
    }
    return {};
}

} // namespace orv::WhatsAppProtocol
