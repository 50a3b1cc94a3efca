/*
 * Turns the client's callback interface into blocking calls for the tests. startAndWait and
 * callAndWait pass a callback that fills an optional, run the event loop until it is filled or the
 * wait ends, and return the outcome as a std::expected. The configs from fakeServer run the script
 * under node, and fastOptions shortens the client's waits so that failures show up soon.
 */
#pragma once
// Paths and helpers shared by the MCP tests: node, the scripted fake server and the
// real npm servers installed by scripts/test from tests/support/mcp-servers.
#include "mcp/MCPClient.h"
#include "models/MCPServerConfig.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace orv::test {

inline QString nodePath()
{
    return QStringLiteral(ORV_TEST_NODE);
}

inline QString fakeServerScript()
{
    // The macro must expand to a string literal, since it is joined with the path at compile time.
    return QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/mcp/fakeMcpServer.mjs");
}

inline QString npmServerEntry(const char *package)
{
    return QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/mcp-servers/node_modules/@modelcontextprotocol/")
           + QLatin1String(package) + QStringLiteral("/dist/index.js");
}

// The scenario travels as the script's command-line argument, while the name is what statuses and
// error texts show.
inline MCPServerConfig fakeServer(const QString &scenario, const QString &name = QStringLiteral("fake"))
{
    return MCPServerConfig{name, nodePath(), {fakeServerScript(), scenario}, {}, true};
}

// Keep the time-out below the helpers' own waits, or a test sees their fallback error and not the
// client's.
inline MCPClient::Options fastOptions(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    MCPClient::Options o = MCPClient::Options::defaults();
    o.requestTimeout = timeout;
    o.terminationGrace = std::chrono::milliseconds(500);
    return o;
}

// Waits for a callback's value while the event loop runs.
template <typename T>
std::optional<T> waitFor(std::optional<T> &slot, int timeoutMs = 20000)
{
    (void)QTest::qWaitFor([&] { return slot.has_value(); }, timeoutMs);
    return slot;
}

inline std::expected<void, MCPError> startAndWait(MCPClient &client, int timeoutMs = 30000)
{
    std::optional<std::expected<void, MCPError>> result;
    client.start([&](std::expected<void, MCPError> r) { result = std::move(r); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    // Nothing arrived in time: the result is an ordinary error with its own text, so the calling
    // test fails with a reason.
    if (!result)
        return std::unexpected(MCPError::launchFailed(client.config().name, QStringLiteral("test timed out")));
    return *result;
}

inline std::expected<QString, MCPError> callAndWait(MCPClient &client, const QString &tool, const QJsonObject &args,
                                                    int timeoutMs = 20000)
{
    std::optional<std::expected<QString, MCPError>> result;
    client.callTool(tool, args, [&](std::expected<QString, MCPError> r) { result = std::move(r); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    if (!result)
        return std::unexpected(MCPError::launchFailed(client.config().name, QStringLiteral("test timed out")));
    return *result;
}

} // namespace orv::test
