#pragma once
// The one owner of the MCP clients: starts the enabled servers of the configured list
// (all at once, each on its own time-out, so a server that never answers delays no
// other), restarts them when the list changes, and
// publishes a status per server and the tools of all running servers. It runs plan
// calls against the right client and turns every outcome into an MCPToolResult, so
// callers never see a failure other than a result with isError set.
//
// GUI thread: every member but executeMCPToolCallsBlocking() is called there, the
// clients live there and the signals are emitted there. A server whose child dies is
// shown as disconnected and its tools leave availableTools() at once.
#include "mcp/MCPClient.h"
#include "mcp/MCPModels.h"
#include "models/MCPServerConfig.h"
#include "safety/MCPCallRisk.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace orv {

class SecretStoring;

class MCPManager : public QObject {
    Q_OBJECT
public:
    struct ServerStatus {
        enum class Kind { connected, error, disconnected, connecting };
        Kind kind = Kind::disconnected;
        qsizetype toolCount = 0; // connected only
        QString text;            // error only

        static ServerStatus connected(qsizetype n) { return {Kind::connected, n, {}}; }
        static ServerStatus error(const QString &text) { return {Kind::error, 0, text}; }
        static ServerStatus disconnected() { return {Kind::disconnected, 0, {}}; }
        static ServerStatus connecting() { return {Kind::connecting, 0, {}}; }
        bool operator==(const ServerStatus &) const = default;
        // "Conectado (n tools)", "Erro: text", "Desconectado", "Conectando..."
        QString displayText() const;
    };

    // `secrets` resolves env values kept in the secret store; it must outlive the manager.
    explicit MCPManager(SecretStoring &secrets, MCPClient::Options options = MCPClient::Options::defaults(),
                        QObject *parent = nullptr);
    ~MCPManager() override;

    // Stops every running server and starts each enabled one of the list, all at once;
    // returns at once. A newer call stops the starts of an older one.
    void startServers(const QList<MCPServerConfig> &servers);
    // Stops every server now and cancels a restart in progress.
    void stopAll();
    // True while a restart's servers are still starting.
    bool isRestarting() const { return m_restarting; }

    const QList<MCPTool> &availableTools() const { return m_availableTools; }
    // The read-only hints the running servers gave for their tools, for the risk of plan calls.
    MCPCallRisk::ReadOnlyHints readOnlyHints() const;
    const QMap<QString, ServerStatus> &serverStatuses() const { return m_serverStatuses; }

    using ResultDone = std::function<void(MCPToolResult)>;
    using ResultsDone = std::function<void(QList<MCPToolResult>)>;
    void callTool(const MCPToolCall &call, ResultDone done);
    // Long "whatsapp_send_message" texts are split first; the calls run one after
    // another, a failed one does not stop the rest; one result per call actually sent.
    void executeMCPToolCalls(const QList<MCPToolCall> &calls, ResultsDone done);
    // The same for a worker thread (an agent run): waits for the results. Never call it
    // on the GUI thread.
    QList<MCPToolResult> executeMCPToolCallsBlocking(const QList<MCPToolCall> &calls);

    // The planner's MCP block (see MCPToolsPrompt); the listing is cached per tool set
    // and filter until the tools change.
    QString toolsDescription(const std::optional<QStringList> &filterServerNames, const QStringList &priorityServers,
                             const std::optional<QString> &userMessage);
    // The block for a message, narrowed to the server that an "@name" at its start
    // mentions among `servers`.
    QString buildToolsContext(const QString &message, const QList<MCPServerConfig> &servers);

    // Every "whatsapp_send_message" call whose "message" passes 3,800 characters and does
    // not already start with a part marker becomes one call per numbered part.
    static QList<MCPToolCall> expandChunkedCalls(const QList<MCPToolCall> &calls);

Q_SIGNALS:
    void availableToolsChanged();
    void serverStatusesChanged();

private:
    void runRestart();
    void startServer(const MCPServerConfig &config, std::function<void()> then);
    void stopClients();
    void setStatus(const QString &name, const ServerStatus &status);
    void refreshTools();
    void clientEnded(const QString &name, MCPClient *client);
    void runCalls(QList<MCPToolCall> calls, qsizetype index, QList<MCPToolResult> results, ResultsDone done);

    SecretStoring &m_secrets;
    MCPClient::Options m_options;
    QMap<QString, MCPClient *> m_clients; // owned; QMap keeps tools in server-name order
    QMap<QString, ServerStatus> m_serverStatuses;
    QList<MCPTool> m_availableTools;
    QList<MCPServerConfig> m_pendingList;
    quint64 m_generation = 0;
    bool m_restarting = false;
    bool m_destroying = false;
    std::optional<QString> m_cachedToolsBody;
    std::optional<QString> m_cachedToolsBodyKey;
};

} // namespace orv
