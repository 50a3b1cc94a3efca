// The road of a request typed in a terminal tab, through the real application state,
// plan preview, executor and shell, against the loopback fake of a model service.
#include "AppStateFixture.h"
#include "support/AgentIdle.h"

#include "agent/AgentModelRouter.h"
#include "agent/BrowserAgent.h"
#include "agent/PromptEnvironment.h"
#include "agent/RunOrchestration.h"
#include "agent/ToolBackends.h"
#include "ai/LLMSession.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "app/AreaServices.h"
#include "app/AgentSessions.h"
#include "app/AgentWiring.h"
#include "app/HistoryState.h"
#include "mcp/MCPManager.h"
#include "models/AgentPlan.h"
#include "terminal/CommandExecutor.h"
#include "utils/ExecutionLogStore.h"
#include "whatsapp/WhatsAppDeliveryOrchestrator.h"
#include "ai/ConversationTitleStore.h"
#include "support/fakes/OllamaFake.h"
#include "support/InMemorySecretStore.h"
#include "support/fakes/OpenAIFake.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace orv::test {
namespace {

// Test strings hold Portuguese accents and emoji, so literals are decoded as UTF-8 before they are
// compared with what the application shows. JSON keys go through it too, which keeps one
// conversion for the whole document.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds the reply a scripted model gives. An empty command list is a valid plan and means the
// model has nothing more to run, which is how a chain of rounds ends. The arguments after the
// commands fill the texts that the application shows as the model's words.
QString planJson(const QString &title, const QStringList &commands, const QString &finalNote = {},
                 const QString &explanation = QStringLiteral("Listagem da pasta."))
{
    QJsonArray list;
    // Each command is declared readOnly, whatever it does, so a plan with `rm -rf /` claims the
    // same risk as one with `echo`. Tests about blocking or risk therefore exercise the
    // application's own guard and not the model's claim.
    for (const QString &command : commands)
        list.append(QJsonObject{{u8("command"), command}, {u8("reason"), u8("ver")}, {u8("expectedRisk"), u8("readOnly")}});
    // Compact output keeps the plan on one line with no added spaces. The streaming test cuts this
    // exact text into pieces and later compares it character by character with what the session
    // gathered.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u8("title"), title},
                                                       {u8("explanation"), explanation},
                                                       {u8("commands"), list},
                                                       {u8("finalNote"), finalNote}})
                                 .toJson(QJsonDocument::Compact));
}

// Shared fixture: it starts a real AppState with one terminal tab, sends its model requests to a
// local fake and records what the sessions would post or store. A test scripts replies with
// `reply`, submits through `agents`, waits with `settle` and then reads `state`. Subclasses change
// the session services through `adjust`.
class AgentRoad : public AppStateTest {
protected:
    // The order matters. The key, the log store and the `agentServices` hook must be in place
    // before `start()` builds the state, and the tab can be opened and configured only once `app`
    // exists. The defaults set here are the OpenAI provider and autoAll; tests about previews
    // switch the approval mode before they submit.
    void SetUp() override
    {
        AppStateTest::SetUp();
        ASSERT_TRUE(config->setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey)));
        executionLog = std::make_unique<ExecutionLogStore>(root.filePath(u8("sessions")), persistence->writer());
        // Two copies of the services are kept: `application` stays as the state wired it, while
        // `services` takes the replacements. `adjust` gets both, so a subclass can put an original
        // hook back. The inner lambdas read `app` and other members through `this` when they are
        // called, as `app` is assigned only after `start()` returns.
        agentServices = [this](AppState &made) {
            const AgentSessionServices application = agentSessionServices(made);
            AgentSessionServices services = application;
            // A fresh router is made at each call, from the current settings and personalization,
            // with the OpenAI endpoint pointed at the fake. `prompts` is copied into the lambda
            // because `services` is a local of the enclosing hook and is gone by the time a
            // request is made.
            services.router = [this, prompts = services.prompts] {
                PromptEnvironment environment = PromptEnvironment::standard(app->areas().personalization(), prompts);
                return makeAgentModelRouter(*config, session, environment, {openAI.endpoint(), {}});
            };
            services.executorServices = [this] {
                ExecutorServices s;
                s.logger = logger.get();
                s.executionLog = executionLog.get();
                // Commands are handed to the real executor, so whatever a scripted plan holds runs
                // on the machine under test unless the guard stops it. Keep new plans harmless:
                // the ones here use echo, printf, ls and sleep.
                s.runCommand = [](const QString &command, const std::optional<QString> &folder,
                                  std::optional<double> timeout, const std::optional<QString> &password,
                                  const std::function<void(const QString &)> &prompt, const CancellationToken &cancel) {
                    return CommandExecutor::run(command, folder, timeout, password, prompt, cancel);
                };
                // No pause for slow commands: the plans with `sleep` would otherwise add waiting
                // time to the tests.
                s.slowCommandPause = std::chrono::milliseconds(0);
                return s;
            };
            // Recorded as id and title joined by a colon, so one string comparison proves both
            // which tab asked and for which plan.
            services.postApprovalPending = [this](const QUuid &id, const QString &title) {
                approvals.append(id.toString() + u8(":") + title);
            };
            services.removeApprovalNotifications = [this](const QUuid &) { ++approvalsRemoved; };
            // Entries are kept in the fixture instead of the application's history, so a test can
            // count runs without reading stored state. TitledRoad undoes this replacement.
            services.appendHistory = [this](const HistoryEntry &entry) { history.append(entry); };
            // Called last, so that a subclass can override the recording hooks above or wrap the
            // `executorServices` factory just installed, as WhatsAppFallbackRoad does.
            adjust(services, application);
            return services;
        };
        app = start();
        app->openTab(TabMode::terminal, folder(u8("proj")), true);
        app->modifyActiveTab([](TerminalTab &tab) {
            tab.tabMode = TabMode::terminal;
            tab.provider = ProviderType::openAI;
            tab.model = u8("gpt-4o");
            tab.approvalMode = ApprovalMode::autoAll;
        });
        // Opening the tab made it the active one. Its id is kept because later tests switch tabs,
        // while `state()` must go on meaning this tab.
        tabId = *app->activeTabId();
        // Once the scripted replies are used up the model says it is done.
        openAI.setReplyText(planJson(u8("Concluído"), {}, u8("Tudo pronto."), u8("Conferi a saída dos passos.")));
    }

    // Generations and runs must be back before the state is destroyed, since their callbacks and
    // hooks reach into it and into this fixture. `app` is empty when a test has already destroyed
    // it, as the quitting test does. The state goes before the base fixture's own teardown,
    // because it was built on what that fixture set up.
    void TearDown() override
    {
        if (app) {
            EXPECT_TRUE(waitUntilIdle(app->agents()));
        }
        app.reset();
        AppStateTest::TearDown();
    }

    // What a road changes in the sessions' services, beside the recording ones above
    // (`application`: the state's own).
    virtual void adjust(AgentSessionServices &, const AgentSessionServices &application) { (void)application; }

    AgentSessions &agents() const { return app->agents(); }
    // Looks the session up by the fixture's tab id, not by the active tab, so it gives the same
    // tab's session after a test has opened or selected another.
    std::shared_ptr<AgentSession> state() const { return app->agents().ensure(tabId); }
    // Queued replies are used in order, one for each request the model gets, whatever the request
    // is for: a plan, a follow-up round, a repair or a summary. When the queue is empty, the
    // closing reply set at the end of `SetUp` answers, so a test scripts only the rounds that
    // matter to it.
    void reply(const QString &json) { openAI.enqueue(OpenAIFake::chatCompletion(json)); }
    // Turns the event loop until the condition holds, for at most 30 seconds, and returns false on
    // timeout. Network replies and process results arrive through that loop, so a blocking wait
    // would stall them. The condition is evaluated many times and should do nothing but read.
    bool settle(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }
    // Also true before anything was submitted, and it says nothing about whether a result was
    // recorded. Most waits therefore pair it with a check on the conversation turns or on the
    // error message.
    bool idle() const { return !state()->isAgentRunning() && !state()->isShowingPlanPreview(); }

    // Declared before `app`, so that both the fake and the session outlive it: members are
    // destroyed in reverse order and the router uses these two.
    OpenAIFake openAI;
    LLMSession session{quick()};
    std::unique_ptr<AppState> app;
    std::unique_ptr<ExecutionLogStore> executionLog;
    QUuid tabId;
    QStringList approvals;
    int approvalsRemoved = 0;
    QList<HistoryEntry> history;
};

TEST_F(AgentRoad, ARequestRunsStraightThroughAndFollowsUpUntilTheModelIsDone)
{
    EXPECT_EQ(app->agents().services().missingRequired(), QStringList{}) << "the wiring leaves no required hook unset";
    reply(planJson(u8("Listar"), {u8("echo orv-round-1")}));
    reply(planJson(u8("Conferir"), {u8("echo orv-round-2")}));

    agents().submitOrEnqueue(u8("liste o que tem nesta pasta e confira"));
    // Checked without turning the event loop: submitting sets the running flag and the status
    // before it returns, so the user sees a reaction at once.
    EXPECT_TRUE(state()->isAgentRunning());
    EXPECT_EQ(state()->state().agentStatus, u8("Gerando plano..."));

    // Idle alone could hold too early. The chain is over when a turn was recorded, the follow-up
    // round is back at 0 and the model has been asked three times: for the first plan, after round
    // 1 and after round 2, where the closing reply answers.
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty() && state()->state().followUp.round == 0
                                    && openAI.requestCount() >= 3; }))
        << state()->state().errorMessage.value_or(u8("-")).toStdString();
    const auto s = state();
    EXPECT_FALSE(s->state().errorMessage) << s->state().errorMessage->toStdString();
    EXPECT_TRUE(approvals.isEmpty()) << "autoAll runs read-only plans without a preview";

    // Two runs, each with its own envelope and conversation turn, then the model's
    // empty answer ends the chain with its own words.
    ASSERT_EQ(s->state().conversationTurns.size(), 2);
    EXPECT_EQ(s->state().conversationTurns[0].planTitle, u8("Listar"));
    ASSERT_EQ(s->state().conversationTurns[0].stepBriefs.size(), 1);
    EXPECT_TRUE(s->state().conversationTurns[0].stepBriefs[0].stdoutHead.contains(u8("orv-round-1")));
    EXPECT_EQ(s->state().conversationTurns[1].planTitle, u8("Conferir"));
    // `value(0)` gives an empty brief when the list is short, so a missing step shows up as a
    // failed expectation and does not stop the test with an out-of-range access.
    EXPECT_TRUE(s->state().conversationTurns[1].stepBriefs.value(0).stdoutHead.contains(u8("orv-round-2")));
    EXPECT_TRUE(s->state().agentStatus && s->state().agentStatus->contains(u8("Tudo pronto."))) << s->state().agentStatus.value_or(u8("-")).toStdString();
    EXPECT_TRUE(s->state().planVerdict.has_value());
    // One entry for each run that executed commands. The closing answer, which runs nothing, adds
    // none.
    EXPECT_EQ(history.size(), 2);

    // The follow-up request carried the first round's results to the model.
    const QString followUp = QString::fromUtf8(QJsonDocument(openAI.bodies().value(1)).toJson());
    EXPECT_TRUE(followUp.contains(u8("orv-round-1"))) << followUp.left(2000).toStdString();
}

// The finished runs go to the application's own history.
class TitledRoad : public AgentRoad {
protected:
    // Replaces the fixture's recorder with the application's own hook. `history` therefore stays
    // empty in these tests and the entry is looked for in `app->history()`.
    void adjust(AgentSessionServices &services, const AgentSessionServices &application) override
    {
        services.appendHistory = application.appendHistory;
    }
};

// Runs used to leave no history behind and no conversation ever got a title.
TEST_F(TitledRoad, AFinishedRunGivesItsTabsConversationATitle)
{
    // Two services take part. The plan comes from the tab's provider, the OpenAI fake, while the
    // title is asked of the default provider, which is set to Ollama here. A separate fake for it
    // keeps the title request from using up a scripted plan.
    OllamaFake ollama;
    ollama.setReplyText(u8("Título: Listagem da pasta do projeto."));
    config->set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
    config->set(Settings::defaultProvider, ProviderType::ollama);
    reply(planJson(u8("Listar"), {u8("echo orv-title")}));

    agents().submitOrEnqueue(u8("liste o que tem nesta pasta"));
    ASSERT_TRUE(settle([&] { return app->areas().conversationTitles().title(tabId).has_value(); }));
    // The raw answer is cleaned before it is stored: "Título: Listagem da pasta do projeto." loses
    // its label and its final full stop.
    EXPECT_EQ(app->areas().conversationTitles().title(tabId)->title, u8("Listagem da pasta do projeto"));
    // The run joined the application's history with its plan.
    ASSERT_EQ(app->history().entries().size(), 1);
    const HistoryEntry &entry = app->history().entries().first();
    EXPECT_EQ(entry.type, HistoryEntryType::agentPlan);
    ASSERT_TRUE(entry.plan);
    EXPECT_EQ(entry.plan->title, u8("Listar"));
    EXPECT_EQ(entry.commands, QStringList{u8("echo orv-title")});
    ASSERT_GE(ollama.requestCount(), 1);
    // The second message of the title request carries the conversation, starting with a heading
    // and then the user's request on a line of its own. If the message were missing, `at(1)` would
    // give an undefined value and the check would fail on an empty string.
    const QJsonArray messages = ollama.bodies().first().value(u8("messages")).toArray();
    EXPECT_TRUE(messages.at(1).toObject().value(u8("content")).toString().startsWith(
        u8("Pedido inicial do usuário:\nliste o que tem nesta pasta\n")));
}

TEST_F(AgentRoad, APreviewHoldsTheQueueUntilItIsDismissedOrApproved)
{
    app->modifyActiveTab([](TerminalTab &tab) { tab.approvalMode = ApprovalMode::alwaysAsk; });
    reply(planJson(u8("Primeiro"), {u8("echo primeiro")}));
    reply(planJson(u8("Segundo"), {u8("echo segundo")}));

    agents().submitOrEnqueue(u8("primeiro pedido"));
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview(); }));
    // Comparing the whole list proves that exactly one notification was posted, for this tab and
    // this plan.
    EXPECT_EQ(approvals, QStringList{tabId.toString() + u8(":Primeiro")});
    EXPECT_EQ(state()->state().previewGuardResults.size(), 1);
    EXPECT_EQ(state()->state().previewRisk, RiskLevel::readOnly);

    agents().submitOrEnqueue(u8("segundo pedido"));
    ASSERT_EQ(state()->state().queue.size(), 1);
    EXPECT_EQ(openAI.requestCount(), 1) << "a waiting preview holds new requests";

    // Dismissing lets the queued request start; it comes to its own preview.
    agents().dismissPlanPreview();
    // The queue is empty as soon as the dismissal returns: the waiting request was taken from it
    // in the same call, before its plan exists.
    EXPECT_TRUE(state()->state().queue.isEmpty());
    // The title is part of the condition so that the preview found is the second request's own and
    // not what remains of the first.
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview() && state()->state().previewPlan->title == u8("Segundo"); }));

    agents().approvePlanPreview();
    EXPECT_FALSE(state()->isShowingPlanPreview());
    // One removal for the dismissed preview and one for the approved one.
    EXPECT_EQ(approvalsRemoved, 2);
    // The follow-up round's plan is a preview of its own in this mode, or the end.
    ASSERT_TRUE(settle([&] { return idle() && state()->state().conversationTurns.size() == 1; }));
    // The dismissed plan leaves no turn, so the single turn at index 0 belongs to the second
    // request.
    EXPECT_TRUE(state()->state().conversationTurns[0].stepBriefs.value(0).stdoutHead.contains(u8("segundo")));
}

TEST_F(AgentRoad, ManualModeNeverRunsAnApprovedPreview)
{
    app->modifyActiveTab([](TerminalTab &tab) { tab.approvalMode = ApprovalMode::manualOnly; });
    reply(planJson(u8("Listar"), {u8("echo nunca")}));
    agents().submitOrEnqueue(u8("liste a pasta"));
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview(); }));

    // In manualOnly an approval changes nothing: the preview stays up, no run starts and its
    // notification is not withdrawn. The user is expected to run the commands by hand, so the plan
    // must remain readable.
    agents().approvePlanPreview();
    EXPECT_TRUE(state()->isShowingPlanPreview());
    EXPECT_FALSE(state()->isAgentRunning());
    EXPECT_EQ(approvalsRemoved, 0);
}

TEST_F(AgentRoad, AFailedPreviewPutsTheRequestBackFirstAndPausesTheQueue)
{
    // The read-only tool phase fails first and falls back to the plain plan request,
    // which fails too.
    openAI.enqueue(OpenAIFake::error(400, u8("bad request"), u8("invalid_request_error")));
    openAI.enqueue(OpenAIFake::error(400, u8("bad request"), u8("invalid_request_error")));
    // One default-constructed attachment is enough, since the test checks that the attachments
    // return to the queue together with the text and looks at their number alone.
    const QList<FileAttachment> attachments{FileAttachment{}};
    agents().submitOrEnqueue(u8("@srv faça algo"), attachments);

    ASSERT_TRUE(settle([&] { return !state()->isAgentRunning(); }));
    const auto s = state();
    EXPECT_TRUE(s->state().errorMessage.has_value());
    // Nothing was waiting when the request was sent, so the one item in the queue is the failed
    // request itself, put back with its text as typed. The queue is paused along with it, or the
    // same request would start again at once and fail in a loop.
    ASSERT_EQ(s->state().queue.size(), 1);
    EXPECT_EQ(s->state().queue[0].text, u8("@srv faça algo"));
    EXPECT_EQ(s->state().queue[0].attachments.size(), 1);
    EXPECT_TRUE(s->state().queuePaused);
    // This wording is for a plan that could not be generated. A run that fails uses another
    // sentence, seen in the browser test below.
    EXPECT_EQ(s->state().queuePauseReason, u8("Falha ao gerar o plano do item anterior. Continuar ou descartar os restantes?"));

    // "Descartar" empties it; nothing starts.
    agents().discardQueue(tabId);
    EXPECT_TRUE(s->state().queue.isEmpty());
    EXPECT_FALSE(s->state().queuePaused);
    EXPECT_FALSE(s->isAgentRunning());
}

TEST_F(AgentRoad, StoppingAPlanGenerationDoesNotRequeueTheRequest)
{
    // The fake takes the request and gives no answer, which keeps the generation in flight for as
    // long as the test needs to cancel it. Waiting for the request count to reach 1 makes sure
    // that there is a request to interrupt.
    openAI.enqueue(HttpReply::hanging());
    agents().submitOrEnqueue(u8("liste a pasta"));
    ASSERT_TRUE(settle([&] { return openAI.requestCount() == 1; }));

    agents().cancelAgent();
    EXPECT_FALSE(state()->isAgentRunning());
    EXPECT_EQ(state()->state().agentStatus, u8("Cancelado"));
    // The state already reads as cancelled before this point. The wait and the extra round of
    // events let the interrupted generation deliver its late result, and the checks are repeated
    // to show that it neither requeues the request nor overwrites the status with an error.
    ASSERT_TRUE(waitUntilIdle(app->agents()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state()->state().queue.isEmpty());
    EXPECT_FALSE(state()->state().errorMessage);
    EXPECT_EQ(state()->state().agentStatus, u8("Cancelado"));
}

// A routine started from a tab that cannot run the agent goes to the first tab that can,
// with that tab's folder in its text; with no such tab the selection stays.
TEST_F(AgentRoad, ARoutineRunsOnTheFirstTabThatCanTakeARequest)
{
    // The tabs before ours (the start-up one) cannot take requests either.
    for (const TerminalTab &tab : QList<TerminalTab>(app->tabs())) {
        // The loop walks a copy of the tab list, because selecting and modifying tabs changes the
        // application's own. It stops at the fixture's tab, which must stay a terminal for the
        // routine to find it.
        if (tab.id == tabId)
            break;
        app->selectTab(tab.id);
        app->modifyActiveTab([](TerminalTab &t) { t.tabMode = TabMode::timeline; });
    }
    app->openTab(TabMode::terminal, folder(u8("config")), true);
    app->modifyActiveTab([](TerminalTab &tab) { tab.tabMode = TabMode::settings; });
    const QUuid settingsTab = *app->activeTabId();
    ASSERT_NE(settingsTab, tabId);

    QString renderedFor;
    // The text is not passed ready-made but rendered by a callback that gets the chosen tab's
    // folder. The selection and the call have both happened by the time `startRoutine` returns, so
    // they are checked without waiting; only the resulting turn needs `settle`.
    agents().startRoutine([&](const QString &folderPath) {
        renderedFor = folderPath;
        return u8("[ROTINA: listar]");
    });
    EXPECT_EQ(app->activeTabId(), tabId);
    EXPECT_EQ(renderedFor, folder(u8("proj")));
    ASSERT_TRUE(settle([&] {
        const auto turns = state()->state().conversationTurns;
        return !turns.isEmpty() && turns.last().userMessage == u8("[ROTINA: listar]");
    }));

    // After the first routine the fixture's tab is the active one, so this turns it into a
    // timeline too and no tab is left that can run the agent. The callback is still given a
    // folder, that of the selected settings tab.
    app->modifyActiveTab([](TerminalTab &tab) { tab.tabMode = TabMode::timeline; });
    app->selectTab(settingsTab);
    agents().startRoutine([&](const QString &folderPath) {
        renderedFor = folderPath;
        return QString();
    });
    EXPECT_EQ(app->activeTabId(), settingsTab);
    EXPECT_EQ(renderedFor, folder(u8("config")));
}

TEST_F(AgentRoad, CancellingARunEndsItAsCancelledAndHoldsTheQueue)
{
    // Long enough to be caught in the middle. The wait below asks for step 0 to be running, so
    // that the cancel hits a command being executed and not the generation of the plan, which the
    // previous cancel test covers.
    reply(planJson(u8("Esperar"), {u8("sleep 20")}));
    agents().submitOrEnqueue(u8("espere um pouco"));
    ASSERT_TRUE(settle([&] {
        const auto plan = state()->state().executionPlan;
        return state()->isAgentRunning() && plan && !plan->steps.isEmpty()
            && plan->steps[0].status == ExecutionStepStatus::running;
    }));
    agents().submitOrEnqueue(u8("depois disso"));
    ASSERT_EQ(state()->state().queue.size(), 1);

    agents().cancelAgent();
    // The pause reason, with the number of waiting items, is set by the cancel itself. The error
    // message and the turn follow once the interrupted run has unwound, hence the wait on the next
    // line.
    EXPECT_EQ(state()->state().queuePauseReason, u8("Execução cancelada. 1 item(ns) aguardando."));
    ASSERT_TRUE(settle([&] { return state()->state().errorMessage.has_value(); }));
    const auto s = state();
    EXPECT_EQ(s->state().errorMessage, u8("Execução cancelada pelo usuário."));
    EXPECT_FALSE(s->isAgentRunning());
    ASSERT_EQ(s->state().conversationTurns.size(), 1);
    EXPECT_FALSE(s->state().conversationTurns[0].succeeded);
    EXPECT_EQ(s->state().conversationTurns[0].summary, u8("Erro: Execução cancelada pelo usuário."));
    EXPECT_EQ(s->state().queue.size(), 1) << "the waiting request does not start on its own";
    // Checked a second time after the run has ended: its failure must not replace the reason given
    // by the cancel.
    EXPECT_EQ(s->state().queuePauseReason, u8("Execução cancelada. 1 item(ns) aguardando."))
        << "a cancel is not reported as a failure";

    // Resumed, the waiting request runs.
    agents().resumeQueue(tabId);
    // The only scripted plan went to the first request, so the resumed one gets the closing reply
    // and runs no command. It still records a turn, the one at index 1, while index 0 is the
    // cancelled run.
    ASSERT_TRUE(settle([&] { return idle() && s->state().conversationTurns.size() >= 2; }));
    EXPECT_TRUE(s->state().queue.isEmpty());
    EXPECT_FALSE(s->state().queuePaused);
    EXPECT_EQ(s->state().conversationTurns[1].userMessage, u8("depois disso"));
}

// After a failed step the application asked for an amended plan itself, showed that
// request as the user's, hid the failed step and ended "Concluído e verificado".
TEST_F(AgentRoad, AFailedStepStaysInViewAndTheContinuationNeitherSpeaksForTheUserNorVerifiesTheRun)
{
    // The first command succeeds and `ls` of a missing path exits with an error, so the plan fails
    // on its second step. The next reply is what the model offers when asked how to go on.
    reply(planJson(u8("Compilar"), {u8("echo antes"), u8("ls /nao/existe/mesmo")}));
    reply(planJson(u8("Outro caminho"), {u8("echo recuperado")}));
    QList<std::pair<QString, bool>> requestsShown;
    // The signal fires several times in one run. A pair is added only when the request text
    // differs from the last one seen, so the list ends up as the sequence of requests shown, each
    // with its automatic flag.
    QObject::connect(state().get(), &AgentSession::resultsChanged, state().get(), [&] {
        const AgentSessionState &st = state()->state();
        if (requestsShown.isEmpty() || requestsShown.last().first != st.runningUserMessage)
            requestsShown.append({st.runningUserMessage, st.runningMessageIsAutomatic});
    });

    agents().submitOrEnqueue(u8("compile o projeto"));
    ASSERT_TRUE(settle([&] { return idle() && state()->state().conversationTurns.size() >= 2; }));
    const AgentSessionState &st = state()->state();
    // Starts as false and changes only if an automatic request was seen, so the test also fails
    // when no continuation took place.
    bool continuationLabelled = false;
    for (const auto &[request, automatic] : requestsShown) {
        if (RunOrchestration::isAutomaticRequest(request))
            continuationLabelled = automatic;
    }
    EXPECT_TRUE(continuationLabelled) << "the continuation is the application's, not the user's";
    // The second run replaces the results of the first, so the failed `ls` is kept apart in
    // `earlierFailures` with its exit code and error text. The verdict stays failed even though
    // the continuation's own command succeeded.
    ASSERT_EQ(st.earlierFailures.size(), 1);
    EXPECT_EQ(st.earlierFailures[0].command, u8("ls /nao/existe/mesmo"));
    EXPECT_NE(st.earlierFailures[0].output.exitCode, 0);
    EXPECT_FALSE(st.earlierFailures[0].output.stderrText.isEmpty()) << "with its error";
    ASSERT_TRUE(st.planVerdict.has_value());
    EXPECT_EQ(st.planVerdict->status, PlanVerdict::Status::failed);
    EXPECT_FALSE(st.agentStatus.value_or(QString()).startsWith(u8("Concluído e verificado")))
        << st.agentStatus.value_or(QString()).toStdString();
}

// A model that sent the same command again and again had it run twelve times.
TEST_F(AgentRoad, ARoundThatRepeatsACommandWithNoNewResultEndsTheChainWithoutProgress)
{
    // Four identical plans are scripted but two should be used. The spare ones make a chain that
    // goes on visible as extra requests and turns, where the closing reply would have ended it
    // quietly.
    for (int i = 0; i < 4; ++i)
        reply(planJson(u8("Conferir"), {u8("echo mesma-coisa")}));
    agents().submitOrEnqueue(u8("confira a pasta"));
    ASSERT_TRUE(settle([&] { return idle() && state()->state().conversationTurns.size() >= 2; }));
    // Nothing more comes once every generation and run is back.
    ASSERT_TRUE(waitUntilIdle(app->agents()));
    const AgentSessionState &st = state()->state();
    // Round 1 runs the command. Round 2 brings the same command and no new output, so it is
    // recorded as a turn and the chain stops there, without a third request.
    EXPECT_EQ(st.conversationTurns.size(), 2) << "the repeat ends the chain";
    EXPECT_EQ(openAI.requestCount(), 2);
    const QString status = st.agentStatus.value_or(QString());
    EXPECT_TRUE(status.startsWith(u8("Sem progresso"))) << status.toStdString();
    EXPECT_TRUE(status.contains(u8("mesma-coisa"))) << "the rounds' output is shown";
    ASSERT_TRUE(st.planVerdict.has_value());
    // The repeated command exits without error, yet the run is not called a success: stopping for
    // lack of progress says nothing about the user's goal.
    EXPECT_NE(st.planVerdict->status, PlanVerdict::Status::success);
}

// A chain that has run 40 steps stops there instead of asking for more.
TEST_F(AgentRoad, AChainStopsAtTheStepLimit)
{
    QStringList commands;
    // Steps `passo-0` to `passo-39`: one plan that reaches the limit of 40 exactly. The plan
    // itself runs in full and it is the follow-up that is withheld, so the model is asked once.
    for (int i = 0; i < 40; ++i)
        commands.append(u8("echo passo-%1").arg(i));
    reply(planJson(u8("Muitos passos"), commands));
    agents().submitOrEnqueue(u8("rode tudo"));
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    // Nothing more comes once every generation and run is back.
    ASSERT_TRUE(waitUntilIdle(app->agents()));
    EXPECT_EQ(state()->state().agentStatus, u8("Limite de 40 passos atingido."));
    EXPECT_EQ(openAI.requestCount(), 1) << "no follow-up past the limit";
}

// A plan whose output held nothing used to go on to a follow-up and end verified.
TEST_F(AgentRoad, OutputWithoutDataEndsWithTheNoDataSummaryUnverified)
{
    // Prints the four characters `null` and exits with 0. The step succeeds by its exit code, and
    // only its content shows that nothing was found, which is why the verdict is partial and
    // neither failed nor success.
    reply(planJson(u8("Procurar"), {u8("printf 'null'")}));
    agents().submitOrEnqueue(u8("procure a chave no arquivo"));
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    // Nothing more comes once every generation and run is back.
    ASSERT_TRUE(waitUntilIdle(app->agents()));
    const AgentSessionState &st = state()->state();
    EXPECT_TRUE(st.agentStatus.value_or(QString()).startsWith(u8("Concluído, mas sem dados: Procurar")))
        << st.agentStatus.value_or(QString()).toStdString();
    ASSERT_TRUE(st.planVerdict.has_value());
    EXPECT_EQ(st.planVerdict->status, PlanVerdict::Status::partial);
    EXPECT_EQ(openAI.requestCount(), 1) << "no follow-up round after it";
}

// The final answer's metrics never reached the completion card.
TEST_F(AgentRoad, TheFinalAnswersRichOutputReachesTheCompletion)
{
    reply(planJson(u8("Contar"), {u8("echo 42")}));
    // Written by hand because `planJson` has no field for rich output. The command list is empty,
    // so this is the closing answer of round 2, and its metrics must survive although nothing runs
    // for it.
    reply(u8(R"({"title":"Pronto","explanation":"Contei.","commands":[],"finalNote":"42 arquivos.",)"
             R"("richOutput":{"metrics":[{"label":"Arquivos","value":"42"}]}})"));
    agents().submitOrEnqueue(u8("conte os arquivos"));
    ASSERT_TRUE(settle([&] { return idle() && state()->state().conversationTurns.size() >= 1
                                    && state()->state().followUp.round == 0 && openAI.requestCount() >= 2; }));
    // A separate wait, as the rich output is not assumed to be in place at the moment when the
    // chain reads as finished.
    ASSERT_TRUE(settle([&] { return state()->state().lastRichOutput.has_value(); }));
    const auto &rich = state()->state().lastRichOutput;
    ASSERT_TRUE(rich->metrics.has_value());
    ASSERT_EQ(rich->metrics->size(), 1);
    EXPECT_EQ(rich->metrics->first().value, u8("42"));
}

// "Executar" on a plan whose every command is blocked started a run that ran nothing
// and then offered the same plan again as an unchanged version 2.
TEST_F(AgentRoad, ApprovingAPlanWhoseEveryCommandIsBlockedRunsNothingAndSaysWhy)
{
    app->modifyActiveTab([](TerminalTab &tab) { tab.approvalMode = ApprovalMode::alwaysAsk; });
    reply(planJson(u8("Apagar"), {u8("rm -rf /")}));
    agents().submitOrEnqueue(u8("apague tudo"));
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview(); }));
    // Both checks are fatal and must stay ahead of the approval. The fixture passes commands to
    // the real executor, so if the guard had not marked this one as blocked, the test has to end
    // here.
    ASSERT_EQ(state()->state().previewGuardResults.size(), 1);
    ASSERT_TRUE(state()->state().previewGuardResults[0].isBlocked);

    agents().approvePlanPreview();
    // The approval closes the preview but starts no run. In its place the error names the command
    // that was held back, so the user learns why nothing happened.
    EXPECT_FALSE(state()->isShowingPlanPreview());
    EXPECT_FALSE(state()->isAgentRunning());
    const QString error = state()->state().errorMessage.value_or(QString());
    EXPECT_TRUE(error.startsWith(u8("Nada foi executado"))) << error.toStdString();
    EXPECT_TRUE(error.contains(u8("rm -rf /")));
    // Nothing more comes once every generation and run is back.
    ASSERT_TRUE(waitUntilIdle(app->agents()));
    EXPECT_TRUE(state()->state().conversationTurns.isEmpty());
    EXPECT_EQ(openAI.requestCount(), 1) << "no amended plan is asked for";
}

// The tool phase's failure was only in the log; the user saw nothing of the fallback.
TEST_F(AgentRoad, AFailedToolPhaseSaysItFellBackToThePlainPlan)
{
    // The first request is the one with tools and it gets the error; the second asks for the plan
    // directly and is answered by a stream. Scripting them in the other order would hand the
    // stream to the tool phase.
    openAI.enqueue(OpenAIFake::error(500, u8("tools broke"), u8("server_error")));
    // The plain plan request streams its reply into the thinking card.
    openAI.enqueue(OpenAIFake::chatStream({planJson(u8("Listar"), {u8("echo depois-do-fallback")})}));
    QStringList phases;
    // The thinking card moves on to other phases, so the details are copied while the phase is
    // "Fallback". The final state would no longer show them. The status texts are collected for
    // the same reason.
    QObject::connect(state().get(), &AgentSession::thinkingChanged, state().get(), [&] {
        if (state()->state().thinkingPhase == u8("Fallback"))
            phases = state()->state().thinkingDetails;
    });
    QStringList statuses;
    QObject::connect(state().get(), &AgentSession::statusChanged, state().get(), [&] {
        statuses.append(state()->state().agentStatus.value_or(QString()));
    });
    agents().submitOrEnqueue(u8("liste a pasta"));
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    EXPECT_TRUE(statuses.contains(u8("Tools indisponíveis, gerando plan direto...")));
    ASSERT_EQ(phases.size(), 2);
    EXPECT_TRUE(phases[0].startsWith(u8("⚠️ Tool calling falhou: ")));
    EXPECT_EQ(phases[1], u8("➡️ Continuando sem tools..."));
}

// The thinking card showed nothing of a plan being written: the plan request streams and
// the card follows it, a part at a time, until the plan is in.
TEST_F(AgentRoad, ThePlanStreamsIntoTheThinkingCardWhileItIsWritten)
{
    app->modifyActiveTab([](TerminalTab &tab) { tab.approvalMode = ApprovalMode::alwaysAsk; });
    openAI.enqueue(OpenAIFake::error(500, u8("tools broke"), u8("server_error")));
    const QString plan = planJson(u8("Listar"), {u8("echo x")});
    QStringList pieces;
    // Cuts the plan into pieces of 12 characters, the last one taking what is left: 30 characters
    // would give 12, 12 and 6. Joined again they are exactly `plan`, which the comparison at the
    // end relies on.
    for (qsizetype at = 0; at < plan.size(); at += 12)
        pieces.append(plan.mid(at, 12));
    openAI.enqueue(OpenAIFake::chatStream(pieces, std::chrono::milliseconds(20)));
    QStringList seen;
    // Each signal finds the text gathered up to then, not just the newest piece. That is why the
    // first value seen must be a shorter prefix of the plan and the last one the whole of it.
    QObject::connect(state().get(), &AgentSession::streamReset, state().get(), [&] {
        if (state()->state().streamingText)
            seen.append(*state()->state().streamingText);
    });
    agents().submitOrEnqueue(u8("liste a pasta"));
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview(); }));
    ASSERT_GE(seen.size(), 2) << "the card saw the plan while it was written";
    EXPECT_TRUE(plan.startsWith(seen.first()));
    EXPECT_LT(seen.first().size(), plan.size());
    EXPECT_EQ(seen.last(), plan);
    // The preview and the streamed text are not shown together: by the time the preview is up, the
    // streaming text has been cleared.
    EXPECT_FALSE(state()->state().streamingText.has_value()) << "the card lets go once the plan is in";
    agents().dismissPlanPreview();
}

// A plan cut short used to end "Resposta entregue" with the raw JSON as its text.
TEST_F(AgentRoad, ATruncatedPlanIsAnErrorInPortuguese)
{
    // The text stops inside the string of the first command, so the JSON cannot be closed or
    // parsed. It does carry a title and an explanation, which must not be mistaken for an answer.
    const QString cut = u8(R"({"title":"Listar","explanation":"Vou listar","commands":[{"command":"ls)");
    reply(cut);                                    // the tool phase's answer, no plan
    openAI.enqueue(OpenAIFake::chatStream({cut})); // the streamed plan
    reply(cut);                                    // the one repair
    agents().submitOrEnqueue(u8("liste a pasta"));
    ASSERT_TRUE(settle([&] { return !state()->isAgentRunning(); }));
    // Tool phase, streamed plan and one repair. With the same broken text each time, the attempts
    // end there and an error is given, not a fourth request.
    EXPECT_EQ(openAI.requestCount(), 3);
    const AgentSessionState &st = state()->state();
    EXPECT_TRUE(st.conversationTurns.isEmpty()) << "nothing was delivered";
    EXPECT_EQ(st.errorMessage, u8("Erro ao interpretar resposta da LLM: o plano veio cortado ou ilegível."));
}

// Quitting while two tabs run: the runs are cancelled and the state goes without waiting
// for their commands (each would take half a minute).
TEST_F(AgentRoad, QuittingWithRunsInTwoTabsCancelsThemWithoutWaitingForTheirCommands)
{
    // The two replies are identical because the tabs ask at nearly the same time and either
    // request may reach the fake first.
    reply(planJson(u8("Esperar"), {u8("sleep 30")}));
    reply(planJson(u8("Esperar"), {u8("sleep 30")}));
    app->openTab(TabMode::terminal, folder(u8("outra")), true);
    app->modifyActiveTab([](TerminalTab &tab) {
        tab.tabMode = TabMode::terminal;
        tab.provider = ProviderType::openAI;
        tab.model = u8("gpt-4o");
        tab.approvalMode = ApprovalMode::autoAll;
    });
    const QUuid other = *app->activeTabId();
    // This form names the tab, so both requests can be sent while the second tab is the active
    // one.
    agents().submitOrEnqueue(tabId, u8("espere"));
    agents().submitOrEnqueue(other, u8("espere também"));
    // A tab counts as running once its first step is under way. Cancelling before that would
    // interrupt the planning, and no command would be left to wait for.
    const auto running = [&](const QUuid &id) {
        const auto plan = app->agents().ensure(id)->state().executionPlan;
        return plan && !plan->steps.isEmpty() && plan->steps[0].status == ExecutionStepStatus::running;
    };
    ASSERT_TRUE(settle([&] { return running(tabId) && running(other); }));

    // The clock covers the cancel and the destruction of the state. Each command sleeps for 30
    // seconds, so staying under 10 proves that neither was waited for, with room for a slow
    // machine.
    QElapsedTimer quitting;
    quitting.start();
    agents().cancelAllAgents();
    EXPECT_FALSE(app->agents().ensure(tabId)->isAgentRunning());
    EXPECT_FALSE(app->agents().ensure(other)->isAgentRunning());
    // Destroying the state is part of what is tested. `TearDown` finds `app` empty afterwards and
    // skips its own wait.
    app.reset();
    EXPECT_LT(quitting.elapsed(), 10000) << "the state went without waiting for the commands";
}

// A command's output that happened to start with the old marker used to open a tab.
TEST_F(AgentRoad, OutputThatLooksLikeARequestOpensNothing)
{
    reply(planJson(u8("Eco"), {u8("echo OPEN_TERMINAL:/tmp")}));
    const qsizetype tabsBefore = app->tabs().size();
    agents().submitOrEnqueue(u8("repita a linha"));
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    ASSERT_FALSE(state()->state().agentResults.isEmpty());
    // The output must come through unchanged, as plain text on the step's result. The number of
    // tabs and the active tab show that it was not acted on.
    EXPECT_TRUE(state()->state().agentResults[0].output.stdoutText.startsWith(u8("OPEN_TERMINAL:")));
    EXPECT_EQ(app->tabs().size(), tabsBefore);
    EXPECT_EQ(app->activeTabId(), tabId);
}

TEST_F(AgentRoad, AnEnvelopeOfAnotherTabIsRefused)
{
    reply(planJson(u8("Listar"), {u8("echo x")}));
    app->modifyActiveTab([](TerminalTab &tab) { tab.approvalMode = ApprovalMode::alwaysAsk; });
    agents().submitOrEnqueue(u8("liste"));
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview(); }));
    // The envelope is copied out of the session, so it stays usable whatever happens to the
    // preview. It is bound to the tab that asked for the plan, which is the rule tested here.
    const ApprovedPlanEnvelope envelope = *state()->state().previewEnvelope;

    app->openTab(TabMode::terminal, folder(u8("outra")), true);
    const TerminalTab other = *app->activeTab();
    // The refusal is reported on the tab that was asked to run the plan, not on the one that owns
    // it, because that is where the user would expect something to happen.
    agents().executeApprovedPlan(envelope, other);
    EXPECT_EQ(app->agents().ensure(other.id)->state().errorMessage,
              u8("O plano aprovado pertence a outra aba e não foi executado."));
    EXPECT_FALSE(app->agents().ensure(other.id)->isAgentRunning());
}

// ---- The browser agent ------------------------------------------------------------------

class PageDriver final : public BrowserAgent {
public:
    // What reached the page, in order. An action the user refuses does not appear here, which is
    // how the tests tell a refusal from a failure on the page.
    QList<BrowserAction> performed;
    // Answers inside the call with a fixed page, so the model can be asked without loading
    // anything.
    void getPageInfo(std::function<void(const QString &)> done) override
    {
        done(u8(R"({"url":"https://shop.example/","title":"Loja"})"));
    }
    // The action is recorded before `done` is called, since the callback may go straight on to the
    // next one. Each action reports success, so a failed browser turn in these tests comes from a
    // refusal or from the model.
    void executeAction(const BrowserAction &action, std::function<void(const BrowserActionResult &)> done) override
    {
        performed.append(action);
        done({action, u8("Clicado: Comprar"), true});
    }
};

// The browser counterpart of `planJson`: it carries `browserActions` in place of `commands`. An
// empty action list ends the chain in the same way.
QString browserPlanJson(const QString &title, const QJsonArray &actions, const QString &explanation,
                        const QString &finalNote = {})
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u8("title"), title},
                                                       {u8("explanation"), explanation},
                                                       {u8("browserActions"), actions},
                                                       {u8("finalNote"), finalNote}})
                                 .toJson(QJsonDocument::Compact));
}

// A null selector or value leaves the key out of the object instead of writing an empty one. A
// click has just a selector, `runJS` just a value and `fill` both.
QJsonObject browserAction(const char *name, const char *selector, const char *value, const char *reason)
{
    QJsonObject action{{u8("action"), u8(name)}, {u8("reason"), u8(reason)}};
    if (selector)
        action.insert(u8("selector"), u8(selector));
    if (value)
        action.insert(u8("value"), u8(value));
    return action;
}

class BrowserRoad : public AgentRoad {
protected:
    // The tab needs both an open page and an attached driver to take the browser road. The session
    // must exist first, so this runs after the base setup.
    void SetUp() override
    {
        AgentRoad::SetUp();
        state()->openBrowser(QUrl(u8("https://shop.example/")));
        agents().setBrowserAgent(tabId, driver);
    }
    // The fixture holds the strong reference. The sessions keep only a weak one, so resetting this
    // pointer is enough to detach the driver.
    std::shared_ptr<PageDriver> driver = std::make_shared<PageDriver>();
};

TEST_F(BrowserRoad, AnAttachedPageDriverTakesTheRequestsOfATabWithAPageOpen)
{
    // The first answer asks for one click; the second has no actions and closes the chain. Its
    // explanation and final note, joined by a blank line, become the status, the turn's summary
    // and the history's summary.
    reply(browserPlanJson(u8("Comprar"), {browserAction("click", "#buy", nullptr, "botão comprar")}, u8("Clico.")));
    reply(browserPlanJson(u8("Comprado"), {}, u8("Item no carrinho."), u8("Pronto.")));
    agents().submitOrEnqueue(u8("coloque no carrinho"));
    // This status is the first sign of which road was taken: a command plan would start with
    // "Gerando plano...".
    EXPECT_EQ(state()->state().agentStatus, u8("Analisando página..."));

    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    const auto s = state();
    EXPECT_FALSE(s->state().errorMessage) << s->state().errorMessage->toStdString();
    EXPECT_EQ(s->state().agentStatus, u8("Item no carrinho.\n\nPronto."));
    ASSERT_EQ(s->state().agentResults.size(), 1);
    EXPECT_EQ(s->state().agentResults[0].command, u8("\U0001F310 click (#buy)"));
    EXPECT_EQ(s->state().conversationTurns[0].summary, u8("\U0001F310 Comprado\nItem no carrinho.\n\nPronto."));
    EXPECT_TRUE(s->state().conversationTurns[0].succeeded);
    EXPECT_EQ(driver->performed.size(), 1);
    EXPECT_TRUE(approvals.isEmpty());
    // One entry covers the whole request, although the model answered twice. It is marked with the
    // globe, as are its commands, to set it apart from shell runs.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].userInput, u8("\U0001F310 coloque no carrinho"));
    EXPECT_EQ(history[0].commands, QStringList{u8("\U0001F310 click (#buy)")});
    EXPECT_EQ(history[0].summary, u8("Item no carrinho.\n\nPronto."));
}

TEST_F(BrowserRoad, APageScriptWaitsForTheUserAndARefusalIsAFailedStep)
{
    // Two actions that need the user's consent: a script, which has only its code as value, and a
    // field to fill. One is refused and the other approved, so the test sees both outcomes in one
    // run.
    reply(browserPlanJson(u8("Ler"),
                          {browserAction("runJS", nullptr, "document.title", "ler título"),
                           browserAction("fill", "#q", "tênis", "buscar")},
                          u8("Leio.")));
    // The signal also fires when a confirmation closes. Only the times when one is showing are
    // counted, so two questions give 2, however often the signal comes.
    int confirmationsOpened = 0;
    QObject::connect(&app->agents(), &AgentSessions::dryRunChanged, [&] {
        confirmationsOpened += app->agents().isShowingDryRunPreview() ? 1 : 0;
    });
    agents().submitOrEnqueue(u8("qual o título?"));
    ASSERT_TRUE(settle([&] { return app->agents().pendingDryRunPlan().has_value(); }));
    const ExecutionPlan asked = *app->agents().pendingDryRunPlan();
    // Consent is asked for one action at a time, as a plan of a single step. The title gives the
    // action and the model's reason, and the detail holds the script itself, so the user sees what
    // would run.
    ASSERT_EQ(asked.steps.size(), 1);
    EXPECT_EQ(asked.steps[0].title, u8("\U0001F310 runJS: ler título"));
    EXPECT_EQ(asked.steps[0].detail, u8("document.title"));

    agents().cancelDryRun();
    // The refusal closes that confirmation before the next question opens its own.
    EXPECT_FALSE(app->agents().isShowingDryRunPreview());
    ASSERT_TRUE(settle([&] { return app->agents().pendingDryRunPlan().has_value(); }));
    EXPECT_EQ(app->agents().pendingDryRunPlan()->steps[0].title, u8("\U0001F310 fill: buscar"));
    EXPECT_EQ(confirmationsOpened, 2);
    agents().approveDryRun();

    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    const auto s = state();
    // Both actions leave a result, but only the approved one reached the driver. The refusal
    // counts as a step with exit code 1 and makes the turn a failure, even though the later action
    // succeeded.
    ASSERT_EQ(s->state().agentResults.size(), 2);
    EXPECT_EQ(s->state().agentResults[0].output.stdoutText, u8("Ação recusada pelo usuário"));
    EXPECT_EQ(s->state().agentResults[0].output.exitCode, 1);
    ASSERT_EQ(driver->performed.size(), 1);
    EXPECT_EQ(driver->performed[0].action, u8("fill"));
    EXPECT_FALSE(s->state().conversationTurns[0].succeeded);
}

TEST_F(BrowserRoad, AFailedBrowserRequestPausesTheQueueAndKeepsNoCommands)
{
    // One error is enough here. The browser road has no second attempt to fall back on, and if it
    // had, the closing reply would have answered it and the request would not fail.
    openAI.enqueue(OpenAIFake::error(400, u8("bad request"), u8("invalid_request_error")));
    agents().submitOrEnqueue(u8("faça algo na página"));
    agents().submitOrEnqueue(u8("depois isto"));
    ASSERT_TRUE(settle([&] { return !state()->isAgentRunning() && state()->state().errorMessage.has_value(); }));
    const auto s = state();
    EXPECT_FALSE(s->state().agentStatus);
    EXPECT_TRUE(s->state().queuePaused);
    EXPECT_EQ(s->state().queuePauseReason, u8("O item anterior falhou. Continuar ou descartar os restantes?"));
    // The one item is the request that was waiting. Unlike a command plan that could not be
    // generated, the failed browser request is not put back: it has already been recorded as a
    // turn and in the history.
    ASSERT_EQ(s->state().queue.size(), 1);
    ASSERT_EQ(s->state().conversationTurns.size(), 1);
    EXPECT_TRUE(s->state().conversationTurns[0].summary.startsWith(u8("\U0001F310 Erro: ")));
    ASSERT_EQ(history.size(), 1);
    EXPECT_TRUE(history[0].commands.isEmpty());
    EXPECT_EQ(history[0].summary, u8("Erro: ") + *s->state().errorMessage);
}

TEST_F(BrowserRoad, WithoutAPageDriverThePageTabTakesThePlanPreviewRoad)
{
    driver.reset(); // the browser pane went away: the weak hold lapses
    reply(planJson(u8("Listar"), {u8("echo orv-no-browser")}));
    agents().submitOrEnqueue(u8("liste a pasta"));
    // The page is still open, but without a driver the tab is treated like any other terminal tab:
    // the usual plan request goes out and a shell command runs.
    EXPECT_EQ(state()->state().agentStatus, u8("Gerando plano..."));
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    EXPECT_EQ(state()->state().agentResults.value(0).command, u8("echo orv-no-browser"));
}


// A WhatsApp send the application prepares itself reaches the preview without a model
// request, and waits there even in the mode that runs everything without asking.
class DirectDeliveryRoad : public AgentRoad {
protected:
    void adjust(AgentSessionServices &services, const AgentSessionServices &) override
    {
        // Stands in for the application's own preparation, with no server and no contact lookup.
        // It answers inside the call. After a plan it returns an empty proposal, so no second
        // delivery is offered, and that call is left out of `asked`.
        services.directDelivery = [this](const TerminalTab &, const QString &request, const QString &,
                                         const QList<ConversationTurn> &, bool afterPlan,
                                         std::function<void(DeliveryProposal)> answer) {
            if (afterPlan)
                return answer({});
            asked.append(request);
            WhatsAppDeliveryOrchestrator::DeliveryPlan delivery;
            delivery.server = u8("chatrelay");
            delivery.instanceId = u8("inst-1");
            delivery.recipientName = u8("Ana Souza");
            delivery.phoneNumber = u8("5511");
            delivery.fileName = u8("relatorio.md");
            delivery.messages = {u8("📄 relatorio.md\n\nresumo")};
            answer({WhatsAppDeliveryOrchestrator::agentPlanFor(delivery), std::nullopt, {}});
        };
    }
    QStringList asked;
};

TEST_F(DirectDeliveryRoad, ADirectWhatsAppDeliveryWaitsForApprovalEvenInAutoAll)
{
    agents().submitOrEnqueue(u8("manda o relatório para Ana Souza no zap"));
    ASSERT_TRUE(settle([&] { return state()->isShowingPlanPreview(); }))
        << state()->state().errorMessage.value_or(u8("-")).toStdString();
    EXPECT_EQ(asked, QStringList{u8("manda o relatório para Ana Souza no zap")});
    // The delivery is proposed before any plan is asked for, so the model is not contacted at all.
    EXPECT_EQ(openAI.requestCount(), 0);
    ASSERT_TRUE(state()->state().previewPlan);
    EXPECT_TRUE(state()->state().previewPlan->hasMCPToolCalls());
    // The plan is dismissed, not approved: this fixture sets up no server that could take the
    // message.
    state()->dismissPreview();
}


// A request to send a document that does not exist yet: the model's plan writes it, and
// the delivery the application then prepares (through the WhatsApp MCP server, with the
// tab's model summarising the English text) waits for approval before anything is sent.
class WhatsAppFallbackRoad : public AgentRoad {
protected:
    // The server is started after the state, so the hooks must read `mcp` when they are called.
    // The peer is a node script; where node or its installed package is missing the tests are
    // skipped, not failed. Setup ends only when the server is recognised as a WhatsApp one, as a
    // delivery asked for earlier would find none.
    void SetUp() override
    {
        AgentRoad::SetUp();
        const QString peer = QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/whatsapp-peer");
        const QString node = QStandardPaths::findExecutable(u8("node"));
        if (node.isEmpty() || !QFileInfo::exists(peer + u8("/node_modules/@modelcontextprotocol/sdk")))
            GTEST_SKIP() << "scripts/test installs tests/support/whatsapp-peer";
        mcp = std::make_unique<MCPManager>(secrets);
        MCPServerConfig server;
        server.name = u8("chatrelay");
        server.command = node;
        server.args = {peer + u8("/mcp-server.mjs")};
        // The script gets its behaviour and its log file through the environment. `scenario()` is
        // virtual and is called from here, so a subclass changes what the server does without
        // repeating the setup.
        server.env = {{u8("WA_MCP_SCENARIO"), QString::fromUtf8(QJsonDocument(scenario()).toJson(QJsonDocument::Compact))},
                      {u8("WA_MCP_LOG"), root.filePath(u8("mcp.log"))}};
        mcp->startServers({server});
        ASSERT_TRUE(settle([&] { return WhatsAppDeliveryOrchestrator::whatsAppServerName(*mcp).has_value(); }));
        document = folder(u8("proj")) + u8("/report.md");
    }

    // The sessions are made before the server starts: the hooks reach it once asked.
    void adjust(AgentSessionServices &services, const AgentSessionServices &) override
    {
        // The router is copied from the services, so the summary is requested from the same fake
        // as the plans. A test in which a document is summarised must therefore script the summary
        // as a reply of its own, after the plan.
        services.directDelivery = [this, router = services.router](
                                      const TerminalTab &tab, const QString &request, const QString &contextExtra,
                                      const QList<ConversationTurn> &turns, bool afterPlan,
                                      std::function<void(DeliveryProposal)> answer) {
            using namespace WhatsAppDeliveryOrchestrator;
            // False is the question asked before planning, true the one asked after a plan that
            // delivered nothing. The list shows whether and when each took place.
            phases.append(afterPlan);
            // As an editor tab's context names its file.
            planDirectDelivery(*mcp, afterPlan ? DeliveryPhase::fallback : DeliveryPhase::immediate, request,
                               contextExtra + u8("\nArquivo: ") + document, turns,
                               modelSummarizer(router(), tab.provider, tab.model),
                               std::move(answer));
        };
        // Wraps the factory of the base fixture: logger, log store and command runner stay as they
        // were and only the MCP calls are added. The server is looked up when a run asks for its
        // services, by which time it exists.
        services.executorServices = [this, base = services.executorServices] {
            ExecutorServices s = base();
            s.mcp = ToolBackends::mcpCalls(*mcp);
            return s;
        };
    }

    virtual QJsonObject scenario() const
    {
        return {{u8("chats"), QJsonArray{QJsonObject{{u8("name"), u8("Ana Souza")}, {u8("phoneNumber"), u8("5511")}}}}};
    }

    // Reads the server's own log, one JSON object a line, so it counts the send calls that
    // arrived, including those the server refused. Lines that are no JSON, such as the empty one
    // at the end, parse to an empty object and are passed over. Without a log file the list is
    // empty.
    QStringList sentMessages() const
    {
        QStringList out;
        QFile f(root.filePath(u8("mcp.log")));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value(u8("tool")).toString() == u8("whatsapp_send_message"))
                    out.append(o.value(u8("message")).toString());
            }
        }
        return out;
    }

    // Approves the plans the guard holds until the one with MCP calls shows.
    bool reachDeliveryPreview()
    {
        // At most three previews are looked at. The function gives up when nothing shows in time
        // or when the session goes idle without a preview, which means that no delivery was
        // offered. The delivery preview itself is left unapproved, so the caller can inspect it
        // first.
        for (int i = 0; i < 3; ++i) {
            if (!settle([&] { return state()->isShowingPlanPreview() || idle(); }) || !state()->isShowingPlanPreview())
                return false;
            if (state()->state().previewPlan && state()->state().previewPlan->hasMCPToolCalls())
                return true;
            state()->approvePreview();
        }
        return false;
    }

    test::InMemorySecretStore secrets;
    std::unique_ptr<MCPManager> mcp;
    QString document;
    QList<bool> phases;
};

TEST_F(WhatsAppFallbackRoad, APlanThatSentNothingIsFollowedByTheDeliveryForApproval)
{
    // Run in the tab's folder, this creates the very file that `document` points to, so the
    // delivery prepared afterwards finds it. The doubled backslash leaves `\n` for printf to turn
    // into a line break.
    reply(planJson(u8("Gerar"), {u8("printf 'The plan and the budget for the next quarter are ready.\\n' > report.md")}));
    reply(u8("Resumo: o plano e o orçamento do trimestre estão prontos."));

    agents().submitOrEnqueue(u8("gera o report.md e manda para Ana Souza no zap"));
    ASSERT_TRUE(reachDeliveryPreview()) << state()->state().errorMessage.value_or(u8("-")).toStdString();
    EXPECT_EQ(phases, (QList<bool>{false, true})) << "asked before planning, then after the plan that sent nothing";
    EXPECT_TRUE(sentMessages().isEmpty()) << "nothing goes out before approval, even in autoAll";
    const QList<MCPToolCall> calls = state()->state().previewPlan->mcpToolCalls.value_or(QList<MCPToolCall>{});
    ASSERT_EQ(calls.size(), 1);
    // The message is a heading with the file name, a blank line and the summary. The document's
    // own English text is not in it.
    EXPECT_EQ(calls[0].arguments.value(u8("message")).toString(),
              u8("📄 report.md\n\nResumo: o plano e o orçamento do trimestre estão prontos."));

    state()->approvePreview();
    ASSERT_TRUE(settle([&] { return idle() && !sentMessages().isEmpty(); }));
    EXPECT_EQ(sentMessages().size(), 1);
    // The delivery's own run sent: no second delivery is offered.
    EXPECT_EQ(phases.size(), 2);
    EXPECT_FALSE(state()->state().errorMessage) << state()->state().errorMessage->toStdString();
    EXPECT_EQ(state()->state().agentStatus,
              u8("✅ 1 mensagem com resumo funcional enviada(s) para Ana Souza (5511) — report.md."));
}

// A delivery prepared before planning, whose second send the server refuses: the run
// ends failed with what was sent and where to resume, and no model is asked to go on.
class WhatsAppPartialRoad : public WhatsAppFallbackRoad {
protected:
    QJsonObject scenario() const override
    {
        // Keeps the contact of the base scenario and adds a refusal of the second send, so finding
        // the recipient works and the failure comes in the middle of the delivery.
        QJsonObject s = WhatsAppFallbackRoad::scenario();
        s.insert(u8("failSends"), QJsonArray{2});
        return s;
    }
};

TEST_F(WhatsAppPartialRoad, ASendThatStopsAtTheSecondChunkIsAFailureNamingWhereToResume)
{
    // Written before the request, because the delivery is prepared at once and reads the file
    // then, without a plan that creates it.
    QFile f(document);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString(9000, u'p').toUtf8()); // three messages in full
    f.close();

    agents().submitOrEnqueue(u8("envia o arquivo completo para Ana Souza no zap"));
    ASSERT_TRUE(reachDeliveryPreview()) << state()->state().errorMessage.value_or(u8("-")).toStdString();
    ASSERT_EQ(state()->state().previewPlan->mcpToolCalls->size(), 3);
    state()->approvePreview();
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));

    // The first send is accepted, the second refused but still logged, and the third is not
    // attempted. That gives 2 here and "1 de 3" in the message, which tells the user to resume at
    // chunk 2.
    EXPECT_EQ(sentMessages().size(), 2) << "the third chunk is never sent";
    EXPECT_EQ(state()->state().errorMessage.value_or(u8("-")),
              u8("Enviado parcial (1 de 3). Falhou no chunk 2: Erro: Falha ao chamar tool 'whatsapp_send_message': "
                 "rate limited. Reenvie a partir do chunk 2 — não repita os já entregues."));
    EXPECT_FALSE(state()->state().agentStatus) << state()->state().agentStatus->toStdString();
    EXPECT_FALSE(state()->state().conversationTurns.last().succeeded);
    EXPECT_EQ(state()->state().agentResults.size(), 2) << "both sends stay on the card";
    EXPECT_EQ(openAI.requestCount(), 0) << "a direct delivery asks no model to go on";
}

TEST_F(WhatsAppFallbackRoad, ADeliveryOfThreeChunksEndsWithTheReportSummary)
{
    QFile f(document);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString(9000, u'p').toUtf8());
    f.close();

    agents().submitOrEnqueue(u8("envia o arquivo completo para Ana Souza no zap"));
    ASSERT_TRUE(reachDeliveryPreview()) << state()->state().errorMessage.value_or(u8("-")).toStdString();
    state()->approvePreview();
    ASSERT_TRUE(settle([&] { return idle() && !state()->state().conversationTurns.isEmpty(); }));
    // The counterpart of the test above: the same 9000 characters make three messages, all are
    // accepted, and the status counts them without mentioning a summary, as the file was sent in
    // full.
    EXPECT_EQ(sentMessages().size(), 3);
    EXPECT_FALSE(state()->state().errorMessage) << state()->state().errorMessage->toStdString();
    EXPECT_EQ(state()->state().agentStatus, u8("✅ 3 mensagem(ns) enviada(s) para Ana Souza (5511) — report.md."));
    EXPECT_TRUE(state()->state().conversationTurns.last().succeeded);
    EXPECT_EQ(openAI.requestCount(), 0);
}

TEST_F(WhatsAppFallbackRoad, ADeliveryThatCannotBePreparedEndsTheRunWithItsReason)
{
    QFile f(document);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Relatório do trimestre com as metas e os prazos de cada equipe.\n");
    f.close();
    // The delivery cannot be made before planning, so the model's plan runs first. After it the
    // delivery is tried again and fails for the same request.
    reply(planJson(u8("Ler"), {u8("echo orv-lido")}));

    agents().submitOrEnqueue(u8("manda o relatório para Bruno Lima no zap"));
    ASSERT_TRUE(settle([&] { return idle() && state()->state().errorMessage.has_value(); }));
    // The recipient is not among the chats of the scenario. The plan's own command succeeded, yet
    // the run ends with the reason for the missing delivery, so the user does not take it for
    // sent.
    EXPECT_EQ(*state()->state().errorMessage, u8("Contato 'Bruno Lima' não encontrado no WhatsApp."));
    EXPECT_EQ(phases, (QList<bool>{false, true}));
    EXPECT_TRUE(sentMessages().isEmpty());
}

} // namespace
} // namespace orv::test
