// The MCP wire without a process: line framing, reply reading, tool lists and call
// results, the records' JSON, error texts and how a command becomes a child.
#include "mcp/MCPLaunch.h"
#include "mcp/MCPModels.h"
#include "mcp/MCPWire.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(MCPWire, RepliesSurviveAnySplitOfTheStream)
{
    const QByteArray wire = "\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"n\":\"ç\"}}\r\n\n"
                            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/x\"}\n{\"id\":2,\"result\":{}}\n";
    for (qsizetype cut = 1; cut < wire.size(); ++cut) {
        MCPWire::LineFramer framer;
        QList<QByteArray> lines;
        ASSERT_EQ(framer.feed(wire.first(cut), lines), MCPWire::LineFramer::Outcome::ok);
        ASSERT_EQ(framer.feed(wire.sliced(cut), lines), MCPWire::LineFramer::Outcome::ok);
        ASSERT_EQ(lines.size(), 3) << "cut at byte " << cut;
        EXPECT_EQ(lines.at(0), QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"n\":\"ç\"}}")) << "cut " << cut;
        EXPECT_EQ(MCPWire::parseReply(lines.at(2))->id, 2);
        EXPECT_EQ(framer.buffered(), 0);
    }
}

TEST(MCPWire, UnframedOutputIsBoundedAtFourMebibytes)
{
    MCPWire::LineFramer framer;
    QList<QByteArray> lines;
    const QByteArray big(MCPWire::kUnframedLimit - 1, 'x');
    ASSERT_EQ(framer.feed(big, lines), MCPWire::LineFramer::Outcome::ok);
    ASSERT_EQ(framer.feed("y", lines), MCPWire::LineFramer::Outcome::ok) << "exactly the limit is kept";
    EXPECT_EQ(framer.buffered(), MCPWire::kUnframedLimit);
    // The test comes before any line is taken: the carried tail and the whole chunk count.
    EXPECT_EQ(framer.feed("\n", lines), MCPWire::LineFramer::Outcome::overflow);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(MCPWire, OnlyObjectsWithAnIntegerIdAndNoMethodAreReplies)
{
    struct Case {
        const char *name;
        QByteArray line;
        std::optional<qint64> id;
    };
    const Case cases[] = {
        {"result", R"({"jsonrpc":"2.0","id":7,"result":{"a":1}})", 7},
        {"error_only", R"({"id":3,"error":{"code":-1,"message":"m"}})", 3},
        {"server_request_reusing_the_id", R"({"jsonrpc":"2.0","id":7,"method":"roots/list"})", std::nullopt},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/progress"})", std::nullopt},
        {"string_id", R"({"id":"7","result":{}})", std::nullopt},
        {"fractional_id", R"({"id":7.5,"result":{}})", std::nullopt},
        {"not_json", "hello", std::nullopt},
        {"array", "[1,2]", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = MCPWire::parseReply(c.line);
        ASSERT_EQ(reply.has_value(), c.id.has_value());
        if (reply) {
            EXPECT_EQ(reply->id, *c.id);
        }
    }
    EXPECT_FALSE(MCPWire::parseReply(R"({"id":1,"error":{"code":"x","message":"m"}})")->error)
        << "an error without an integer code counts as none";
    EXPECT_EQ(MCPWire::parseReply(R"({"id":1,"error":{"code":-32601,"message":"m"}})")->error->message, "m");
}

TEST(MCPWire, ToolListKeepsToolsWithoutReadableSchemas)
{
    const auto tools = MCPWire::toolsFromListResult(
        QStringLiteral("srv"), object(R"({"tools":[
            {"name":"a","description":"da","inputSchema":{"type":"object","properties":{"p":{"type":"string","enum":["x","y"]}},"required":["p"]}},
            {"description":"no name"},
            {"name":"b","inputSchema":{"properties":{"q":{"type":["string","null"]}}}},
            {"name":"c","inputSchema":{"properties":{"q":{"enum":[1,2]}}}},
            {"name":"d","description":5}]})"));
    ASSERT_EQ(tools.size(), 4);
    EXPECT_EQ(tools.at(0).identity(), "srv.a");
    ASSERT_TRUE(tools.at(0).inputSchema && tools.at(0).inputSchema->properties);
    EXPECT_EQ(tools.at(0).inputSchema->properties->value("p").enumValues, QStringList({"x", "y"}));
    EXPECT_EQ(tools.at(0).inputSchema->required, QStringList{"p"});
    EXPECT_FALSE(tools.at(1).inputSchema) << "a type given as a list";
    EXPECT_FALSE(tools.at(2).inputSchema) << "an enum of numbers";
    EXPECT_EQ(tools.at(3).description, "") << "a description that is no string";
    EXPECT_TRUE(MCPWire::toolsFromListResult("srv", object(R"({"tools":"none"})")).isEmpty());
}

TEST(MCPWire, OnlyABooleanReadOnlyAnnotationIsTheServersWord)
{
    const auto tools = MCPWire::toolsFromListResult(QStringLiteral("srv"), object(R"({"tools":[
        {"name":"get","annotations":{"readOnlyHint":true}},
        {"name":"put","annotations":{"readOnlyHint":false,"destructiveHint":true}},
        {"name":"odd","annotations":{"readOnlyHint":"true"}},
        {"name":"bare"}]})"));
    ASSERT_EQ(tools.size(), 4);
    EXPECT_EQ(tools.at(0).readOnlyHint, true);
    EXPECT_EQ(tools.at(1).readOnlyHint, false);
    EXPECT_EQ(tools.at(2).readOnlyHint, std::nullopt);
    EXPECT_EQ(tools.at(3).readOnlyHint, std::nullopt);
}

TEST(MCPWire, CallResultsBecomeText)
{
    struct Case {
        const char *name;
        const char *result;
        QString text;
        bool isError;
    };
    const Case cases[] = {
        {"two_text_items", R"({"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})", "a\nb", false},
        {"only_an_image", R"({"content":[{"type":"image","data":"AA"}]})", "", false},
        {"reported_failure", R"({"content":[{"type":"text","text":"no"}],"isError":true})", "no", true},
        {"no_content", R"({"answer":42})", "{\n    \"answer\": 42\n}\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = MCPWire::textFromCallResult(object(c.result));
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.isError, c.isError);
    }
    EXPECT_EQ(MCPWire::textFromCallResult(std::nullopt).text, "");
}

TEST(MCPWire, RequestsAreCompactLinesWithTheHandshakeOfTheProtocol)
{
    const QByteArray line = MCPWire::requestLine(1, "initialize", MCPWire::initializeParams());
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(o.value("jsonrpc").toString(), "2.0");
    EXPECT_EQ(o.value("params").toObject().value("protocolVersion").toString(), "2024-11-05");
    EXPECT_EQ(o.value("params").toObject().value("clientInfo").toObject(),
              object(R"({"name":"OrvOperator","version":"0.1.0"})"));
    EXPECT_EQ(QJsonDocument::fromJson(MCPWire::notificationLine("notifications/initialized")).object(),
              object(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
}

TEST(MCPModels, ServerListAndCallsReadAndWriteTheirJson)
{
    const auto list = MCPServerConfig::listFromJson(QJsonDocument::fromJson(
        R"([{"name":"a","command":"node","args":[],"env":{},"enabled":false}])").array());
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->at(0).enabled);
    EXPECT_EQ(list->at(0).toJson(), object(R"({"name":"a","command":"node","args":[],"env":{},"enabled":false})"));
    EXPECT_FALSE(MCPServerConfig::listFromJson(QJsonDocument::fromJson(
        R"([{"name":"a","command":"node","args":[],"env":{}}])").array()))
        << "one element without enabled spoils the list";

    const QJsonObject args = object(R"({"i":3,"d":2.5,"b":true,"s":"t","l":[1,"x",null],"o":{"n":null}})");
    const auto call = MCPToolCall::fromJson(QJsonObject{{"server", "s"}, {"tool", "t"}, {"arguments", args}});
    ASSERT_TRUE(call);
    EXPECT_EQ(QJsonDocument(call->toJson().value("arguments").toObject()).toJson(QJsonDocument::Compact),
              QJsonDocument(args).toJson(QJsonDocument::Compact));
    EXPECT_FALSE(MCPToolCall::fromJson(QJsonObject{{"server", "s"}, {"tool", "t"}, {"arguments", "x"}}));
}

TEST(MCPModels, ErrorsReadAsTheirUserTexts)
{
    EXPECT_EQ(MCPError::launchFailed("w", "r").text(), "Falha ao iniciar MCP 'w': r");
    EXPECT_EQ(MCPError::initFailed("w", "r").text(), "Falha ao inicializar MCP 'w': r");
    EXPECT_EQ(MCPError::toolCallFailed("t", "r").text(), "Falha ao chamar tool 't': r");
    EXPECT_EQ(MCPError::serverNotFound("npx").text(), "Servidor MCP 'npx' não encontrado");
    EXPECT_EQ(MCPError::disconnected().text(), "Servidor MCP desconectado");
    EXPECT_EQ(MCPError::timeout().text(), "Timeout na comunicação com MCP");
}

TEST(MCPLaunch, CommandsResolveOnlyToAbsoluteExecutables)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first");
    const QString second = dir.filePath("second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    for (const QString &folder : {first, second}) {
        QFile f(folder + "/srv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    QFile plain(second + "/data");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const QStringList folders{first, second};
    const auto resolve = [&](const QString &command) {
        return MCPLaunch::resolveCommand(MCPServerConfig{"s", command, {}, {}, true}, folders);
    };
    EXPECT_EQ(resolve("srv").value(), first + "/srv") << "the first folder wins";
    EXPECT_EQ(resolve(second + "/srv").value(), second + "/srv");
    EXPECT_EQ(resolve("data").error().text(), "Servidor MCP 'data' não encontrado") << "not executable";
    EXPECT_EQ(resolve("bin/srv").error().text(), "Falha ao iniciar MCP 's': Use um nome simples ou caminho absoluto: bin/srv");
    EXPECT_EQ(resolve(first + "/../second/srv").error().text(),
              "Falha ao iniciar MCP 's': Comando inválido (contém '..'): " + first + "/../second/srv");
    EXPECT_EQ(resolve("/nowhere/srv").error().text(), "Falha ao iniciar MCP 's': Executável não encontrado: /nowhere/srv");
}

TEST(MCPLaunch, SearchFoldersIncludeNodeVersionsAndLocalBin)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(".nvm/versions/node/v20.1.0"));
    const QStringList folders = MCPLaunch::searchFolders(home.path());
    EXPECT_EQ(folders.mid(0, 3), QStringList({"/usr/local/bin", "/usr/bin", "/bin"}));
    EXPECT_EQ(folders.value(3), home.filePath(".nvm/versions/node/v20.1.0") + "/bin");
    EXPECT_EQ(folders.last(), home.path() + "/.local/bin");
}

TEST(MCPLaunch, ChildGetsOnlyPathHomeAndItsOwnEnv)
{
    QProcessEnvironment app;
    app.insert("PATH", "/opt/x");
    app.insert("HOME", "/home/u");
    app.insert("OPENAI_API_KEY", "sk-secret");
    const auto env = MCPLaunch::buildEnvironment({{"FOO", "1"}}, app);
    EXPECT_EQ(env.keys(), QStringList({"FOO", "HOME", "PATH"}));
    EXPECT_EQ(env.value("PATH"), "/usr/local/bin:/usr/bin:/bin:/opt/x");
    EXPECT_EQ(MCPLaunch::buildEnvironment({{"PATH", "/only"}}, app).value("PATH"), "/only");
    EXPECT_EQ(MCPLaunch::buildEnvironment({}, QProcessEnvironment()).value("PATH"), "/usr/local/bin:/usr/bin:/bin");
}
