// A tab's agent session on its whole road against the loopback fake of a model service:
// the plan, the real executor with real commands, the verdict, the amended plan after a
// failure, the follow-up chain and its end, and the browser agent's confirmations, with
// the run logs and the timeline as the application keeps them.
#include "agent/AgentModelRouter.h"
#include "agent/AgentSession.h"
#include "agent/AgentSessionServices.h"
#include "agent/BrowserAgent.h"
#include "agent/TabKindRegistry.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "support/AgentSessionIdle.h"
#include "support/AgentSessionTestAccess.h"
#include "support/fakes/OpenAIFake.h"

#include "ExecutorTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace orv;
using namespace orv::test;

namespace {

QString planJson(const QString &title, const QStringList &commands, const QString &explanation = {},
                 const QString &finalNote = {})
{
    QJsonArray list;
    for (const QString &command : commands)
        list.append(QJsonObject{{u8("command"), command}, {u8("reason"), u8("pedido")}, {u8("expectedRisk"), u8("readOnly")}});
    // What the model understood, as the plan prompt asks for a request to change something.
    const QJsonObject analysis{{u8("understood"), u8("mostrar as notas")},
                               {u8("target"), u8("a pasta")},
                               {u8("observed"), QJsonArray{QJsonObject{{u8("source"), u8("shellOutput")},
                                                                       {u8("summary"), u8("o cat falhou")}}}},
                               {u8("risks"), QJsonArray{}}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u8("title"), title},
                                                       {u8("explanation"), explanation},
                                                       {u8("analysis"), analysis},
                                                       {u8("commands"), list},
                                                       {u8("finalNote"), finalNote}})
                                 .toJson(QJsonDocument::Compact));
}

class PageDriver final : public BrowserAgent {
public:
    QList<BrowserAction> performed;
    void getPageInfo(std::function<void(const QString &)> done) override
    {
        done(u8(R"({"url":"https://loja.example/","title":"Loja"})"));
    }
    void executeAction(const BrowserAction &action, std::function<void(const BrowserActionResult &)> done) override
    {
        performed.append(action);
        done({action, u8("feito"), true});
    }
};

class SessionRoad : public ExecutorFixture {
protected:
    void SetUp() override
    {
        ExecutorFixture::SetUp();
        ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey)));
        tab.provider = ProviderType::openAI;
        tab.model = u8("gpt-4o");
        tab.approvalMode = ApprovalMode::riskBased;
        auto s = std::make_shared<AgentSessionServices>();
        s->liveTab = [this](const QUuid &) { return std::optional<TerminalTab>(tab); };
        s->terminal = [this](const TerminalTab &, const QString &) { return session; };
        s->requestContext = [](const TerminalTab &, const QString &) { return QString(); };
        s->router = [this] { return makeAgentModelRouter(config, model, world.environment(), {openAI.endpoint(), {}}); };
        s->executorServices = [this] { return services(); };
        s->writablePaths = [] { return QStringList{}; };
        s->tabKinds = promptKinds();
        s->prompts.scratch = world.environment().scratch;
        s->browserAgent = [this](const QUuid &) { return driver; };
        agent = std::make_shared<AgentSession>(tab.id, s);
        QObject::connect(agent.get(), &AgentSession::dryRunChanged, agent.get(), [this] {
            if (const auto &plan = agent->state().pendingDryRunPlan)
                asked.append(*plan);
        });
        // Once the scripted answers are used up the model says it is done, in words.
        openAI.setReplyText(planJson(u8("Pronto"), {}, u8("Conferi a saída."), u8("Nada mais a fazer.")));
    }

    void TearDown() override
    {
        agent->cancel();
        EXPECT_TRUE(waitUntilIdle(*agent));
        agent.reset();
        ExecutorFixture::TearDown();
    }

    void reply(const QString &json) { openAI.enqueue(OpenAIFake::chatCompletion(json)); }
    void answerDryRun(DryRunDecision decision) { agent->answerDryRun(decision); }
    bool confirmationWaits() const { return agent->isShowingDryRunPreview(); }
    bool atRest() const { return agent->phase() == AgentPhase::idle && !agent->state().followUp.active; }
    // Every request body the model got, as text.
    QString requestText(int index) const
    {
        return QString::fromUtf8(QJsonDocument(openAI.bodies().value(index)).toJson());
    }
    int requestWith(const QString &text) const
    {
        for (int i = 0; i < openAI.requestCount(); ++i) {
            if (requestText(i).contains(text))
                return i;
        }
        return -1;
    }

    PromptWorld world;
    OpenAIFake openAI;
    LLMSession model{quick()};
    std::shared_ptr<PageDriver> driver;
    std::shared_ptr<AgentSession> agent;
    QList<ExecutionPlan> asked;
};

// The road of a plan whose first step fails, in "Por Risco": the amended plan ran at
// once without being shown, the failed step was gone from the results and an answer in
// words ended the chain "verified".
TEST_F(SessionRoad, AFailedStepStaysFailedAndTheAmendedPlanWaitsForApprovalUntilTheChainEndsUnverified)
{
    reply(planJson(u8("Mostrar notas"), {u8("cat notas-que-nao-existem.txt"), u8("echo terminou")}));
    reply(planJson(u8("Procurar as notas"), {u8("ls -a")}));
    // Every later question (the follow-up, the two requests to go on) gets the same words.
    openAI.setReplyText(planJson(u8("Sem notas"), {}, u8("O arquivo não existe nesta pasta."), u8("Nada para mostrar.")));
    agent->submit(tab, u8("mostre as notas e diga que terminou"));
    ASSERT_TRUE(waitFor([&] { return agent->isShowingPlanPreview() || atRest(); }))
        << agent->state().agentStatus.value_or(u8("-")).toStdString() << " phase " << toRaw(agent->phase()).toStdString()
        << " requests " << openAI.requestCount() << " error " << agent->state().errorMessage.value_or(u8("-")).toStdString();

    // The amended plan waits, marked as an amendment, with what failed in view.
    ASSERT_TRUE(agent->isShowingPlanPreview()) << "the amended plan ran without being shown";
    ASSERT_TRUE(agent->state().pendingAmendment.has_value());
    EXPECT_EQ(agent->state().previewPlan->title, u8("Procurar as notas"));
    EXPECT_GE(requestWith(u8("O plano aprovado parou no meio")), 1) << "the amendment was asked for";
    ASSERT_EQ(agent->state().earlierFailures.size(), 1);
    const StepResult failed = agent->state().earlierFailures.first();
    EXPECT_EQ(failed.command, u8("cat notas-que-nao-existem.txt"));
    EXPECT_NE(failed.output.exitCode, 0);
    EXPECT_TRUE(failed.output.stderrText.contains(u8("No such file"))) << "with its output";
    // The step that never ran is in the timeline with why.
    log.waitForFiles();
    QCoreApplication::processEvents();
    std::optional<ExecutionStep> skipped;
    for (const ExecutionStep &step : log.steps()) {
        if (step.title == u8("echo terminou"))
            skipped = step;
    }
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->status, ExecutionStepStatus::skipped);
    EXPECT_EQ(skipped->verification->detail, u8("Não executado porque um passo obrigatório anterior falhou."));

    agent->approvePreview();
    ASSERT_TRUE(waitFor([&] { return atRest(); })) << agent->state().agentStatus.value_or(u8("-")).toStdString();
    const AgentSessionState &st = agent->state();
    ASSERT_TRUE(st.planVerdict.has_value());
    EXPECT_EQ(st.planVerdict->status, PlanVerdict::Status::failed);
    ASSERT_FALSE(st.planVerdict->levels.isEmpty());
    EXPECT_EQ(st.planVerdict->levels.first().detail, u8("Um passo terminou em erro."));
    const QString status = st.agentStatus.value_or(QString());
    EXPECT_TRUE(status.startsWith(u8("Falhou na verificação"))) << status.toStdString();
    EXPECT_TRUE(status.contains(u8("O arquivo não existe nesta pasta."))) << "with the model's answer";
    ASSERT_FALSE(st.earlierFailures.isEmpty());
    EXPECT_EQ(st.earlierFailures.first().command, u8("cat notas-que-nao-existem.txt")) << "still in view";

    // The chain's end is in the run log, not only on the screen.
    const std::optional<QString> runLog = logger.currentLogText();
    ASSERT_TRUE(runLog.has_value());
    EXPECT_TRUE(runLog->contains(u8("## Follow-up Plan: Sem notas")));
    EXPECT_TRUE(runLog->endsWith(status + u8("\n\n---\n*End of session log*\n"))) << runLog->right(400).toStdString();
}

// An amendment answered only in words has nothing to approve: the chain ends there,
// failed, instead of "Resposta entregue" under a failed verdict.
TEST_F(SessionRoad, AnAmendmentAnsweredInWordsEndsTheChainFailedAndSaysSoInItsSummary)
{
    reply(planJson(u8("Mostrar notas"), {u8("cat notas-que-nao-existem.txt")}));
    reply(planJson(u8("Sem notas"), {}, u8("O arquivo não existe."), u8("Nada para mostrar.")));
    agent->submit(tab, u8("mostre as notas"));
    ASSERT_TRUE(waitFor([&] { return atRest() && agent->state().conversationTurns.size() >= 2; }));
    const AgentSessionState &st = agent->state();
    EXPECT_FALSE(agent->isShowingPlanPreview());
    EXPECT_EQ(st.planVerdict->status, PlanVerdict::Status::failed);
    EXPECT_EQ(st.planVerdict->levels.first().outcome, LeveledVerdict::Outcome::notMet);
    EXPECT_EQ(st.agentStatus, u8("Falhou na verificação\n\nO arquivo não existe.\n\nNada para mostrar."));
    ASSERT_EQ(st.earlierFailures.size(), 1);
    const std::optional<QString> runLog = logger.currentLogText();
    ASSERT_TRUE(runLog.has_value());
    EXPECT_TRUE(runLog->endsWith(*st.agentStatus + u8("\n\n---\n*End of session log*\n"))) << runLog->right(400).toStdString();
}

// Dismissing the amended plan left a column without any end of the run that failed.
TEST_F(SessionRoad, ADismissedAmendmentLeavesTheFailedRunAsItEnded)
{
    reply(planJson(u8("Mostrar notas"), {u8("cat notas-que-nao-existem.txt")}));
    reply(planJson(u8("Procurar as notas"), {u8("ls -a")}));
    agent->submit(tab, u8("mostre as notas"));
    ASSERT_TRUE(waitFor([&] { return agent->isShowingPlanPreview(); }));
    const QString failedEnd = agent->state().conversationTurns.value(0).summary;
    ASSERT_FALSE(failedEnd.isEmpty());
    agent->dismissPreview();
    EXPECT_EQ(agent->phase(), AgentPhase::idle);
    EXPECT_FALSE(agent->state().followUp.active);
    EXPECT_EQ(agent->state().agentStatus, failedEnd);
    ASSERT_TRUE(agent->state().planVerdict.has_value());
    EXPECT_EQ(agent->state().planVerdict->status, PlanVerdict::Status::failed);
    // Its steps as they ended, the failed one among them with its output.
    ASSERT_TRUE(agent->state().executionPlan.has_value());
    ASSERT_EQ(agent->state().executionPlan->steps.size(), 1);
    EXPECT_EQ(agent->state().executionPlan->steps[0].status, ExecutionStepStatus::failed);
    ASSERT_EQ(agent->state().agentResults.size(), 1);
    EXPECT_NE(agent->state().agentResults[0].output.exitCode, 0);
    EXPECT_TRUE(agent->state().earlierFailures.isEmpty()) << "shown once, on its own row";
}

// A follow-up request that failed ended the chain on the screen only.
TEST_F(SessionRoad, AFailedFollowUpEndsTheChainInTheRunLog)
{
    reply(planJson(u8("Listar"), {u8("echo listado")}));
    agent->submit(tab, u8("liste e confira a pasta"));
    ASSERT_TRUE(waitFor([&] { return openAI.requestCount() >= 1 && !agent->state().agentResults.isEmpty(); }));
    openAI.setScenario(OpenAIFake::Scenario::serverError);
    ASSERT_TRUE(waitFor([&] { return atRest() && agent->state().agentStatus.has_value(); }));
    EXPECT_EQ(agent->state().agentStatus, u8("Execução parcial concluída."));
    const std::optional<QString> runLog = logger.currentLogText();
    ASSERT_TRUE(runLog.has_value());
    EXPECT_TRUE(runLog->endsWith(u8("### Summary\nExecução parcial concluída.\n\n---\n*End of session log*\n")))
        << runLog->right(400).toStdString();
}

// The browser agent's confirmations were nowhere in the execution log.
TEST_F(SessionRoad, TheBrowserAgentsConfirmationsAndTheirAnswersAreInTheTimeline)
{
    driver = std::make_shared<PageDriver>();
    const auto action = [](const char *name, const char *value, const char *reason) {
        return QJsonObject{{u8("action"), u8(name)}, {u8("value"), u8(value)}, {u8("selector"), u8("#q")},
                           {u8("reason"), u8(reason)}};
    };
    reply(QString::fromUtf8(QJsonDocument(QJsonObject{
                                              {u8("title"), u8("Ler")},
                                              {u8("explanation"), u8("Leio.")},
                                              {u8("browserActions"), QJsonArray{action("runJS", "document.title", "ler título"),
                                                                                action("fill", "tênis", "buscar")}}})
                                .toJson(QJsonDocument::Compact)));
    reply(QString::fromUtf8(
        QJsonDocument(QJsonObject{{u8("title"), u8("Feito")}, {u8("explanation"), u8("Busquei.")}, {u8("browserActions"), QJsonArray{}}})
            .toJson(QJsonDocument::Compact)));
    // An earlier plan's steps and verdict are the tab's until the page request starts.
    AgentSessionTestAccess::set(*agent, [](AgentSessionState &s) {
        s.executionPlan = ExecutionPlan{};
        s.planVerdict = PlanVerdict{PlanVerdict::Status::success, {}, {}, {}};
    });
    agent->openBrowser(QUrl(u8("https://loja.example/")));
    agent->submit(tab, u8("busque tênis"));
    ASSERT_TRUE(waitFor([&] { return confirmationWaits(); }));
    answerDryRun(DryRunDecision::cancel);
    ASSERT_TRUE(waitFor([&] { return asked.size() == 2 && confirmationWaits(); }));
    answerDryRun(DryRunDecision::approve);
    ASSERT_TRUE(waitFor([&] { return agent->phase() == AgentPhase::idle && !agent->state().conversationTurns.isEmpty(); }));
    ASSERT_EQ(driver->performed.size(), 1);
    // Its refused step shows as its own, not under the earlier plan's checklist and verdict.
    EXPECT_FALSE(agent->state().executionPlan.has_value());
    EXPECT_FALSE(agent->state().planVerdict.has_value());
    ASSERT_EQ(agent->state().agentResults.size(), 2);
    EXPECT_NE(agent->state().agentResults[0].output.exitCode, 0);

    QCoreApplication::processEvents();
    QStringList logged;
    for (const ExecutionPlan &plan : asked) {
        for (const ExecutionStep &step : plan.steps) {
            const std::optional<ExecutionStep> record = log.step(step.sessionId, step.id);
            ASSERT_TRUE(record.has_value()) << step.title.toStdString();
            EXPECT_TRUE(record->dryRun);
            logged.append(record->title + u8("=") + toRaw(record->status));
        }
    }
    EXPECT_EQ(logged, (QStringList{u8("\U0001F310 runJS: ler título=cancelled"), u8("\U0001F310 fill: buscar=approved")}));
}

} // namespace
