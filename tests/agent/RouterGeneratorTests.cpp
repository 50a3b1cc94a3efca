// The model request of each preview attempt through the real router, against the
// loopback fake of the OpenAI API.
#include "agent/PlanPreviewGenerator.h"
#include "agent/PromptBuilder.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "ai/ToolCallExecuting.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "support/InMemorySecretStore.h"
#include "support/fakes/OpenAIFake.h"

#include "PromptTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

// Offers one function tool, so the tool phase has something to send. The executor built here reads
// no disk and answers each call with the same two-line listing.
class OneReadTool final : public PlanningToolSource {
public:
    QJsonArray openAITools(const QString &) const override
    {
        return {QJsonObject{{u8("type"), u8("function")},
                            {u8("function"), QJsonObject{{u8("name"), u8("list_directory")},
                                                         {u8("parameters"), QJsonObject{{u8("type"), u8("object")}}}}}}};
    }
    std::unique_ptr<ToolCallExecuting> makeReadOnlyExecutor(const QString &, int) const override
    {
        class Lister final : public ToolCallExecuting {
        public:
            OrvToolResult execute(const OrvToolCall &call, const CancellationToken &) override
            {
                // The call's id and name go back with the text, so the answer can be paired with
                // the call the model made.
                return {call.id, call.name, u8("package.json\nsrc"), false};
            }
        };
        return std::make_unique<Lister>();
    }
};

class RouterGenerator : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test body not run, so a key that could not be stored
    // shows up here and not as a puzzling request error.
    void SetUp() override { ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey))); }

    AgentInput input() const
    {
        AgentInput i = richInput(TabMode::terminal, u8("o que tem nesta pasta?"));
        i.provider = ProviderType::openAI;
        i.model = u8("gpt-4o");
        return i;
    }
    // An index past the last request yields an empty object and reads as "no tools", so a false
    // answer means something only beside a check of requestCount.
    bool offeredTools(int request) const { return openAI.bodies().value(request).contains(u8("tools")); }

    // Members are built in this order and destroyed in reverse. The later ones hold on to the
    // earlier: persistence needs the folder and writer, config needs persistence and secrets, and
    // the router needs config, session, world and the fake's endpoint.
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    OpenAIFake openAI;
    LLMSession session{quick()};
    PromptWorld world;
    ModelRouter router{config, session, std::make_shared<PromptBuilder>(world.environment()),
                       std::make_shared<OneReadTool>(), {openAI.endpoint(), {}}};
};

TEST_F(RouterGenerator, TheFirstAttemptReadsWithToolsAndLaterOnesAskForAPlan)
{
    // Three replies serve two calls of the generator: the first call uses the tool call and then a
    // plan, the second uses the last plan.
    openAI.enqueue(OpenAIFake::chatCompletion(QJsonValue::Null, u8("tool_calls"),
                                              {OpenAIFake::toolCall(u8("c1"), u8("list_directory"), u8("{}"))}));
    openAI.enqueue(OpenAIFake::chatCompletion(kPlan));
    openAI.enqueue(OpenAIFake::chatCompletion(kPlan));
    // One generator is called twice with equal input, so the difference between the requests comes
    // from the attempt and not from what was asked.
    const PlanPreviewGenerator::PlanGenerator generate = PlanPreviewGenerator::routerGenerator(router, {});

    const LLMResult<AgentPlan> first = generate(input());
    ASSERT_TRUE(first) << first.error().errorDescription().toStdString();
    EXPECT_EQ(first->title, u8("Listar"));
    EXPECT_EQ(openAI.requestCount(), 2);
    EXPECT_TRUE(offeredTools(0));
    // The tool-calling prompts carry the tab's mode context even for a terminal tab.
    EXPECT_TRUE(openAI.bodies().value(0).value(u8("messages")).toArray().at(1).toObject().value(u8("content")).toString()
                    .contains(u8("=== CONTEXTO DA ABA ===")));

    // The count runs on from the first call, 2 + 1 = 3, which puts the second attempt's request at
    // index 2.
    ASSERT_TRUE(generate(input()));
    EXPECT_EQ(openAI.requestCount(), 3);
    EXPECT_FALSE(offeredTools(2));
}

// The tool phase used to answer an image request, so the picture never left.
TEST_F(RouterGenerator, ARequestWithAnImageSkipsTheToolPhaseAndSendsThePicture)
{
    // A single reply is queued and a single request expected, so a tool phase before the plan
    // would show in the count.
    openAI.enqueue(OpenAIFake::chatCompletion(kPlan));
    AgentInput withImage = input();
    withImage.fileAttachments = {{u8("tela.png"), FileAttachment::AttachmentType::image, {}, u8("/h/tela.png"), 10}};
    const LLMResult<AgentPlan> plan = PlanPreviewGenerator::routerGenerator(router, {})(withImage);
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    ASSERT_EQ(openAI.requestCount(), 1);
    EXPECT_FALSE(offeredTools(0));
    // Reading plain text content as an array gives an empty one, so the size check below also
    // catches a message that went out without its picture part.
    const QJsonArray parts = openAI.bodies().value(0).value(u8("messages")).toArray().last().toObject().value(
        u8("content")).toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(1).toObject().value(u8("image_url")).toObject().value(u8("url")).toString(),
              u8("data:image/png;base64,iVBORw0KGgo="));
}

TEST_F(RouterGenerator, AFailedToolPhaseFallsBackToThePlanRequest)
{
    // The error answers the tool phase and the plan answers the fallback. A count of two shows
    // that one failure is enough to move on.
    openAI.enqueue(OpenAIFake::error(500, u8("The server had an error"), u8("server_error")));
    openAI.enqueue(OpenAIFake::chatCompletion(kPlan));
    const LLMResult<AgentPlan> plan = PlanPreviewGenerator::routerGenerator(router, {})(input());
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(openAI.requestCount(), 2);
    EXPECT_FALSE(offeredTools(1));
}

TEST_F(RouterGenerator, ACancelledRequestDoesNotFallBack)
{
    CancellationToken cancel;
    // The token is cancelled before the generator exists and no reply is queued, so a count of
    // zero shows that nothing was sent at all, neither the tool phase nor the fallback.
    cancel.cancel();
    const LLMResult<AgentPlan> plan = PlanPreviewGenerator::routerGenerator(router, cancel)(input());
    ASSERT_FALSE(plan);
    EXPECT_TRUE(plan.error().isCancellation());
    EXPECT_EQ(openAI.requestCount(), 0);
}

} // namespace
