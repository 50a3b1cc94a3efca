// The stdio client against a scripted fake (for what real servers rarely do) and the
// real npm servers.
#include "MCPTestSupport.h"

#include "mcp/MCPClient.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

// Each framing gets a new client and a new child, and the same assertions must hold for all three
// scenarios.
TEST(MCPClient, HandshakeWorksWhateverTheFraming)
{
    // split: replies cut inside a character and two messages in one write; crlf: CRLF
    // and blank lines; notify: a notification, a server request reusing the pending id,
    // a non-JSON line and a string id come before the real reply.
    for (const char *scenario : {"split", "crlf", "notify"}) {
        SCOPED_TRACE(scenario);
        MCPClient client(fakeServer(scenario), fastOptions());
        const auto started = startAndWait(client);
        // An ASSERT leaves the whole test, so one failed start also skips the scenarios after it.
        // Going on would make the at() calls below index an empty tool list.
        ASSERT_TRUE(started) << started.error().text().toStdString();
        EXPECT_TRUE(client.isConnected());
        QStringList names;
        for (const MCPTool &t : client.tools())
            names << t.name;
        // List equality compares order too, and the schema checks below rely on it: index 0 is
        // echo and index 2 is bad-schema.
        EXPECT_EQ(names, QStringList({"echo", "env", "bad-schema"}));
        EXPECT_TRUE(client.tools().at(0).inputSchema.has_value());
        // This tool stays in the list with an empty inputSchema; it neither fails the start nor
        // disappears.
        EXPECT_FALSE(client.tools().at(2).inputSchema.has_value());
        // The answer's second line shows the arguments as the server got them, so this checks both
        // directions of the exchange.
        EXPECT_EQ(callAndWait(client, "echo", {{"message", "oi"}}).value(), "eco: oi\nargs: {\"message\":\"oi\"}");
    }
}

// All cases share one client and one child, so a call that ends in an error must leave the
// connection usable for the next one.
TEST(MCPClient, CallOutcomes)
{
    MCPClient client(fakeServer("plain"), fastOptions());
    ASSERT_TRUE(startAndWait(client));
    struct Case {
        const char *tool;
        // The error side holds the text of the MCPError, not the MCPError itself, so the table can
        // be written with plain strings.
        std::expected<QString, QString> expected;
    };
    // For "image", success with an empty string is expected, which is not the same as a failure.
    // "raw" expects indented JSON with its final newline. The last two get the same prefix with
    // the tool's name, followed by the server's own message.
    const Case cases[] = {
        {"echo", QStringLiteral("eco: \nargs: {}")}, // no arguments travel as an empty object
        {"image", QString()},
        {"raw", QStringLiteral("{\n    \"answer\": 42\n}\n")},
        {"fail", std::unexpected(QStringLiteral("Falha ao chamar tool 'fail': arquivo não existe"))},
        {"rpcError", std::unexpected(QStringLiteral("Falha ao chamar tool 'rpcError': sem permissão"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        const auto r = callAndWait(client, c.tool, {});
        // Both must be on the same side before either is opened: past this line, r having a value
        // means c.expected has one too, and likewise for the error.
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << (r ? r->toStdString() : r.error().text().toStdString());
        if (r) {
            EXPECT_EQ(*r, *c.expected);
        } else {
            EXPECT_EQ(r.error().text(), c.expected.error());
        }
    }
}

// Every block has its own client and child, both gone at the closing brace, so a connection ruined
// in one block cannot affect the next.
TEST(MCPClient, FailuresOfTheServerReachTheCallerAsErrors)
{
    {
        SCOPED_TRACE("initialize refused");
        MCPClient client(fakeServer("initError"), fastOptions());
        // The quoted name is the configured server name, here fakeServer's default, and the
        // server's reason follows it.
        EXPECT_EQ(startAndWait(client).error().text(), "Falha ao inicializar MCP 'fake': versão não suportada");
        EXPECT_FALSE(client.isConnected());
    }
    {
        SCOPED_TRACE("late reply");
        MCPClient client(fakeServer("late"), fastOptions());
        ASSERT_TRUE(startAndWait(client));
        // fastOptions gives a request 5000 ms while callAndWait waits 20000 ms, so the client's
        // own time-out comes first. If the helper gave up instead, the kind would come from
        // launchFailed.
        EXPECT_EQ(callAndWait(client, "echo", {{"message", "late"}}).error().kind, MCPError::Kind::timeout);
        // The late reply arrives right before the next answer and is dropped.
        EXPECT_EQ(callAndWait(client, "echo", {{"message", "again"}}).value().section('\n', 0, 0), "eco: again");
    }
    {
        SCOPED_TRACE("flood without newline");
        MCPClient client(fakeServer("flood"), fastOptions());
        ASSERT_TRUE(startAndWait(client));
        // The capture must exist before the call, since the flood is logged while that call is
        // pending.
        LogCapture log;
        EXPECT_EQ(callAndWait(client, "echo", {}).error().kind, MCPError::Kind::disconnected);
        EXPECT_FALSE(client.isConnected());
        // 4194304 is 4 * 1024 * 1024 bytes, the limit for buffered output in which no newline has
        // come.
        EXPECT_TRUE(log.contains("ai", "MCP fake: buffer excedeu 4194304 bytes sem newline — encerrando."));
    }
    {
        SCOPED_TRACE("flood of complete lines");
        MCPClient client(fakeServer("lines"), fastOptions());
        ASSERT_TRUE(startAndWait(client));
        // Unlike the block above, complete lines must not end the connection: the pending call
        // still gets its answer after them.
        EXPECT_EQ(callAndWait(client, "echo", {}).value(), "depois da enxurrada");
    }
}

TEST(MCPClient, ChildThatDiesDisconnectsAndLaterWritesDoNotKillTheApplication)
{
    MCPClient client(fakeServer("die"), fastOptions());
    ASSERT_TRUE(startAndWait(client));
    // The spy is attached before the call during which the child dies; a later one would miss the
    // signal.
    QSignalSpy ended(&client, &MCPClient::outputEnded);
    EXPECT_EQ(callAndWait(client, "echo", {}).error().kind, MCPError::Kind::disconnected);
    // Read without another wait: the signal must have been emitted, exactly once, by the time the
    // failed call has returned.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(client.isConnected());
    // The pipe to the child is gone: a write must fail as a value, not as SIGPIPE.
    EXPECT_EQ(callAndWait(client, "echo", {}, 2000).error().kind, MCPError::Kind::disconnected);
}

TEST(MCPClient, ChildSeesOnlyItsEnvironmentAndStderrIsRedactedInTheLog)
{
    // Created before the client, so that stderr written during the start is captured as well.
    LogCapture log;
    MCPServerConfig config = fakeServer("plain");
    config.env.insert("FOO", "bar");
    MCPClient client(config, fastOptions());
    ASSERT_TRUE(startAndWait(client));
    const QJsonObject env = QJsonDocument::fromJson(callAndWait(client, "env", {}).value().toUtf8()).object();
    QStringList keys = env.keys();
    keys.removeIf([](const QString &k) { return k.startsWith("NODE") || k == "_"; }); // set by node itself
    // Only FOO was configured; HOME and PATH are there without being asked for. Any other variable
    // inherited from the test's process would appear as an extra key. QJsonObject::keys() is
    // sorted, so the order is stable.
    EXPECT_EQ(keys, QStringList({"FOO", "HOME", "PATH"}));
    (void)QTest::qWaitFor([&] { return !log.messages("ai").filter("stderr").isEmpty(); }, 3000);
    const QStringList stderrLines = log.messages("ai").filter("MCP fake stderr:");
    // Without this check the next one would also pass when no stderr had been logged at all.
    ASSERT_FALSE(stderrLines.isEmpty());
    EXPECT_FALSE(stderrLines.join("\n").contains("ghp_aaaa"));
}

TEST(MCPClient, StopFailsPendingRequestsAndEndsTheChild)
{
    MCPClient client(fakeServer("late"), fastOptions());
    ASSERT_TRUE(startAndWait(client));
    std::optional<std::expected<QString, MCPError>> pending;
    client.callTool("echo", {{"message", "late"}}, [&](auto r) { pending = std::move(r); });
    client.stop();
    // No event loop runs between callTool and this line, so stop() itself must call the pending
    // callback before it returns.
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->error().text(), "Servidor MCP desconectado");
    EXPECT_TRUE(client.tools().isEmpty());
    client.stop(); // twice is fine
    // A stopped client starts again with a new child.
    ASSERT_TRUE(startAndWait(client));
    EXPECT_EQ(client.tools().size(), 3);
}

TEST(MCPClient, UnknownCommandFailsBeforeAnythingStarts)
{
    MCPClient client(MCPServerConfig{"x", "orv-no-such-mcp-server", {}, {}, true}, fastOptions());
    // The message names the command that was looked up, not the server's configured name "x".
    EXPECT_EQ(startAndWait(client).error().text(), "Servidor MCP 'orv-no-such-mcp-server' não encontrado");
}

TEST(MCPClientRealServers, EverythingServerListsAndEchoes)
{
    const QString entry = npmServerEntry("server-everything");
    ASSERT_TRUE(QFileInfo::exists(entry)) << "scripts/test installs tests/support/mcp-servers";
    // A real server gets 20 s for each request in place of the 5 s used with the fake.
    MCPClient client(MCPServerConfig{"everything", nodePath(), {entry, "stdio"}, {}, true}, fastOptions(20s));
    const auto started = startAndWait(client);
    ASSERT_TRUE(started) << started.error().text().toStdString();
    QStringList names;
    for (const MCPTool &t : client.tools())
        names << t.name;
    // Looks for one tool and not the whole list, so other tools of the server do not matter here.
    EXPECT_TRUE(names.contains("echo")) << names.join(",").toStdString();
    // The accented letter must survive the trip to the server and back.
    EXPECT_EQ(callAndWait(client, "echo", {{"message", "olá"}}).value(), "Echo: olá");
    // Wrong arguments: the server's own error, as a failure.
    EXPECT_FALSE(callAndWait(client, "echo", {{"wrong", 1}}).has_value());
}

TEST(MCPClientRealServers, FilesystemServerReadsOnlyInsideItsFolder)
{
    const QString entry = npmServerEntry("server-filesystem");
    ASSERT_TRUE(QFileInfo::exists(entry));
    QTemporaryDir dir;
    QFile f(dir.filePath("nota.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("conteúdo da nota");
    f.close();
    // The folder is passed as the server's argument, which is what makes the path below an outside
    // one.
    MCPClient client(MCPServerConfig{"fs", nodePath(), {entry, dir.path()}, {}, true}, fastOptions(20s));
    ASSERT_TRUE(startAndWait(client));
    EXPECT_EQ(callAndWait(client, "read_text_file", {{"path", dir.filePath("nota.txt")}}).value(), "conteúdo da nota");
    const auto outside = callAndWait(client, "read_text_file", {{"path", "/etc/hostname"}});
    ASSERT_FALSE(outside.has_value()) << "the server reports isError: a failure, not a text";
    // Only the client's prefix is compared, as the rest is the server's own wording.
    EXPECT_TRUE(outside.error().text().startsWith("Falha ao chamar tool 'read_text_file': "));
}
