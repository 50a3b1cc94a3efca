/*
 * Drives a ModelRouter against fakes of OpenAI, Gemini and Ollama and checks both what it returns
 * and what it sends. ModelRouterTest owns the settings, secrets, fakes and recording helpers. A
 * test queues replies on a fake first, then calls the router, then reads the result, the requests
 * the fake received and the prompt or tool records. Queued replies are used in order, so a first
 * reply and its repair, or the rounds of a tool loop, must be queued in the order they are asked
 * for. Request counts and records add up within one test, so code that calls the router in a loop
 * has to allow for earlier passes.
 */
#include "ai/GeminiProvider.h"
#include "ai/ModelRouter.h"
#include "models/JSONPlanParser.h"
#include "ai/OllamaProvider.h"
#include "ai/OpenAIProvider.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "ai/RouterPromptSource.h"
#include "ai/ToolCallExecuting.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "models/AgentInput.h"
#include "platform/Graphemes.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/fakes/GeminiFake.h"
#include "support/fakes/OllamaFake.h"
#include "support/fakes/OpenAIFake.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string_view>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

// Its title differs from the "Listar" of kPlan, so a test can tell which of two replies a plan was
// parsed from. It has no explanation field, which is why the repaired case expects an empty one.
const QString kRepairedPlan = s(R"({"title":"Reparado","commands":[{"command":"pwd","expectedRisk":"readOnly"}]})");

// Prompts of every form, each call remembered by the form it asked for.
class RecordingPrompts final : public RouterPromptSource {
public:
    // The plain form leaves the tab mode and the extra context out of its record. The text-only
    // plans and the browser plans below are expected to use this one.
    QList<ChatMessage> buildMessages(const AgentInput &input) const override
    {
        calls.append(s("messages"));
        return {{s("system"), s("Responda com um plano JSON.")}, {s("user"), input.userMessage}};
    }
    // Records its arguments along with the form, so a router that moved from the plain overload to
    // this one would leave a different string and fail the comparisons with "messages".
    QList<ChatMessage> buildMessages(const AgentInput &input, TabMode tabMode,
                                     const QString &contextExtra) const override
    {
        calls.append(s("messages(%1,%2)").arg(toRaw(tabMode), contextExtra));
        return {{s("system"), s("Responda com um plano JSON.")}, {s("user"), input.userMessage}};
    }
    // Adds the image part whatever the input has attached. Its presence in a request therefore
    // shows that the router chose this form, not that an attachment was read. With inputFor's
    // values the record is "parts(explorer,pasta aberta)".
    QList<LLMMessage> buildParts(const AgentInput &input, TabMode tabMode,
                                 const QString &contextExtra) const override
    {
        calls.append(s("parts(%1,%2)").arg(toRaw(tabMode), contextExtra));
        return {{s("system"), {ContentPart::fromText(s("Responda com um plano JSON."))}},
                {s("user"), {ContentPart::fromText(input.userMessage), ContentPart::image(s("image/png"), s("iVBORw0KGgo="))}}};
    }
    // Leaves no record in calls. The tool loop's tests check this text in the request body
    // instead, where explorer mode gives "Use as ferramentas (JSON) no modo explorer".
    QString buildToolCallingSystemPrompt(TabMode tabMode) const override
    {
        return s("Use as ferramentas (JSON) no modo ") + toRaw(tabMode);
    }
    QString buildToolCallingUserPrompt(const AgentInput &input) const override { return input.userMessage; }

    // Mutable because the interface's methods are const, yet each build has to leave its trace
    // here.
    mutable QStringList calls;
};

// The native tools as the loop sees them: one tool definition, and an executor that
// records what it ran into the same list as the test's onToolCall callback.
class ScriptedTools final : public PlanningToolSource {
public:
    // The model is ignored, so a test can call this again and compare the answer with the "tools"
    // array of the request.
    QJsonArray openAITools(const QString &model) const override
    {
        return {QJsonObject{{s("type"), s("function")},
                            {s("function"), QJsonObject{{s("name"), s("ler_arquivo")},
                                                        {s("description"), s("Lê um arquivo")},
                                                        {s("parameters"), QJsonObject{{s("type"), s("object")}}}}}}};
    }
    // Notes the directory and the output limit as one string, such as "/home/ana/projeto 4000", so
    // a test can check both and also see whether an executor was made at all.
    std::unique_ptr<ToolCallExecuting> makeReadOnlyExecutor(const QString &workingDirectory,
                                                            int maxOutputChars) const override
    {
        executors.append(s("%1 %2").arg(workingDirectory).arg(maxOutputChars));
        return std::make_unique<Executor>(events);
    }

    // Keeps a reference to the events list of the ScriptedTools that made it, so that object must
    // outlive it. The fixture's shared pointer sees to this for the length of a test.
    class Executor final : public ToolCallExecuting {
    public:
        explicit Executor(QStringList &events) : m_events(events) {}
        // The tool name decides the outcome: "falha" gives a result marked as an error, any other
        // name a success. Both carry output text. The cancellation token is ignored, so a call
        // that has reached this point runs even after a cancel.
        OrvToolResult execute(const OrvToolCall &call, const CancellationToken &) override
        {
            m_events.append(s("run:") + call.name);
            return {call.id, call.name, s("saída de ") + call.name, call.name == s("falha")};
        }

    private:
        QStringList &m_events;
    };

    // One entry for each executor made. An empty list proves that the router gave up before
    // preparing any tools.
    mutable QStringList executors;
    // Holds "call:" entries from the callback and "run:" entries from the executor. One shared
    // list is what makes their relative order visible; two lists would lose it.
    mutable QStringList events;
};

// The fixed values come back in the expectations: the tab mode and extra context in the recorded
// prompt call, the directory in the executor record and the user message in the request body.
// Attachments differ from one another in type alone, as that is what the vision cases vary.
AgentInput inputFor(ProviderType provider, const QString &model, QList<FileAttachment::AttachmentType> attachments = {})
{
    AgentInput input;
    input.userMessage = s("liste os arquivos");
    input.provider = provider;
    input.model = model;
    input.tabMode = TabMode::explorer;
    input.contextExtra = s("pasta aberta");
    input.currentDirectory = s("/home/ana/projeto");
    for (FileAttachment::AttachmentType type : attachments)
        input.fileAttachments.append({s("anexo"), type, {}, s("/tmp/anexo"), 10});
    return input;
}

// A body without a "messages" array gives an empty array, so a wrong request shows up as a failed
// size or comparison.
QJsonArray messagesOf(const QJsonObject &body)
{
    return body.value(u"messages").toArray();
}

// Null content with the finish reason "tool_calls" is how a chat completion asks for tools instead
// of answering.
HttpReply toolCallsReply(const QJsonArray &calls)
{
    return OpenAIFake::chatCompletion(QJsonValue::Null, s("tool_calls"), calls);
}

// Each test gets a fresh fixture, so settings, queued replies and records cannot pass from one
// test to the next.
class ModelRouterTest : public ::testing::Test {
protected:
    // The stored keys are the ones the fakes start with, so requests are accepted unless a test
    // changes one side. Ollama's address goes in through a setting because router() passes
    // endpoints for OpenAI and Gemini only. A failed assertion here keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey)));
        ASSERT_TRUE(config.setSecret(Settings::geminiAPIKey, QString::fromLatin1(GeminiFake::kDefaultKey)));
        config.set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
    }

    // Builds a new router on each call over the same configuration, session, prompts and tools.
    // Whatever must last between two calls therefore lives in the fixture, not in the router.
    ModelRouter router() const
    {
        return ModelRouter(config, session, prompts, tools, {openAI.endpoint(), gemini.baseUrl()});
    }

    // Counts across all three fakes, so a zero also rules out a request sent to the wrong
    // provider.
    int allRequests() const { return openAI.requestCount() + gemini.requestCount() + ollama.requestCount(); }

    // Declaration order matters from here on. Members are built from top to bottom: persistence
    // takes the folder's path and the writer, and config takes persistence and secrets.
    // Destruction runs the other way, so each user goes before what it uses.
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    InMemorySecretStore secrets;
    // Mutable so that router(), a const method, can still hand it on as a non-const store.
    mutable ConfigStore config{persistence, secrets};
    OpenAIFake openAI;
    GeminiFake gemini;
    OllamaFake ollama;
    LLMSession session{quick()};
    // The fixture keeps its own share of the prompts and tools, so their records can be read after
    // the temporary router is gone.
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::shared_ptr<ScriptedTools> tools = std::make_shared<ScriptedTools>();
};

// ---- the client of a provider

struct ClientCase {
    // Also becomes the last part of the test's name, so it must be unique in its suite and made of
    // letters, digits and underscores.
    std::string_view name;
    ProviderType type;
    // Written under the raw setting names. An empty map leaves the built-in defaults in force.
    std::map<std::string, std::string> settings;
    // No value means that the caller names no model, which lets the setting or the default decide.
    std::optional<QString> model;
    QString expectedId;
    QString expectedModel;
    QString expectedBaseURL; // Ollama only
    // GoogleTest finds this by its name and prints the case's name on a failure instead of a dump
    // of its bytes.
    friend void PrintTo(const ClientCase &c, std::ostream *os) { *os << c.name; }
};

class ClientChoice : public ModelRouterTest, public ::testing::WithParamInterface<ClientCase> {};

// Checks the choice of client through its accessors alone; nothing is sent.
TEST_P(ClientChoice, FollowsTheArgumentThenTheSettingThenTheDefault)
{
    const ClientCase &c = GetParam();
    // Settings of their own: the fixture's point at the fakes.
    QTemporaryDir folder;
    StoreWriter settingsWriter;
    OrvPersistence settings(folder.path(), settingsWriter);
    // Goes through the persistence layer by raw key, before the store is built over it, so the
    // cases also fix the names under which the settings are saved.
    for (const auto &[key, value] : c.settings)
        settings.setConfig(QString::fromStdString(key), QString::fromStdString(value));
    ConfigStore store(settings, secrets);
    // Hides the fixture's session of the same name.
    const LLMSession session{quick()};
    // Prompts, tools and endpoints are left to their defaults, since provider() is the one method
    // used here.
    const ModelRouter plain(store, session);

    // Runs each case in both modes, so a client that ignores the flag fails in one of the passes.
    for (const bool jsonMode : {false, true}) {
        const std::unique_ptr<LLMProvider> client = plain.provider(c.type, c.model, jsonMode);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->id(), c.expectedId);
        // The model and JSON mode are read from the concrete classes, hence the casts. The base
        // URL is compared for Ollama alone, where it comes from a setting.
        if (const auto *ollamaClient = dynamic_cast<const OllamaProvider *>(client.get())) {
            EXPECT_EQ(ollamaClient->model(), c.expectedModel);
            EXPECT_EQ(ollamaClient->baseURL(), c.expectedBaseURL);
            EXPECT_EQ(ollamaClient->jsonMode(), jsonMode);
        } else if (const auto *openAIClient = dynamic_cast<const OpenAIProvider *>(client.get())) {
            EXPECT_EQ(openAIClient->model(), c.expectedModel);
            EXPECT_EQ(openAIClient->jsonMode(), jsonMode);
        } else if (const auto *geminiClient = dynamic_cast<const GeminiProvider *>(client.get())) {
            EXPECT_EQ(geminiClient->model(), c.expectedModel);
            EXPECT_EQ(geminiClient->jsonMode(), jsonMode);
        } else {
            // Without this branch a client of some other type would pass with its model and mode
            // unchecked.
            ADD_FAILURE() << "unexpected client type";
        }
    }
}

// The order of precedence can be read from the OpenAI rows: with nothing set the model is
// "gpt-5.5", with openAIModel set to "gpt-4o" it is that, and with the argument "o3" on top of the
// same setting it is "o3". The lambda at the end names each test after its case, so that one case
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(
    Router, ClientChoice,
    ::testing::Values(
        ClientCase{"ollama_defaults", ProviderType::ollama, {}, std::nullopt, s("ollama"), s("qwen2.5-coder:7b"),
                   s("http://127.0.0.1:11434")},
        ClientCase{"ollama_settings",
                   ProviderType::ollama,
                   {{"ollamaModel", "llama3.1:8b"}, {"ollamaBaseURL", "http://10.0.0.7:11434"}},
                   std::nullopt,
                   s("ollama"),
                   s("llama3.1:8b"),
                   s("http://10.0.0.7:11434")},
        ClientCase{"a_stored_empty_model_is_used_unchanged", ProviderType::ollama, {{"ollamaModel", ""}},
                   std::nullopt, s("ollama"), s(""), s("http://127.0.0.1:11434")},
        ClientCase{"openai_default_model", ProviderType::openAI, {}, std::nullopt, s("openai"), s("gpt-5.5"), {}},
        ClientCase{"openai_model_setting", ProviderType::openAI, {{"openAIModel", "gpt-4o"}}, std::nullopt,
                   s("openai"), s("gpt-4o"), {}},
        ClientCase{"an_explicit_model_wins_over_the_setting", ProviderType::openAI, {{"openAIModel", "gpt-4o"}},
                   s("o3"), s("openai"), s("o3"), {}},
        ClientCase{"gemini_default_model", ProviderType::gemini, {}, std::nullopt, s("gemini"),
                   s("gemini-2.5-pro"), {}},
        ClientCase{"gemini_model_setting", ProviderType::gemini, {{"geminiModel", "gemini-2.0-flash"}},
                   std::nullopt, s("gemini"), s("gemini-2.0-flash"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Nothing is queued here: the fakes' standard answers are enough, because the request headers are
// what counts.
TEST_F(ModelRouterTest, KeysComeFromTheSecretStoreOnEveryCall)
{
    // Kept in a variable, unlike the router() calls elsewhere. A new router for the last request
    // would not show whether an existing one picks up a changed key.
    const ModelRouter r = router();
    const QList<ChatMessage> hello{{s("user"), s("Olá")}};

    ASSERT_TRUE(r.provider(ProviderType::openAI, s("gpt-4o"), false)->sendRaw(hello, {}));
    EXPECT_EQ(openAI.requests().last().header("authorization"), QByteArray("Bearer ") + OpenAIFake::kDefaultKey);
    ASSERT_TRUE(r.provider(ProviderType::gemini, s("gemini-2.5-pro"), false)->sendRaw(hello, {}));
    EXPECT_EQ(gemini.requests().last().header("x-goog-api-key"), QByteArray(GeminiFake::kDefaultKey));

    // A key changed in the settings takes effect with the next request of the same router.
    const QString newKey = s("sk-orv-fake-rotated-9876543210");
    // The store and the fake must change together, or the client would send a key that the fake
    // does not expect.
    ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, newKey));
    openAI.setApiKey(newKey);
    ASSERT_TRUE(r.provider(ProviderType::openAI, s("gpt-4o"), false)->sendRaw(hello, {}));
    EXPECT_EQ(openAI.requests().last().header("authorization"), "Bearer " + newKey.toUtf8());
}

// A missing key is an error of the call, not of building the client, so provider() must not return
// null for it.
TEST_F(ModelRouterTest, AMissingKeyStillGivesAClientThatFailsBeforeSending)
{
    // SetUp has stored working keys, so they have to be overwritten with null strings first.
    ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, QString()));
    ASSERT_TRUE(config.setSecret(Settings::geminiAPIKey, QString()));
    for (const auto &[type, model] : {std::pair{ProviderType::openAI, s("gpt-4o")},
                                      std::pair{ProviderType::gemini, s("gemini-2.5-pro")}}) {
        // Adds the provider to any failure message inside the loop, as both passes share the same
        // lines.
        SCOPED_TRACE(toRaw(type).toStdString());
        ASSERT_TRUE(router().provider(type, std::nullopt, true));
        const LLMResult<AgentPlan> plan = router().generatePlan(inputFor(type, model), {});
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().kind, LLMError::Kind::missingAPIKey);
        EXPECT_EQ(plan.error().errorDescription(), s("API key not configured. Open Settings to add your key."));
    }
    // Shows that the error came from the client's own check and not from a reply that refused the
    // request.
    EXPECT_EQ(allRequests(), 0);
}

// ---- plans: the vision path and the one repair

struct VisionCase {
    std::string_view name;
    ProviderType provider;
    QString model;
    QList<FileAttachment::AttachmentType> attachments;
    // The one record RecordingPrompts should hold after the call. It tells the two prompt forms
    // apart even where the plan that comes back is the same.
    QString expectedPromptCall;
    // Whether the image text of buildParts should be found in the request body.
    bool imageOnTheWire;
    friend void PrintTo(const VisionCase &c, std::ostream *os) { *os << c.name; }
};

class VisionPath : public ModelRouterTest, public ::testing::WithParamInterface<VisionCase> {};

// Both fakes get the same plan, because the case decides which of them is asked. The other one's
// reply stays unused.
TEST_P(VisionPath, SendsImagesOnlyToModelsThatSeeThem)
{
    const VisionCase &c = GetParam();
    openAI.enqueue(OpenAIFake::chatCompletion(kPlan));
    ollama.enqueue(OllamaFake::chat(kPlan));

    const LLMResult<AgentPlan> plan = router().generatePlan(inputFor(c.provider, c.model, c.attachments), {});

    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->title, s("Listar"));
    EXPECT_EQ(prompts->calls, QStringList{c.expectedPromptCall});
    // Must come before the request is read below, since first() needs a list that is not empty.
    // With exactly one request in total, the joined list holds just that one, whichever fake
    // received it.
    ASSERT_EQ(allRequests(), 1);
    const QList<HttpRequest> sent = openAI.requests() + ollama.requests();
    // Searches the raw body, so the check does not depend on how a provider nests its image parts.
    EXPECT_EQ(sent.first().body.contains("iVBORw0KGgo="), c.imageOnTheWire);
}

// An image goes out when two conditions hold together: an attachment is of type image, and the
// model can see. "gpt-4o" with text and image meets both, "llama3" with an image fails the second,
// and "gpt-4o" with text and PDF fails the first.
INSTANTIATE_TEST_SUITE_P(
    Router, VisionPath,
    ::testing::Values(
        VisionCase{"image_to_a_seeing_model", ProviderType::openAI, s("gpt-4o"),
                   {FileAttachment::AttachmentType::text, FileAttachment::AttachmentType::image},
                   s("parts(explorer,pasta aberta)"), true},
        VisionCase{"image_to_a_blind_model", ProviderType::ollama, s("llama3"),
                   {FileAttachment::AttachmentType::image}, s("messages"), false},
        VisionCase{"only_text_attachments", ProviderType::openAI, s("gpt-4o"),
                   {FileAttachment::AttachmentType::text, FileAttachment::AttachmentType::pdf}, s("messages"),
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

struct RepairCase {
    std::string_view name;
    // Served as a full completion in the vision pass and as a stream in the other.
    QString firstReply;
    std::optional<QString> repairReply; // none: no repair is expected
    QString expectedTitle;
    QString expectedExplanation;
    bool alsoStreamed = true; // an empty stream is the client's own error
    friend void PrintTo(const RepairCase &c, std::ostream *os) { *os << c.name; }
};

// Prose of 31 characters and then 2500 times "x", 2531 in all. That is more than the 2000 the
// repair request may quote, so the request holds the prose and the first 1969 of the "x".
const QString kLongProse = s("Claro! Vou listar os arquivos. ") + QString(2500, u'x');

class PlanRepair : public ModelRouterTest, public ::testing::WithParamInterface<RepairCase> {};

// Runs each case through generatePlan with an image and through generatePlanStreaming without one.
// Both have to follow the same rule: parse, ask once for a repair, then fall back to a plan that
// carries text.
TEST_P(PlanRepair, RepairsOnceThenAnswersAsText)
{
    const RepairCase &c = GetParam();
    enum class Operation { visionPlan, streamedPlan };
    for (const Operation operation : {Operation::visionPlan, Operation::streamedPlan}) {
        if (operation == Operation::streamedPlan && !c.alsoStreamed)
            continue;
        SCOPED_TRACE(operation == Operation::visionPlan ? "vision plan" : "streamed plan");
        // The fake lives through both passes and its count keeps growing, so each pass measures
        // the difference. With a repair the count goes from 0 to 2 and then from 2 to 4.
        const int before = openAI.requestCount();
        // Made anew in each pass, so a line logged by the first cannot satisfy the check of the
        // second.
        LogCapture log;
        QStringList chunks;
        LLMResult<AgentPlan> plan;
        if (operation == Operation::visionPlan) {
            // The queue order is the order of the requests: the failing reply first, its repair
            // second. When no repair is expected none is queued, and the count below confirms that
            // none was requested.
            openAI.enqueue(OpenAIFake::chatCompletion(c.firstReply));
            if (c.repairReply)
                openAI.enqueue(OpenAIFake::chatCompletion(*c.repairReply));
            plan = router().generatePlan(inputFor(ProviderType::openAI, s("gpt-4o"), {FileAttachment::AttachmentType::image}), {});
        } else {
            // Just the first reply is a stream. The repair is queued as an ordinary completion,
            // which matches the check below that its request does not ask for streaming.
            openAI.enqueue(OpenAIFake::chatStream({c.firstReply}));
            if (c.repairReply)
                openAI.enqueue(OpenAIFake::chatCompletion(*c.repairReply));
            plan = router().generatePlanStreaming(inputFor(ProviderType::openAI, s("gpt-4o")),
                                                  [&](const QString &soFar) { chunks.append(soFar); }, {});
        }

        // Holds even when the repair fails to parse: the router then returns a plan with the title
        // "Resposta" and the text as its explanation, not an error.
        ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
        EXPECT_EQ(plan->title, c.expectedTitle);
        EXPECT_EQ(plan->explanation, c.expectedExplanation);
        const int sent = openAI.requestCount() - before;
        // Each path logs its own wording, so the line also proves which of the two was taken.
        const QString failureLine = operation == Operation::visionPlan
                                        ? s("Plan parse (vision) failed, retrying with repair prompt...")
                                        : s("Streaming parse failed, retrying with repair prompt...");
        if (!c.repairReply) {
            EXPECT_EQ(sent, 1);
            EXPECT_FALSE(log.contains(s("ai"), failureLine));
        } else {
            ASSERT_EQ(sent, 2);
            EXPECT_TRUE(log.contains(s("ai"), failureLine));
            // The repair is the second of the two requests, so its body is the last one. A
            // "stream" field that is absent reads as false here, which is just as good.
            const QJsonObject repair = openAI.bodies().last();
            EXPECT_FALSE(repair.value(u"stream").toBool());
            const QJsonArray messages = messagesOf(repair);
            // The repair is a conversation of its own: the repair instructions and the failed
            // reply. The first request's prompts are not sent again.
            ASSERT_EQ(messages.size(), 2);
            EXPECT_EQ(messages[0].toObject().value(u"content").toString(), QString::fromLatin1(kPlanRepairSystemPrompt));
            // A short reply such as "Não sei fazer isso." is quoted whole. The limit counts
            // graphemes, so a visible character is not split at the cut.
            EXPECT_EQ(messages[1].toObject().value(u"content").toString(), Graphemes::prefix(c.firstReply, 2000));
            // The repair reply never reaches the stream's reader.
            for (const QString &chunk : std::as_const(chunks))
                EXPECT_FALSE(chunk.contains(*c.repairReply)) << chunk.toStdString();
        }
    }
}

// When both replies are prose, the explanation is the first one, "Não sei fazer isso.", and not
// the repair's "ainda não é JSON": the model's own answer is worth more to the user than a failed
// attempt at reformatting it.
INSTANTIATE_TEST_SUITE_P(
    Router, PlanRepair,
    ::testing::Values(
        RepairCase{"a_plan_needs_no_repair", kPlan, std::nullopt, s("Listar"), {}},
        RepairCase{"a_repaired_reply_gives_its_plan", kLongProse, kRepairedPlan, s("Reparado"), {}},
        RepairCase{"an_unrepairable_reply_is_answered_as_text", s("Não sei fazer isso."), s("ainda não é JSON"),
                   s("Resposta"), s("Não sei fazer isso.")},
        RepairCase{"an_empty_reply_answers_with_the_repair_text", s(""), s("resposta do reparo"), s("Resposta"),
                   s("resposta do reparo"), false}),
    [](const auto &info) { return std::string(info.param.name); });

// A plan cut short used to come back as the answer "Resposta" with the raw JSON in it.
TEST_F(ModelRouterTest, APlanCutShortIsAParsingErrorNotAnAnswer)
{
    // Ends inside the string of the first command, so neither that string nor the array and object
    // around it is closed.
    const QString cut = s(R"({"title":"Listar","explanation":"Vou listar","commands":[{"command":"ls -la)");
    openAI.enqueue(OpenAIFake::chatStream({cut}));
    // The repair is cut at the same place, so the router is left with text that it cannot parse
    // and that still looks like a plan.
    openAI.enqueue(OpenAIFake::chatCompletion(cut));
    const LLMResult<AgentPlan> plan =
        router().generatePlanStreaming(inputFor(ProviderType::openAI, s("gpt-4o")), [](const QString &) {}, {});
    ASSERT_FALSE(plan) << plan->explanation.toStdString();
    EXPECT_EQ(plan.error().kind, LLMError::Kind::parsingError);
    // Tells the two fallbacks apart. A cut plan is recognised even behind a code fence and becomes
    // an error, while prose that merely contains a brace does not count as a plan and may be shown
    // as an answer.
    EXPECT_TRUE(JSONPlanParser::looksLikePlanJSON(s("```json\n") + cut));
    EXPECT_FALSE(JSONPlanParser::looksLikePlanJSON(s("Claro! {não é um plano}")));
}

// A repair that answers with prose still gives a text plan, but one whose request fails passes its
// error on, even though the first reply could have been shown.
TEST_F(ModelRouterTest, AFailedRepairRequestFailsTheCall)
{
    openAI.enqueue(OpenAIFake::chatStream({s("isto não é um plano")}));
    openAI.enqueue(OpenAIFake::error(500, s("The server had an error"), s("server_error")));

    // The progress callback is left empty, so the streaming path has to manage without one.
    const LLMResult<AgentPlan> plan =
        router().generatePlanStreaming(inputFor(ProviderType::openAI, s("gpt-4o")), {}, {});

    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind, LLMError::Kind::apiError);
    // One stream and one repair: the server error is not followed by another attempt.
    EXPECT_EQ(openAI.requestCount(), 2);
}

// ---- browser plans

TEST_F(ModelRouterTest, BrowserPlansAreParsedWithoutRepair)
{
    AgentInput input = inputFor(ProviderType::openAI, s("gpt-4o"));
    input.isBrowserMode = true;
    // Two replies for two separate calls. Were the router to repair browser plans, the second
    // would be used up by a repair and the count at the end would differ.
    openAI.enqueue(OpenAIFake::chatCompletion(
        s(R"({"title":"Abrir","explanation":"Clicar no link","browserActions":[{"action":"click","selector":"#a","reason":"abrir"}]})")));
    openAI.enqueue(OpenAIFake::chatCompletion(s("Não consigo ver a página.")));

    const LLMResult<BrowserPlan> plan = router().generateBrowserPlan(input, {});
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->title, s("Abrir"));
    ASSERT_EQ(plan->browserActions.size(), 1);
    // Read before the second call, so it reflects the first alone.
    EXPECT_EQ(prompts->calls, QStringList{s("messages")});

    const LLMResult<BrowserPlan> failed = router().generateBrowserPlan(input, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, LLMError::Kind::parsingError);
    // Compares just the start of the message, so more detail may follow it.
    EXPECT_TRUE(failed.error().message.startsWith(s("Could not extract a valid browser plan."))) << failed.error().message.toStdString();
    EXPECT_EQ(openAI.requestCount(), 2);
}

TEST_F(ModelRouterTest, ABrowserFollowUpSendsTheHistoryUnchangedToTheGivenModel)
{
    // A stored model that must lose to the one passed in. If the setting won, the model check
    // below would fail.
    persistence.setConfig(s("ollamaModel"), s("não-usado"));
    ollama.enqueue(OllamaFake::chat(s(R"({"explanation":"Pronto","browserActions":[]})")));
    const QList<ChatMessage> history{{s("system"), s("Você controla um navegador. Responda em JSON.")},
                                     {s("user"), s("abra o site")},
                                     {s("assistant"), s(R"({"explanation":"abrindo"})")},
                                     {s("user"), s("Página carregada")}};

    const LLMResult<BrowserPlan> plan =
        router().sendBrowserFollowUp(history, ProviderType::ollama, s("llama3.1:8b"), {});

    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->explanation, s("Pronto"));
    const QJsonObject body = ollama.lastBody();
    EXPECT_EQ(body.value(u"model").toString(), s("llama3.1:8b"));
    // Built from the same history by toJson, so the comparison covers the number, order, roles and
    // content of the messages.
    QJsonArray expected;
    for (const ChatMessage &m : history)
        expected.append(m.toJson());
    EXPECT_EQ(messagesOf(body), expected);
    // A follow-up already carries its system prompt in the history, so the prompt source must not
    // be asked for another.
    EXPECT_TRUE(prompts->calls.isEmpty());
}

// ---- the tool-calling loop

class ToolLoop : public ModelRouterTest {
protected:
    // Calls the router with callbacks that record tool calls and status texts. The default token
    // is one that nobody cancels, unless cancelOnToolCall is set.
    LLMResult<ToolCallingResult> run(const AgentInput &input, const CancellationToken &cancel = {})
    {
        // The callback captures its own copy of the token and is mutable so that it can cancel it.
        // The cancelling test relies on that copy sharing its state with the token passed as the
        // last argument.
        return router().executeWithTools(
            input,
            [this, token = cancel](const QString &name, const QMap<QString, QString> &) mutable {
                tools->events.append(s("call:") + name);
                if (cancelOnToolCall)
                    token.cancel();
            },
            [this](const QString &status) { statuses.append(status); }, cancel);
    }

    QStringList statuses;
    // Makes the callback cancel in the middle of a round, after its event is recorded and before
    // the tool runs.
    bool cancelOnToolCall = false;
};

TEST_F(ToolLoop, AFinalAnswerInTheFirstRoundRunsNoTool)
{
    openAI.enqueue(OpenAIFake::chatCompletion(s("Pronto")));

    const LLMResult<ToolCallingResult> result = run(inputFor(ProviderType::openAI, s("gpt-4o")));

    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    // The arguments are the final text, the tool results so far and the number of rounds. A direct
    // answer counts as round 1.
    EXPECT_EQ(*result, ToolCallingResult::completed(s("Pronto"), {}, 1));
    EXPECT_EQ(statuses, QStringList{s("Enviando para OpenAI (round 1)...")});
    // The executor is made even though no tool runs in the end.
    EXPECT_EQ(tools->executors, QStringList{s("/home/ana/projeto 4000")});
    const QJsonObject body = openAI.lastBody();
    EXPECT_EQ(body.value(u"tools").toArray(), tools->openAITools(s("gpt-4o")));
    EXPECT_EQ(messagesOf(body),
              (QJsonArray{QJsonObject{{s("role"), s("system")}, {s("content"), s("Use as ferramentas (JSON) no modo explorer")}},
                          QJsonObject{{s("role"), s("user")}, {s("content"), s("liste os arquivos")}}}));
}

TEST_F(ToolLoop, CallsOfOneReplyRunInTheModelsOrderAndAreAnsweredInTheNextRequest)
{
    // The second call names "falha", which the executor reports as an error, so one reply covers
    // both outcomes.
    openAI.enqueue(toolCallsReply({OpenAIFake::toolCall(s("call_a"), s("ler_arquivo"), s(R"({"path":"/tmp/x"})")),
                                   OpenAIFake::toolCall(s("call_b"), s("falha"), s("{}"))}));
    openAI.enqueue(OpenAIFake::chatCompletion(s("Feito")));
    LogCapture log;

    const LLMResult<ToolCallingResult> result = run(inputFor(ProviderType::openAI, s("gpt-4o")));

    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    // A failed tool does not end the loop. Its result is kept with the error flag, and the model
    // is asked again in round 2.
    EXPECT_EQ(*result, ToolCallingResult::completed(
                           s("Feito"),
                           {{s("call_a"), s("ler_arquivo"), s("saída de ler_arquivo"), false},
                            {s("call_b"), s("falha"), s("saída de falha"), true}},
                           2));
    // Each callback is done before its tool runs.
    EXPECT_EQ(tools->events, (QStringList{s("call:ler_arquivo"), s("run:ler_arquivo"), s("call:falha"), s("run:falha")}));
    const QJsonArray messages = messagesOf(openAI.lastBody());
    // The system and user messages, the assistant's request and one answer for each of its two
    // calls. The request must come before its answers, which refer to it by call id.
    ASSERT_EQ(messages.size(), 5);
    // The whole object is compared, so the message must have no "content" key. The arguments stay
    // a string of JSON text, as the model sent them.
    EXPECT_EQ(messages[2].toObject(), json(R"({"role":"assistant","tool_calls":[
        {"id":"call_a","type":"function","function":{"name":"ler_arquivo","arguments":"{\"path\":\"/tmp/x\"}"}},
        {"id":"call_b","type":"function","function":{"name":"falha","arguments":"{}"}}]})"));
    EXPECT_EQ(messages[3].toObject(), json(R"({"role":"tool","tool_call_id":"call_a","content":"saída de ler_arquivo"})"));
    // The error flag is not part of the message; the model learns of the failure from the text
    // alone.
    EXPECT_EQ(messages[4].toObject(), json(R"({"role":"tool","tool_call_id":"call_b","content":"saída de falha"})"));
    EXPECT_TRUE(log.contains(s("ai"), s("Round 1: LLM requested 2 tool(s)")));
    // The length is that of "saída de falha", 14 characters. In the next line it is that of
    // "Feito", 5.
    EXPECT_TRUE(log.contains(s("ai"), s("Tool falha result: ERROR (14 chars)")));
    EXPECT_TRUE(log.contains(s("ai"), s("Round 2: LLM returned final content (5 chars)")));
}

TEST_F(ToolLoop, AModelThatAlwaysWantsToolsIsAskedTenTimes)
{
    // One reply more than the limit allows, so a loop that went on for an eleventh round would
    // find another tool call waiting and raise the count.
    for (int i = 1; i <= 11; ++i)
        openAI.enqueue(toolCallsReply({OpenAIFake::toolCall(s("call_%1").arg(i), s("ler_arquivo"), s("{}"))}));
    LogCapture log;

    const LLMResult<ToolCallingResult> result = run(inputFor(ProviderType::openAI, s("gpt-4o")));

    // Reaching the limit is a result of its own kind, not an error, and it keeps the output of the
    // tools that ran.
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    EXPECT_EQ(result->kind, ToolCallingResult::Kind::maxRoundsReached);
    EXPECT_EQ(openAI.requestCount(), 10);
    ASSERT_EQ(result->toolResults.size(), 10);
    EXPECT_EQ(result->toolResults.last().callId, s("call_10")); // the last round's call still ran
    ASSERT_EQ(statuses.size(), 10);
    EXPECT_EQ(statuses.last(), s("Enviando para OpenAI (round 10)..."));
    EXPECT_TRUE(log.contains(s("ai"), s("Tool calling reached max rounds (10)")));
}

// "Unsupported" depends on the model as well as the provider: the other tests here run tools on
// OpenAI's "gpt-4o", while "gpt-5.5-pro" of the same provider is turned away.
TEST_F(ToolLoop, ClientsWithoutToolsAreUnsupportedWithoutTraffic)
{
    const std::pair<ProviderType, QString> cases[] = {{ProviderType::gemini, s("gemini-2.5-pro")},
                                                      {ProviderType::ollama, s("qwen2.5-coder:7b")},
                                                      // a reasoning model that takes no tools on chat completions
                                                      {ProviderType::openAI, s("gpt-5.5-pro")}};
    for (const auto &[provider, model] : cases) {
        SCOPED_TRACE(model.toStdString());
        LogCapture log;
        const LLMResult<ToolCallingResult> result = run(inputFor(provider, model));
        // Lack of support is a normal result, so a caller can tell it from a failed request and
        // fall back to a plan.
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, ToolCallingResult::unsupported());
        EXPECT_TRUE(log.contains(s("ai"), s("Provider %1 does not support tool calling, falling back to plan mode")
                                              .arg(displayName(provider))));
    }
    // These three checks place the decision at the very start, before a request, a status text or
    // an executor.
    EXPECT_EQ(allRequests(), 0);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(tools->executors.isEmpty());
}

TEST_F(ToolLoop, CancellingStopsTheLoopBeforeTheNextRound)
{
    // More replies than should be needed, so a loop that missed the cancel would go on and show up
    // in the request count.
    for (int i = 1; i <= 3; ++i)
        openAI.enqueue(toolCallsReply({OpenAIFake::toolCall(s("call_%1").arg(i), s("ler_arquivo"), s("{}"))}));
    cancelOnToolCall = true;

    const LLMResult<ToolCallingResult> result = run(inputFor(ProviderType::openAI, s("gpt-4o")));

    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());
    EXPECT_EQ(openAI.requestCount(), 1);
    // The cancel comes from the callback, yet the tool of that same call still runs. The loop acts
    // on the token afterwards, before the second request.
    EXPECT_EQ(tools->events, (QStringList{s("call:ler_arquivo"), s("run:ler_arquivo")}));
}

} // namespace
