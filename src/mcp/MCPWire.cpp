/*
 * Turns the bytes a server writes into replies, and writes the client's messages in the same line
 * format. LineFramer::feed() cuts chunks into lines, parseReply() makes a reply of one line or
 * rejects it, and toolsFromListResult() or textFromCallResult() reads the result inside. Only
 * LineFramer keeps state, so each stream needs its own; the functions depend on their arguments
 * alone.
 */
#include "mcp/MCPWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace orv::MCPWire {

// Feeding "ab" yields no line and sets m_scanned to 2; feeding "c\r\nd" then searches from index
// 2, finds the break at 4, hands out "abc" and keeps "d" with m_scanned at 1.
LineFramer::Outcome LineFramer::feed(QByteArrayView chunk, QList<QByteArray> &lines)
{
    m_buffer.append(chunk.data(), chunk.size());
    // The bytes stay in the buffer on overflow, so every later feed overflows as well until
    // clear() is called.
    if (m_buffer.size() > kUnframedLimit)
        return Outcome::overflow;
    qsizetype start = 0;
    qsizetype from = m_scanned;
    for (;;) {
        const qsizetype nl = m_buffer.indexOf('\n', from);
        if (nl < 0)
            break;
        qsizetype end = nl;
        // The test against `start` keeps the look back inside this line: on an empty first line,
        // end - 1 would be -1.
        if (end > start && m_buffer.at(end - 1) == '\r')
            --end;
        if (end > start)
            lines.append(m_buffer.mid(start, end - start));
        start = nl + 1;
        from = start;
    }
    // Removed once after the loop, so the tail is moved a single time however many lines the chunk
    // held.
    if (start > 0)
        m_buffer.remove(0, start);
    // Only the tail is new next time: a 4 MiB line is not rescanned on every chunk.
    m_scanned = m_buffer.size();
    return Outcome::ok;
}

QByteArray requestLine(qint64 id, const QString &method, const QJsonObject &params)
{
    const QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    // JSON escapes line breaks inside strings and the compact form adds none, so the only raw "\n"
    // is the one that ends the message.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray notificationLine(const QString &method)
{
    // Without an "id" this is a notification, which JSON-RPC never answers; nothing may wait for a
    // reply to it.
    const QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject initializeParams()
{
    return QJsonObject{
        {QStringLiteral("protocolVersion"), QString::fromLatin1(kProtocolVersion)},
        {QStringLiteral("capabilities"), QJsonObject{}},
        {QStringLiteral("clientInfo"),
         QJsonObject{{QStringLiteral("name"), QString::fromLatin1(kClientName)},
                     {QStringLiteral("version"), QString::fromLatin1(kClientVersion)}}}};
}

namespace {

// Accepts 3 and 3.0 alike. For 3.5 toInteger() falls back to -1, which differs from 3.5, so the
// value is refused; a real -1 equals itself and passes.
std::optional<qint64> integerId(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    const qint64 i = v.toInteger(-1);
    if (double(i) != d)
        return std::nullopt;
    return i;
}

} // namespace

std::optional<JSONRPCResponse> parseReply(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    // Log text that a server prints among its messages ends here, and so does a JSON array: a
    // batch is not taken apart.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.contains(u"method"))
        return std::nullopt;
    const auto id = integerId(o.value(u"id"));
    if (!id)
        return std::nullopt;
    JSONRPCResponse reply;
    reply.id = *id;
    // A result of another type is ignored but the reply still goes out with its id, so that it can
    // be matched to its request.
    if (o.value(u"result").isObject())
        reply.result = o.value(u"result").toObject();
    const QJsonValue err = o.value(u"error");
    if (err.isObject()) {
        const QJsonObject eo = err.toObject();
        const auto code = integerId(eo.value(u"code"));
        if (code && eo.value(u"message").isString())
            reply.error = JSONRPCError{*code, eo.value(u"message").toString()};
    }
    return reply;
}

QList<MCPTool> toolsFromListResult(const QString &serverName, const std::optional<QJsonObject> &result)
{
    QList<MCPTool> tools;
    // A missing or malformed list gives the same empty answer as a server without tools.
    if (!result || !result->value(u"tools").isArray())
        return tools;
    for (const QJsonValue &v : result->value(u"tools").toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        if (!o.value(u"name").isString())
            continue;
        MCPTool tool;
        tool.serverName = serverName;
        tool.name = o.value(u"name").toString();
        // A missing description becomes empty text; only the name is required.
        tool.description = o.value(u"description").toString();
        if (o.value(u"inputSchema").isObject())
            tool.inputSchema = MCPToolSchema::fromJson(o.value(u"inputSchema"));
        // Tool annotations (MCP 2025-03-26, "ToolAnnotations"); a hint of another type is no hint.
        if (const QJsonValue hint = o.value(u"annotations").toObject().value(u"readOnlyHint"); hint.isBool())
            tool.readOnlyHint = hint.toBool();
        tools.append(std::move(tool));
    }
    return tools;
}

CallText textFromCallResult(const std::optional<QJsonObject> &result)
{
    // Without a result this stays empty with isError false, so a failed call has to be recognised
    // by the reply's own error.
    CallText out;
    if (!result)
        return out;
    out.isError = result->value(u"isError").toBool(false);
    const QJsonValue content = result->value(u"content");
    // Only a missing list leads to the JSON form below: an empty list, or one with no text items,
    // gives empty text.
    if (content.isArray()) {
        QStringList parts;
        for (const QJsonValue &item : content.toArray()) {
            const QJsonValue text = item.toObject().value(u"text");
            if (text.isString())
                parts.append(text.toString());
        }
        out.text = parts.join(QLatin1Char('\n'));
        return out;
    }
    out.text = QString::fromUtf8(QJsonDocument(*result).toJson(QJsonDocument::Indented));
    return out;
}

} // namespace orv::MCPWire
