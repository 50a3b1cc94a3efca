// What a routine and a skill send to the model: started as the user starts them, through
// the tab's queue and the real prompt builder, captured by the loopback model service.
#include "AppStateFixture.h"
#include "support/AgentIdle.h"

#include "agent/AgentModelRouter.h"
#include "agent/PromptEnvironment.h"
#include "ai/LLMSession.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "app/AreaServices.h"
#include "app/AgentSessions.h"
#include "app/AgentWiring.h"
#include "config/SkillStore.h"
#include "models/Routine.h"
#include "support/fakes/OllamaFake.h"
#include "ui/agent/AgentRunSink.h"
#include "ui/agent/InputBarLogic.h"
#include "utils/ExecutionLogStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv::test {
namespace {

// Runs the application state with the real router and prompt environment, while the model behind
// them is a loopback fake that records each request body. The tests start a run, wait in settled()
// and then search sentText().
class RequestTexts : public AppStateTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below already use members it provides, such as
        // config and persistence.
        AppStateTest::SetUp();
        // A local model plans without tool calls: the prompt builder's own user prompt goes out.
        config->set(Settings::ollamaBaseURL, model.baseUrl().toString());
        skills = std::make_unique<SkillStore>(base, persistence->writer());
        executionLog = std::make_unique<ExecutionLogStore>(root.filePath(QStringLiteral("sessions")), persistence->writer());
        // Set before start() so that the state made there gets these services. The state comes in
        // as a parameter because app stays null until start() has returned.
        agentServices = [this](AppState &made) {
            AgentSessionServices services = agentSessionServices(made);
            // The lambda reads app when it is called, not when it is made, so no router may be
            // asked for before app is assigned below.
            services.router = [this, prompts = services.prompts] {
                PromptEnvironment environment = PromptEnvironment::standard(app->areas().personalization(), prompts);
                // Points the lookup at the fixture's own store, so a skill a test adds there is
                // the one the prompt builder finds.
                environment.findSkill = PromptEnvironment::skillLookup(*skills);
                return makeAgentModelRouter(*config, session, environment);
            };
            services.executorServices = [this] {
                ExecutorServices s;
                s.logger = logger.get();
                s.executionLog = executionLog.get();
                return s;
            };
            return services;
        };
        app = start();
        app->openTab(TabMode::terminal, folder(QStringLiteral("proj")), true);
        // The provider sends the tab's requests to the loopback address set above, and autoAll
        // spares the test from approving a plan by hand.
        app->modifyActiveTab([](TerminalTab &tab) {
            tab.tabMode = TabMode::terminal;
            tab.provider = ProviderType::ollama;
            tab.model = QStringLiteral("qwen2.5-coder:7b");
            tab.approvalMode = ApprovalMode::autoAll;
        });
        // Relies on openTab having made the new tab active; without an active tab there would be
        // no value to read.
        tabId = *app->activeTabId();
        // The model answers every request with a finished plan without commands.
        model.setReplyText(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Ok")},
                                                                        {QStringLiteral("explanation"), QStringLiteral("Nada a fazer.")},
                                                                        {QStringLiteral("commands"), QJsonArray()},
                                                                        {QStringLiteral("finalNote"), QStringLiteral("Pronto.")}})
                                                  .toJson(QJsonDocument::Compact)));
    }

    void TearDown() override
    {
        // The app is null if the set-up stopped early, and then there are no agents to wait for.
        if (app) {
            EXPECT_TRUE(waitUntilIdle(app->agents()));
        }
        // The app goes before the skill store because its router factory reads that store through
        // the fixture.
        app.reset();
        skills.reset();
        AppStateTest::TearDown();
    }

    // Every message text the model was sent, in order.
    QString sentText() const
    {
        QStringList texts;
        // A body without a messages array adds nothing, since Qt turns the missing value into an
        // empty array.
        for (const QJsonObject &body : model.bodies()) {
            for (const QJsonValue &message : body.value(QStringLiteral("messages")).toArray())
                texts.append(message.toObject().value(QStringLiteral("content")).toString());
        }
        return texts.join(u'\n');
    }

    // Waits up to 30 seconds for a run to end. The request count is part of the condition because
    // an agent that has not started yet is not running either, and the wait would end before
    // anything was sent.
    bool settled()
    {
        auto session = app->agents().ensure(tabId);
        return QTest::qWaitFor([&] { return model.requestCount() > 0 && !session->isAgentRunning(); }, 30000);
    }

    OllamaFake model;
    LLMSession session{quick()};
    std::unique_ptr<SkillStore> skills;
    std::unique_ptr<AppState> app;
    std::unique_ptr<ExecutionLogStore> executionLog;
    QUuid tabId;
};

TEST_F(RequestTexts, ARoutineSendsItsStepsForTheTabsFolder)
{
    // Takes the second built-in routine. The expected text comes from the routine's own prompt()
    // for the tab's folder, so a change to the routine's wording does not break this test.
    const Routine diagnose = Routine::seeds().at(1);
    app->agents().startRoutine(diagnose);
    ASSERT_TRUE(settled());
    const QString sent = sentText();
    EXPECT_TRUE(sent.contains(diagnose.prompt(folder(QStringLiteral("proj"))))) << sent.toStdString();
}

TEST_F(RequestTexts, ASlashSkillPutsItsInstructionBeforeTheRequest)
{
    // The placeholder in double braces is expected unchanged in the request below: the skill text
    // goes out without it being filled in.
    ASSERT_TRUE(skills->add(Skill::create(QStringLiteral("deploy"),
                                          QStringLiteral("Rode pnpm build e depois ./deploy.sh {{ambiente}}."),
                                          QStringLiteral("cloud.fill"))));
    AgentRunSink sink(app->agents());
    InputBarServices services;
    services.models.emplace(InputBarModels{app->tabOperations(), app->tabKinds(), app->configStore(), app->panels(),
                                           app->agents(), app->providerAvailability()});
    // The bar gets a plain pointer to the sink, so the sink is declared first and outlives it.
    services.sink = &sink;
    services.findSkill = [this](const QString &name) { return skills->find(name); };
    InputBarLogic bar(services);
    // The capital D must still find the skill stored as deploy. The command word is then taken
    // off, which leaves "para staging" as the user request.
    bar.setInputText(QStringLiteral("/Deploy para staging"));
    bar.submit();
    ASSERT_TRUE(settled());
    const QString sent = sentText();
    EXPECT_TRUE(sent.contains(QStringLiteral("=== ACTIVE SKILL: deploy ===\nRode pnpm build e depois ./deploy.sh "
                                             "{{ambiente}}.\n=== END SKILL ===\n\nUser request: para staging")))
        << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("Follow the skill instructions above as your primary context")))
        << sent.toStdString();
}

} // namespace
} // namespace orv::test
