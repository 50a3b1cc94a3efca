/*
 * Runs the Ollama chat client against a loopback server and checks both ends of the exchange: what
 * the client returns and what the server received. A test queues a reply or picks a scenario on
 * the fake, calls the client, then compares the result, the texts handed to the stream callback
 * and the recorded requests. Queued replies are used up in order, one per request, so a test that
 * makes two requests queues two replies. With nothing queued the fake answers by its own rules.
 */
#include "ai/OllamaProvider.h"
#include "ai/ProviderTestSupport.h"
#include "models/AgentInput.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/fakes/OllamaFake.h"

#include <thread>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

// An address where nothing listens.
QString deadAddress()
{
    QTcpServer probe;
    // No port is given, so the system picks a free one.
    probe.listen(QHostAddress::LocalHost);
    // The port has to be read before close(): a QTcpServer that no longer listens reports port 0.
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    return address;
}

const QList<ChatMessage> kHi{{QStringLiteral("user"), QStringLiteral("hi")}};

// Pairs a fresh fake server with a session for each test, so queued replies, model lists and
// request counts do not carry over from one test to the next.
class OllamaProviderTest : public ::testing::Test {
protected:
    // The default model is one the fake accepts without setup. Another model name gets the fake's
    // 404 unless the test lists it first with setModels.
    OllamaProvider provider(const QString &model = s("qwen2.5-coder:7b"), bool jsonMode = false) const
    {
        return OllamaProvider(fake.baseUrl().toString(), model, jsonMode, std::make_shared<TinyPrompts>(), session);
    }

    OllamaFake fake;
    LLMSession session{quick()};
};

// ---- requests

TEST_F(OllamaProviderTest, TheWholeConversationIsSentWithTheContextSizeOfTheModel)
{
    // The user role appears twice with different texts, so a lost or reordered turn shows up in
    // the comparison.
    const QList<ChatMessage> conversation{
        {s("system"), s("S")}, {s("user"), s("U1")}, {s("assistant"), s("A")}, {s("user"), s("U2")}};
    ASSERT_TRUE(provider().sendRaw(conversation, CancellationToken()));
    // This replaces the fake's model list, so it has to come after the first request, which used
    // the default model, and before the second, which would otherwise be refused.
    fake.setModels({s("llama3.1:8b")});
    ASSERT_TRUE(provider(s("llama3.1:8b"), true).sendRawStreaming(conversation, nullptr, CancellationToken()));

    const QList<HttpRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    // One text serves both expected bodies. The comparison is between parsed JSON objects, so line
    // breaks and key order in these literals do not matter, but a missing or extra key does.
    const char *messages = R"([{"role":"system","content":"S"},{"role":"user","content":"U1"},
                               {"role":"assistant","content":"A"},{"role":"user","content":"U2"}])";
    // Without JSON mode there must be no "format" key at all, not an empty one.
    EXPECT_EQ(fake.bodies()[0], json(QByteArray(R"({"model":"qwen2.5-coder:7b","stream":false,
        "options":{"num_ctx":32768},"messages":)").append(messages).append("}")));
    EXPECT_EQ(fake.bodies()[1], json(QByteArray(R"({"model":"llama3.1:8b","stream":true,"format":"json",
        "options":{"num_ctx":32768},"messages":)").append(messages).append("}")));
    for (const HttpRequest &r : requests) {
        EXPECT_EQ(r.method, QByteArray("POST"));
        EXPECT_EQ(r.target, QByteArray("/api/chat"));
        EXPECT_EQ(r.header("content-type"), QByteArray("application/json"));
        EXPECT_TRUE(r.header("authorization").isEmpty());
    }

    // The configured address is used as written: a trailing slash gives two.
    const OllamaProvider slash(fake.baseUrl().toString() + u'/', s("m"), false, nullptr, session);
    // The base address ends in "/" and the path "/api/chat" is appended to it, which gives
    // "//api/chat". The request is only built here, not sent.
    EXPECT_EQ(slash.buildRequest(kHi, false)->url.path(), s("//api/chat"));
    EXPECT_EQ(OllamaProvider(s("localhost:11434"), s("m"), false, nullptr, session).sendRaw(kHi, CancellationToken()),
              std::unexpected(LLMError::invalidURL()));
}

TEST(OllamaProvider, TheContextSizeIsTheModelWindowHeldTo8192Through32768)
{
    struct Case {
        const char *model;
        int numCtx;
    };
    // A window inside the bounds passes through unchanged, as 16000 does for codellama. Larger
    // windows come out as 32768, and a name the table does not know, such as "some-model", gets
    // the lower bound of 8192.
    for (const Case &c : {Case{"llama3:8b", 8192}, Case{"llama3.1", 32768}, Case{"codellama", 16000},
                          Case{"deepseek-r1:14b", 32768}, Case{"some-model", 8192}, Case{"qwen2.5-coder:7b", 32768}}) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(OllamaProvider::contextSize(s(c.model)), c.numCtx);
    }
}

TEST_F(OllamaProviderTest, ImagesBecomeThePlaceholderWhateverTheModel)
{
    // The image stands between two texts so that the check also covers its position in the joined
    // string.
    const QList<LLMMessage> parts{
        {s("user"), {ContentPart::fromText(s("A")), ContentPart::image(s("image/png"), s("DATA")), ContentPart::fromText(s("B"))}}};
    // provider() returns a temporary; binding it to a const reference keeps it alive until the end
    // of the test.
    const LLMProvider &client = provider();
    ASSERT_TRUE(client.sendRaw(parts, CancellationToken()));
    // The three parts arrive as one plain string, "A", placeholder, "B", rather than as a list of
    // parts.
    EXPECT_EQ(fake.lastBody().value(u"messages").toArray(),
              (QJsonArray{QJsonObject{{s("role"), s("user")},
                                      {s("content"), QString(s("A") + QString::fromUtf16(kImagePlaceholder) + s("B"))}}}));
    // Searches the raw bytes, so the image data would be found under whatever key it had been
    // sent.
    EXPECT_FALSE(fake.requests().last().body.contains("DATA"));
}

// ---- replies

TEST_F(OllamaProviderTest, AWholeReplyIsTheMessageContent)
{
    struct Case {
        const char *name;
        HttpReply reply;
        LLMResult<QString> expected;
    };
    // Empty content is a valid reply and gives an empty text, while absent or null content is an
    // invalid response. Error statuses quote the body as received, hence the escaped quotes inside
    // the expected message. The last body cannot be quoted: the byte C3 opens a two-byte UTF-8
    // sequence and "(" cannot continue it, so "Unknown error" takes its place.
    const Case cases[] = {
        {"content", OllamaFake::chat(s("Olá")), s("Olá")},
        {"empty_content", OllamaFake::chat(QString()), QString()},
        {"no_message", HttpReply::json(200, R"({"done":true})"), std::unexpected(LLMError::invalidResponse())},
        {"content_not_text", HttpReply::json(200, R"({"message":{"content":null}})"),
         std::unexpected(LLMError::invalidResponse())},
        {"missing_model_status_and_body", OllamaFake::error(404, s("model \"x\" not found, try pulling it first")),
         std::unexpected(LLMError::api(
             s("Ollama returned status 404: {\"error\":\"model \\\"x\\\" not found, try pulling it first\"}")))},
        {"not_utf8", HttpReply::text(500, "\xc3("), std::unexpected(LLMError::api(s("Ollama returned status 500: Unknown error")))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.enqueue(c.reply);
        EXPECT_EQ(provider().sendRaw(kHi, CancellationToken()), c.expected);
    }
    // JSON cut off in the middle. The check below compares the kind alone, so it does not depend
    // on the wording of the JSON reader.
    fake.enqueue(HttpReply::json(200, "{\"message\":"));
    const LLMResult<QString> cut = provider().sendRaw(kHi, CancellationToken());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, LLMError::Kind::jsonError);

    // The fake's own refusal of a model it does not have.
    const LLMResult<QString> missing = provider(s("mistral")).sendRaw(kHi, CancellationToken());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              s("Ollama returned status 404: {\"error\":\"model \\\"mistral\\\" not found, try pulling it first\"}"));
}

TEST_F(OllamaProviderTest, AStreamHandsOnTheTextSoFarAndStopsAtDone)
{
    // After "done" the body stays open and one more line waits: neither is waited for.
    HttpReply reply = HttpReply::streamed(
        {OllamaFake::line(OllamaFake::chunk(s("A"))), "not json at all\n", "\n", "[1,2]\n",
         OllamaFake::line(OllamaFake::chunk(QString())), OllamaFake::line(QJsonObject{{s("error"), s("")}}),
         OllamaFake::line(OllamaFake::chunk(s("B"))), OllamaFake::line(OllamaFake::chunk(QString(), true)),
         OllamaFake::line(OllamaFake::chunk(s("never")))},
        5ms, "application/x-ndjson");
    // Leaves the response unfinished, so the call can return successfully only by acting on the
    // "done" line.
    reply.endStream = false;
    fake.enqueue(reply);
    QStringList seen;
    const LLMResult<QString> text =
        provider().sendRawStreaming(kHi, [&](const QString &soFar) { seen.append(soFar); }, CancellationToken());
    ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
    // The broken line, the blank line, the array, the empty piece and the empty "error" add
    // nothing and do not fail the stream. "A" and "B" are what remains.
    EXPECT_EQ(*text, s("AB"));
    // The callback gets the text accumulated so far, not the new piece, and an empty piece causes
    // no call: two calls for the whole stream.
    EXPECT_EQ(seen, (QStringList{s("A"), s("AB")}));

    // The fake's own stream, word by word; a stream without pieces is the empty text.
    fake.setReplyText(s("um dois"));
    // The same list collects the next stream, so the texts of the first one have to go.
    seen.clear();
    EXPECT_EQ(provider().sendRawStreaming(kHi, [&](const QString &soFar) { seen.append(soFar); }, CancellationToken()),
              s("um dois"));
    EXPECT_EQ(seen, (QStringList{s("um"), s("um dois")}));
    fake.enqueue(OllamaFake::chatStream({}));
    EXPECT_EQ(provider().sendRawStreaming(kHi, nullptr, CancellationToken()), QString());
}

TEST_F(OllamaProviderTest, AnErrorLineEndsTheStreamAfterWhatWasHandedOn)
{
    fake.setScenario(OllamaFake::Scenario::streamError);
    QStringList seen;
    const LLMResult<QString> text =
        provider().sendRawStreaming(kHi, [&](const QString &soFar) { seen.append(soFar); }, CancellationToken());
    // A non-empty "error" line fails the call, unlike the empty one in the previous test. The
    // message has the prefix "Ollama: " and no status, because the response had already begun as a
    // success.
    EXPECT_EQ(text, std::unexpected(LLMError::api(
                        s("Ollama: an error was encountered while running the model: unexpected EOF"))));
    // Text handed on before the error is not taken back; the caller has seen "Hello" although the
    // call fails.
    EXPECT_EQ(seen, QStringList{s("Hello")});

    // Here the failure comes as the HTTP status itself, so the streamed call reports it in the
    // same form as a whole reply would.
    fake.setScenario(OllamaFake::Scenario::serverError);
    EXPECT_EQ(provider().sendRawStreaming(kHi, nullptr, CancellationToken()),
              std::unexpected(LLMError::api(
                  s("Ollama returned status 500: {\"error\":\"llama runner process has terminated: exit status 2\"}"))));
}

// ---- failures

TEST_F(OllamaProviderTest, AServerThatIsNotThereIsUnavailableButACancellationIsNot)
{
    // Has to exist before the first request, since the log line checked below is written while
    // sending.
    LogCapture log;
    const QString dead = deadAddress();
    const OllamaProvider absent(dead, s("llama3"), false, nullptr, session);
    const LLMError unavailable =
        LLMError::providerUnavailable(s("Ollama at ") + dead + s(". Make sure Ollama is running."));
    EXPECT_EQ(absent.sendRaw(kHi, CancellationToken()), std::unexpected(unavailable));
    EXPECT_EQ(absent.sendRawStreaming(kHi, nullptr, CancellationToken()), std::unexpected(unavailable));
    EXPECT_TRUE(log.contains(s("ai"), s("Sending request to Ollama: ") + dead + s(" with model llama3")));

    LLMSession::Configuration impatient = quick();
    // The server accepts the request and stays silent, so after 200 ms the call gives up. With no
    // reply begun, that counts as an absent server.
    impatient.requestTimeout = 200ms;
    const LLMSession shortSession(impatient);
    const OllamaProvider waiting(fake.baseUrl().toString(), s("qwen2.5-coder:7b"), false, nullptr, shortSession);
    fake.enqueue(HttpReply::hanging());
    const LLMResult<QString> silent = waiting.sendRaw(kHi, CancellationToken());
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().kind, LLMError::Kind::providerUnavailable);

    // A stream that stalls after it began is a network failure while reading, not
    // a missing server.
    HttpReply stalled = OllamaFake::chatStream({s("A")});
    // Takes off the closing piece and leaves the body open: the client gets "A" and then nothing,
    // until the 200 ms run out.
    stalled.pieces.removeLast();
    stalled.endStream = false;
    fake.enqueue(stalled);
    EXPECT_EQ(waiting.sendRawStreaming(kHi, nullptr, CancellationToken()),
              std::unexpected(LLMError::network(TransportFailure::timedOut)));

    // Cancelled while waiting for the whole reply, and between two stream lines.
    fake.enqueue(HttpReply::hanging());
    CancellationToken token;
    // The count is taken when the lambda is created, before the request below goes out, so the
    // thread waits for exactly that request. The token is captured by copy, and cancelling the
    // copy must also cancel the original passed to sendRaw.
    std::thread canceller([&server = fake.server(), token, asked = fake.requestCount() + 1]() mutable {
        (void)server.waitForRequests(asked); // the request is out and unanswered
        token.cancel();
    });
    const LLMResult<QString> whole = provider().sendRaw(kHi, token);
    // Joined before the check, because destroying a thread that is still joinable ends the whole
    // program.
    canceller.join();
    EXPECT_EQ(whole, std::unexpected(LLMError::cancelled()));

    HttpReply endless = OllamaFake::chatStream({s("um"), s(" dois")}, 20ms);
    endless.endStream = false;
    fake.enqueue(endless);
    CancellationToken midStream;
    QStringList seen;
    const LLMResult<QString> streamed = provider().sendRawStreaming(
        kHi,
        [&](const QString &soFar) {
            seen.append(soFar);
            // Cancelling from inside the callback has to take effect before the next piece, sent
            // 20 ms later, is handed on. That is why " dois" is missing from the list below.
            midStream.cancel();
        },
        midStream);
    EXPECT_EQ(streamed, std::unexpected(LLMError::cancelled()));
    EXPECT_EQ(seen, QStringList{s("um")});

    // The count before and after must agree: the refusal of tool calls is decided in the client
    // and costs no request.
    const int before = fake.requestCount();
    const LLMResult<LLMToolResponse> tools = provider().sendWithTools({}, {}, CancellationToken());
    ASSERT_FALSE(tools);
    EXPECT_EQ(tools.error().errorDescription(), s("API error: Tool calling not supported by Ollama"));
    EXPECT_EQ(fake.requestCount(), before);
}

TEST_F(OllamaProviderTest, APasswordInTheAddressIsNeverShown)
{
    LogCapture log;
    QUrl withPassword = QUrl(deadAddress());
    withPassword.setUserName(s("orv"));
    withPassword.setPassword(s("hunter2-secret"));
    // QUrl::toString() keeps the password by default, so the provider really receives it in its
    // address.
    const OllamaProvider absent(withPassword.toString(), s("llama3"), false, nullptr, session);
    const LLMResult<QString> text = absent.sendRaw(kHi, CancellationToken());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, LLMError::Kind::providerUnavailable);
    // The user name and host stay in the message; the password alone is left out.
    EXPECT_TRUE(text.error().message.contains(s("orv@127.0.0.1"))) << text.error().message.toStdString();
    QStringList texts{text.error().errorDescription()};
    for (const LogLine &line : log.lines())
        texts.append(line.message);
    // Looks for the first part of the password, so a shortened or partly masked one would be
    // noticed as well.
    for (const QString &t : std::as_const(texts))
        EXPECT_FALSE(t.contains(s("hunter2"))) << t.toStdString();
}

// ---- plans

TEST_F(OllamaProviderTest, APlanThatCannotBeParsedTwiceStillAnswers)
{
    AgentInput input;
    input.userMessage = s("liste os arquivos");

    // The first reply answers the plan request and the second answers the repair request that
    // follows the failed parse.
    fake.enqueue(OllamaFake::chat(s("not json")));
    fake.enqueue(OllamaFake::chat(kPlan));
    const LLMResult<AgentPlan> repaired = provider(s("qwen2.5-coder:7b"), true).generatePlan(input, CancellationToken());
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->title, s("Listar"));
    // The repair is a new conversation of two messages: the repair prompt and the unparsable reply
    // as the user's text. The original request is not repeated in it.
    EXPECT_EQ(fake.bodies()[1].value(u"messages").toArray(),
              (QJsonArray{QJsonObject{{s("role"), s("system")},
                                      {s("content"), QString::fromLatin1(kPlanRepairSystemPrompt)}},
                          QJsonObject{{s("role"), s("user")}, {s("content"), s("not json")}}}));
    EXPECT_EQ(fake.bodies()[1].value(u"format"), s("json"));

    // Twice unparsable: the text-only plan of the first reply, or of the second when
    // the first was empty.
    fake.enqueue(OllamaFake::chat(s("  Só texto.  ")));
    fake.enqueue(OllamaFake::chat(s("ainda texto")));
    const LLMResult<AgentPlan> fromFirst = provider().generatePlan(input, CancellationToken());
    // Two failed parses still count as success here. The explanation is the first reply with its
    // outer spaces removed, under the fixed title "Resposta".
    ASSERT_TRUE(fromFirst);
    EXPECT_EQ(fromFirst->title, s("Resposta"));
    EXPECT_EQ(fromFirst->explanation, s("Só texto."));

    fake.enqueue(OllamaFake::chat(QString()));
    fake.enqueue(OllamaFake::chat(s("segunda")));
    const LLMResult<AgentPlan> fromSecond = provider().generatePlan(input, CancellationToken());
    ASSERT_TRUE(fromSecond);
    EXPECT_EQ(fromSecond->explanation, s("segunda"));

    // A failing repair request gives its own error.
    fake.enqueue(OllamaFake::chat(s("not json")));
    fake.enqueue(OllamaFake::error(500, s("boom")));
    EXPECT_EQ(provider().generatePlan(input, CancellationToken()),
              std::unexpected(LLMError::api(s("Ollama returned status 500: {\"error\":\"boom\"}"))));
    // Four plans, two requests each: no plan was asked for a third time.
    EXPECT_EQ(fake.requestCount(), 8);
}

} // namespace
