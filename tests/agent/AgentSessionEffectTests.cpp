// The phase table's effects as a session carries them out, row by row: a session built on
// its own (no application state) over recording fakes of its notices and history, the
// loopback fake of a model service and a real shell. Each step names its row as
// "phase + event → effects" and checks what each effect does.
#include "agent/AgentModelRouter.h"
#include "agent/AgentSession.h"
#include "agent/AgentSessionServices.h"
#include "agent/FollowUpRules.h"
#include "agent/RunOrchestration.h"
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

// Scripts a model's answers in a queue, submits requests to one session and checks its phase,
// queue, notices and log after each step. effectPlanJson builds an answer, reply queues it, and a
// planning or follow-up request to the fake takes the next one; once the queue is empty the
// default plan without commands comes back. An answer therefore has to be queued before the event
// loop gets to the request meant for it. settle turns that loop until the awaited state is
// reached. The blocks within a test share the session, so each starts from the phase the block
// before it left.
QString effectPlanJson(const QString &title, const QStringList &commands)
{
    // With no commands the array stays empty, and such a plan given to a follow-up question ends
    // the chain.
    QJsonArray list;
    for (const QString &command : commands)
        list.append(QJsonObject{{u8("command"), command}, {u8("reason"), u8("pedido")}, {u8("expectedRisk"), u8("readOnly")}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u8("title"), title},
                                                       {u8("explanation"), u8("Conferir.")},
                                                       {u8("commands"), list},
                                                       {u8("finalNote"), u8("Pronto.")}})
                                 .toJson(QJsonDocument::Compact));
}

// The session's services are lambdas that capture this fixture and read its members when called,
// so a test can change the tab after SetUp and the session sees the change. For the same reason
// the session must be gone before the fixture is.
class SessionEffects : public ExecutorFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the config, tab, terminal session and logger used here come from
        // it.
        ExecutorFixture::SetUp();
        ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey)));
        tab.provider = ProviderType::openAI;
        tab.model = u8("gpt-4o");
        // With this mode each plan waits in a preview until a test approves or dismisses it. Tests
        // that want plans to run at once set autoAll before they submit.
        tab.approvalMode = ApprovalMode::alwaysAsk;
        auto s = std::make_shared<AgentSessionServices>();
        // Gives the tab as it is at the time of the call: the override if a test set one, else the
        // tab that was submitted. Setting only the override makes the two differ, as happens when
        // a user changes folder during planning.
        s->liveTab = [this](const QUuid &) { return std::optional<TerminalTab>(liveTab ? *liveTab : tab); };
        s->terminal = [this](const TerminalTab &, const QString &) { return session; };
        s->requestContext = [](const TerminalTab &, const QString &) { return QString(); };
        s->router = [this] { return makeAgentModelRouter(config, model, world.environment(), {openAI.endpoint(), {}}); };
        s->executorServices = [this] { return services(); };
        s->writablePaths = [] { return QStringList{}; };
        s->tabKinds = promptKinds();
        s->prompts.scratch = world.environment().scratch;
        s->postApprovalPending = [this](const QUuid &tabId, const QString &title) {
            EXPECT_EQ(tabId, tab.id);
            approvalsPosted.append(title);
        };
        // Counts calls, whether or not a notice was up, so a test that compares the count also
        // notices a removal too many.
        s->removeApprovalNotifications = [this](const QUuid &) { ++approvalsRemoved; };
        s->appendHistory = [this](const HistoryEntry &entry) { history.append(entry); };
        agent = std::make_shared<AgentSession>(tab.id, s);
        // Every error the session showed, even one that a later request cleared.
        QObject::connect(agent.get(), &AgentSession::statusChanged, agent.get(), [this] {
            // The signal can come again while the same error stands, so each text is kept once.
            // Two separate errors with the same text would also count as one.
            if (const auto &error = agent->state().errorMessage; error && !error->isEmpty() && !refusals.contains(*error))
                refusals.append(*error);
        });
        // Answers not scripted: a plan without commands.
        openAI.setReplyText(effectPlanJson(u8("Nada"), {}));
    }

    void TearDown() override
    {
        // A test may end with a plan, a preview or a held queue still open. Work under way is
        // stopped and waited for first, because its callbacks reach into this fixture; then the
        // session is released, before the base takes down what it uses.
        agent->cancel();
        EXPECT_TRUE(waitUntilIdle(*agent));
        agent.reset();
        ExecutorFixture::TearDown();
    }

    void reply(const QString &title, const QStringList &commands)
    {
        openAI.enqueue(OpenAIFake::chatCompletion(effectPlanJson(title, commands)));
    }
    // Runs the loop until `done`, woken by the session's own signals.
    bool settle(const std::function<bool()> &done)
    {
        // Gives false when the condition still doesn't hold after 30 seconds, so callers wrap it
        // in ASSERT_TRUE rather than go on with a state that never came.
        return orv::test::detail::waitUntil(done,
                                 [this](QEventLoop &loop, auto wake) {
                                     // The loop is the context object of these connections, so
                                     // they end with it and a later signal can't wake a loop that
                                     // is gone.
                                     AgentSession *a = agent.get();
                                     QObject::connect(a, &AgentSession::phaseChanged, &loop, wake);
                                     QObject::connect(a, &AgentSession::workingChanged, &loop, wake);
                                     QObject::connect(a, &AgentSession::queueChanged, &loop, wake);
                                     QObject::connect(a, &AgentSession::statusChanged, &loop, wake);
                                 },
                                 std::chrono::seconds(30));
    }
    // Asks for the phase and also for the end of the generating status, so that a step doesn't go
    // on while a question to the model is still shown as under way.
    bool settleIn(AgentPhase phase) { return settle([&] { return agent->phase() == phase && !generating(); }); }
    bool generating() const { return agent->state().agentStatus == RunOrchestration::kGeneratingStatus; }
    QStringList queued() const
    {
        QStringList texts;
        for (const QueuedMessage &m : agent->state().queue)
            texts.append(m.text);
        return texts;
    }
    // Gives the index of the first request whose body holds the text, or -1. The body is searched
    // as JSON, where quotes, backslashes and line breaks are escaped, so plain words work best as
    // markers.
    int requestWith(const QString &text) const
    {
        for (int i = 0; i < openAI.requestCount(); ++i) {
            if (QString::fromUtf8(QJsonDocument(openAI.bodies().value(i)).toJson()).contains(text))
                return i;
        }
        return -1;
    }
    // The log of the last run (the chain's last round) ends with the end `summary`.
    bool lastLogEndsWith(const QString &summary)
    {
        // The match is exact from the heading to the closing line, so extra text after the summary
        // fails it. Without a log the empty string gives false.
        return logger.currentLogText().value_or(QString()).endsWith(u8("### Summary\n") + summary
                                                + u8("\n\n---\n*End of session log*\n"));
    }
    // Looks at what the commands printed, not at the commands themselves, so a step that was
    // planned but didn't run doesn't count.
    bool ranEcho(const QString &word) const
    {
        for (const StepResult &r : agent->state().agentResults) {
            if (r.output.stdoutText.contains(word))
                return true;
        }
        return false;
    }

    PromptWorld world;
    OpenAIFake openAI;
    LLMSession model{quick()};
    std::shared_ptr<AgentSession> agent;
    std::optional<TerminalTab> liveTab; // what the tab looks like now, when it moved on
    QStringList approvalsPosted;
    int approvalsRemoved = 0;
    QList<HistoryEntry> history;
    QStringList refusals;
};

// The preview's road: submit, enqueue, showPreview, dismiss, approve, the run's end.
TEST_F(SessionEffects, ThePreviewRowsAreCarriedOut)
{
    // Both answers are queued now because dismissing the first preview starts planning the second
    // request at once. The third request and the follow-up question have no scripted answer and
    // get the default plan.
    reply(u8("Listar primeiro"), {u8("echo orv-first")});
    reply(u8("Listar segundo"), {u8("echo orv-second")});
    {
        SCOPED_TRACE("idle + submit → startPlanning");
        agent->submit(tab, u8("primeiro pedido"));
        // Read before the event loop turns again: submit itself changes the phase and the status.
        EXPECT_EQ(agent->phase(), AgentPhase::planning);
        EXPECT_EQ(agent->state().agentStatus, RunOrchestration::kGeneratingStatus);
    }
    {
        SCOPED_TRACE("planning + submit → enqueue");
        agent->submit(tab, u8("segundo pedido"));
        EXPECT_EQ(queued(), QStringList{u8("segundo pedido")});
        EXPECT_EQ(agent->phase(), AgentPhase::planning);
    }
    {
        SCOPED_TRACE("planning + planNeedsApproval → showPreview");
        ASSERT_TRUE(settleIn(AgentPhase::awaitingApproval));
        EXPECT_TRUE(agent->isShowingPlanPreview());
        EXPECT_EQ(agent->state().previewPlan->title, u8("Listar primeiro"));
        EXPECT_EQ(approvalsPosted, QStringList{u8("Listar primeiro")});
        // One request for two submits: the queued one isn't sent to the model while the first is
        // in planning or in preview.
        EXPECT_EQ(openAI.requestCount(), 1);
    }
    {
        SCOPED_TRACE("awaitingApproval + dismiss → closePreview|endChain|advanceQueue");
        agent->dismissPreview();
        EXPECT_EQ(approvalsRemoved, 1);
        EXPECT_FALSE(agent->state().previewPlan.has_value());
        EXPECT_TRUE(queued().isEmpty()) << "the queued request did not start";
        // The queue advances inside dismissPreview, so the second request is already in planning
        // when the call returns.
        EXPECT_EQ(agent->phase(), AgentPhase::planning);
        ASSERT_TRUE(settleIn(AgentPhase::awaitingApproval));
        EXPECT_EQ(agent->state().previewPlan->title, u8("Listar segundo"));
        EXPECT_EQ(approvalsPosted, QStringList({u8("Listar primeiro"), u8("Listar segundo")}));
    }
    {
        SCOPED_TRACE("awaitingApproval + submit → enqueue (the preview holds the queue)");
        agent->submit(tab, u8("terceiro pedido"));
        EXPECT_EQ(queued(), QStringList{u8("terceiro pedido")});
    }
    {
        SCOPED_TRACE("awaitingApproval + approve → closePreview|startRun");
        agent->approvePreview();
        // One removal for the dismissed preview and one for this approval make two.
        EXPECT_EQ(approvalsRemoved, 2);
        EXPECT_FALSE(agent->isShowingPlanPreview());
        EXPECT_TRUE(agent->isAgentRunning());
    }
    {
        // The queue is part of the condition because the third request leaves it only when the
        // second one's chain is over. Its plan has no commands, yet in this approval mode it is
        // still shown, which is why the wait ends in awaitingApproval.
        SCOPED_TRACE("running + followUpWanted → requestFollowUp; followingUp + chainEnded → endChain|advanceQueue");
        // The run asks the model for another round, which finds nothing left: the chain
        // ends and the request that waited is planned and shown.
        ASSERT_TRUE(settle([&] { return queued().isEmpty() && agent->phase() == AgentPhase::awaitingApproval; }))
            << toRaw(agent->phase()).toStdString() << " queue " << queued().join(u8(",")).toStdString() << " status "
            << agent->state().agentStatus.value_or(u8("-")).toStdString() << " requests " << openAI.requestCount();
        // Requests 0 and 1 asked for the two plans. The echo's word was in the answer to request
        // 1, not in its body, so the first body that holds it is at index 2 or later.
        const int afterRun = requestWith(u8("orv-second"));
        // The run ran: its output went to the model with the follow-up question.
        EXPECT_GE(afterRun, 2) << "no follow-up round was asked with the run's output";
        // The waiting request went to the model only after the follow-up question, so the chain
        // wasn't cut short to serve it.
        EXPECT_GT(requestWith(u8("terceiro pedido")), afterRun);
        EXPECT_FALSE(agent->state().followUp.active);
        // Only the request that ran is in the history: the first was dismissed and the third is
        // still in its preview.
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history.at(0).userInput, u8("segundo pedido"));
    }
}

// A plan that runs at once, and a hand-off the live tab refuses.
TEST_F(SessionEffects, TheRunRowsAreCarriedOut)
{
    tab.approvalMode = ApprovalMode::autoAll;
    reply(u8("Ecoar"), {u8("echo orv-auto")});
    {
        SCOPED_TRACE("planning + planAutoApproved → startRun");
        agent->submit(tab, u8("ecoe algo"));
        // The submit has already left idle, so this can't hold before the run. It holds once the
        // follow-up question has got the default plan and the chain has ended.
        ASSERT_TRUE(settle([&] { return agent->phase() == AgentPhase::idle && !agent->isWorking(); }));
        EXPECT_TRUE(approvalsPosted.isEmpty()) << "a plan that runs at once was shown";
        EXPECT_TRUE(ranEcho(u8("orv-auto")));
    }
    {
        SCOPED_TRACE("running + handOffRefused → endChain|advanceQueue");
        // The answers are taken in order: the first belongs to the plan that gets refused, the
        // second to the request queued behind it.
        reply(u8("Ecoar de novo"), {u8("echo orv-drift")});
        reply(u8("Ecoar depois"), {u8("echo orv-after")});
        agent->submit(tab, u8("ecoe de novo"));
        agent->submit(tab, u8("ecoe depois"));
        // The tab moved to another folder while the plan was made: it is not run.
        TerminalTab moved = tab;
        moved.currentDirectory = base.path();
        // Nothing turns the event loop between the submits and this line, so the first plan is
        // sure to come back to a tab whose folder has changed.
        liveTab = moved;
        ASSERT_TRUE(settle([&] { return queued().isEmpty() && agent->phase() == AgentPhase::idle && !agent->isWorking(); }));
        // The list covers the whole test, so a count of one also says that the first block showed
        // no error.
        EXPECT_EQ(refusals.size(), 1) << "the moved tab's plan was not refused";
        // The queued request went on, planned in the moved tab, and ran there.
        EXPECT_GE(requestWith(u8("ecoe depois")), 0);
        EXPECT_TRUE(ranEcho(u8("orv-after")));
    }
}

// The failures: the request goes back first into a held queue; resume, discard, cancel.
TEST_F(SessionEffects, TheFailureAndQueueRowsAreCarriedOut)
{
    // With a single error queued, the second question would get the default plan and the planning
    // would succeed. Call this just before the request that is to fail, or another request takes
    // the errors.
    const auto failNext = [this] {
        // Both of the planner's questions (with tools, then plan only) fail.
        for (int i = 0; i < 2; ++i)
            openAI.enqueue(OpenAIFake::error(401, u8("Incorrect API key provided."), u8("invalid_request_error")));
    };
    failNext();
    {
        SCOPED_TRACE("planning + planFailed → requeueRequest|pauseQueue|endChain");
        agent->submit(tab, u8("pedido que falha"), {});
        ASSERT_TRUE(settleIn(AgentPhase::paused));
        // The failed request is back in the queue, so resuming tries it again without the user
        // typing it anew.
        EXPECT_EQ(queued(), QStringList{u8("pedido que falha")});
        EXPECT_TRUE(agent->state().queuePaused);
        EXPECT_EQ(agent->state().queuePauseReason, RunOrchestration::kPreviewFailedPause);
    }
    {
        SCOPED_TRACE("paused + resumeQueue → unpauseQueue|advanceQueue");
        // Queued before the resume, which starts planning at once.
        reply(u8("Agora vai"), {u8("echo orv-resumed")});
        agent->resumeQueue();
        EXPECT_FALSE(agent->state().queuePaused);
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_EQ(agent->phase(), AgentPhase::planning);
        ASSERT_TRUE(settleIn(AgentPhase::awaitingApproval));
        // With nothing left in the queue this returns the session to idle, where the next block's
        // submit starts planning instead of waiting in the queue.
        agent->dismissPreview();
    }
    {
        SCOPED_TRACE("paused + discardQueue → clearQueue");
        failNext();
        agent->submit(tab, u8("outro que falha"));
        ASSERT_TRUE(settleIn(AgentPhase::paused));
        agent->discardQueue();
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_FALSE(agent->state().queuePaused);
        EXPECT_EQ(agent->phase(), AgentPhase::idle);
    }
    {
        SCOPED_TRACE("planning + cancel (queue waiting) → cancelTask|pauseQueue|endChain");
        agent->submit(tab, u8("pedido longo"));
        agent->submit(tab, u8("pedido seguinte"));
        // Comes before the event loop turns, so neither request needs a scripted answer. The %1
        // becomes the number of requests still waiting, here 1.
        agent->cancel(u8("Parado. %1 item(ns) aguardando."));
        EXPECT_EQ(agent->phase(), AgentPhase::paused);
        EXPECT_EQ(agent->state().agentStatus, RunOrchestration::kCancelledStatus);
        EXPECT_EQ(agent->state().queuePauseReason, u8("Parado. 1 item(ns) aguardando."));
        // Unlike a failed request, the cancelled one isn't put back: only the one behind it waits.
        EXPECT_EQ(queued(), QStringList{u8("pedido seguinte")});
    }
}

// A chain that wants another round ends instead at its limits, each with its summary as
// the status and as the last line of the last round's run log.
TEST_F(SessionEffects, TheChainsLimitRowsAreCarriedOut)
{
    tab.approvalMode = ApprovalMode::autoAll;
    // Waits for the whole chain, not for one round: the phase is idle only after the last
    // follow-up has ended.
    const auto runToRest = [&](const QString &request) {
        agent->submit(tab, request);
        return settle([&] { return agent->phase() == AgentPhase::idle && !agent->isWorking(); });
    };
    {
        SCOPED_TRACE("running + followUpWanted (no progress) → endNoProgress|endChain|advanceQueue");
        // The first answer is the plan and the second is the follow-up's, with the same command,
        // so the second round brings nothing new.
        for (int i = 0; i < 2; ++i)
            reply(u8("Conferir"), {u8("echo orv-same")});
        ASSERT_TRUE(runToRest(u8("confira")));
        EXPECT_EQ(openAI.requestCount(), 2) << "the repeating round ends the chain";
        const QString status = agent->state().agentStatus.value_or(QString());
        EXPECT_TRUE(status.startsWith(u8("Sem progresso"))) << status.toStdString();
        ASSERT_TRUE(agent->state().planVerdict.has_value());
        EXPECT_EQ(agent->state().planVerdict->status, PlanVerdict::Status::partial);
        EXPECT_TRUE(lastLogEndsWith(status));
        EXPECT_FALSE(agent->state().followUp.active);
    }
    {
        SCOPED_TRACE("running + followUpWanted (step limit) → endAtStepLimit|endChain|advanceQueue");
        QStringList commands;
        // One plan uses up all the steps allowed. The number in each command keeps them distinct,
        // so the chain doesn't end for lack of progress instead.
        for (int i = 0; i < FollowUpRules::kMaxStepsWithoutEnvelope; ++i)
            commands.append(u8("echo orv-step-%1").arg(i));
        reply(u8("Muitos passos"), commands);
        // The fake counts requests over the whole test, so each limit is checked against the count
        // before its own submit.
        const int before = openAI.requestCount();
        ASSERT_TRUE(runToRest(u8("rode tudo")));
        EXPECT_EQ(openAI.requestCount(), before + 1) << "no round past the limit";
        EXPECT_EQ(agent->state().agentStatus, FollowUpRules::stepLimitSummary());
        EXPECT_TRUE(lastLogEndsWith(FollowUpRules::stepLimitSummary()));
    }
    {
        SCOPED_TRACE("running + followUpWanted (round limit) → endAtRoundLimit|endChain|advanceQueue");
        // The first plan counts as a round: with a limit of 3, say, there would be one plan and
        // two follow-ups, three requests in all. Each round has a new command, so it counts as
        // progress, and only one step, so the step limit isn't reached first.
        for (int i = 0; i < FollowUpRules::kMaxRounds; ++i)
            reply(u8("Rodada %1").arg(i), {u8("echo orv-round-%1").arg(i)});
        const int before = openAI.requestCount();
        ASSERT_TRUE(runToRest(u8("continue")));
        EXPECT_EQ(openAI.requestCount(), before + FollowUpRules::kMaxRounds) << "no round past the limit";
        const QString summary = FollowUpRules::roundLimitSummary(FollowUpRules::kMaxRounds, FollowUpRules::kMaxRounds);
        EXPECT_EQ(agent->state().agentStatus, summary);
        EXPECT_TRUE(lastLogEndsWith(summary));
    }
}

// The sudo question is the phase's: it opens only while a run waits on it, and one that
// arrives after the run was stopped is refused at once instead of showing for no run.
TEST_F(SessionEffects, TheSudoQuestionIsOpenExactlyWhileThePhaseWaitsOnIt)
{
    {
        SCOPED_TRACE("running + sudoAsked → awaitingSudo; answered → running");
        // The phase is set by hand, with no plan or command behind it, so only the handling of the
        // question is under test.
        AgentSessionTestAccess::setPhase(*agent, AgentPhase::running);
        const SudoPasswordRequest request{u8("sudo true"), SudoContinuation()};
        AgentSessionTestAccess::askSudo(*agent, request);
        EXPECT_EQ(agent->phase(), AgentPhase::awaitingSudo);
        EXPECT_TRUE(agent->isShowingSudoPrompt());
        // An answer without a password is still an answer: it resumes the waiting side and gives
        // the phase back to the run.
        agent->respondToSudo(SudoPasswordResponse{std::nullopt, false});
        // Read from the test's own request, so the session has to resume the very continuation it
        // was handed.
        EXPECT_TRUE(request.continuation.isResumed());
        EXPECT_EQ(agent->phase(), AgentPhase::running);
        EXPECT_FALSE(agent->isShowingSudoPrompt());
        EXPECT_FALSE(agent->state().pendingSudoRequest.has_value());
    }
    {
        SCOPED_TRACE("idle + sudoAsked → refused: the late question is answered at once");
        // Stands for a run that was stopped before its question arrived.
        AgentSessionTestAccess::setPhase(*agent, AgentPhase::idle);
        const SudoPasswordRequest late{u8("sudo true"), SudoContinuation()};
        AgentSessionTestAccess::askSudo(*agent, late);
        EXPECT_TRUE(late.continuation.isResumed()) << "the stopped run's question was left waiting";
        EXPECT_EQ(agent->phase(), AgentPhase::idle);
        EXPECT_FALSE(agent->isShowingSudoPrompt());
        EXPECT_FALSE(agent->state().pendingSudoRequest.has_value());
        // An answer now finds no question.
        agent->respondToSudo(SudoPasswordResponse{u8("segredo"), false});
        // The phase stays idle: an answer moves it back to running only when a question is open.
        EXPECT_EQ(agent->phase(), AgentPhase::idle);
    }
}

} // namespace
