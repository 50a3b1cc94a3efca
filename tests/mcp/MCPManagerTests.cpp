// The manager over real clients of the scripted fake: statuses, published tools,
// restarts, calls, dead children and the split of long WhatsApp sends.
#include "MCPTestSupport.h"

#include "config/ConfigStore.h"
#include "config/McpSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "mcp/MCPConfigImporter.h"
#include "mcp/MCPManager.h"
#include "mcp/MCPServerList.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace orv;
using namespace orv::test;
using Status = MCPManager::ServerStatus;

namespace {

QString statusText(const MCPManager &m, const QString &name)
{
    const auto it = m.serverStatuses().find(name);
    return it == m.serverStatuses().end() ? QStringLiteral("<none>") : it->displayText();
}

// Settled means only that no start is pending: a server that failed counts as settled too, so
// callers check the statuses afterwards. Returns false if the restart is still going after 30 s.
bool settle(MCPManager &m)
{
    return QTest::qWaitFor([&] { return !m.isRestarting(); }, 30000);
}

// Runs the event loop until the callback has stored its result. If none comes within 20 s, a
// default-constructed result is returned and the caller's comparison of the content fails instead
// of the test hanging.
MCPToolResult call(MCPManager &m, const MCPToolCall &c)
{
    std::optional<MCPToolResult> r;
    m.callTool(c, [&](MCPToolResult x) { r = std::move(x); });
    (void)QTest::qWaitFor([&] { return r.has_value(); }, 20000);
    return r.value_or(MCPToolResult{});
}

} // namespace

TEST(MCPManager, StartsEnabledServersAndPublishesStatusesAndTools)
{
    InMemorySecretStore secrets;
    MCPManager manager(secrets, fastOptions());
    MCPServerConfig off = fakeServer("plain", "c");
    off.enabled = false;
    // One server of each kind: "a" connects, "b" refuses to initialize and "c" is disabled. The
    // failure of "b" must not keep "a" from starting.
    manager.startServers({fakeServer("plain", "a"), fakeServer("initError", "b"), off});
    ASSERT_TRUE(settle(manager));
    EXPECT_EQ(statusText(manager, "a"), "Conectado (3 tools)");
    EXPECT_EQ(statusText(manager, "b"), "Erro: Falha ao inicializar MCP 'b': versão não suportada");
    // A disabled server gets no status at all, not even a disconnected one.
    EXPECT_EQ(statusText(manager, "c"), "<none>");
    EXPECT_EQ(manager.availableTools().size(), 3);

    // This refusal has no "Erro: " prefix, unlike the failure of a connected server's tool checked
    // below.
    EXPECT_EQ(call(manager, {"b", "echo", {}, {}}).content, "Servidor MCP 'b' não está conectado.");
    const MCPToolResult ok = call(manager, {"a", "echo", {{"message", "x"}}, {}});
    EXPECT_FALSE(ok.isError);
    EXPECT_TRUE(ok.content.startsWith("eco: x"));
    const MCPToolResult failed = call(manager, {"a", "fail", {}, {}});
    EXPECT_TRUE(failed.isError);
    EXPECT_EQ(failed.content, "Erro: Falha ao chamar tool 'fail': arquivo não existe");

    std::optional<QList<MCPToolResult>> results;
    // The middle call names a server that was never configured. Results come back in the order of
    // the calls, so index 1 is its error and index 2 shows that the last call still ran.
    manager.executeMCPToolCalls({{"a", "echo", {}, {}}, {"zz", "echo", {}, {}}, {"a", "image", {}, {}}},
                                [&](auto r) { results = std::move(r); });
    (void)QTest::qWaitFor([&] { return results.has_value(); }, 20000);
    ASSERT_EQ(results->size(), 3) << "a failed call does not stop the ones after it";
    EXPECT_EQ((QList<bool>{results->at(0).isError, results->at(1).isError, results->at(2).isError}),
              (QList<bool>{false, true, false}));

    manager.stopAll();
    // Checked without waiting: stopAll() must have updated the statuses and the tool list when it
    // returns.
    EXPECT_EQ(statusText(manager, "a"), "Desconectado");
    EXPECT_EQ(statusText(manager, "b"), "Erro: Falha ao inicializar MCP 'b': versão não suportada")
        << "a server that failed keeps its error";
    EXPECT_TRUE(manager.availableTools().isEmpty());
}

TEST(MCPManager, ADeadChildIsShownDisconnectedAndItsToolsLeave)
{
    InMemorySecretStore secrets;
    MCPManager manager(secrets, fastOptions());
    manager.startServers({fakeServer("die", "d"), fakeServer("plain", "p")});
    ASSERT_TRUE(settle(manager));
    // Three tools from each of the two servers, so the 3 expected after the death of "d" are those
    // of "p".
    ASSERT_EQ(manager.availableTools().size(), 6);
    // The child dies during this call, which must end with an error result and not stay pending.
    const MCPToolResult r = call(manager, {"d", "echo", {}, {}});
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.content, "Erro: Servidor MCP desconectado");
    (void)QTest::qWaitFor([&] { return statusText(manager, "d") == "Desconectado"; }, 5000);
    EXPECT_EQ(statusText(manager, "d"), "Desconectado");
    EXPECT_EQ(manager.availableTools().size(), 3);
    // The text differs from the first failure: that call was cut off while under way, this one is
    // refused because "d" is already known to be disconnected.
    EXPECT_EQ(call(manager, {"d", "echo", {}, {}}).content, "Servidor MCP 'd' não está conectado.");
}

TEST(MCPManager, ANewerListSupersedesARestartInProgress)
{
    InMemorySecretStore secrets;
    MCPManager manager(secrets, fastOptions());
    manager.startServers({fakeServer("plain", "a1"), fakeServer("plain", "a2")});
    // No event loop runs between the two calls, so the first list is still starting when the
    // second replaces it.
    manager.startServers({fakeServer("plain", "b")});
    ASSERT_TRUE(settle(manager));
    EXPECT_EQ(statusText(manager, "b"), "Conectado (3 tools)");
    // Servers dropped from the list keep an entry in the statuses, shown as disconnected, and do
    // not vanish from it.
    EXPECT_EQ(statusText(manager, "a1"), "Desconectado") << "the older starts were stopped";
    EXPECT_EQ(statusText(manager, "a2"), "Desconectado");
    QStringList servers;
    for (const MCPTool &t : manager.availableTools())
        servers << t.serverName;
    // Each tool carries its server's name, so the three tools of "b" give the same name three
    // times before this line.
    servers.removeDuplicates();
    EXPECT_EQ(servers, QStringList{"b"});

    // An empty list is a valid one: it stops what runs and starts nothing.
    manager.startServers({});
    ASSERT_TRUE(settle(manager));
    EXPECT_TRUE(manager.availableTools().isEmpty());
    EXPECT_EQ(statusText(manager, "b"), "Desconectado");
}

// Servers used to start one after another: one that never answered held every later
// one back for its whole time-out, at each start and each change of the list.
TEST(MCPManager, AServerThatNeverAnswersDelaysNoOther)
{
    InMemorySecretStore secrets;
    // The time-out is twice the 10 s waited below, so "a" cannot pass the test merely because the
    // silent server had already given up.
    MCPManager manager(secrets, fastOptions(std::chrono::milliseconds(20000)));
    manager.startServers({fakeServer("silent", "mudo"), fakeServer("plain", "a")});
    // settle() would wait for the silent server as well, so the status of "a" is polled directly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(manager, "a") == "Conectado (3 tools)"; }, 10000));
    EXPECT_EQ(statusText(manager, "mudo"), "Conectando...");
    EXPECT_TRUE(manager.isRestarting());
    EXPECT_EQ(manager.availableTools().size(), 3) << "the tools of a started server are published at once";

    // The silent start is still pending here; the new list must replace it without waiting for its
    // time-out.
    manager.startServers({fakeServer("silent", "mudo"), fakeServer("plain", "b")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(manager, "b") == "Conectado (3 tools)"; }, 10000));
    EXPECT_EQ(statusText(manager, "a"), "Desconectado");
    manager.stopAll();
    // stopAll() must also cancel the start that is still pending; otherwise the manager would
    // count as restarting until the time-out.
    EXPECT_FALSE(manager.isRestarting());
}

TEST(MCPManager, SecretEnvValuesReachTheChildFromTheSecretStore)
{
    InMemorySecretStore secrets;
    MCPServerConfig config = fakeServer("plain", "s");
    config.env = {{"API_TOKEN", "tok-123"}, {"PLAIN", "x"}};
    // storeSecrets returns a config whose sensitive values are replaced by references into the
    // store. The later steps use this result, not the original config.
    const auto stored = MCPServerList::storeSecrets(config, secrets);
    ASSERT_TRUE(stored);
    // The reference is built from the server and variable names, here "s" and "API_TOKEN". PLAIN
    // keeps its value in the config.
    EXPECT_EQ(stored->env.value("API_TOKEN"), "orv-secret:mcp_env.s.API_TOKEN");
    EXPECT_EQ(stored->env.value("PLAIN"), "x");
    MCPManager manager(secrets, fastOptions());
    manager.startServers({*stored});
    ASSERT_TRUE(settle(manager));
    const QJsonObject env = QJsonDocument::fromJson(call(manager, {"s", "env", {}, {}}).content.toUtf8()).object();
    EXPECT_EQ(env.value("API_TOKEN").toString(), "tok-123");

    secrets.items.clear(); // the secret is gone: the start fails with a reason, not with an empty value
    manager.startServers({*stored});
    ASSERT_TRUE(settle(manager));
    // The message names the variable whose value could not be resolved.
    EXPECT_EQ(statusText(manager, "s"), "Erro: Falha ao iniciar MCP 's': segredo de API_TOKEN indisponível no chaveiro");
}

TEST(MCPManager, LongWhatsAppSendsAreSplitIntoNumberedParts)
{
    // Every call carries a second argument and a risk, so the checks below can see what the split
    // does with them.
    const auto send = [](const QString &message, const QString &tool = "whatsapp_send_message") {
        return MCPToolCall{"zap", tool, {{"message", message}, {"to", "123"}}, QStringLiteral("low")};
    };
    const QString fits(3800, QLatin1Char('a'));
    QString longText;
    // "palavra " has 8 characters, so the text has 8 * 800 = 6400: more than one part of 3800
    // holds, and short enough for two.
    for (int i = 0; i < 800; ++i)
        longText += QStringLiteral("palavra ");
    ASSERT_GT(longText.size(), 3800);

    // Exactly 3800 characters still go out as a single message, so the limit is inclusive.
    EXPECT_EQ(MCPManager::expandChunkedCalls({send(fits)}).size(), 1);
    const auto parts = MCPManager::expandChunkedCalls({send(longText)});
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts.at(0).arguments.value("message").toString().startsWith("[1/2]\n"));
    EXPECT_TRUE(parts.at(1).arguments.value("message").toString().startsWith("[2/2]\n"));
    // Arguments other than the message are repeated in the parts; without them the second one
    // would have no recipient.
    EXPECT_EQ(parts.at(1).arguments.value("to").toString(), "123");
    // The risk given for the whole call is not carried over to the part.
    EXPECT_FALSE(parts.at(0).expectedRisk);
    EXPECT_EQ(MCPManager::expandChunkedCalls({send("(1/2) " + longText)}).size(), 1) << "already numbered";
    // The same long text stays whole for another tool: the split depends on the tool's name as
    // well as on the length.
    EXPECT_EQ(MCPManager::expandChunkedCalls({send(longText, "other_tool")}).size(), 1);
}

TEST(MCPManager, ImportStoresTheSelectedServersWithTheirSecretsAsideAndRestarts)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    InMemorySecretStore secrets;
    ConfigStore config(persistence, secrets);
    config.set(Settings::mcpServers, {fakeServer("plain", "old")});
    MCPManager manager(secrets, fastOptions());

    MCPServerConfig withToken = fakeServer("plain", "new");
    withToken.env.insert("GITHUB_TOKEN", "ghp_x");
    // A duplicate of a configured server used to count as imported ("2 servidor(es) importado(s)").
    const QList<MCPImportCandidate> candidates{{"new", "new", withToken, false, true},
                                               {"skip", "skip", fakeServer("plain", "skip"), false, false},
                                               {"old", "old", fakeServer("plain", "old"), true, true}};
    // Only "new" may count: "skip" has its last flag off, and "old" is already configured, which
    // addNew leaves alone even though its last flag is on.
    const auto imported = MCPConfigImporter::applyImport(candidates, MCPImportMergeStrategy::addNew, config, secrets, manager);
    ASSERT_EQ(imported.value(), 1);
    const auto stored = config.get(Settings::mcpServers);
    ASSERT_EQ(stored.size(), 2);
    // The imported server is added after the existing one, hence index 1.
    EXPECT_EQ(stored.at(1).env.value("GITHUB_TOKEN"), "orv-secret:mcp_env.new.GITHUB_TOKEN");
    // Searches the persisted text itself, so the token would be found in whichever field it had
    // ended up.
    EXPECT_FALSE(persistence.getConfig("mcpServers")->contains("ghp_x"));
    EXPECT_EQ(secrets.items.value("mcp_env.new.GITHUB_TOKEN"), "ghp_x");
    // The restart comes after the caller's own completion work.
    EXPECT_TRUE(manager.serverStatuses().isEmpty());
    (void)QTest::qWaitFor([&] { return manager.serverStatuses().size() == 2 && !manager.isRestarting(); }, 30000);
    EXPECT_EQ(statusText(manager, "new"), "Conectado (3 tools)");
    // Even with replaceAll, an import without candidates counts zero and must leave the two
    // configured servers in place, not empty the list.
    EXPECT_EQ(MCPConfigImporter::applyImport({}, MCPImportMergeStrategy::replaceAll, config, secrets, manager).value(), 0);
    EXPECT_EQ(config.get(Settings::mcpServers).size(), 2);
}
