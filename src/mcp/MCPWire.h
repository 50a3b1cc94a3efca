#pragma once
// The MCP stdio wire, without a process: JSON-RPC 2.0 messages, one compact JSON
// object per line ended by "\n" (the MCP stdio transport), cut from
// arbitrary chunks, and the readers of the replies the client uses. Pure; any thread.
#include "mcp/MCPModels.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace orv::MCPWire {

inline constexpr char kProtocolVersion[] = "2024-11-05";
inline constexpr char kClientName[] = "OrvOperator";
inline constexpr char kClientVersion[] = "0.1.0";
// More unframed bytes than this, after a read, stop the server.
inline constexpr qsizetype kUnframedLimit = 4194304;

// Cuts a byte stream into lines. Blank lines are skipped and one trailing "\r" is
// dropped, so CRLF servers work. The unfinished tail is kept between feeds.
class LineFramer {
public:
    enum class Outcome { ok, overflow };
    // Appends the chunk and hands out every complete line. When the kept bytes pass
    // kUnframedLimit (the tail and the whole chunk, before any line is taken) nothing
    // is handed out and the caller must stop the server.
    [[nodiscard]] Outcome feed(QByteArrayView chunk, QList<QByteArray> &lines);
    qsizetype buffered() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); m_scanned = 0; }

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already known to hold no "\n"
};

QByteArray requestLine(qint64 id, const QString &method, const QJsonObject &params);
QByteArray notificationLine(const QString &method);
QJsonObject initializeParams();

// A reply: an object with an integer "id" and no "method" (a server's own request or
// notification is never a reply, whatever its id). "error" counts only with an
// integer "code" and a string "message".
std::optional<JSONRPCResponse> parseReply(QByteArrayView line);

// The tools of a "tools/list" result, in reply order: elements without a string
// "name" are skipped; an unreadable "inputSchema" drops only the schema.
QList<MCPTool> toolsFromListResult(const QString &serverName, const std::optional<QJsonObject> &result);

struct CallText {
    QString text;
    bool isError = false; // the result's own "isError" flag
};
// The text of a "tools/call" result: the "text" of every content item that has one,
// joined by "\n"; without a "content" list the whole result as indented JSON.
CallText textFromCallResult(const std::optional<QJsonObject> &result);

} // namespace orv::MCPWire
