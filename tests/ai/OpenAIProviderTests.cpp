/*
 * Checks the OpenAI client over loopback HTTP, from the JSON it sends to the texts, errors, plans
 * and tool calls it returns. Two roads run through the tests: chat completions, which can stream,
 * and the Responses interface, which answers in one piece; the model name picks between them.
 * Larger tables of cases drive parametrised suites, where a case holds its input and its expected
 * outcome. Replies queued on the fake are used in order, one per request, and without them its
 * scenario decides. Failure tests also search error texts for the key and the address.
 */
#include "ai/OpenAIProvider.h"
#include "ai/ProviderTestSupport.h"
#include "models/AgentInput.h"
#include "models/JSONPlanParser.h"
#include "platform/Graphemes.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/fakes/OpenAIFake.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>
#include <variant>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

// Exact equality, reported by the texts the errors show.
::testing::AssertionResult sameError(const LLMError &actual, const LLMError &expected)
{
    // The full values decide, not the texts: two errors that read alike but differ in kind are
    // still unequal, which is why the failure message prints the kinds too.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got \"" << actual.errorDescription().toStdString() << "\" (kind " << int(actual.kind)
           << "), expected \"" << expected.errorDescription().toStdString() << "\" (kind "
           << int(expected.kind) << ")";
}

// The value a case expects (reply text or tool response), or its error.
template <typename T>
void expectOutcome(const LLMResult<T> &actual, const std::variant<T, LLMError> &expected)
{
    // The alternative held by the variant says whether success or failure is expected. The
    // assertions guard the reads after them: a result without a value must not be dereferenced,
    // and error() may be read only when there is no value. A failed assertion leaves this helper,
    // not the calling test.
    if (const T *value = std::get_if<T>(&expected)) {
        ASSERT_TRUE(actual) << actual.error().errorDescription().toStdString();
        EXPECT_EQ(*actual, *value);
    } else {
        ASSERT_FALSE(actual);
        EXPECT_TRUE(sameError(actual.error(), std::get<LLMError>(expected)));
    }
}

// The key the fake accepts. A request with a different one is answered as unauthorized.
const QString kOpenAIKey = QString::fromLatin1(OpenAIFake::kDefaultKey);

// The system text contains the word "json" for a reason: in JSON mode the fake refuses a
// conversation that does not mention it, as a later test shows.
const QList<ChatMessage> kMessages = {{QStringLiteral("system"), QStringLiteral("Answer in json.")},
                                      {QStringLiteral("user"), QStringLiteral("Olá")}};
// The same conversation in wire form. It has to change together with kMessages, because the body
// checks compare one with the other.
constexpr std::string_view kMessagesJson =
    R"([{"role":"system","content":"Answer in json."},{"role":"user","content":"Olá"}])";

class OpenAIProviderTest : public ::testing::Test {
protected:
    // Tests vary the model, JSON mode and key through this helper. Those that need another
    // endpoint or other session limits build the provider themselves.
    OpenAIProvider provider(const QString &model, bool jsonMode = false, const QString &key = kOpenAIKey) const
    {
        return OpenAIProvider(key, model, jsonMode, std::make_shared<TinyPrompts>(), fake.endpoint(),
                              session);
    }

    // Nothing that names where we sent it or with which key.
    void expectNoSecretsIn(const QString &text) const
    {
        // The port is searched for on its own as well, so an error that drops the host but keeps
        // the port would still be caught.
        EXPECT_FALSE(text.contains(kOpenAIKey)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("127.0.0.1"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::number(fake.port()))) << text.toStdString();
    }

    OpenAIFake fake;
    LLMSession session{quick()};
};

// ---- request bodies

enum class Operation { sendRaw, sendRawStreaming };

// One expected request: the operation and model that cause it, and the path, body and timeout it
// should have.
struct BodyCase {
    std::string_view name;
    Operation operation;
    QString model;
    bool jsonMode;
    QByteArray path;
    std::string_view body; // without "messages" or "input", which carry kMessagesJson
    int timeoutSeconds;
    // Lets GoogleTest show the case by its name instead of dumping the bytes of the structure.
    friend void PrintTo(const BodyCase &c, std::ostream *os) { *os << c.name; }
};

class RequestBodies : public OpenAIProviderTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RequestBodies, CarryExactlyTheKeysOfTheirOperationAndModel)
{
    const BodyCase &c = GetParam();
    const OpenAIProvider client = provider(c.model, c.jsonMode);
    QStringList seen;
    // Both operations return the same type, so a single set of checks covers them.
    const LLMResult<QString> text =
        c.operation == Operation::sendRaw
            ? client.sendRaw(kMessages, CancellationToken())
            : client.sendRawStreaming(
                  kMessages, [&](const QString &t) { seen.append(t); }, CancellationToken());
    ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
    // The fake's standard answer. It has to come back identical from both interfaces, whole or
    // streamed.
    EXPECT_EQ(*text, QStringLiteral("Hello from the loopback model."));
    if (c.operation == Operation::sendRawStreaming) {
        // The Responses road does not stream: one call with the whole reply.
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), *text);
        // Compares two truth values, so it checks both directions: a Responses model makes exactly
        // one call, and a chat model has to make more than one.
        EXPECT_EQ(seen.size() == 1, c.path.endsWith("responses"));
    }

    // Guards the use of the first recorded request and shows that a call costs one exchange.
    ASSERT_EQ(fake.requestCount(), 1);
    const HttpRequest request = fake.requests().first();
    EXPECT_EQ(request.path(), c.path);
    EXPECT_EQ(request.header("authorization"), "Bearer " + kOpenAIKey.toUtf8());
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    QJsonObject expected = json(c.body);
    // The conversation travels under "input" on the Responses road and under "messages" on the
    // other, so the expected object gets it under the key that fits the path.
    expected.insert(c.path.endsWith("responses") ? QStringLiteral("input") : QStringLiteral("messages"),
                    jsonArray(kMessagesJson));
    // Compares whole objects: a key that the case does not list, such as a stray "stream", fails
    // the test just as a missing one does.
    EXPECT_EQ(fake.lastBody(), expected);

    // The timeout cannot be seen on the server side, so the request is built a second time to read
    // it. Building sends nothing.
    const LLMResult<LLMRequest> built =
        client.buildRequest(jsonArray(kMessagesJson), c.operation == Operation::sendRawStreaming);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->timeout, std::chrono::seconds(c.timeoutSeconds));
}

// The cases show how the model and the operation decide the body. For gpt-5.5 a whole reply asks
// for medium effort and 300 seconds, while a stream asks for low effort and 600. Responses models
// keep medium effort and 600 seconds for both operations, and their body has no "stream" key. JSON
// mode is written as "response_format" on chat completions but as "text.format" on Responses. The
// case names become test names, so they may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    OpenAI, RequestBodies,
    ::testing::Values(
        BodyCase{"plain_model", Operation::sendRaw, "gpt-4o", false, "/v1/chat/completions",
                 R"({"model":"gpt-4o"})", 300},
        BodyCase{"json_mode_asks_for_an_object_even_where_the_table_says_nothing", Operation::sendRaw,
                 "gpt-6", true, "/v1/chat/completions",
                 R"({"model":"gpt-6","response_format":{"type":"json_object"}})", 300},
        BodyCase{"reasoning_model_whole_reply_thinks_medium", Operation::sendRaw, "gpt-5.5", false,
                 "/v1/chat/completions", R"({"model":"gpt-5.5","reasoning_effort":"medium"})", 300},
        BodyCase{"reasoning_model_streamed_thinks_low_and_waits_longer", Operation::sendRawStreaming,
                 "gpt-5.5", true, "/v1/chat/completions",
                 R"({"model":"gpt-5.5","reasoning_effort":"low","response_format":{"type":"json_object"},
                     "stream":true,"stream_options":{"include_usage":true}})",
                 600},
        BodyCase{"plain_model_streamed", Operation::sendRawStreaming, "gpt-4o", false, "/v1/chat/completions",
                 R"({"model":"gpt-4o","stream":true,"stream_options":{"include_usage":true}})", 300},
        BodyCase{
            "responses_model_whole_reply", Operation::sendRaw, "gpt-5.5-pro", true, "/v1/responses",
            R"({"model":"gpt-5.5-pro","text":{"format":{"type":"json_object"}},"reasoning":{"effort":"medium"}})",
            600},
        BodyCase{"responses_model_streamed_is_the_same_single_exchange", Operation::sendRawStreaming,
                 "gpt-5.3-codex", false, "/v1/responses",
                 R"({"model":"gpt-5.3-codex","reasoning":{"effort":"medium"}})", 600}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- messages with images

TEST_F(OpenAIProviderTest, ImagesTravelInEachInterfacesOwnFormOrAsThePlaceholder)
{
    // Covers a user and an assistant message with images and a system message of two texts. The
    // last one has no image, so its parts are joined into the plain string "só texto" in every
    // form below.
    const QList<LLMMessage> parts = {
        {QStringLiteral("user"),
         {ContentPart::fromText(QStringLiteral("A")),
          ContentPart::image(QStringLiteral("image/png"), QStringLiteral("QUJD")),
          ContentPart::fromText(QStringLiteral("B"))}},
        {QStringLiteral("assistant"),
         {ContentPart::fromText(QStringLiteral("C")),
          ContentPart::image(QStringLiteral("image/jpeg"), QStringLiteral("RA=="))}},
        {QStringLiteral("system"),
         {ContentPart::fromText(QStringLiteral("só ")), ContentPart::fromText(QStringLiteral("texto"))}},
    };
    // The same parts give three forms. Chat completions wraps the data address in an object under
    // "image_url"; Responses takes it as a plain string and names the text by author, "input_text"
    // for the user and "output_text" for the assistant. A model without vision gets one string per
    // message, where the placeholder brings its own line breaks: "A" and "B" end up on lines of
    // their own.
    const struct {
        const char *name;
        QString model;
        bool streamed;
        std::string_view input;
    } cases[] = {
        {"chat_completions", QStringLiteral("gpt-4o"), false,
         R"([{"role":"user","content":[{"type":"text","text":"A"},
                                       {"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}},
                                       {"type":"text","text":"B"}]},
             {"role":"assistant","content":[{"type":"text","text":"C"},
                                            {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,RA=="}}]},
             {"role":"system","content":"só texto"}])"},
        {"chat_completions_streamed", QStringLiteral("gpt-4o"), true,
         R"([{"role":"user","content":[{"type":"text","text":"A"},
                                       {"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}},
                                       {"type":"text","text":"B"}]},
             {"role":"assistant","content":[{"type":"text","text":"C"},
                                            {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,RA=="}}]},
             {"role":"system","content":"só texto"}])"},
        {"responses_types_text_by_author", QStringLiteral("gpt-5.4-pro"), true,
         R"([{"role":"user","content":[{"type":"input_text","text":"A"},
                                       {"type":"input_image","image_url":"data:image/png;base64,QUJD"},
                                       {"type":"input_text","text":"B"}]},
             {"role":"assistant","content":[{"type":"output_text","text":"C"},
                                            {"type":"input_image","image_url":"data:image/jpeg;base64,RA=="}]},
             {"role":"system","content":"só texto"}])"},
        {"model_without_vision_gets_the_placeholder", QStringLiteral("gpt-6"), false,
         R"([{"role":"user","content":"A\n[imagem anexada — este modelo não suporta análise de imagem]\nB"},
             {"role":"assistant","content":"C\n[imagem anexada — este modelo não suporta análise de imagem]\n"},
             {"role":"system","content":"só texto"}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const OpenAIProvider client = provider(c.model);
        // The empty callback has to be accepted: a caller may stream without listening.
        const auto text = c.streamed ? client.sendRawStreaming(parts, {}, CancellationToken())
                                     : client.sendRaw(parts, CancellationToken());
        ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
        const QJsonObject body = fake.lastBody();
        // The key that is present tells which interface was used, so the table does not need to
        // name it.
        EXPECT_EQ(body.contains(u"input") ? body.value(u"input").toArray()
                                          : body.value(u"messages").toArray(),
                  jsonArray(c.input));
    }
}

// ---- streaming

TEST_F(OpenAIProviderTest, StreamedPiecesReachTheCallbackInOrderAsTheTextSoFar)
{
    // The pieces are sent 20 ms apart. The last one holds an emoji, four bytes in UTF-8, which has
    // to come through intact.
    fake.enqueue(OpenAIFake::chatStream(
        {QStringLiteral("Olá"), QStringLiteral(", "), QStringLiteral("mundo 🌍")}, 20ms));
    QStringList seen;
    const auto text = provider(QStringLiteral("gpt-4o"))
                          .sendRawStreaming(
                              kMessages, [&](const QString &t) { seen.append(t); }, CancellationToken());
    ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
    EXPECT_EQ(*text, QStringLiteral("Olá, mundo 🌍"));
    // Three pieces, three calls, each with everything received so far, so the last call equals the
    // returned text.
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("Olá"), QStringLiteral("Olá, "), QStringLiteral("Olá, mundo 🌍")}));
}

// Builds one stream event with a text piece. The finish reason is null unless given, which is how
// a piece in the middle of a stream looks.
QByteArray content(const char *piece, const QJsonValue &finish = QJsonValue::Null)
{
    return OpenAIFake::event(
        OpenAIFake::chunk({{QStringLiteral("content"), QString::fromUtf8(piece)}}, finish));
}

// The wire field holds raw bytes, not parsed events, so a case can include malformed lines,
// comments and unusual line endings.
struct StreamCase {
    std::string_view name;
    QList<QByteArray> wire;
    QStringList seen;
    std::variant<QString, LLMError> outcome;
    friend void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }
};

class StreamEvents : public OpenAIProviderTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamEvents, AreReadAsTheServiceMeansThem)
{
    const StreamCase &c = GetParam();
    // Each wire entry goes out as a piece of its own, 5 ms after the one before, so the reader has
    // to put events together across several arrivals.
    HttpReply reply = HttpReply::streamed(c.wire, 5ms);
    fake.enqueue(reply);
    QStringList seen;
    const auto text = provider(QStringLiteral("gpt-4o"))
                          .sendRawStreaming(
                              kMessages, [&](const QString &t) { seen.append(t); }, CancellationToken());
    // Checked before the outcome and also for failing cases, since a stream may hand on text and
    // fail afterwards.
    EXPECT_EQ(seen, c.seen);
    expectOutcome(text, c.outcome);
}

// The finish reason "stop" ends the stream, but the text in the same event still counts: "A" is
// kept and "B" is not read. "length" does not end it, so "A" and "B" give "AB". An event without a
// delta is passed over together with its finish reason. The end mark is recognised as "data:
// [DONE]" with the space. A stream with empty pieces alone is an invalid response, while one that
// breaks off after "A" without an end mark succeeds with "A".
INSTANTIATE_TEST_SUITE_P(
    OpenAI, StreamEvents,
    ::testing::Values(
        StreamCase{"stop_ends_the_stream_after_its_own_content",
                   {content("A", QStringLiteral("stop")), content("B"), "data: [DONE]\n\n"},
                   {QStringLiteral("A")},
                   QStringLiteral("A")},
        StreamCase{"done_without_the_space_is_not_the_end",
                   {content("A"), "data:[DONE]\n\n", content("B")},
                   {QStringLiteral("A"), QStringLiteral("AB")},
                   QStringLiteral("AB")},
        StreamCase{"an_event_without_delta_is_skipped_finish_reason_and_all",
                   {content("A"),
                    R"(data: {"choices":[{"index":0,"finish_reason":"stop"}]})"
                    "\n\n",
                    content("B"), "data: [DONE]\n\n"},
                   {QStringLiteral("A"), QStringLiteral("AB")},
                   QStringLiteral("AB")},
        StreamCase{"comments_event_names_crlf_and_broken_payloads_pass_by",
                   {": keep-alive\r\n\r\nevent: delta\r\n", content("A").replace("\n\n", "\r\n\r\n"),
                    "data: {not json\n\n", "data: []\n\n",
                    R"(data: {"choices":[],"usage":{"total_tokens":3}})"
                    "\n\n",
                    "data: [DONE]\n\n"},
                   {QStringLiteral("A")},
                   QStringLiteral("A")},
        StreamCase{"other_finish_reasons_go_on",
                   {content("A", QStringLiteral("length")), content("B"), "data: [DONE]\n\n"},
                   {QStringLiteral("A"), QStringLiteral("AB")},
                   QStringLiteral("AB")},
        StreamCase{"a_refusal_fails_the_request",
                   {OpenAIFake::event(OpenAIFake::chunk({{QStringLiteral("refusal"),
                                                          QStringLiteral("I can't help.")}})),
                    "data: [DONE]\n\n"},
                   {},
                   LLMError::api(QStringLiteral("Model refused request: I can't help."))},
        StreamCase{"only_empty_deltas_is_no_reply",
                   {content(""), OpenAIFake::event(OpenAIFake::chunk({}, QStringLiteral("stop")))},
                   {},
                   LLMError::invalidResponse()},
        StreamCase{"a_body_that_ends_without_done_keeps_what_came",
                   {content("A")},
                   {QStringLiteral("A")},
                   QStringLiteral("A")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenAIProviderTest, StreamedTextIsHeldToTheSizeOfAWholeReply)
{
    LLMSession::Configuration small = quick();
    // The limit applies to the collected text. "abc" takes 3 of the 5 bytes and is handed on;
    // "def" would make 6, so the call fails there. The event lines around the pieces are longer
    // than 5 bytes themselves and evidently do not count.
    small.maxBodyBytes = 5;
    const LLMSession tight(small);
    fake.enqueue(OpenAIFake::chatStream({QStringLiteral("abc"), QStringLiteral("def")}));
    // Built by hand because the fixture's helper passes its own session, which has the ordinary
    // limit.
    const OpenAIProvider client(kOpenAIKey, QStringLiteral("gpt-4o"), false, std::make_shared<TinyPrompts>(),
                                fake.endpoint(), tight);
    QStringList seen;
    const auto text = client.sendRawStreaming(
        kMessages, [&](const QString &t) { seen.append(t); }, CancellationToken());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, LLMError::Kind::responseTooLarge);
    // The piece that crosses the limit must not reach the callback.
    EXPECT_EQ(seen, QStringList{QStringLiteral("abc")});
}

// ---- failures

struct FailureCase {
    // The outcome may also be a text, for replies that look like failures but are accepted, such
    // as empty content.
    std::string_view name;
    HttpReply reply;
    std::variant<QString, LLMError> outcome;
    bool streamedToo = true; // also holds for a streamed request
    friend void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }
};

class ReplyMapping : public OpenAIProviderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplyMapping, GivesTheSameAnswerWholeOrStreamed)
{
    const FailureCase &c = GetParam();
    // Set up before the loop so that it gathers the log lines of both passes for the search at the
    // end.
    LogCapture logs;
    for (const bool streamed : {false, true}) {
        // The cases marked false answer with status 200 and a plain JSON or text body, which a
        // streamed request does not read as one reply.
        if (streamed && !c.streamedToo)
            continue;
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        // Queued inside the loop because each request uses up one reply.
        fake.enqueue(c.reply);
        const OpenAIProvider client = provider(QStringLiteral("gpt-4o"));
        const auto text = streamed ? client.sendRawStreaming(kMessages, {}, CancellationToken())
                                   : client.sendRaw(kMessages, CancellationToken());
        if (const QString *expected = std::get_if<QString>(&c.outcome)) {
            ASSERT_TRUE(text) << text.error().errorDescription().toStdString();
            EXPECT_EQ(*text, *expected);
            // A successful result has no error to compare or search.
            continue;
        }
        ASSERT_FALSE(text);
        EXPECT_TRUE(sameError(text.error(), std::get<LLMError>(c.outcome)));
        expectNoSecretsIn(text.error().errorDescription());
    }
    // The log is held to the same rule as the error texts, for successful cases too.
    for (const LogLine &line : logs.lines())
        expectNoSecretsIn(line.message);
}

// One constant serves as the reply and as the expected quotation, so the two match byte for byte.
const QByteArray kRateLimitBody =
    R"({"error":{"code":"rate_limit_exceeded","message":"Rate limit reached","param":null,"type":"requests"}})";

// Status 401 is reported as a missing key whatever the body says; the other error statuses quote
// the status and the body. Two bodies are not quoted as they came: bytes that are not UTF-8 become
// "Unknown error", and our own key is replaced with "[oculto]" inside the quoted text. With status
// 200 an empty content is a valid empty reply, but null content, an empty list of choices or a
// choice that is not an object is an invalid response.
INSTANTIATE_TEST_SUITE_P(
    OpenAI, ReplyMapping,
    ::testing::Values(
        FailureCase{"unauthorized_reads_as_a_missing_key",
                    OpenAIFake::error(401, QStringLiteral("Incorrect API key provided: sk-***789."),
                                      QStringLiteral("invalid_request_error"),
                                      QStringLiteral("invalid_api_key")),
                    LLMError::missingAPIKey()},
        FailureCase{"rate_limit_quotes_status_and_body", HttpReply::json(429, kRateLimitBody),
                    LLMError::api(QStringLiteral("OpenAI returned status 429: ") +
                                  QString::fromUtf8(kRateLimitBody))},
        FailureCase{"server_error_quotes_status_and_body", HttpReply::text(500, "upstream died"),
                    LLMError::api(QStringLiteral("OpenAI returned status 500: upstream died"))},
        FailureCase{"a_body_that_is_not_utf8", HttpReply::text(502, "\xff\xfe"),
                    LLMError::api(QStringLiteral("OpenAI returned status 502: Unknown error"))},
        FailureCase{"a_server_quoting_our_key_back_does_not_show_it",
                    HttpReply::text(400, "bad key " + kOpenAIKey.toUtf8() + " here"),
                    LLMError::api(QStringLiteral("OpenAI returned status 400: bad key [oculto] here"))},
        FailureCase{"content_may_be_empty", OpenAIFake::chatCompletion(QString()), QString(), false},
        FailureCase{"null_content_is_no_reply", OpenAIFake::chatCompletion(QJsonValue::Null),
                    LLMError::invalidResponse(), false},
        FailureCase{"no_choices_is_no_reply", HttpReply::json(200, R"({"choices":[]})"),
                    LLMError::invalidResponse(), false},
        FailureCase{"a_choice_that_is_not_an_object", HttpReply::json(200, R"({"choices":["x"]})"),
                    LLMError::invalidResponse(), false},
        FailureCase{"a_body_that_is_not_json_is_the_readers_error", HttpReply::json(200, "<html>"),
                    LLMError::json(QStringLiteral("illegal value at offset 1")), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenAIProviderTest, TheFakesOwnRefusalsComeBackAsApiErrors)
{
    // jsonMode without the word JSON in the messages: the service refuses the body.
    const auto text = provider(QStringLiteral("gpt-4o"), true)
                          .sendRaw({{QStringLiteral("user"), QStringLiteral("Olá")}}, CancellationToken());
    ASSERT_FALSE(text);
    // Kind and beginning are enough here, because the rest of the message is the fake's own
    // wording.
    EXPECT_EQ(text.error().kind, LLMError::Kind::apiError);
    EXPECT_TRUE(text.error().message.startsWith(QStringLiteral("OpenAI returned status 400: {\"error\":")))
        << text.error().message.toStdString();

    // A scenario stays in force until it is changed, unlike a queued reply, which serves one
    // request. It is therefore set back to ok before the next check.
    fake.setScenario(OpenAIFake::Scenario::rateLimited);
    // A Responses model this time, so the same form of status error is checked on the second road
    // as well.
    const auto limited = provider(QStringLiteral("gpt-5.5-pro")).sendRaw(kMessages, CancellationToken());
    ASSERT_FALSE(limited);
    EXPECT_TRUE(limited.error().message.startsWith(QStringLiteral("OpenAI returned status 429: ")));

    fake.setScenario(OpenAIFake::Scenario::ok);
    const auto wrongKey = provider(QStringLiteral("gpt-4o"), false, QStringLiteral("sk-wrong-key-000000"))
                              .sendRawStreaming(kMessages, {}, CancellationToken());
    ASSERT_FALSE(wrongKey);
    // A rejected key and an absent key give the caller the same error.
    EXPECT_TRUE(sameError(wrongKey.error(), LLMError::missingAPIKey()));
}

TEST_F(OpenAIProviderTest, NothingIsSentWithoutAKeyOrAUsableEndpoint)
{
    // An empty key is caught in the client. The request count further down confirms that none of
    // the three operations reached the server.
    const auto noKey = provider(QStringLiteral("gpt-4o"), false, QString());
    EXPECT_TRUE(sameError(noKey.sendRaw(kMessages, CancellationToken()).error(), LLMError::missingAPIKey()));
    EXPECT_TRUE(sameError(noKey.sendRawStreaming(kMessages, {}, CancellationToken()).error(),
                          LLMError::missingAPIKey()));
    EXPECT_TRUE(
        sameError(noKey.sendWithTools({}, {}, CancellationToken()).error(), LLMError::missingAPIKey()));

    // The first address has no scheme, and the second has one that is not HTTP. The key is valid,
    // so the endpoint alone causes the error.
    for (const QUrl &endpoint :
         {QUrl(QStringLiteral("not an address")), QUrl(QStringLiteral("ftp://127.0.0.1/v1"))}) {
        const OpenAIProvider badEndpoint(kOpenAIKey, QStringLiteral("gpt-4o"), false,
                                         std::make_shared<TinyPrompts>(), endpoint, session);
        EXPECT_TRUE(
            sameError(badEndpoint.sendRaw(kMessages, CancellationToken()).error(), LLMError::invalidURL()));
    }
    // Has to come before the next request, which is expected to raise the count to one.
    EXPECT_EQ(fake.requestCount(), 0);

    // A key of spaces is the user's business: it is sent, and the service judges it.
    const auto spaces =
        provider(QStringLiteral("gpt-4o"), false, QStringLiteral("   ")).sendRaw(kMessages, {});
    EXPECT_TRUE(sameError(spaces.error(), LLMError::missingAPIKey()));
    // The error is the same as for the empty key, so the count is what tells the two apart: this
    // one was the server's verdict.
    EXPECT_EQ(fake.requestCount(), 1);
}

TEST_F(OpenAIProviderTest, ADeadPeerOrASilentOneIsANetworkErrorWithoutTheAddress)
{
    QUrl deadEndpoint;
    {
        // The server lives just for this block. Its address is copied out first, and once the
        // destructor has run nobody listens on that port.
        LoopbackHttpServer gone;
        deadEndpoint = gone.url(QStringLiteral("/v1"));
    }
    const OpenAIProvider toDead(kOpenAIKey, QStringLiteral("gpt-4o"), false, std::make_shared<TinyPrompts>(),
                                deadEndpoint, session);
    const auto refused = toDead.sendRaw(kMessages, CancellationToken());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(sameError(refused.error(), LLMError::network(TransportFailure::cannotConnect)));
    expectNoSecretsIn(refused.error().errorDescription());

    LLMSession::Configuration impatient = quick();
    // Limits the whole exchange to 300 ms, so the silent server below ends in a timeout without
    // slowing the tests.
    impatient.resourceTimeout = 300ms;
    const LLMSession shortSession(impatient);
    for (const bool streamed : {false, true}) {
        // The loop queues one silent reply for each of its two requests.
        fake.enqueue(HttpReply::hanging());
        const OpenAIProvider client(kOpenAIKey, QStringLiteral("gpt-4o"), false, std::make_shared<TinyPrompts>(),
                                    fake.endpoint(), shortSession);
        const auto text = streamed ? client.sendRawStreaming(kMessages, {}, CancellationToken())
                                   : client.sendRaw(kMessages, CancellationToken());
        ASSERT_FALSE(text);
        // Whole and streamed requests must report the same timeout, since in neither case did a
        // reply begin.
        EXPECT_TRUE(sameError(text.error(), LLMError::network(TransportFailure::timedOut)));
        expectNoSecretsIn(text.error().errorDescription());
    }

    // A peer that takes the request and hangs up, however often it is asked.
    fake.server().setHandler([](const HttpRequest &) {
        HttpReply drop;
        drop.dropConnection = true;
        return drop;
    });
    const auto dropped =
        provider(QStringLiteral("gpt-4o")).sendRawStreaming(kMessages, {}, CancellationToken());
    ASSERT_FALSE(dropped);
    // Compares the kind alone, so the check holds whichever transport failure a dropped connection
    // is reported as.
    EXPECT_EQ(dropped.error().kind, LLMError::Kind::networkError);
    expectNoSecretsIn(dropped.error().errorDescription());
}

TEST_F(OpenAIProviderTest, ACancelledRequestEndsAsACancellation)
{
    // Streamed: cancelled from the callback after the first piece of an endless stream.
    HttpReply endless = OpenAIFake::chatStream({QStringLiteral("um"), QStringLiteral(" dois")}, 20ms);
    // Without an end, the stream cannot finish normally before the cancellation is noticed.
    endless.endStream = false;
    fake.enqueue(endless);
    CancellationToken cancel;
    QStringList seen;
    const auto streamed = provider(QStringLiteral("gpt-4o"))
                              .sendRawStreaming(
                                  kMessages,
                                  [&](const QString &t) {
                                      // The piece is recorded first and the cancellation comes
                                      // second, so the list shows exactly what had been delivered
                                      // by then.
                                      seen.append(t);
                                      cancel.cancel();
                                  },
                                  cancel);
    ASSERT_FALSE(streamed);
    EXPECT_TRUE(streamed.error().isCancellation());
    // " dois" follows 20 ms later and must not be handed on after the cancellation.
    EXPECT_EQ(seen, QStringList{QStringLiteral("um")});

    // Whole: cancelled from another thread while the server keeps quiet.
    fake.enqueue(HttpReply::hanging());
    CancellationToken later;
    // The awaited count is worked out when the lambda is created, so it means the request sent
    // below and not the streamed one before it. The token is a copy: cancelling it has to reach
    // the original passed to sendRaw.
    std::thread canceller([&server = fake.server(), later, asked = fake.requestCount() + 1]() mutable {
        (void)server.waitForRequests(asked); // the request is out and unanswered
        later.cancel();
    });
    const auto whole = provider(QStringLiteral("gpt-4o")).sendRaw(kMessages, later);
    // The thread must be joined before the assertions, because ASSERT_FALSE can leave the test
    // early and destroying a joinable thread ends the program.
    canceller.join();
    ASSERT_FALSE(whole);
    EXPECT_TRUE(whole.error().isCancellation());
}

// ---- plans and the repair round

TEST_F(OpenAIProviderTest, APlanThatParsesTakesOneRequest)
{
    fake.enqueue(OpenAIFake::chatCompletion(kPlan));
    AgentInput input;
    // The user's text has to turn up unchanged as the last message of the request.
    input.userMessage = QStringLiteral("liste os arquivos");
    const auto plan = provider(QStringLiteral("gpt-4o"), true).generatePlan(input, CancellationToken());
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->title, QStringLiteral("Listar"));
    // One request means that the parse succeeded at once and the repair round was skipped.
    ASSERT_EQ(fake.requestCount(), 1);
    // The system text comes from the small test prompts. It mentions JSON, which the fake insists
    // on in JSON mode.
    EXPECT_EQ(fake.lastBody().value(u"messages").toArray(),
              jsonArray(R"([{"role":"system","content":"Reply with one JSON plan."},
                             {"role":"user","content":"liste os arquivos"}])"));
}

TEST_F(OpenAIProviderTest, AnUnparsablePlanIsRepairedOnceWithTheHeadOfTheReply)
{
    // Longer than the limit, with characters of two UTF-16 units.
    QString broken = QStringLiteral("Claro! ");
    // Each round adds 8 characters but 9 UTF-16 units, since the rocket takes two. From the 7
    // characters of "Claro! " the loop runs 312 times and stops at 2503 characters.
    while (Graphemes::count(broken) < 2500)
        broken += QStringLiteral("plano 🚀 ");
    // The cut is counted in characters as a reader sees them. The first 2000 are 7 from the
    // opening, 249 whole rounds and one more letter, which makes 2249 UTF-16 units. A cut after
    // 2000 units would therefore be shorter and fail the comparison below.
    const QString head = Graphemes::prefix(broken, 2000);

    LogCapture logs;
    // The queue sets the course of the test: the first reply cannot be parsed and the second is a
    // valid plan.
    fake.enqueue(OpenAIFake::chatCompletion(broken));
    fake.enqueue(OpenAIFake::chatCompletion(kPlan));
    const auto plan =
        provider(QStringLiteral("gpt-4o"), true).generatePlan(AgentInput(), CancellationToken());
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->title, QStringLiteral("Listar"));

    ASSERT_EQ(fake.requestCount(), 2);
    // Index 1 is the repair request; the assertion on the count makes the access valid.
    const QJsonObject repair = fake.bodies().at(1);
    // The repair keeps the model and, on the next line, the JSON mode of the first request.
    EXPECT_EQ(repair.value(u"model").toString(), QStringLiteral("gpt-4o"));
    EXPECT_EQ(repair.value(u"response_format").toObject().value(u"type").toString(),
              QStringLiteral("json_object"));
    const QJsonArray messages = repair.value(u"messages").toArray();
    // Two messages and no more: the original conversation is left out of the repair.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject(),
              (QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                           {QStringLiteral("content"), QString::fromLatin1(kPlanRepairSystemPrompt)}}));
    EXPECT_EQ(messages[1].toObject().value(u"role").toString(), QStringLiteral("user"));
    // Equality with the head shows both that the text was shortened and that no emoji was cut in
    // half.
    EXPECT_EQ(messages[1].toObject().value(u"content").toString(), head);
    EXPECT_TRUE(logs.contains(QStringLiteral("ai"),
                              QStringLiteral("First parse failed, retrying with repair prompt...")));
}

TEST_F(OpenAIProviderTest, ARepairThatFailsGivesTheFirstParseErrorOrTheRequestsOwnError)
{
    // The two bad replies fail for different reasons, one having no JSON at all and the other
    // having JSON that breaks off. Their messages can therefore tell which parse the error came
    // from.
    const QString first = QStringLiteral("Não consigo.");
    fake.enqueue(OpenAIFake::chatCompletion(first));
    fake.enqueue(OpenAIFake::chatCompletion(QStringLiteral("{\"title\": ")));
    const auto twice = provider(QStringLiteral("gpt-4o")).generatePlan(AgentInput(), CancellationToken());
    ASSERT_FALSE(twice);
    // The expected text is taken from the parser itself, so the test checks which reply is
    // reported without fixing the wording.
    EXPECT_TRUE(sameError(twice.error(), LLMError::parsing(JSONPlanParser::parse(first).error().message)));
    EXPECT_EQ(fake.requestCount(), 2);

    fake.enqueue(OpenAIFake::chatCompletion(first));
    // Now the repair request fails, not its parse. The caller then gets the status error and not
    // the earlier parse error.
    fake.enqueue(HttpReply::text(503, "busy"));
    const auto failed = provider(QStringLiteral("gpt-4o")).generatePlan(AgentInput(), CancellationToken());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(sameError(failed.error(), LLMError::api(QStringLiteral("OpenAI returned status 503: busy"))));
    // Counts from the start of the test: two requests for the first plan and two for the second,
    // so a failed repair is not tried again.
    EXPECT_EQ(fake.requestCount(), 4);
}

TEST_F(OpenAIProviderTest, PlansOfResponsesModelsAreRepairedOnTheResponsesRoad)
{
    fake.enqueue(OpenAIFake::responses({OpenAIFake::outputMessage({QStringLiteral("nada de JSON")})}));
    // The plan is split after 20 characters into two text parts of one message. It parses only if
    // the parts are joined with nothing between them.
    fake.enqueue(OpenAIFake::responses({OpenAIFake::outputMessage({kPlan.left(20), kPlan.mid(20)})}));
    const auto plan =
        provider(QStringLiteral("gpt-5.4-pro"), true).generatePlan(AgentInput(), CancellationToken());
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    ASSERT_EQ(fake.requestCount(), 2);
    // Both requests have to take this road; a repair sent to chat completions would fail here.
    for (const HttpRequest &r : fake.requests())
        EXPECT_EQ(r.path(), QByteArray("/v1/responses"));
    // On this interface the messages are under "input", and the repair prompt is the first of
    // them.
    EXPECT_EQ(fake.bodies().at(1).value(u"input").toArray().at(0).toObject().value(u"content").toString(),
              QString::fromLatin1(kPlanRepairSystemPrompt));
}

// ---- Responses replies

TEST(OpenAIResponses, TheReplyTextIsFoundWhereverTheServiceLeftIt)
{
    // No server is involved: the replies are built by hand and given straight to the decoder, so
    // the endpoint is not contacted.
    const LLMSession session{quick()};
    const OpenAIProvider client(kOpenAIKey, QStringLiteral("gpt-5.5-pro"), false, nullptr,
                                OpenAIProvider::defaultEndpoint(), session);
    // A non-empty "output_text" at the top is used as it stands. When it is empty or absent, the
    // text parts of the message items are joined in order, "um " and "dois" giving "um dois",
    // while reasoning items and refusals are passed over. If no text is left, the reply is
    // invalid, and so is an "output" or a top level of the wrong type.
    const struct {
        const char *name;
        QByteArray body;
        std::variant<QString, LLMError> outcome;
    } cases[] = {
        {"top_level_output_text_wins", R"({"output_text":"direto","output":[]})", QStringLiteral("direto")},
        {"parts_of_message_items_joined_other_items_passed_over",
         R"({"output_text":"","output":[{"type":"reasoning","summary":[]},
             {"type":"message","content":[{"type":"output_text","text":"um "},{"type":"refusal","refusal":"x"},
                                          {"type":"output_text","text":"dois"}]}]})",
         QStringLiteral("um dois")},
        {"no_text_part_is_no_reply",
         R"({"output":[{"type":"message","content":[{"type":"refusal","refusal":"no"},{"type":"output_text","text":""}]}]})",
         LLMError::invalidResponse()},
        {"output_that_is_not_a_list_is_no_reply", R"({"output":{"type":"message"}})",
         LLMError::invalidResponse()},
        {"a_list_at_the_top_is_no_reply", R"([1])", LLMError::invalidResponse()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The status is set to 200 because the cases are about reading a successful body; error
        // statuses are covered by the reply mapping cases.
        LLMResponse response;
        response.status = 200;
        response.body = c.body;
        expectOutcome(client.decodeResponsesOutput(response), c.outcome);
    }
}

// ---- tool calls

TEST(OpenAITools, OnlyModelsThatMayCallToolsSayTheyCan)
{
    // Support needs a known model with tools, and a reasoning model must also be able to combine
    // the two. An unknown name counts as no support.
    const struct {
        const char *model;
        bool supports;
    } cases[] = {
        {"gpt-4o", true},          // tools, no reasoning
        {"gpt-5.5", true},         // reasoning that still takes tools
        {"gpt-5.5-pro", false},    // reasoning without tools
        {"gemini-2.5-pro", false}, // no tools at all
        {"gpt-6", false},          // unknown
    };
    const LLMSession session{quick()};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        // The answer comes from the model name alone: no request is sent, and the prompts can be
        // null because no plan is generated.
        EXPECT_EQ(OpenAIProvider(kOpenAIKey, QString::fromLatin1(c.model), false, nullptr,
                                 OpenAIProvider::defaultEndpoint(), session)
                      .supportsToolCalling(),
                  c.supports);
    }
}

TEST_F(OpenAIProviderTest, AModelThatMayNotCallToolsIsRefusedWithoutARequest)
{
    LogCapture logs;
    // Both lists are empty, which does not matter here because the model is refused first.
    const auto reply = provider(QStringLiteral("gpt-5.5-pro")).sendWithTools({}, {}, CancellationToken());
    ASSERT_FALSE(reply);
    EXPECT_TRUE(sameError(
        reply.error(), LLMError::api(QStringLiteral("Modelo gpt-5.5-pro não suporta tools no endpoint "
                                                    "chat/completions. Use um modelo compatível ou desative "
                                                    "tool calling."))));
    // The refusal is decided in the client, so the server must not have been asked.
    EXPECT_EQ(fake.requestCount(), 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("ai"), QStringLiteral("Model gpt-5.5-pro cannot use tools on "
                                                                   "/v1/chat/completions")));
}

TEST_F(OpenAIProviderTest, ToolRequestsCarryTheConversationAndToolsUnchanged)
{
    // A complete tool round: the assistant's call carries an id, and the tool message answers with
    // the same id. Sending the list unchanged keeps that link, and the assistant message keeps its
    // lack of "content".
    const QJsonArray conversation = jsonArray(R"([
        {"role":"system","content":"Use tools."},
        {"role":"user","content":"o que há aqui?"},
        {"role":"assistant","tool_calls":[{"id":"call_1","type":"function",
                                            "function":{"name":"list_directory","arguments":"{}"}}]},
        {"role":"tool","tool_call_id":"call_1","content":"a.txt"}])");
    const QJsonArray tools = jsonArray(R"([
        {"type":"function","function":{"name":"list_directory","description":"Lista","parameters":{"type":"object"}}},
        {"type":"function","function":{"name":"read_file","description":"Lê","parameters":{"type":"object"}}}])");

    // Reasoning models wait 600 seconds and the plain one 300. The effort is sent for gpt-5.1,
    // while gpt-5.5 gets none in tool requests although its ordinary requests carry one. Without
    // tools there is no "tool_choice" either.
    const struct {
        const char *name;
        QString model;
        QJsonArray tools;
        std::string_view extra; // the keys besides model, messages and tools
        int timeoutSeconds;
    } cases[] = {
        {"reasoning_model_with_its_tool_effort", QStringLiteral("gpt-5.1"), tools,
         R"({"tool_choice":"auto","reasoning_effort":"low"})", 600},
        {"reasoning_model_without_a_tool_effort", QStringLiteral("gpt-5.5"), tools,
         R"({"tool_choice":"auto"})", 600},
        {"json_mode_does_not_reach_tool_requests", QStringLiteral("gpt-4o"), tools,
         R"({"tool_choice":"auto"})", 300},
        {"no_tools_no_choice", QStringLiteral("gpt-4o"), {}, R"({})", 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // JSON mode is switched on in every case, yet no expected body has a "response_format": it
        // must not reach tool requests.
        const OpenAIProvider client = provider(c.model, true);
        const auto reply = client.sendWithTools(conversation, c.tools, CancellationToken());
        ASSERT_TRUE(reply) << reply.error().errorDescription().toStdString();
        EXPECT_EQ(fake.requests().last().path(), QByteArray("/v1/chat/completions"));
        QJsonObject expected = json(c.extra);
        expected.insert(QStringLiteral("model"), c.model);
        expected.insert(QStringLiteral("messages"), conversation);
        // Inserted for the empty list as well, so that case expects "tools" to be present as an
        // empty array.
        expected.insert(QStringLiteral("tools"), c.tools);
        EXPECT_EQ(fake.lastBody(), expected);
        // As with plain requests, the timeout is read from a request built separately, since the
        // server cannot see it.
        EXPECT_EQ(client.buildToolRequest(conversation, c.tools)->timeout,
                  std::chrono::seconds(c.timeoutSeconds));
    }
    // Even a model that needs the Responses interface asks for tools on chat completions.
    const auto responsesModel = provider(QStringLiteral("gpt-5.5-pro")).buildToolRequest(conversation, tools);
    // Building succeeds although sendWithTools refuses this model: the check for tool support
    // belongs to sending, not to building.
    ASSERT_TRUE(responsesModel);
    EXPECT_EQ(responsesModel->url.path(), QStringLiteral("/v1/chat/completions"));
}

TEST_F(OpenAIProviderTest, ToolRepliesAreCallsOrTheFinalText)
{
    // The arguments arrive as JSON inside a string. The first call mixes a text and a number to
    // show how the values are converted.
    const QJsonArray twoCalls{OpenAIFake::toolCall(QStringLiteral("call_a"), QStringLiteral("read_file"),
                                                   QStringLiteral(R"({"path":"a.txt","limit":5})")),
                              OpenAIFake::toolCall(QStringLiteral("call_b"), QStringLiteral("list_directory"),
                                                   QStringLiteral("{}"))};
    // Neither has all its parts: one lacks its function, the other its arguments.
    const QJsonArray malformed = jsonArray(R"([{"id":"call_x","type":"function"},
        {"id":"call_y","type":"function","function":{"name":"read_file"}}])");
    const QJsonArray tools =
        jsonArray(R"([{"type":"function","function":{"name":"read_file","parameters":{}}}])");

    // Arguments become texts, so the number 5 is expected as "5", and "{}" gives an empty map. The
    // finish reason outranks the listed calls: with "stop" the text is the answer even when calls
    // are present. When no call can be read, the text is used if there is one; without it the
    // reply is invalid. An empty text still counts as a final answer.
    const struct {
        const char *name;
        HttpReply reply;
        std::variant<LLMToolResponse, LLMError> outcome;
    } cases[] = {
        {"two_calls_in_the_models_order",
         OpenAIFake::chatCompletion(QJsonValue::Null, QStringLiteral("tool_calls"), twoCalls),
         LLMToolResponse::toolCalls({{QStringLiteral("call_a"),
                                      QStringLiteral("read_file"),
                                      {{QStringLiteral("path"), QStringLiteral("a.txt")},
                                       {QStringLiteral("limit"), QStringLiteral("5")}}},
                                     {QStringLiteral("call_b"), QStringLiteral("list_directory"), {}}})},
        {"stop_wins_over_listed_calls",
         OpenAIFake::chatCompletion(QStringLiteral("pronto"), QStringLiteral("stop"), twoCalls),
         LLMToolResponse::text(QStringLiteral("pronto"))},
        {"unreadable_calls_fall_back_to_the_text",
         OpenAIFake::chatCompletion(QStringLiteral("sem ferramentas"), QStringLiteral("tool_calls"),
                                    malformed),
         LLMToolResponse::text(QStringLiteral("sem ferramentas"))},
        {"unreadable_calls_and_no_text_is_no_reply",
         OpenAIFake::chatCompletion(QJsonValue::Null, QStringLiteral("tool_calls"), malformed),
         LLMError::invalidResponse()},
        {"an_empty_final_text_is_a_final_text", OpenAIFake::chatCompletion(QString()),
         LLMToolResponse::text(QString())},
        {"no_message_is_no_reply", HttpReply::json(200, R"({"choices":[{"finish_reason":"stop"}]})"),
         LLMError::invalidResponse()},
        {"unauthorized_is_a_missing_key",
         OpenAIFake::error(401, QStringLiteral("no"), QStringLiteral("invalid_request_error")),
         LLMError::missingAPIKey()},
        {"other_statuses_quote_the_body", HttpReply::text(500, "oops"),
         LLMError::api(QStringLiteral("OpenAI returned status 500: oops"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sends one request and uses up its own reply, so the cases do not affect one
        // another.
        fake.enqueue(c.reply);
        const auto reply =
            provider(QStringLiteral("gpt-4o"))
                .sendWithTools({QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                            {QStringLiteral("content"), QStringLiteral("oi")}}},
                               tools, CancellationToken());
        // Compares the whole tool response, which covers the ids, names, arguments and order of
        // the calls.
        expectOutcome(reply, c.outcome);
    }
}

TEST_F(OpenAIProviderTest, TheFakeAsksForAToolThenAnswersAfterItsResult)
{
    // Nothing is queued in this test, so both answers come from the fake, which decides from the
    // tools and the conversation it receives.
    const QJsonArray tools =
        jsonArray(R"([{"type":"function","function":{"name":"list_directory","parameters":{}}}])");
    QJsonArray conversation{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                        {QStringLiteral("content"), QStringLiteral("o que há aqui?")}}};
    // The same client is used for both turns. The conversation is passed in full on each call, so
    // the second request has to contain the first turn as well.
    const OpenAIProvider client = provider(QStringLiteral("o3"));
    const auto first = client.sendWithTools(conversation, tools, CancellationToken());
    ASSERT_TRUE(first);
    // Exactly one call is needed before the first can be read from the list.
    ASSERT_EQ(first->calls().size(), 1);
    const OrvToolCall call = first->calls().first();
    EXPECT_EQ(call.name, QStringLiteral("list_directory"));

    // The assistant's call has to be added before the tool's result, because the result refers
    // back to it. The id is taken from the reply and not written out, so the two stay linked
    // whatever id the fake chose.
    conversation.append(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                    {QStringLiteral("tool_calls"),
                     QJsonArray{OpenAIFake::toolCall(call.id, call.name, QStringLiteral("{}"))}}});
    // The "tool_call_id" ties the result to the call above, and the content is what the tool would
    // have returned.
    conversation.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                    {QStringLiteral("tool_call_id"), call.id},
                                    {QStringLiteral("content"), QStringLiteral("a.txt")}});
    const auto second = client.sendWithTools(conversation, tools, CancellationToken());
    ASSERT_TRUE(second);
    // With the tool's result in the conversation, the fake gives its final text instead of asking
    // for the tool again.
    EXPECT_EQ(*second, LLMToolResponse::text(QStringLiteral("Hello from the loopback model.")));
}

} // namespace
