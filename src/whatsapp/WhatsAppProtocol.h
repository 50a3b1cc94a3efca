#pragma once
// The wire of the bridge program: its ready line on standard output, then JSON lines
// in WebSocket messages. Pure functions; any thread.
#include "whatsapp/WhatsAppRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <variant>

namespace orv::WhatsAppProtocol {

// The reply to a command: "data" as compact JSON when "ok" (the bytes "null" when it is
// absent, null or not an object or array), else the error text ("unknown_error" when
// the reply has none).
struct Reply {
    QString requestId;
    bool ok = false;
    QByteArray data;
    QString error;
    bool operator==(const Reply &) const = default;
};

// What one line from the bridge is: nothing (malformed, "ready" or unknown), a reply, or
// an event for the store.
using Line = std::variant<std::monostate, Reply, WAEvent>;

// The port of a ready line ({"type":"ready","port":N}), or none.
std::optional<int> parseReadyLine(QByteArrayView line);

// A message's lines: split at line feeds, empty pieces skipped.
QList<QByteArray> splitMessage(const QByteArray &message);

Line decodeLine(QByteArrayView line);

} // namespace orv::WhatsAppProtocol
