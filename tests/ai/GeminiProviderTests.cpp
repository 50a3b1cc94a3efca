/*
 * Checks how Gemini requests are built, how replies and streams are read, and which error each
 * failure becomes. The provider talks to a local fake server: a test queues replies, makes a
 * blocking call, then looks at the result and at the request the server recorded. Plain and
 * streamed sends go to different endpoints but report failures alike. Plan generation sits on top
 * of them and may send one more request to repair a plan. Queued replies are used in order, so a
 * test with several calls depends on their sequence.
 */
#include "ai/GeminiProvider.h"
#include "ai/ProviderTestSupport.h"
#include "models/AgentInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/fakes/GeminiFake.h"

#include <string_view>
#include <thread>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

const QString kKey = QString::fromLatin1(GeminiFake::kDefaultKey);

class GeminiProviderTest : public ::testing::Test {
protected:
    // JSON mode, model and key are fixed when a provider is built, so a test that needs others
    // builds another one. Each provider made here shares the fixture's fake and session.
    GeminiProvider provider(const QString &model = s("gemini-2.5-flash"), bool jsonMode = false,
                            const QString &key = kKey) const
    {
        return GeminiProvider(key, model, jsonMode, std::make_shared<TinyPrompts>(), fake.baseUrl(), session);
    }

    // Nothing that names the address we sent to or the key.
    void expectNoSecretsIn(const QString &text) const
    {
        // The address is recognised by its "v1beta" path segment and its port, so quoting the
        // request URL in a message is enough to fail.
        EXPECT_FALSE(text.contains(kKey)) << text.toStdString();
        EXPECT_FALSE(text.contains(s("v1beta"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::number(fake.port()))) << text.toStdString();
    }

    // Declared before the session, so the server is still there while the session is destroyed.
    GeminiFake fake;
    LLMSession session{quick()};
};

// ---- request bodies

struct TextBodyCase {
    std::string_view name;
    QList<ChatMessage> messages;
    bool jsonMode;
    // Expected request as JSON text. It is compared as parsed JSON, so line breaks and key order
    // do not matter, but an extra or missing field does.
    std::string_view body;
    friend void PrintTo(const TextBodyCase &c, std::ostream *os) { *os << c.name; }
};

class TextBodies : public GeminiProviderTest, public ::testing::WithParamInterface<TextBodyCase> {};

// Sends the messages without streaming. The fake has to answer with its default text, so a body
// that matches but is refused fails as well.
TEST_P(TextBodies, AreSentAsBuiltAndAcceptedByTheService)
{
    const TextBodyCase &c = GetParam();
    const LLMResult<QString> text = provider(s("gemini-2.5-flash"), c.jsonMode).sendRaw(c.messages, CancellationToken());
    ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
    EXPECT_EQ(*text, s("Hello from the loopback model."));
    ASSERT_EQ(fake.requestCount(), 1);
    EXPECT_EQ(fake.lastBody(), json(c.body));
}

// System messages leave the conversation and become parts of system_instruction in their order,
// even one that comes after a user turn. The other turns stay in contents, with "assistant"
// renamed to "model". If either side would be empty, a single empty text takes its place. JSON
// mode shows up only as responseMimeType.
INSTANTIATE_TEST_SUITE_P(
    Gemini, TextBodies,
    ::testing::Values(
        // Follow-up rounds must keep their context: every turn goes out, in order.
        TextBodyCase{"every_turn_in_order_with_the_assistant_as_model",
                     {{s("system"), s("S")}, {s("user"), s("U1")}, {s("assistant"), s("A")}, {s("user"), s("U2")}},
                     false,
                     R"({"system_instruction":{"parts":[{"text":"S"}]},
                         "contents":[{"role":"user","parts":[{"text":"U1"}]},
                                     {"role":"model","parts":[{"text":"A"}]},
                                     {"role":"user","parts":[{"text":"U2"}]}],
                         "generationConfig":{"temperature":0.3}})"},
        TextBodyCase{"no_system_message_still_sends_an_empty_instruction",
                     {{s("user"), s("Oi")}},
                     false,
                     R"({"system_instruction":{"parts":[{"text":""}]},
                         "contents":[{"role":"user","parts":[{"text":"Oi"}]}],
                         "generationConfig":{"temperature":0.3}})"},
        TextBodyCase{"no_user_message_sends_one_empty_user_turn",
                     {{s("system"), s("S")}},
                     true,
                     R"({"system_instruction":{"parts":[{"text":"S"}]},
                         "contents":[{"role":"user","parts":[{"text":""}]}],
                         "generationConfig":{"temperature":0.3,"responseMimeType":"application/json"}})"},
        TextBodyCase{"each_system_message_is_a_part_of_the_instruction",
                     {{s("system"), s("S1")}, {s("user"), s("U")}, {s("system"), s("S2")}},
                     false,
                     R"({"system_instruction":{"parts":[{"text":"S1"},{"text":"S2"}]},
                         "contents":[{"role":"user","parts":[{"text":"U"}]}],
                         "generationConfig":{"temperature":0.3}})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers both ways an image can go: as inline data in its place between the texts, or as a
// placeholder inside the text.
TEST_F(GeminiProviderTest, ImagesTravelInlineOnlyToModelsWithVision)
{
    const QList<LLMMessage> messages{
        {s("system"), {ContentPart::fromText(s("S")), ContentPart::image(s("image/png"), s("SYS"))}},
        {s("user"), {ContentPart::fromText(s("A")), ContentPart::image(s("image/png"), s("D")), ContentPart::fromText(s("B"))}},
        {s("assistant"), {ContentPart::fromText(s("ok"))}},
    };
    // The system message's image "SYS" is dropped even for a model with vision; only the user's
    // image is sent.
    ASSERT_TRUE(provider(s("gemini-2.5-pro")).sendRaw(messages, CancellationToken()));
    EXPECT_EQ(fake.lastBody(), json(R"({"system_instruction":{"parts":[{"text":"S"}]},
        "contents":[{"role":"user","parts":[{"text":"A"},{"inline_data":{"mime_type":"image/png","data":"D"}},{"text":"B"}]},
                    {"role":"model","parts":[{"text":"ok"}]}],
        "generationConfig":{"temperature":0.3}})"));

    // An unknown model has no vision: every image becomes the placeholder text,
    // the system message's too. (The fake serves any "gemini-" model.)
    ASSERT_TRUE(provider(s("gemini-9-preview")).sendRawStreaming(messages, nullptr, CancellationToken()));
    const QString placeholder = QString::fromUtf16(kImagePlaceholder);
    const QJsonObject body = fake.lastBody();
    EXPECT_EQ(body.value(u"system_instruction").toObject().value(u"parts").toArray().first().toObject().value(u"text"),
              QString(s("S") + placeholder));
    // Without vision the three user parts are joined into one text, with the placeholder where the
    // image stood between "A" and "B".
    EXPECT_EQ(body.value(u"contents").toArray().first().toObject().value(u"parts").toArray(),
              (QJsonArray{QJsonObject{{s("text"), QString(s("A") + placeholder + s("B"))}}}));

    // A message without parts has an empty "parts" array, which the service refuses.
    const GeminiProvider vision = provider(s("gemini-2.5-pro"));
    const QJsonObject empty = vision.buildPartsPayload({{s("user"), {}}});
    EXPECT_EQ(empty.value(u"contents").toArray().first().toObject().value(u"parts").toArray(), QJsonArray());
    // The list type is spelled out because bare braces would fit a ChatMessage with empty content
    // as well as a message without parts.
    const LLMResult<QString> refused = vision.sendRaw(QList<LLMMessage>{{s("user"), {}}}, CancellationToken());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              LLMError::api(s("Invalid request to Gemini. Check your API key and model name.")));
}

// Compares the whole request target, so a key added to the query would show. Streaming differs in
// the method name and in alt=sse, which asks for server-sent events.
TEST_F(GeminiProviderTest, TheKeyTravelsOnlyInItsHeaderAndTheModelIsEscaped)
{
    ASSERT_TRUE(provider().sendRaw({{s("user"), s("hi")}}, CancellationToken()));
    ASSERT_TRUE(provider().sendRawStreaming({{s("user"), s("hi")}}, nullptr, CancellationToken()));
    const QList<HttpRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, QByteArray("/v1beta/models/gemini-2.5-flash:generateContent"));
    EXPECT_EQ(requests[1].target, QByteArray("/v1beta/models/gemini-2.5-flash:streamGenerateContent?alt=sse"));
    for (const HttpRequest &r : requests) {
        EXPECT_EQ(r.method, QByteArray("POST"));
        EXPECT_EQ(r.header("x-goog-api-key"), kKey.toUtf8());
        EXPECT_EQ(r.header("content-type"), QByteArray("application/json"));
        EXPECT_TRUE(r.header("authorization").isEmpty());
    }

    // A model name cannot reach another path or add a query.
    const GeminiProvider odd = provider(s("gemini-x/../../v1/models?key=1#f"));
    // The true selects the streaming endpoint. Nothing is sent yet; this checks the URL as it is
    // built.
    const LLMResult<LLMRequest> request = odd.buildRequest(odd.buildPayload({}), true);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.toEncoded(),
              fake.baseUrl().toEncoded() +
                  "/v1beta/models/gemini-x%2F..%2F..%2Fv1%2Fmodels%3Fkey%3D1%23f:streamGenerateContent?alt=sse");
    // The call is expected to fail, but it still reaches the server, so the next check can show
    // that the escaping survives the trip and is not undone on the way.
    EXPECT_FALSE(odd.sendRaw({{s("user"), s("hi")}}, CancellationToken()));
    EXPECT_TRUE(fake.requests().last().target.startsWith("/v1beta/models/gemini-x%2F..%2F"));
}

// ---- replies and streaming

TEST_F(GeminiProviderTest, TheReplyIsTheFirstPartOfTheFirstCandidate)
{
    struct Case {
        const char *name;
        HttpReply reply;
        LLMResult<QString> expected;
    };
    // Only the first part counts, so "A" and "B" give "A" and not "AB". An empty text is a valid
    // reply, while a missing text, an empty candidate list or a body that is not an object is an
    // invalid response.
    const Case cases[] = {
        {"first_of_two_parts", GeminiFake::generateContent({s("A"), s("B")}), s("A")},
        {"empty_text", GeminiFake::generateContent({QString()}), QString()},
        {"empty_candidates", HttpReply::json(200, R"({"candidates":[]})"),
         std::unexpected(LLMError::invalidResponse())},
        {"part_without_text",
         HttpReply::json(200, R"({"candidates":[{"content":{"parts":[{"inline_data":{}}]}}]})"),
         std::unexpected(LLMError::invalidResponse())},
        {"prompt_blocked_without_candidates",
         HttpReply::json(200, R"({"promptFeedback":{"blockReason":"SAFETY"}})"),
         std::unexpected(LLMError::invalidResponse())},
        {"top_level_array", HttpReply::json(200, "[]"), std::unexpected(LLMError::invalidResponse())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.enqueue(c.reply);
        EXPECT_EQ(provider().sendRaw({{s("user"), s("hi")}}, CancellationToken()), c.expected);
    }
    // Cut off after the colon, so the body is not JSON at all. That is a different kind of error
    // from valid JSON of the wrong shape, and only the kind is compared.
    fake.enqueue(HttpReply::json(200, "{\"candidates\":"));
    const LLMResult<QString> cut = provider().sendRaw({{s("user"), s("hi")}}, CancellationToken());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, LLMError::Kind::jsonError);
}

// The callback gets the whole text so far, not the new piece, and the result equals the last text
// handed on.
TEST_F(GeminiProviderTest, AStreamHandsOnTheTextSoFarEventByEvent)
{
    const QJsonObject noCandidates{{s("usageMetadata"), QJsonObject{{s("totalTokenCount"), 3}}}};
    // Between the two real pieces come lines that must neither add text nor end the stream: a
    // comment, an event name, a data line with no space after the colon, an event without
    // candidates, [DONE] and broken JSON. The last piece arrives after [DONE] and still counts.
    fake.enqueue(HttpReply::streamed(
        {GeminiFake::event(GeminiFake::response({s("Olá")}, QString())),
         ": a comment\r\nevent: message\r\n",
         "data:" + QJsonDocument(GeminiFake::response({s("ignored")})).toJson(QJsonDocument::Compact) + "\n\n",
         GeminiFake::event(noCandidates), "data: [DONE]\n\n", "data: {not json\n\n",
         GeminiFake::event(GeminiFake::response({QString()}, QString())),
         GeminiFake::event(GeminiFake::response({s(", mundo")}))},
        5ms));
    QStringList seen;
    const LLMResult<QString> text = provider().sendRawStreaming(
        {{s("user"), s("hi")}}, [&](const QString &soFar) { seen.append(soFar); }, CancellationToken());
    ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
    EXPECT_EQ(*text, s("Olá, mundo"));
    // The empty event calls again with the same text; the others call not at all.
    EXPECT_EQ(seen, (QStringList{s("Olá"), s("Olá"), s("Olá, mundo")}));

    // The fake's own stream, word by word.
    fake.setReplyText(s("um dois três"));
    // Cleared because the callback below appends to the same list.
    seen.clear();
    const LLMResult<QString> own = provider().sendRawStreaming(
        {{s("user"), s("hi")}}, [&](const QString &soFar) { seen.append(soFar); }, CancellationToken());
    EXPECT_EQ(own, s("um dois três"));
    EXPECT_EQ(seen, (QStringList{s("um"), s("um dois"), s("um dois três")}));

    // Events without text give the empty text, not an error.
    fake.enqueue(HttpReply::streamed({GeminiFake::event(noCandidates)}, 0ms));
    EXPECT_EQ(provider().sendRawStreaming({{s("user"), s("hi")}}, nullptr, CancellationToken()), QString());
}

// ---- failures

TEST_F(GeminiProviderTest, EachFailureComesBackAsItsError)
{
    struct Case {
        const char *name;
        HttpReply reply;
        LLMError expected;
    };
    // A 400 gets a fixed text and the service's own message is not passed on. Other statuses quote
    // the body, and one that is not valid UTF-8 is reported as "Unknown error".
    const Case cases[] = {
        {"bad_request_has_a_fixed_text",
         GeminiFake::error(400, s("API key not valid. Please pass a valid API key."), s("INVALID_ARGUMENT")),
         LLMError::api(s("Invalid request to Gemini. Check your API key and model name."))},
        {"forbidden_quotes_the_body", HttpReply::text(403, "denied"),
         LLMError::api(s("Gemini returned status 403: denied"))},
        {"not_utf8", HttpReply::text(503, "\xff\xfe"), LLMError::api(s("Gemini returned status 503: Unknown error"))},
    };
    for (const Case &c : cases) {
        // Each reply is queued again for the streamed call, which must give the same error as the
        // plain one.
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stream ? " streamed" : ""));
            fake.enqueue(c.reply);
            const LLMResult<QString> text =
                stream ? provider().sendRawStreaming({{s("user"), s("hi")}}, nullptr, CancellationToken())
                       : provider().sendRaw({{s("user"), s("hi")}}, CancellationToken());
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), c.expected);
        }
    }

    // The fake's own documented error bodies pass through with their status.
    fake.setScenario(GeminiFake::Scenario::rateLimited);
    const LLMResult<QString> limited = provider().sendRaw({{s("user"), s("hi")}}, CancellationToken());
    ASSERT_FALSE(limited);
    EXPECT_TRUE(limited.error().message.startsWith(s("Gemini returned status 429: {")));
    EXPECT_TRUE(limited.error().message.contains(s("RESOURCE_EXHAUSTED")));

    // The calls from here on are settled without asking the fake, so its count must not move: an
    // empty key, an unusable address and tool calling, which this provider refuses.
    const int before = fake.requestCount();
    EXPECT_EQ(provider(s("gemini-2.5-flash"), false, QString()).sendRaw({{s("user"), s("hi")}}, CancellationToken()),
              std::unexpected(LLMError::missingAPIKey()));
    // The prompt source may be null here, because a plain or streamed send does not ask for a
    // plan.
    EXPECT_EQ(GeminiProvider(kKey, s("gemini-2.5-flash"), false, nullptr, QUrl(s("not a url")), session)
                  .sendRawStreaming({{s("user"), s("hi")}}, nullptr, CancellationToken()),
              std::unexpected(LLMError::invalidURL()));
    const LLMResult<LLMToolResponse> tools = provider().sendWithTools({}, {}, CancellationToken());
    ASSERT_FALSE(tools);
    EXPECT_EQ(tools.error().errorDescription(), s("API error: Tool calling not supported by Gemini"));
    EXPECT_FALSE(provider().supportsToolCalling());
    EXPECT_EQ(fake.requestCount(), before);
}

TEST_F(GeminiProviderTest, TransportFailuresTimeOutsAndCancellationKeepTheirKind)
{
    // Listening for a moment yields a free port and closing it leaves nobody there, so connecting
    // is refused. The port has to be read before close(), since a server that is not listening
    // reports 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nobody(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    const GeminiProvider unreachable(kKey, s("gemini-2.5-flash"), false, nullptr, nobody, session);
    EXPECT_EQ(unreachable.sendRaw({{s("user"), s("hi")}}, CancellationToken()),
              std::unexpected(LLMError::network(TransportFailure::cannotConnect)));

    LLMSession::Configuration impatient = quick();
    // Set on a separate session, so the short limit does not cut off the calls further down that
    // use the fixture's session.
    impatient.requestTimeout = 200ms;
    const LLMSession shortSession(impatient);
    const GeminiProvider waiting(kKey, s("gemini-2.5-flash"), false, nullptr, fake.baseUrl(), shortSession);
    fake.enqueue(HttpReply::hanging());
    EXPECT_EQ(waiting.sendRaw({{s("user"), s("hi")}}, CancellationToken()),
              std::unexpected(LLMError::network(TransportFailure::timedOut)));

    // Cancelled between two events: the text already handed on stays with the
    // caller, the call ends as cancelled.
    HttpReply endless = GeminiFake::stream({s("um"), s(" dois")}, 20ms);
    // The server keeps the stream open after the last piece, so the call can end here only through
    // the cancellation.
    endless.endStream = false;
    fake.enqueue(endless);
    CancellationToken token;
    QStringList seen;
    const LLMResult<QString> streamed = provider().sendRawStreaming(
        {{s("user"), s("hi")}},
        [&](const QString &soFar) {
            seen.append(soFar);
            // Cancelled from within the callback on the first piece. The second, due 20 ms later,
            // must not be handed on, and the result is an error rather than the partial text.
            token.cancel();
        },
        token);
    EXPECT_EQ(streamed, std::unexpected(LLMError::cancelled()));
    EXPECT_EQ(seen, QStringList{s("um")});

    fake.enqueue(HttpReply::hanging());
    // Copied into the thread below; cancelling the copy must stop the call that was given this
    // one, so copies have to share their state.
    CancellationToken later;
    // The awaited count is worked out here, before the request is sent. Computed inside the
    // thread, it could already include that request and wait for one that never comes.
    std::thread canceller([&server = fake.server(), later, asked = fake.requestCount() + 1]() mutable {
        (void)server.waitForRequests(asked); // the request is out and unanswered
        later.cancel();
    });
    const LLMResult<QString> whole = provider().sendRaw({{s("user"), s("hi")}}, later);
    // Joined before the check, because destroying a std::thread that was not joined ends the
    // program, and the thread still uses the fake's server.
    canceller.join();
    EXPECT_EQ(whole, std::unexpected(LLMError::cancelled()));
}

// Collects texts from a quoted key, a refused connection and a successful stream, then searches
// them together for the key and the address.
TEST_F(GeminiProviderTest, TheKeyAndTheAddressReachNoErrorTextAndNoLogLine)
{
    // Created first, so the log lines of the failing calls are captured too.
    LogCapture log;
    QStringList texts;
    // A server that quotes the key back in its error body.
    fake.enqueue(HttpReply::text(403, "key " + kKey.toUtf8() + " is suspended"));
    const LLMResult<QString> quoted = provider().sendRaw({{s("user"), s("hi")}}, CancellationToken());
    ASSERT_FALSE(quoted);
    EXPECT_EQ(quoted.error().message, s("Gemini returned status 403: key [oculto] is suspended"));
    texts.append(quoted.error().errorDescription());

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nobody(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    // A refused connection is tried because a transport error is where the address could slip into
    // the text.
    const LLMResult<QString> refused = GeminiProvider(kKey, s("gemini-2.5-flash"), false, nullptr, nobody, session)
                                           .sendRawStreaming({{s("user"), s("hi")}}, nullptr, CancellationToken());
    ASSERT_FALSE(refused);
    texts.append(refused.error().errorDescription());

    ASSERT_TRUE(provider().sendRawStreaming({{s("user"), s("hi")}}, nullptr, CancellationToken()));
    // These two lines show that the provider's logging was captured; without them the search below
    // could pass on an empty log.
    EXPECT_TRUE(log.contains(s("ai"), s("Sending streaming request to Gemini with model gemini-2.5-flash")));
    EXPECT_TRUE(log.contains(s("ai"), s("Gemini streaming response complete")));
    for (const LogLine &line : log.lines())
        texts.append(line.message);
    for (const QString &text : std::as_const(texts))
        expectNoSecretsIn(text);
}

// ---- plans

TEST_F(GeminiProviderTest, APlanThatDoesNotParseIsRepairedOnce)
{
    // Longer than the 2000 characters that a repair request quotes, so the cut shows up in the
    // second body.
    const QString broken = QString(2500, u'x');
    fake.enqueue(GeminiFake::generateContent({broken}));
    // Answers the repair request, which is the second one sent for the same generatePlan() call.
    fake.enqueue(GeminiFake::generateContent({kPlan}));
    AgentInput input;
    input.userMessage = s("liste os arquivos");
    const LLMResult<AgentPlan> plan = provider(s("gemini-2.5-flash"), true).generatePlan(input, CancellationToken());
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->title, s("Listar"));
    ASSERT_EQ(fake.requestCount(), 2);
    // The first request carries the user's message unchanged as its only user text.
    EXPECT_EQ(fake.bodies()[0].value(u"contents").toArray().first().toObject().value(u"parts"),
              (QJsonArray{QJsonObject{{s("text"), s("liste os arquivos")}}}));
    // The repair is a conversation of its own: its own system prompt and one user turn with the
    // first 2000 of the 2500 characters. The user's original request is not repeated.
    const QJsonObject repair = fake.bodies()[1];
    EXPECT_EQ(repair.value(u"system_instruction").toObject().value(u"parts"),
              (QJsonArray{QJsonObject{{s("text"), QString::fromLatin1(kPlanRepairSystemPrompt)}}}));
    EXPECT_EQ(repair.value(u"contents").toArray(),
              (QJsonArray{QJsonObject{{s("role"), s("user")},
                                      {s("parts"), QJsonArray{QJsonObject{{s("text"), QString(2000, u'x')}}}}}}));
    // The repair keeps the provider's JSON mode, which was switched on when this one was built.
    EXPECT_EQ(repair.value(u"generationConfig").toObject().value(u"responseMimeType"), s("application/json"));

    // Twice unparsable: the first parse's error.
    fake.enqueue(GeminiFake::generateContent({s("no plan here")}));
    fake.enqueue(GeminiFake::generateContent({s("still none")}));
    const LLMResult<AgentPlan> failed = provider().generatePlan(input, CancellationToken());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, LLMError::Kind::parsingError);
    EXPECT_TRUE(failed.error().message.startsWith(s("Could not extract a valid plan.")));

    // A failing repair request gives its own error.
    fake.enqueue(GeminiFake::generateContent({s("no plan here")}));
    // The repair's HTTP error replaces the parse error that led to it, so the caller sees the
    // failure that came last.
    fake.enqueue(HttpReply::text(500, "down"));
    EXPECT_EQ(provider().generatePlan(input, CancellationToken()),
              std::unexpected(LLMError::api(s("Gemini returned status 500: down"))));
    // Three plans at two requests each: no case tries a second repair.
    EXPECT_EQ(fake.requestCount(), 6);
}

} // namespace
