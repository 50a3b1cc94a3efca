#pragma once
// Why a bridge start or command failed, with the text the user sees.
#include <QString>

#include <expected>

namespace orv {

struct BridgeError {
    enum class Kind { launchFailed, commandFailed, nodeNotFound, bridgeNotFound, notConnected, timeout, sendFailed, badReply };
    Kind kind = Kind::notConnected;
    QString text; // launchFailed, commandFailed, sendFailed, badReply

    static BridgeError of(Kind kind, QString text = {}) { return BridgeError{kind, std::move(text)}; }
    QString description() const;
    bool operator==(const BridgeError &) const = default;
};

template <typename T>
using BridgeResult = std::expected<T, BridgeError>;

} // namespace orv
