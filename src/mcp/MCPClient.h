#pragma once
// One configured MCP server as a child process, spoken to over JSON-RPC 2.0 on its
// standard input and output (the MCP stdio transport, protocol version 2024-11-05).
//
// The client lives on the thread that created it and must be used only there; that
// thread needs an event loop, since the child's output, the time-outs and the stop
// sequence are all event-driven (nothing here blocks). Every callback is called exactly
// once, on that thread. Output is cut into lines as it is read, so complete lines never
// queue up: a server that floods is read no faster than its lines are handled, and
// unframed output beyond 4 MiB stops it.
#include "mcp/MCPModels.h"
#include "models/MCPServerConfig.h"

#include <QObject>
#include <QProcessEnvironment>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace orv {

class MCPClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList searchFolders;                // where bare command names are looked up
        QProcessEnvironment applicationEnvironment; // PATH and HOME are taken from it
        std::chrono::milliseconds requestTimeout{45000};
        std::chrono::milliseconds terminationGrace{2000};
        // The folders of MCPLaunch::searchFolders() and this process's environment.
        static Options defaults();
    };

    using StartDone = std::function<void(std::expected<void, MCPError>)>;
    using CallDone = std::function<void(std::expected<QString, MCPError>)>;

    explicit MCPClient(MCPServerConfig config, Options options = Options::defaults(), QObject *parent = nullptr);
    // Stops the child (terminate, then kill after the grace time) without waiting.
    ~MCPClient() override;

    const MCPServerConfig &config() const { return m_config; }
    // The tools discovered at start; empty until connected and after stop().
    const QList<MCPTool> &tools() const { return m_tools; }
    bool isConnected() const { return m_connected; }

    // Launches the server, performs the handshake ("initialize", then the notification
    // "notifications/initialized") and reads its tools ("tools/list", first page only).
    // On a connected client it succeeds at once without launching anything.
    void start(StartDone done);

    // "tools/call". A JSON-RPC error reply and a result whose "isError" is true both
    // fail with toolCallFailed; the result text joins the text items with "\n".
    void callTool(const QString &name, const QJsonObject &arguments, CallDone done);

    // Ends everything: pending requests fail with `disconnected`, the child gets SIGTERM
    // on its process group and SIGKILL after the grace time. Safe in any state, twice.
    void stop();

Q_SIGNALS:
    // The child closed its output (it exited or died) while connected: requests
    // pending then failed with `disconnected`, and no call can succeed any more.
    void outputEnded();

private:
    using ReplyDone = std::function<void(std::expected<JSONRPCResponse, MCPError>)>;
    void sendRequest(const QString &method, const QJsonObject &params, ReplyDone done);
    bool sendData(const QByteArray &line);
    void readOutput();
    void drainStderr();
    void handleLine(const QByteArray &line);
    void failRequestWithTimeout(qint64 id);
    void failAllPending(const MCPError &error);
    void endOfOutput();
    void finishStart(std::expected<void, MCPError> outcome);

    struct Private;
    std::unique_ptr<Private> d;
    MCPServerConfig m_config;
    Options m_options;
    QList<MCPTool> m_tools;
    bool m_connected = false;
};

} // namespace orv
