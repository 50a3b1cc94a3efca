// The live model probes against the loopback fakes: request forms, verdicts and
// error texts, and that no key leaks into an address or an error.
#include "ai/LLMError.h"
#include "ai/ModelValidationService.h"
#include "ai/ProviderTestSupport.h"

#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/fakes/GeminiFake.h"
#include "support/fakes/OllamaFake.h"
#include "support/fakes/OpenAIFake.h"

using namespace orv;
using namespace orv::test;
namespace MVS = orv::ModelValidationService;

namespace {

// The keys the fakes expect by default. The tests also search addresses and error texts for them
// to detect a leak.
const QString kProbeOpenAIKey = QString::fromLatin1(OpenAIFake::kDefaultKey);
const QString kProbeGeminiKey = QString::fromLatin1(GeminiFake::kDefaultKey);

// An address where nothing listens.
QString closedProbeAddress()
{
    // Listening without a port number lets the system pick a free one. The port must be read
    // before close(), after which the server no longer reports it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Looks at the request that would be sent, without a server. The effort column applies to chat
// completions alone; the rows for "/responses" do not read it, because that form sets its effort
// in another place.
TEST(ModelValidation, OpenAIProbeTakesTheModelsEndpointAndEffort)
{
    struct Case {
        const char *model;
        const char *endpoint;
        bool effort;
    } cases[] = {
        {"gpt-5.5-pro", "/responses", false},     {"gpt-5.4-pro", "/responses", false},
        {"gpt-5.3-codex", "/responses", false},   {"gpt-5.2-pro", "/responses", false},
        {"o3", "/chat/completions", true},        {"gpt-5.5", "/chat/completions", true},
        {"gpt-4o", "/chat/completions", false},   {"gpt-4.1", "/chat/completions", false},
    };
    for (const Case &c : cases) {
        const auto [endpoint, body] = MVS::openAIProbe(s(c.model));
        EXPECT_EQ(endpoint, s(c.endpoint)) << c.model;
        // The two endpoints take different bodies: the effort sits under "reasoning" in one and in
        // "reasoning_effort" in the other, and the JSON format under "text" in the first.
        if (endpoint == s("/responses")) {
            EXPECT_EQ(body.value(s("reasoning")).toObject().value(s("effort")).toString(), s("low")) << c.model;
            // No token limit under either name, unlike the chat form below with its limit of 32.
            EXPECT_FALSE(body.contains(s("max_tokens")) || body.contains(s("max_output_tokens"))) << c.model;
            EXPECT_EQ(body.value(s("text")).toObject().value(s("format")).toObject().value(s("type")).toString(),
                      s("json_object"));
        } else {
            // Must be present for "o3" and "gpt-5.5" and absent for "gpt-4o" and "gpt-4.1", so
            // both directions are checked.
            EXPECT_EQ(body.contains(s("reasoning_effort")), c.effort) << c.model;
            EXPECT_EQ(body.value(s("max_tokens")).toInt(), 32);
            EXPECT_EQ(body.value(s("messages")).toArray().first().toObject().value(s("content")).toString(),
                      s("Reply with JSON: {\"ok\":true}"));
        }
    }
    // "Reply with JSON: " has 17 characters and {"ok":true} has 11.
    EXPECT_EQ(MVS::probeText().size(), 28);
}

TEST(ModelValidation, OpenAIBatchProbesEachDistinctModelWithTheKeyInAHeader)
{
    OpenAIFake fake;
    const LLMSession session(quick());
    // The key is wrapped in blanks, a line break and a tab, and the header below must show it
    // trimmed. "gpt-4o" is listed twice but must be probed once, so three names give two results
    // and two requests.
    const ModelValidationResults results = MVS::validateOpenAIModels(
        s(" \n") + kProbeOpenAIKey + s("\t"), {s("gpt-4o"), s("gpt-5.5-pro"), s("gpt-4o")}, fake.endpoint(), session);
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results.value(s("gpt-4o")).isValid);
    EXPECT_FALSE(results.value(s("gpt-4o")).error.has_value());
    // This model goes to the other endpoint, so the batch covers both forms of request and reply.
    EXPECT_TRUE(results.value(s("gpt-5.5-pro")).isValid) << results.value(s("gpt-5.5-pro")).error.value_or(s("")).toStdString();
    ASSERT_EQ(fake.requestCount(), 2);
    for (const HttpRequest &r : fake.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kProbeOpenAIKey.toUtf8());
        // The key belongs in the header alone, since addresses tend to end up in logs.
        EXPECT_FALSE(r.target.contains(kProbeOpenAIKey.toUtf8()));
    }
}

// A key made of blanks still gives one result for each model, all with the same error, so a caller
// finds every name it asked about. An empty catalogue gives an empty result even with a good key.
TEST(ModelValidation, BlankKeyOrEmptyCatalogueSendsNothing)
{
    OpenAIFake openAI;
    GeminiFake gemini;
    const LLMSession session(quick());
    const QStringList catalogue{s("gpt-4o"), s("o3")};
    const auto a = MVS::validateOpenAIModels(s("  \n\t"), catalogue, openAI.endpoint(), session);
    const auto g = MVS::validateGeminiModels(s("\n"), {s("gemini-2.5-pro")}, gemini.baseUrl(), session);
    ASSERT_EQ(a.size(), 2);
    for (const auto &r : a)
        EXPECT_EQ(r.error, s("API key ausente"));
    EXPECT_EQ(g.value(s("gemini-2.5-pro")).error, s("API key ausente"));
    EXPECT_TRUE(MVS::validateOpenAIModels(kProbeOpenAIKey, {}, openAI.endpoint(), session).isEmpty());
    // Both shortcuts must be taken before any request is made.
    EXPECT_EQ(openAI.requestCount() + gemini.requestCount(), 0);
}

TEST(ModelValidation, OpenAIRepliesGiveTheirVerdicts)
{
    // The key starts at character 121, inside the 200 that an error text keeps. Masking has to
    // come before the cut: the result is 120 "a", the three asterisks and 77 "b". Cutting first
    // could leave a piece of the key that no longer matches the whole and so stays readable.
    const QByteArray longBody = QByteArray(120, 'a') + kProbeOpenAIKey.toUtf8() + QByteArray(500, 'b');
    struct Case {
        const char *model;
        HttpReply reply;
        // No value means that the model is expected to be valid.
        std::optional<QString> error;
    } cases[] = {
        {"gpt-4o", OpenAIFake::chatCompletion(s("")), s("Resposta vazia (Chat Completions)")},
        {"gpt-4o", OpenAIFake::chatCompletion(QJsonValue::Null), LLMError::invalidResponse().errorDescription()},
        {"gpt-4o", HttpReply::json(401, "{}"), LLMError::missingAPIKey().errorDescription()},
        {"gpt-4o", HttpReply::text(429, QByteArray(500, 'x')),
         s("API error: HTTP 429: ") + QString(200, u'x')},
        // A body that quotes the key back shows it masked.
        {"gpt-4o", HttpReply::text(500, longBody),
         s("API error: HTTP 500: ") + QString(QString(120, u'a') + s("***") + QString(500, u'b')).left(200)},
        {"gpt-4o", HttpReply::json(200, "[1]"), LLMError::invalidResponse().errorDescription()},
        // Responses: the output item's text stands in for an empty "output_text".
        {"gpt-5.5-pro",
         HttpReply::json(200, R"({"output_text":"","output":[{"type":"reasoning"},{"type":"message","content":[{"type":"output_text","text":"{\"ok\":true}"}]}]})"),
         std::nullopt},
        {"gpt-5.5-pro", HttpReply::json(200, R"({"output":[]})"), s("Resposta vazia (Responses API)")},
    };
    const LLMSession session(quick());
    for (Case &c : cases) {
        // A new fake for each case, so its one queued reply is the one the probe gets.
        OpenAIFake fake;
        fake.enqueue(c.reply);
        const ModelValidationResult r = MVS::validateOpenAIModel(kProbeOpenAIKey, s(c.model), fake.endpoint(), session);
        // Valid and error are opposites: a result has an error text exactly when the model is not
        // valid.
        EXPECT_EQ(r.isValid, !c.error.has_value()) << c.model;
        EXPECT_EQ(r.error, c.error);
        // Repeated for every case, not just the one whose body quotes the key.
        EXPECT_FALSE(r.error.value_or(QString()).contains(kProbeOpenAIKey));
    }
}

TEST(ModelValidation, GeminiKeyTravelsInAHeaderAndRepliesGiveTheirVerdicts)
{
    const LLMSession session(quick());
    {
        GeminiFake fake;
        const auto results =
            MVS::validateGeminiModels(kProbeGeminiKey, {s("gemini-2.5-pro"), s("gemini-2.0-flash")}, fake.baseUrl(), session);
        EXPECT_TRUE(results.value(s("gemini-2.5-pro")).isValid);
        EXPECT_TRUE(results.value(s("gemini-2.0-flash")).isValid);
        // One request for each model, with none to list the models first.
        ASSERT_EQ(fake.requestCount(), 2);
        for (const HttpRequest &r : fake.requests()) {
            EXPECT_EQ(r.header("x-goog-api-key"), kProbeGeminiKey.toUtf8());
            // Gemini also accepts a key as a query parameter, which would put it in the address.
            // This makes sure that the header is used instead.
            EXPECT_FALSE(r.target.contains(kProbeGeminiKey.toUtf8())) << r.target.toStdString();
            EXPECT_TRUE(r.path().endsWith(":generateContent"));
        }
        const QJsonObject body = fake.lastBody();
        const QJsonObject config = body.value(s("generationConfig")).toObject();
        EXPECT_EQ(config.value(s("maxOutputTokens")).toInt(), 32);
        EXPECT_EQ(config.value(s("responseMimeType")).toString(), s("application/json"));
    }
    // All of these are failures, so the error is a plain string. The texts start with "HTTP" here,
    // without the "API error:" in front that the OpenAI probe adds, and the key is masked in the
    // same way.
    struct Case {
        HttpReply reply;
        QString error;
    } cases[] = {
        {HttpReply::text(401, "denied " + kProbeGeminiKey.toUtf8()), s("HTTP 401: denied ***")},
        {GeminiFake::generateContent({s("")}), s("Resposta vazia")},
        {HttpReply::json(200, R"({"candidates":[]})"), s("Resposta vazia")},
    };
    for (Case &c : cases) {
        GeminiFake fake;
        fake.enqueue(c.reply);
        const auto r = MVS::validateGeminiModel(kProbeGeminiKey, s("gemini-2.5-pro"), fake.baseUrl(), session);
        EXPECT_FALSE(r.isValid);
        EXPECT_EQ(r.error, c.error);
    }
    // An unusable address has an error text of its own, so it is not mistaken for a server that
    // failed to answer.
    EXPECT_EQ(MVS::validateGeminiModel(kProbeGeminiKey, s("g"), QUrl(s("not an address")), session).error, s("URL inválida"));
}

// A name without a tag matches any tag of the same model, and a tagged name matches an installed
// one without a tag. The part before the colon must be equal as a whole: "llama3" does not match
// "llama3.1:8b", although that name begins with it.
TEST(ModelValidation, OllamaMatchesInstalledNamesAcrossLatestAndTags)
{
    struct Case {
        const char *model;
        QStringList installed;
        bool has;
    } cases[] = {
        {"llama3", {s("llama3:latest")}, true},
        {"qwen2.5-coder", {s("qwen2.5-coder:7b")}, true},
        {"llama3.1:8b", {s("llama3.1")}, true},
        {"llama3", {s("llama3.1:8b")}, false},
        {"mistral:latest", {s("mistral")}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MVS::ollamaHasModel(c.installed, s(c.model)), c.has) << c.model;
}

TEST(ModelValidation, OllamaCheckListsOnlyAndReportsMissingServerOrModel)
{
    const LLMSession session(quick());
    OllamaFake fake;
    // One name with a tag and one without, so the two hits below are found in different ways.
    fake.setModels({s("qwen2.5-coder:7b"), s("llama3")});
    const auto results =
        MVS::validateOllamaModels(fake.baseUrl().toString(), {s("llama3"), s("mistral"), s("qwen2.5-coder")}, session);
    EXPECT_TRUE(results.value(s("llama3")).isValid);
    EXPECT_TRUE(results.value(s("qwen2.5-coder")).isValid);
    EXPECT_EQ(results.value(s("mistral")).error, s("Modelo não instalado localmente"));
    // The check reads the list of installed models and never runs one, which could mean loading it
    // first.
    for (const HttpRequest &r : fake.requests())
        EXPECT_EQ(r.path(), "/api/tags");

    // A server that runs but has no models gives the same error as an address where nothing
    // listens. "Modelo não instalado localmente" is kept for a server that has models, but not the
    // one asked for.
    OllamaFake empty;
    empty.setModels({});
    for (const QString &base : {empty.baseUrl().toString(), closedProbeAddress()}) {
        const auto none = MVS::validateOllamaModels(base, {s("llama3"), s("gemma2")}, session);
        ASSERT_EQ(none.size(), 2);
        for (const auto &r : none)
            EXPECT_EQ(r.error, s("Ollama indisponível"));
    }
}

// "Running" takes a successful status and a JSON body. The model list may be absent or empty, and
// an entry without a name is left out, so three entries give two names. A status of 500 means not
// running even with a list in its body, and so does a page of HTML with status 200.
TEST(ModelValidation, OllamaAvailabilityReadsTheModelList)
{
    const LLMSession session(quick());
    struct Case {
        HttpReply reply;
        bool running;
        QStringList models;
    } cases[] = {
        {HttpReply::json(200, R"({"models":[{"name":"llama3:latest"},{"name":"qwen2.5-coder:7b"},{"size":1}]})"), true,
         {s("llama3:latest"), s("qwen2.5-coder:7b")}},
        {HttpReply::json(200, "{}"), true, {}},
        {HttpReply::json(200, R"({"models":[]})"), true, {}},
        {HttpReply::json(500, R"({"models":[{"name":"x"}]})"), false, {}},
        {HttpReply::text(200, "<html>Ollama</html>"), false, {}},
    };
    for (Case &c : cases) {
        OllamaFake fake;
        fake.enqueue(c.reply);
        const auto status = MVS::checkOllama(fake.baseUrl().toString(), session);
        EXPECT_EQ(status.running, c.running);
        EXPECT_EQ(status.models, c.models);
    }
    // With no server, or with text that is no address, the check has to return a status like any
    // other instead of failing in some other way.
    EXPECT_FALSE(MVS::checkOllama(closedProbeAddress(), session).running);
    EXPECT_FALSE(MVS::checkOllama(s("::nonsense"), session).running);
}

} // namespace
