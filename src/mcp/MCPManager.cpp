/*
 * Runs one client per enabled server and offers their tools as a single list, with a status kept
 * for each server name. A list goes in through startServers, which stops the current clients and
 * starts new ones; as each start finishes or a server's output ends, the status and the merged
 * tool list are updated and signals tell observers. Tool calls are looked up by server name and
 * run one after another, long chat messages being split first. The client map is the central
 * state: late callbacks check it, or the generation counter, before they change anything.
 */
#include "mcp/MCPManager.h"

#include "config/ConfigStore.h"
#include "mcp/MCPPromptParser.h"
#include "mcp/MCPServerList.h"
#include "mcp/MCPToolsPrompt.h"
#include "mcp/WhatsAppMessageChunker.h"
#include "platform/GraphemeCursor.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <future>

namespace orv {

QString MCPManager::ServerStatus::displayText() const
{
    switch (kind) {
    case Kind::connected:
        return QStringLiteral("Conectado (") + QString::number(toolCount) + QStringLiteral(" tools)");
    case Kind::error:
        return QStringLiteral("Erro: ") + text;
    case Kind::disconnected:
        return QStringLiteral("Desconectado");
    case Kind::connecting:
        return QStringLiteral("Conectando...");
    }
    return {};
}

MCPManager::MCPManager(SecretStoring &secrets, MCPClient::Options options, QObject *parent)
    : QObject(parent), m_secrets(secrets), m_options(std::move(options))
{
}

MCPManager::~MCPManager()
{
    // Set before the clients are stopped, so that start callbacks failing because of the stop
    // return at once and no signal is emitted from a manager being destroyed.
    m_destroying = true;
    ++m_generation;
    stopClients();
}

void MCPManager::startServers(const QList<MCPServerConfig> &servers)
{
    // A new generation makes the callbacks of an earlier list stale, so they can no longer clear
    // m_restarting for this one.
    ++m_generation;
    m_pendingList = servers;
    runRestart();
}

void MCPManager::stopAll()
{
    ++m_generation;
    m_pendingList.clear();
    // Cleared by hand, since the callbacks of the abandoned starts now carry an old generation and
    // will not do it.
    m_restarting = false;
    stopClients();
}

void MCPManager::runRestart()
{
    // Every enabled server starts at once, each on its own time-out: one that never
    // answers no longer holds the others back for the whole of it. A newer list stops
    // them all at once, starts included.
    const quint64 generation = m_generation;
    // The old clients must leave the map first; startServer would otherwise take their names for
    // repeated entries and skip them.
    stopClients();
    QList<MCPServerConfig> enabled;
    for (const MCPServerConfig &config : std::as_const(m_pendingList)) {
        if (config.enabled)
            enabled.append(config);
    }
    // Set before the loop because startServer can finish a server at once, for example when its
    // secrets do not resolve. With no enabled server no callback will come, so the flag is false
    // from the start.
    m_restarting = !enabled.isEmpty();
    // Shared by the callbacks of this run. With three servers, one of them a repeated name, the
    // repeat counts down to 2 at once and the last of the other two to finish clears the flag.
    auto remaining = std::make_shared<qsizetype>(enabled.size());
    for (const MCPServerConfig &config : std::as_const(enabled)) {
        startServer(config, [this, generation, remaining] {
            if (--*remaining == 0 && generation == m_generation && !m_destroying)
                m_restarting = false;
        });
    }
}

// Calls then once on each path, failed starts included, or the count in runRestart would never
// reach zero. The exception is a manager being destroyed, where nobody needs the count.
void MCPManager::startServer(const MCPServerConfig &config, std::function<void()> then)
{
    const QString name = config.name;
    if (m_clients.contains(name)) {
        // Names are unique in a list the form and the import write; one edited by hand
        // may repeat one, and the first server of that name keeps it.
        qCWarning(OrvLog::ai, "MCP server '%s' listed twice; the second entry is skipped", qUtf8Printable(name));
        then();
        return;
    }
    setStatus(name, ServerStatus::connecting());
    const auto resolved = MCPServerList::resolveSecrets(config, m_secrets);
    if (!resolved) {
        const MCPError error = MCPError::launchFailed(name, resolved.error());
        qCCritical(OrvLog::ai, "MCP server '%s' failed: %s", qUtf8Printable(name), qUtf8Printable(error.text()));
        setStatus(name, ServerStatus::error(error.text()));
        then();
        return;
    }
    auto *client = new MCPClient(*resolved, m_options, this);
    // Entered before start, because the start callback accepts its result only if the map still
    // holds this very client.
    m_clients.insert(name, client);
    connect(client, &MCPClient::outputEnded, this, [this, name, client] { clientEnded(name, client); });
    QPointer<MCPClient> guard(client);
    client->start([this, name, guard, then = std::move(then)](std::expected<void, MCPError> outcome) {
        if (m_destroying)
            return;
        // After a restart the name may belong to a newer client, or to none. The late result of
        // the old one then changes no status and only counts down.
        if (guard && m_clients.value(name) == guard.data()) {
            if (outcome) {
                setStatus(name, ServerStatus::connected(guard->tools().size()));
                qCInfo(OrvLog::ai, "MCP server '%s' started with %ld tools", qUtf8Printable(name),
                       long(guard->tools().size()));
            } else {
                setStatus(name, ServerStatus::error(outcome.error().text()));
                qCCritical(OrvLog::ai, "MCP server '%s' failed: %s", qUtf8Printable(name),
                           qUtf8Printable(outcome.error().text()));
                m_clients.remove(name);
                // Disconnected before it is stopped, so that its outputEnded cannot reach
                // clientEnded for a failure already reported here.
                guard->disconnect(this);
                guard->stop();
                // This runs inside the client's own callback, so deletion has to wait for the
                // event loop.
                guard->deleteLater();
            }
            refreshTools();
        }
        then();
    });
}

void MCPManager::stopClients()
{
    // The map is emptied before any client is stopped. Start callbacks that fail because of the
    // stop then find no client under their name and cannot replace "disconnected" with an error.
    const QMap<QString, MCPClient *> clients = std::exchange(m_clients, {});
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        MCPClient *client = it.value();
        client->disconnect(this);
        client->stop();
        if (!m_destroying)
            setStatus(it.key(), ServerStatus::disconnected());
        client->deleteLater();
    }
    if (m_destroying)
        return;
    m_cachedToolsBody.reset();
    m_cachedToolsBodyKey.reset();
    // Observers hear of the change only if there were tools to lose.
    if (!m_availableTools.isEmpty()) {
        m_availableTools.clear();
        Q_EMIT availableToolsChanged();
    }
}

void MCPManager::clientEnded(const QString &name, MCPClient *client)
{
    // Ignores a client that has already been replaced or removed under this name.
    if (m_clients.value(name) != client)
        return;
    qCWarning(OrvLog::ai, "MCP server '%s' ended its output", qUtf8Printable(name));
    m_clients.remove(name);
    client->disconnect(this);
    client->stop();
    client->deleteLater();
    setStatus(name, ServerStatus::disconnected());
    refreshTools();
}

// A tool that gives no hint is left out, which keeps "not stated" apart from a stated false.
MCPCallRisk::ReadOnlyHints MCPManager::readOnlyHints() const
{
    MCPCallRisk::ReadOnlyHints hints;
    for (const MCPTool &tool : m_availableTools) {
        if (tool.readOnlyHint)
            hints.insert(MCPCallRisk::hintKey(tool.serverName, tool.name), *tool.readOnlyHint);
    }
    return hints;
}

void MCPManager::setStatus(const QString &name, const ServerStatus &status)
{
    auto it = m_serverStatuses.find(name);
    // Setting the same status again emits nothing.
    if (it != m_serverStatuses.end() && it.value() == status)
        return;
    m_serverStatuses.insert(name, status);
    Q_EMIT serverStatusesChanged();
}

void MCPManager::refreshTools()
{
    QList<MCPTool> tools;
    // The map iterates by server name, so the tool order does not depend on which server connected
    // first.
    for (MCPClient *client : std::as_const(m_clients)) {
        if (client->isConnected())
            tools += client->tools();
    }
    // The sizes are compared first, which keeps the index below valid in both lists. An unchanged
    // list keeps the cached prompt text and emits no signal.
    bool same = tools.size() == m_availableTools.size();
    for (qsizetype i = 0; same && i < tools.size(); ++i)
        same = tools.at(i).identity() == m_availableTools.at(i).identity()
               && tools.at(i).description == m_availableTools.at(i).description;
    if (same)
        return;
    m_availableTools = std::move(tools);
    m_cachedToolsBody.reset();
    m_cachedToolsBodyKey.reset();
    Q_EMIT availableToolsChanged();
}

// Failures also arrive as a result, with the last field true, so done has a single form to handle.
// For an unknown server it runs before this method returns.
void MCPManager::callTool(const MCPToolCall &call, ResultDone done)
{
    MCPClient *client = m_clients.value(call.server);
    if (!client) {
        done(MCPToolResult{call.server, call.tool,
                           QStringLiteral("Servidor MCP '") + call.server + QStringLiteral("' não está conectado."),
                           true});
        return;
    }
    client->callTool(call.tool, call.arguments, [call, done = std::move(done)](std::expected<QString, MCPError> r) {
        if (r)
            done(MCPToolResult{call.server, call.tool, *r, false});
        else
            done(MCPToolResult{call.server, call.tool, QStringLiteral("Erro: ") + r.error().text(), true});
    });
}

void MCPManager::executeMCPToolCalls(const QList<MCPToolCall> &calls, ResultsDone done)
{
    runCalls(expandChunkedCalls(calls), 0, {}, std::move(done));
}

// Each reply starts the next call, so calls never overlap and results keep the order of the calls.
// A failed call adds its error result and the rest still run.
void MCPManager::runCalls(QList<MCPToolCall> calls, qsizetype index, QList<MCPToolResult> results, ResultsDone done)
{
    if (index >= calls.size()) {
        done(std::move(results));
        return;
    }
    // Copied out because the list itself moves into the callback in the next statement.
    const MCPToolCall call = calls.at(index);
    QPointer<MCPManager> self(this);
    callTool(call, [self, calls = std::move(calls), index, results = std::move(results),
                    done = std::move(done)](MCPToolResult r) mutable {
        results.append(std::move(r));
        // If the manager is gone by the time a reply comes, the caller still gets the results
        // collected so far.
        if (!self) {
            done(std::move(results));
            return;
        }
        self->runCalls(std::move(calls), index + 1, std::move(results), std::move(done));
    });
}

QList<MCPToolResult> MCPManager::executeMCPToolCallsBlocking(const QList<MCPToolCall> &calls)
{
    // Waiting here on the manager's own thread would block the event loop that has to run the
    // queued call, so it would never end. Each call gets an error result instead.
    if (QThread::currentThread() == thread()) {
        qCCritical(OrvLog::ai, "executeMCPToolCallsBlocking called on the manager's own thread");
        QList<MCPToolResult> refused;
        for (const MCPToolCall &c : calls)
            refused.append({c.server, c.tool, QStringLiteral("Erro: ") + MCPError::disconnected().text(), true});
        return refused;
    }
    // A std::promise cannot be copied, so the queued lambda and the result callback share it
    // through a pointer.
    auto promise = std::make_shared<std::promise<QList<MCPToolResult>>>();
    std::future<QList<MCPToolResult>> future = promise->get_future();
    QMetaObject::invokeMethod(
        this, [this, calls, promise] { executeMCPToolCalls(calls, [promise](auto r) { promise->set_value(std::move(r)); }); },
        Qt::QueuedConnection);
    return future.get();
}

QString MCPManager::toolsDescription(const std::optional<QStringList> &filterServerNames,
                                     const QStringList &priorityServers, const std::optional<QString> &userMessage)
{
    const QList<MCPTool> kept = MCPToolsPrompt::filtered(m_availableTools, filterServerNames);
    // The separators keep neighbouring names apart: server "ab" with tool "c" gives a different
    // key from "a" with "bc". Descriptions are not part of the key; refreshTools drops the cache
    // when one changes.
    QString key;
    for (const MCPTool &t : kept)
        key += t.serverName + QChar(0x1f) + t.name + QChar(0x1e);
    const QStringList filter = filterServerNames.value_or(QStringList{});
    key += QString::number(filter.size());
    for (const QString &f : filter)
        key += QChar(0x1f) + f;
    if (!m_cachedToolsBody || m_cachedToolsBodyKey != key) {
        m_cachedToolsBody = MCPToolsPrompt::toolsListing(kept);
        m_cachedToolsBodyKey = key;
    }
    // Only the listing is cached. The priority servers and the user's message can differ on each
    // call and are passed in fresh.
    return MCPToolsPrompt::toolsDescription(kept, *m_cachedToolsBody, filterServerNames, priorityServers, userMessage);
}

QString MCPManager::buildToolsContext(const QString &message, const QList<MCPServerConfig> &servers)
{
    const MCPPromptParser::Parsed parsed = MCPPromptParser::parse(message, servers);
    const bool mentioned = !parsed.priorityServers.isEmpty();
    // Without a mention there is no filter, so all tools are offered and the message goes in as
    // written; with one, the parser's filter and cleaned message are used.
    return toolsDescription(mentioned ? std::optional<QStringList>(parsed.filterServerNames) : std::nullopt,
                            parsed.priorityServers, mentioned ? parsed.cleanMessage : message);
}

QList<MCPToolCall> MCPManager::expandChunkedCalls(const QList<MCPToolCall> &calls)
{
    // Matches a part number such as "[1/3]" or "( 2 / 5 )", but not a bare "24/7". Found in the
    // first 40 characters, it means the text is already split, and the call passes unchanged.
    static const QRegularExpression marker(QStringLiteral("[\\[\\(]\\s*\\d+\\s*/\\s*\\d+\\s*[\\]\\)]"));
    QList<MCPToolCall> out;
    for (const MCPToolCall &call : calls) {
        const QJsonValue message = call.arguments.value(u"message");
        const QString text = message.toString();
        // Fits: the limit's worth of characters reaches the end (no count of a long text).
        if (call.tool != QLatin1String("whatsapp_send_message") || !message.isString()
            || GraphemeCursor(text).advance(0, WhatsAppMessageChunker::kMessageLimit) == text.size()
            || marker.match(Graphemes::prefix(text, 40)).hasMatch()) {
            out.append(call);
            continue;
        }
        // One call becomes several, so the caller may get more results than it passed calls.
        for (const QString &part : WhatsAppMessageChunker::chunks(text, {})) {
            MCPToolCall piece = call;
            piece.arguments.insert(QStringLiteral("message"), part);
            // The pieces keep the server, the tool and the other arguments, but not the risk value
            // attached to the undivided call.
            piece.expectedRisk.reset();
            out.append(piece);
        }
    }
    return out;
}

} // namespace orv

#include "moc_MCPManager.cpp"
