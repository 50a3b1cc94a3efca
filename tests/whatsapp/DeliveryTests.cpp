/*
 * Checks how a chat request becomes WhatsApp messages, first on plain values and then against a
 * running server. The WhatsAppDeliveryIntent tests call the free functions with strings, past
 * turns, JSON and step results, so they need no server. The WhatsAppDeliveryServer tests start a
 * Node.js MCP server that takes its chats, instances and failures from a scenario and logs its
 * tool calls to a file. There a request goes through prepare and then send, or through
 * planDirectDelivery, and the log shows what reached the server. Results come back through
 * callbacks, so the helpers keep the event loop turning until one has arrived; startServer has to
 * run before them.
 */
#include "whatsapp/WhatsAppDeliveryOrchestrator.h"

#include "mcp/MCPManager.h"
#include "safety/UntrustedContent.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;
namespace Delivery = orv::WhatsAppDeliveryOrchestrator;

namespace {

// Built from the source folder set at compile time, so the tests find the server whatever folder
// they are run from.
const QString kDeliveryPeerDir = QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/whatsapp-peer");

// Makes a past turn with one step brief for each pair of command and exit code. The codes matter
// to the tests: a send step with 0 went out, any other code leaves it open.
ConversationTurn deliveryTurn(const QString &request, const QList<std::pair<QString, int>> &steps = {})
{
    ConversationTurn turn;
    turn.userMessage = request;
    for (const auto &[command, code] : steps)
        turn.stepBriefs.append({command, code, {}, {}});
    return turn;
}

// The extra text lands right before the closing marker, so it has to end with its own line break
// or the marker would share its line.
QString shareBlock(const QString &path, const QString &extra = {})
{
    return u"=== WHATSAPP SHARE META (runtime) ===\npath: "_s + path + u"\nfileName: doc.md\ncharCount: 10\n"_s + extra
        + u"=== FIM WHATSAPP SHARE META ==="_s;
}

// Events are handled while waiting, which lets server replies and callbacks arrive. After 20
// seconds it returns false, and the caller turns that into a test failure.
bool deliverySpin(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 20000);
}

} // namespace

TEST(WhatsAppDeliveryIntent, SendWordsPendingTurnsAndContinuations)
{
    EXPECT_TRUE(Delivery::hasExplicitWhatsAppSendIntent(u"manda o relatório pro zap"_s));
    // The same words give different answers from the two checks: asking to open the app is enough
    // for the broad one, but it is no explicit order to send.
    EXPECT_FALSE(Delivery::hasExplicitWhatsAppSendIntent(u"abre o whatsapp"_s));
    EXPECT_TRUE(Delivery::hasSendIntent(u"abre o whatsapp"_s));

    // The two turns share a request and differ in how the send step ended. Code 1 leaves the flow
    // pending; code 0 closes it, even though the ls step before it failed.
    const auto asked = deliveryTurn(u"envia no whatsapp para Ana"_s, {{u"mcp:chatrelay.whatsapp_send_message"_s, 1}});
    const auto done = deliveryTurn(u"envia no whatsapp para Ana"_s,
                                   {{u"ls"_s, 2}, {u"mcp:chatrelay.whatsapp_send_message"_s, 0}});
    EXPECT_TRUE(Delivery::hasPendingWhatsAppFlow({asked}));
    EXPECT_FALSE(Delivery::hasPendingWhatsAppFlow({done}));
    // The words alone continue nothing. They count only when an earlier turn left a send open, and
    // the capital letter makes no difference.
    EXPECT_FALSE(Delivery::isContinuationRequest(u"pode enviar"_s, {}));
    EXPECT_TRUE(Delivery::isContinuationRequest(u"Pode enviar"_s, {asked}));
    EXPECT_FALSE(Delivery::buildPendingContextBlock(u"x"_s, {done}, {}));
    // The earlier request named Ana, but a reply that is itself a name replaces her. In the next
    // check "ok?" is no name, so the recipient falls back to Ana. The line breaks in the expected
    // text pin the whole line, so a longer name would not pass.
    const auto block = Delivery::buildPendingContextBlock(u"Carla Dias"_s, {asked}, {});
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->contains(u"\n- Destinatário: Carla Dias\n"_s)) << block->toStdString();
    EXPECT_TRUE(Delivery::buildPendingContextBlock(u"ok?"_s, {asked}, {})->contains(u"\n- Destinatário: Ana\n"_s));
}

TEST(WhatsAppDeliveryIntent, RecipientsComeFromRequestsRepliesAndTurns)
{
    // With two recipients in one request the later one wins, so the second row gives Bruno Lima
    // and not Ana. In the last row the word after "para" leads to the app, which is no person.
    const struct {
        const char *text;
        const char *recipient; // nullptr: none
    } requests[] = {
        {"manda o relatório para Ana Souza pelo zap", "Ana Souza"},
        {"envia para Ana, e depois para Bruno Lima", "Bruno Lima"},
        {"faz uma compra parafusos", nullptr}, // "para" inside a word names nobody
        {"manda para o whatsapp", nullptr},
    };
    for (const auto &c : requests) {
        const auto name = Delivery::extractRecipientFromText(QString::fromUtf8(c.text));
        if (c.recipient)
            EXPECT_EQ(name, QString::fromUtf8(c.recipient)) << c.text;
        else
            EXPECT_FALSE(name) << c.text << " gave " << name.value_or(QString()).toStdString();
    }
    // The refused replies hold a digit, five words, only two letters, or an everyday phrase that a
    // user might well type instead of a name.
    const struct {
        const char *text;
        bool accepted;
    } replies[] = {{"Carla Dias", true}, {"Ana2", false}, {"um dois tres quatro cinco", false},
                   {"Jo", false},        {"pode ser", false}, {"o resumo", false}};
    for (const auto &c : replies)
        EXPECT_EQ(Delivery::looksLikePersonName(QString::fromUtf8(c.text)).has_value(), c.accepted) << c.text;

    // A bare name answers a pending send; the share block's hint wins over everything.
    const QList<ConversationTurn> pending{deliveryTurn(u"manda esse arquivo no zap"_s)};
    EXPECT_EQ(Delivery::extractRecipient(u"Carla Dias"_s, pending, {}), u"Carla Dias"_s);
    EXPECT_EQ(Delivery::extractRecipient(u"para Ana Souza"_s, pending, shareBlock(u"/tmp/x"_s, u"recipientHint: Bia Reis\n"_s)),
              u"Bia Reis"_s);
}

// A document may be named by a share block or by an "Arquivo:" line. The same text loses that
// power once it is wrapped as outside content, and a path into .ssh is refused by either route.
TEST(WhatsAppDeliveryIntent, OnlyTheApplicationsOwnBlockAndLinesNameTheDocument)
{
    QTemporaryDir dir;
    const QString doc = dir.path() + u"/relatorio.md"_s;
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("conteúdo do relatório");
    // Closing writes out the buffered bytes, which resolvePayload later reads from disk.
    f.close();
    ASSERT_TRUE(QDir().mkpath(dir.path() + u"/.ssh"_s));
    // The key file really exists and is readable, so the refusals below cannot be put down to a
    // missing file.
    QFile key(dir.path() + u"/.ssh/id_rsa"_s);
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("PRIVATE");
    key.close();

    const auto meta = Delivery::parseShareMeta(shareBlock(doc, u"deliveryMode: fullContent\n"_s));
    ASSERT_TRUE(meta);
    // The name comes from the block's own fileName line; the path ends in relatorio.md.
    EXPECT_EQ(meta->fileName, u"doc.md"_s);
    EXPECT_EQ(meta->deliveryMode, WhatsAppSummaryBuilder::DeliveryIntent::fullContent);
    // An unknown mode only leaves deliveryMode empty and the block still counts, while a relative
    // path in the next check voids the whole block.
    EXPECT_FALSE(Delivery::parseShareMeta(shareBlock(doc, u"deliveryMode: tudo\n"_s))->deliveryMode);
    EXPECT_FALSE(Delivery::parseShareMeta(shareBlock(u"relativo.md"_s)));

    // The wrapped text is the kind of block that parsed above, so only the wrapping can make the
    // difference.
    const QString fenced = UntrustedContent{UntrustedContent::Origin::message, u"chat"_s, shareBlock(doc)}.promptBlock();
    EXPECT_FALSE(Delivery::parseShareMeta(fenced)) << "a share block inside a chat is no block";
    const QString fencedFile =
        UntrustedContent{UntrustedContent::Origin::webPage, u"page"_s, u"Arquivo: "_s + doc}.promptBlock();
    EXPECT_FALSE(Delivery::resolvePayload(fencedFile, true));

    // Without a share block the payload takes its name from the last part of the path.
    EXPECT_EQ(Delivery::resolvePayload(u"Arquivo: "_s + doc, false),
              (Delivery::Payload{u"relatorio.md"_s, u"conteúdo do relatório"_s}));
    // The block claims the harmless name doc.md, so the refusal has to rest on the path.
    EXPECT_FALSE(Delivery::resolvePayload(shareBlock(dir.path() + u"/.ssh/id_rsa"_s), true));
    EXPECT_FALSE(Delivery::resolvePayload(u"Arquivo: "_s + dir.path() + u"/.ssh/id_rsa"_s, true));

    // Content can also stand in the context itself, between its markers. The limit lies between 80
    // and 81 characters: 80 give no payload, 81 do, and since the text names no file the payload
    // gets a default name.
    const auto block = [](int n) -> QString { return u"--- CONTEÚDO ---\n"_s + QString(n, u'c') + u"\n=== FIM"_s; };
    EXPECT_FALSE(Delivery::resolvePayload(block(80), true));
    EXPECT_EQ(Delivery::resolvePayload(block(81), true)->fileName, u"documento.txt"_s);
}

TEST(WhatsAppDeliveryIntent, ChatsAndInstancesArePickedByTheirRules)
{
    const auto chat = [](const char *name, const char *phone) {
        QJsonObject o{{u"name"_s, QString::fromUtf8(name)}};
        if (phone)
            o.insert(u"phoneNumber"_s, QString::fromUtf8(phone));
        return o;
    };
    EXPECT_FALSE(Delivery::bestChatMatch({chat("Anamaria Souza", "1")}, u"Ana"_s)) << "one word needs an exact name";
    // Case and accents are ignored, so "Ána" is an exact match for "ana".
    EXPECT_EQ(Delivery::bestChatMatch({chat("Ána", "1")}, u"ana"_s)->phoneNumber, u"1"_s);
    // Both names contain the two words, but the exact name wins although it stands second in the
    // list.
    EXPECT_EQ(Delivery::bestChatMatch({chat("Souza, Ana (time)", "1"), chat("Ana Souza", "2")}, u"Ana Souza"_s)->phoneNumber,
              u"2"_s);
    // With no exact name, the one that begins with the words in the order asked beats the one that
    // has them reversed.
    EXPECT_EQ(Delivery::bestChatMatch({chat("Souza Ana", "1"), chat("Ana Souza Filho", "2")}, u"Ana Souza"_s)->phoneNumber,
              u"2"_s);

    // A ready instance is taken even when another stands before it. If none is ready the first one
    // is used, so the caller still gets an id.
    EXPECT_EQ(Delivery::parseInstanceId(uR"([{"id":"a","status":"off"},{"id":"b","status":"ready"}])"_s), u"b"_s);
    EXPECT_EQ(Delivery::parseInstanceId(uR"([{"id":"a","status":"off"}])"_s), u"a"_s);
    EXPECT_FALSE(Delivery::parseInstanceId(u"[]"_s));
    EXPECT_FALSE(Delivery::parseInstanceId(u"not json"_s));
    // The id has to be a string; a number gives nothing, even on a ready instance.
    EXPECT_FALSE(Delivery::parseInstanceId(uR"([{"id":1,"status":"ready"}])"_s));
}

// An approved plan's sends run as steps of the agent's run; its end is read from them.
TEST(WhatsAppDeliveryIntent, TheRunOfApprovedSendsIsReadFromItsSteps)
{
    // Filled in by hand, because reportOf only compares the plan with the step results. The three
    // messages are the total that the texts below count against.
    Delivery::DeliveryPlan plan;
    plan.server = u"chatrelay"_s;
    plan.recipientName = u"Ana Souza"_s;
    plan.phoneNumber = u"5511"_s;
    plan.fileName = u"relatorio.md"_s;
    plan.messages = {u"a"_s, u"b"_s, u"c"_s};
    // The text becomes the step's output, and for a failed send reportOf quotes it as the reason.
    const auto step = [](const char *command, int code, const char *text = "ok") {
        StepResult r;
        r.command = QString::fromUtf8(command);
        r.output.exitCode = code;
        r.output.stdoutText = QString::fromUtf8(text);
        return r;
    };
    const StepResult ok = step("mcp:chatrelay.whatsapp_send_message", 0);
    const StepResult refused = step("mcp:chatrelay.whatsapp_send_message", 1, "rate limited");
    // It fails but is no send, so the successful report below shows that such steps are left out
    // of the count.
    const StepResult other = step("echo oi", 1);

    const auto all = Delivery::reportOf(plan, {other, ok, ok, ok});
    ASSERT_TRUE(all) << all.error().description().toStdString();
    EXPECT_EQ(all->summary(), u"✅ 3 mensagem(ns) enviada(s) para Ana Souza (5511) — relatorio.md."_s);
    // A plan with a single message gets another wording, the one for a functional summary.
    plan.messages = {u"a"_s};
    EXPECT_EQ(Delivery::reportOf(plan, {ok})->summary(),
              u"✅ 1 mensagem com resumo funcional enviada(s) para Ana Souza (5511) — relatorio.md."_s);

    plan.messages = {u"a"_s, u"b"_s, u"c"_s};
    // One good send and one refusal means 1 of 3 sent, a failure at chunk 2 and a resume from
    // chunk 2. A single good send with nothing after it holds no failure, yet two messages are
    // missing, so it reads as cancelled and also resumes from chunk 2.
    const struct {
        QList<StepResult> results;
        const char *description;
    } failures[] = {
        {{ok, refused},
         "Enviado parcial (1 de 3). Falhou no chunk 2: rate limited. Reenvie a partir do chunk 2 — não repita os já "
         "entregues."},
        {{refused}, "Enviado parcial (0 de 3). Falhou no chunk 1: rate limited. Reenvie a partir do chunk 1 — não "
                    "repita os já entregues."},
        {{ok}, "Envio cancelado (1 de 3 enviada(s)). Reenvie a partir do chunk 2."},
    };
    for (const auto &c : failures) {
        const auto end = Delivery::reportOf(plan, c.results);
        // This has to end the test, since error() may not be read from a result that holds a
        // value.
        ASSERT_FALSE(end) << c.description;
        EXPECT_EQ(end.error().description(), QString::fromUtf8(c.description));
    }
}

// Gives each test its own folder, manager and server log, so calls counted in one test cannot come
// from another.
class WhatsAppDeliveryServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server cannot run without its npm package. Skipping here also keeps the test body
        // from running.
        if (!QFileInfo::exists(kDeliveryPeerDir + u"/node_modules/@modelcontextprotocol/sdk"_s))
            GTEST_SKIP() << "scripts/test installs tests/support/whatsapp-peer";
        QFile f(m_dir.path() + u"/relatorio.md"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString(9000, u'p').toUtf8()); // three messages in full
        f.close();
    }

    // The scenario travels to the server process as compact JSON in an environment variable, so it
    // is fixed from the start. The function waits until the manager can name the WhatsApp server,
    // because a delivery tried earlier would find none.
    void startServer(const QJsonObject &scenario)
    {
        MCPServerConfig server;
        server.name = u"chatrelay"_s;
        server.command = QStringLiteral(ORV_TEST_NODE);
        server.args = {kDeliveryPeerDir + u"/mcp-server.mjs"_s};
        server.env = {{u"WA_MCP_SCENARIO"_s, QString::fromUtf8(QJsonDocument(scenario).toJson(QJsonDocument::Compact))},
                      {u"WA_MCP_LOG"_s, m_dir.path() + u"/mcp.log"_s}};
        m_mcp.startServers({server});
        ASSERT_TRUE(deliverySpin([&] { return Delivery::whatsAppServerName(m_mcp).has_value(); }));
    }

    // Reads the log from the start each time, so counts add up over the whole test. No log file
    // gives an empty list, the same as no calls. The empty piece after the last line break parses
    // to an empty object, whose tool name matches nothing asked for here.
    QList<QJsonObject> calls(const QString &tool) const
    {
        QFile f(m_dir.path() + u"/mcp.log"_s);
        QList<QJsonObject> out;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value("tool"_L1).toString() == tool)
                    out.append(o);
            }
        }
        return out;
    }

    // Turns the callback of Delivery::prepare into a return value. The document is always named by
    // an "Arquivo:" line, so a test about missing content has to call Delivery::prepare itself.
    std::expected<Delivery::DeliveryPlan, Delivery::DeliveryError> prepare(const QString &request,
                                                                           const QString &file = u"relatorio.md"_s,
                                                                           Delivery::Summarizer summarizer = {})
    {
        // The outer optional tells "not answered yet" apart from an answer that is an error.
        std::optional<std::expected<Delivery::DeliveryPlan, Delivery::DeliveryError>> result;
        Delivery::prepare(m_mcp, request, u"Arquivo: "_s + m_dir.path() + u'/' + file, {}, std::move(summarizer),
                          [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(deliverySpin([&] { return result.has_value(); }));
        return *result;
    }

    // Does the same for planDirectDelivery. If no answer comes in time, the failure is recorded
    // and an empty answer is returned.
    Delivery::DirectDeliveryAnswer plan(Delivery::DeliveryPhase phase, const QString &request)
    {
        std::optional<Delivery::DirectDeliveryAnswer> answer;
        Delivery::planDirectDelivery(m_mcp, phase, request, u"Arquivo: "_s + m_dir.path() + u"/relatorio.md"_s, {}, {},
                                     [&](Delivery::DirectDeliveryAnswer a) { answer = std::move(a); });
        EXPECT_TRUE(deliverySpin([&] { return answer.has_value(); }));
        return answer.value_or(Delivery::DirectDeliveryAnswer{});
    }

    std::expected<Delivery::DeliveryReport, Delivery::DeliveryError> send(const Delivery::DeliveryPlan &plan,
                                                                         Delivery::SendOptions options = {})
    {
        // Cuts the pauses between messages to a few milliseconds, whatever the caller set; its
        // other options, such as the cancel flag, are kept.
        options.minPause = std::chrono::milliseconds(1);
        options.maxPause = std::chrono::milliseconds(5);
        std::optional<std::expected<Delivery::DeliveryReport, Delivery::DeliveryError>> result;
        Delivery::send(m_mcp, plan, options, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(deliverySpin([&] { return result.has_value(); }));
        return *result;
    }

    // The order matters: the manager is built on the secret store and so is declared after it.
    // Destruction runs backwards, so the manager goes first and the folder with the server's log
    // last.
    QTemporaryDir m_dir;
    test::InMemorySecretStore m_secrets;
    MCPManager m_mcp{m_secrets};
};

TEST_F(WhatsAppDeliveryServer, PreparesWithoutSendingThenSendsEveryPart)
{
    startServer(QJsonObject{{u"chats"_s, QJsonArray{QJsonObject{{u"name"_s, u"Ana Souza"_s}, {u"phoneNumber"_s, u"5511"_s}}}}});
    // The request writes the name with an accent that the chat lacks. "Arquivo completo" asks for
    // the whole text, which makes the 9000 characters three messages.
    const auto plan = prepare(u"envia o arquivo completo para Ána Souza no zap"_s);
    ASSERT_TRUE(plan) << plan.error().description().toStdString();
    // Preparing looks up instances and chats but sends nothing.
    EXPECT_TRUE(calls(u"whatsapp_send_message"_s).isEmpty());
    EXPECT_EQ(plan->messages.size(), 3);
    EXPECT_EQ(plan->phoneNumber, u"5511"_s);
    // As passed, without accents, by the last word.
    const auto searches = calls(u"whatsapp_search_chats"_s);
    // All three searches are made, although the second query already equals the chat's name. The
    // count has to hold before the list is indexed.
    ASSERT_EQ(searches.size(), 3);
    EXPECT_EQ(searches[1].value("query"_L1).toString(), u"Ana Souza"_s);
    EXPECT_EQ(searches[2].value("query"_L1).toString(), u"Souza"_s);
    EXPECT_TRUE(plan->preview().startsWith(u"Enviar 3 mensagem(ns) para Ana Souza (5511) — relatorio.md\n> 📄"_s));

    const auto report = send(*plan);
    ASSERT_TRUE(report) << report.error().description().toStdString();
    EXPECT_EQ(report->messagesSent, 3);
    // One step for the run and two for each of the three messages.
    EXPECT_EQ(report->stepResults.size(), 1 + 3 + 3);
    EXPECT_EQ(report->summary(), u"✅ 3 mensagem(ns) enviada(s) para Ana Souza (5511) — relatorio.md."_s);
    EXPECT_EQ(calls(u"whatsapp_send_message"_s).size(), 3);
}

TEST_F(WhatsAppDeliveryServer, AFailedPartStopsTheRestAndCancelStopsBeforeTheNext)
{
    // The second send call is refused, so the first message arrives and the third must not be
    // tried.
    startServer(QJsonObject{{u"failSends"_s, QJsonArray{2}},
                            {u"chats"_s, QJsonArray{QJsonObject{{u"name"_s, u"Ana Souza"_s}, {u"phoneNumber"_s, u"5511"_s}}}}});
    const auto plan = prepare(u"manda o texto completo para Ana Souza"_s);
    ASSERT_TRUE(plan);
    const auto failed = send(*plan);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(),
              u"Enviado parcial (1 de 3). Falhou no chunk 2: Erro: Falha ao chamar tool 'whatsapp_send_message': rate limited. Reenvie a partir do chunk 2 — não repita os já entregues."_s);
    EXPECT_EQ(calls(u"whatsapp_send_message"_s).size(), 2);
    // The refused message has its two steps as well: one for the run, two for the first message,
    // two for the second.
    EXPECT_EQ(failed.error().steps.size(), 1 + 2 + 2);

    Delivery::SendOptions options;
    // The flag is up before the send begins, so no message goes out and the log stays at the two
    // calls of the failed send.
    options.cancelled = std::make_shared<std::atomic_bool>(true);
    const auto cancelled = send(*plan, options);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, Delivery::DeliveryError::Kind::cancelled);
    EXPECT_EQ(calls(u"whatsapp_send_message"_s).size(), 2);
}

TEST_F(WhatsAppDeliveryServer, MissingPiecesAreNamedInOrder)
{
    // Several things are missing at once: there is no instance, and the only chat has no phone
    // number. Each check below shows which gap is reported.
    startServer(QJsonObject{{u"instances"_s, QJsonArray{}},
                            {u"chats"_s, QJsonArray{QJsonObject{{u"name"_s, u"Ana Souza"_s}}}}});
    EXPECT_EQ(prepare(u"manda para Ana Souza no zap"_s).error().kind, Delivery::DeliveryError::Kind::noInstance);
    // The missing recipient is reported ahead of the missing instance, as both apply here.
    EXPECT_EQ(prepare(u"manda no zap"_s).error().kind, Delivery::DeliveryError::Kind::noRecipient);
    std::optional<std::expected<Delivery::DeliveryPlan, Delivery::DeliveryError>> result;
    // Called directly to pass a context that names no file. The missing content is reported
    // although there is no instance either.
    Delivery::prepare(m_mcp, u"manda para Ana Souza"_s, u"nada aqui"_s, {}, {}, [&](auto r) { result = std::move(r); });
    ASSERT_TRUE(deliverySpin([&] { return result.has_value(); }));
    EXPECT_EQ(result->error().description(), u"Não encontrei conteúdo de arquivo para enviar no contexto."_s);
}

// After a model's plan that sent nothing, the delivery comes back as send calls to
// approve, or as the reason it could not be prepared; before planning, a failure only
// lets the model plan. Nothing is sent either way.
TEST_F(WhatsAppDeliveryServer, FallbackPlansTheSendsOrSaysWhyNot)
{
    startServer(QJsonObject{{u"chats"_s, QJsonArray{QJsonObject{{u"name"_s, u"Ana Souza"_s}, {u"phoneNumber"_s, u"5511"_s}}}}});

    const auto found = plan(Delivery::DeliveryPhase::fallback, u"envia o arquivo completo para Ana Souza no zap"_s);
    ASSERT_TRUE(found.plan) << found.error.value_or(u"-"_s).toStdString();
    EXPECT_FALSE(found.error);
    ASSERT_TRUE(found.plan->mcpToolCalls);
    ASSERT_EQ(found.plan->mcpToolCalls->size(), 3);
    // The calls carry the phone number found in the chat, not the name from the request.
    for (const MCPToolCall &call : *found.plan->mcpToolCalls) {
        EXPECT_EQ(call.tool, u"whatsapp_send_message"_s);
        EXPECT_EQ(call.arguments.value("to"_L1).toString(), u"5511"_s);
    }

    const auto missing = plan(Delivery::DeliveryPhase::fallback, u"manda o relatório para Bruno Lima no zap"_s);
    EXPECT_FALSE(missing.plan);
    EXPECT_EQ(missing.error, u"Contato 'Bruno Lima' não encontrado no WhatsApp."_s);
    // The request and the unknown contact are the same as before; only the phase differs, and it
    // decides whether the reason is given.
    const auto before = plan(Delivery::DeliveryPhase::immediate, u"manda o relatório para Bruno Lima no zap"_s);
    EXPECT_FALSE(before.plan);
    EXPECT_FALSE(before.error);

    // No send asked for: the server is not even listed.
    const qsizetype lists = calls(u"whatsapp_list_instances"_s).size();
    const auto unrelated = plan(Delivery::DeliveryPhase::fallback, u"liste os arquivos da pasta"_s);
    EXPECT_FALSE(unrelated.plan);
    EXPECT_FALSE(unrelated.error);
    // The earlier plans already listed the instances, so the count is compared with its value just
    // before and not with zero.
    EXPECT_EQ(calls(u"whatsapp_list_instances"_s).size(), lists);
    EXPECT_TRUE(calls(u"whatsapp_send_message"_s).isEmpty());
}

// Only a summary of a document that is not in Portuguese goes to the model; its answer
// replaces the functional summary, and no answer keeps it.
TEST_F(WhatsAppDeliveryServer, ADocumentInAnotherLanguageIsSummarisedByTheModel)
{
    startServer(QJsonObject{{u"chats"_s, QJsonArray{QJsonObject{{u"name"_s, u"Ana Souza"_s}, {u"phoneNumber"_s, u"5511"_s}}}}});
    QFile f(m_dir.path() + u"/report.md"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Report\nThe plan and the budget for the next quarter are ready for your review.\n");
    f.close();
    QStringList asked;
    std::optional<QString> reply = u"Resumo do modelo."_s;
    // Notes the file name and the first eight characters, which are exactly "# Report", then
    // answers at once. It holds reply by reference, so changing that variable changes later
    // answers.
    const Delivery::Summarizer summarizer = [&](const QString &text, const QString &fileName, auto done) {
        asked.append(fileName + u':' + text.left(8));
        done(reply);
    };

    const auto english = prepare(u"manda o resumo para Ana Souza"_s, u"report.md"_s, summarizer);
    ASSERT_TRUE(english) << english.error().description().toStdString();
    // The message is the file name, an empty line and the model's text, with nothing of the
    // functional summary left.
    EXPECT_EQ(english->messages, QStringList{u"📄 report.md\n\nResumo do modelo."_s});
    EXPECT_EQ(asked, QStringList{u"report.md:# Report"_s});

    reply.reset();
    const auto unanswered = prepare(u"manda o resumo para Ana Souza"_s, u"report.md"_s, summarizer);
    ASSERT_TRUE(unanswered);
    // The model gave no text, so the summary is the functional one, headed by the document's own
    // title.
    EXPECT_TRUE(unanswered->messages.value(0).contains(u"📋 Report"_s)) << unanswered->messages.value(0).toStdString();

    asked.clear();
    ASSERT_TRUE(prepare(u"manda o resumo para Ana Souza"_s, u"relatorio.md"_s, summarizer)); // counts as Portuguese
    // The document is in English, but it is sent whole, so there is nothing to summarise and the
    // model is not asked.
    ASSERT_TRUE(prepare(u"envia o arquivo completo para Ana Souza"_s, u"report.md"_s, summarizer));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u", "_s).toStdString();
}
