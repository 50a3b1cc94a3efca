// The rules of a tab's request road: the approval decision, the queue's moves, how a
// finished run counts, amended plans, follow-up rounds and suggested commands.
#include "agent/AgentRunReport.h"
#include "agent/ApprovalDecision.h"
#include "agent/RunOrchestration.h"
#include "agent/SuggestedCommandExtractor.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

AgentPlan commandPlan(const char *command = "ls")
{
    AgentPlan plan;
    plan.title = u8("Plano");
    plan.commands.append({u8(command), u8("ler"), u8("readOnly")});
    return plan;
}

CommandGuard::GuardResult guarded(const char *command, RiskLevel risk)
{
    CommandGuard::GuardResult result;
    result.command = u8(command);
    result.classifiedRisk = risk;
    return result;
}

ExecutionStep stepAt(RiskLevel risk, QStringList paths = {})
{
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.title = u8("passo");
    step.risk = risk;
    step.affectedPaths = std::move(paths);
    return step;
}

MCPToolCall mcpCall(const char *tool, std::optional<QString> risk)
{
    MCPToolCall call;
    call.server = u8("srv");
    call.tool = u8(tool);
    call.expectedRisk = std::move(risk);
    return call;
}

// ---- The approval decision ----------------------------------------------------------------

struct DecisionCase {
    const char *name = "";
    ApprovalMode mode = ApprovalMode::autoAll;
    RiskLevel commandRisk = RiskLevel::readOnly;
    bool emptyPlan = false;
    bool needsAction = false;
    bool scenario = false;
    std::optional<MCPToolCall> mcp = std::nullopt;
    bool serverSaysReadOnly = false; // the MCP server's readOnlyHint for the call's tool
    bool nativeTool = false;
    QStringList affected = {};
    QStringList writable = {};
    std::optional<PlanAmendment::Change> amendmentChange = std::nullopt;
    bool preview = true;
    ApprovalDecision::Reason reason = ApprovalDecision::Reason::mode;
};

class Decisions : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decisions, DecideBetweenRunningAndThePreview)
{
    const DecisionCase &c = GetParam();
    ApprovalDecision::Inputs in;
    in.plan = c.emptyPlan ? AgentPlan{} : commandPlan();
    if (!c.emptyPlan)
        in.guardResults = {guarded("ls", c.commandRisk)};
    if (c.mcp)
        in.plan.mcpToolCalls = QList<MCPToolCall>{*c.mcp};
    if (c.mcp && c.serverSaysReadOnly)
        in.mcpReadOnlyHints.insert(MCPCallRisk::hintKey(c.mcp->server, c.mcp->tool), true);
    if (c.nativeTool)
        in.plan.orvToolCalls = QList<OrvPlanToolCall>{{u8("read_clipboard"), {}}};
    if (!c.affected.isEmpty())
        in.executionPlan.steps.append(stepAt(RiskLevel::readOnly, c.affected));
    in.mode = c.mode;
    in.writablePaths = c.writable;
    in.requestNeedsAction = c.needsAction;
    in.scenarioNeedsExplicitApproval = c.scenario;
    if (c.amendmentChange)
        in.amendment = PlanAmendment{QUuid::createUuid(), 0, 1, u8("r"), {*c.amendmentChange}, {}};

    const ApprovalDecision::Outcome outcome = ApprovalDecision::decide(in);
    EXPECT_EQ(outcome.showPreview, c.preview);
    EXPECT_EQ(outcome.reason, c.preview ? c.reason : ApprovalDecision::Reason::run);
}

using R = ApprovalDecision::Reason;
INSTANTIATE_TEST_SUITE_P(
    Approval, Decisions,
    ::testing::Values(
        DecisionCase{.name = "autoAll_runs_medium_commands", .commandRisk = RiskLevel::medium, .preview = false},
        DecisionCase{.name = "autoAll_asks_for_high_commands", .commandRisk = RiskLevel::high},
        DecisionCase{.name = "any_native_tool_call_asks", .nativeTool = true, .reason = R::toolCall},
        DecisionCase{.name = "autoReadOnly_ignores_the_scenario",
                     .mode = ApprovalMode::autoReadOnly, .scenario = true, .preview = false},
        DecisionCase{.name = "riskBased_asks_for_an_explicit_scenario", .mode = ApprovalMode::riskBased,
                     .scenario = true},
        DecisionCase{.name = "autoAll_asks_for_an_explicit_scenario", .scenario = true},
        DecisionCase{.name = "riskBased_runs_low_commands", .mode = ApprovalMode::riskBased,
                     .commandRisk = RiskLevel::low, .preview = false},
        DecisionCase{.name = "autoReadOnly_asks_for_low_commands", .mode = ApprovalMode::autoReadOnly,
                     .commandRisk = RiskLevel::low},
        // Only the server's own annotation makes a call read-only; the plan and the name only raise.
        DecisionCase{.name = "mcp_declared_readOnly_by_the_plan_asks", .mcp = mcpCall("create_issue", u8("readOnly")),
                     .reason = R::toolCall},
        DecisionCase{.name = "mcp_read_only_by_the_server_runs", .mcp = mcpCall("list_issues", u8("readOnly")),
                     .serverSaysReadOnly = true, .preview = false},
        DecisionCase{.name = "mcp_read_only_by_the_server_but_declared_low_asks",
                     .mcp = mcpCall("list_issues", u8("low")), .serverSaysReadOnly = true, .reason = R::toolCall},
        DecisionCase{.name = "mcp_read_only_by_the_server_but_named_delete_asks",
                     .mcp = mcpCall("delete_repository", u8("readOnly")), .serverSaysReadOnly = true,
                     .reason = R::toolCall},
        DecisionCase{.name = "mcp_without_risk_named_list_asks", .mcp = mcpCall("List_issues", std::nullopt),
                     .reason = R::toolCall},
        DecisionCase{.name = "empty_answer_to_an_action_asks_even_in_autoAll", .emptyPlan = true,
                     .needsAction = true, .reason = R::emptyAnswer},
        DecisionCase{.name = "empty_answer_to_a_question_runs", .emptyPlan = true, .preview = false},
        DecisionCase{.name = "alwaysAsk_asks_for_an_empty_plan", .mode = ApprovalMode::alwaysAsk, .emptyPlan = true},
        DecisionCase{.name = "manualOnly_asks_for_an_empty_plan", .mode = ApprovalMode::manualOnly,
                     .emptyPlan = true},
        DecisionCase{.name = "writes_outside_the_writable_folders_ask", .affected = {u8("/etc/hosts")},
                     .writable = {u8("/home/ana/proj")}, .reason = R::writesOutsideProfile},
        DecisionCase{.name = "writes_inside_the_writable_folders_run", .affected = {u8("/home/ana/proj/a.txt")},
                     .writable = {u8("/home/ana/proj")}, .preview = false},
        DecisionCase{.name = "amendment_adding_a_low_step_asks",
                     .amendmentChange = PlanAmendment::Change::added(u8("novo"), RiskLevel::low),
                     .reason = R::amendment},
        // An amended plan that only reads or drops steps ran at once: nobody saw it.
        DecisionCase{.name = "amendment_only_removing_steps_still_asks",
                     .amendmentChange = PlanAmendment::Change::removed(u8("velho")), .reason = R::amendment},
        DecisionCase{.name = "read_only_amendment_asks_even_in_autoAll",
                     .amendmentChange = PlanAmendment::Change::added(u8("ls"), RiskLevel::readOnly),
                     .reason = R::amendment},
        DecisionCase{.name = "amendment_answering_in_words_takes_the_normal_road", .emptyPlan = true,
                     .amendmentChange = PlanAmendment::Change::removed(u8("velho")), .preview = false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApprovalDecision, TheRiskShownIsTheGuardsNotTheModelsLabel)
{
    // The model calls a destructive command read-only; the decision (and every badge
    // that shows its risk) goes by the guard.
    AgentPlan plan;
    plan.commands.append({u8("rm -rf ~/Documentos/projeto"), u8("limpar"), u8("readOnly")});
    ApprovalDecision::Inputs in;
    in.plan = plan;
    in.guardResults = ApprovalDecision::guardResults(plan, ApprovalMode::autoAll);
    in.mode = ApprovalMode::autoAll;
    const ApprovalDecision::Outcome outcome = ApprovalDecision::decide(in);
    EXPECT_TRUE(outcome.showPreview);
    EXPECT_GE(outcome.effectiveRisk, RiskLevel::high);
}

// ---- The queue ------------------------------------------------------------------------------

TEST(RequestQueue, MovesLandWhereTheDropSays)
{
    const QList<QueuedMessage> start{{QUuid::createUuid(), u8("a"), {}},
                                     {QUuid::createUuid(), u8("b"), {}},
                                     {QUuid::createUuid(), u8("c"), {}}};
    const auto texts = [](const QList<QueuedMessage> &q) {
        QStringList out;
        for (const QueuedMessage &m : q)
            out.append(m.text);
        return out.join(QString());
    };
    using P = RunOrchestration::QueueMovePosition;
    struct Case {
        const char *name;
        int moved;
        int target;
        P position;
        bool changed;
        const char *order;
    };
    const Case cases[] = {
        {"first after third goes last", 0, 2, P::after, true, "bca"},
        {"first before second stays", 0, 1, P::before, true, "abc"},
        {"third before first goes first", 2, 0, P::before, true, "cab"},
        {"relative to itself does nothing", 1, 1, P::after, false, "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QueuedMessage> queue = start;
        EXPECT_EQ(RunOrchestration::moveQueued(queue, start[c.moved].id, start[c.target].id, c.position), c.changed);
        EXPECT_EQ(texts(queue), u8(c.order));
    }
    QList<QueuedMessage> queue = start;
    EXPECT_FALSE(RunOrchestration::moveQueued(queue, QUuid::createUuid(), start[0].id, P::after));
}

TEST(RequestQueue, AFinishedRequestMatchesTheHeadWhenTrimmedOnly)
{
    const QList<QueuedMessage> queue{{QUuid::createUuid(), u8("  listar arquivos\n"), {}}};
    EXPECT_TRUE(RunOrchestration::headMatches(queue, u8("listar arquivos")));
    EXPECT_FALSE(RunOrchestration::headMatches(queue, u8("listar  arquivos")));
    EXPECT_FALSE(RunOrchestration::headMatches({}, u8("listar arquivos")));
}

TEST(RequestQueue, PauseQuestionsCountTheWaitingRequests)
{
    EXPECT_EQ(RunOrchestration::cancelPauseReason(3), u8("Execução cancelada. 3 item(ns) aguardando."));
    EXPECT_EQ(RunOrchestration::interruptPauseReason(1), u8("Execução interrompida. 1 item(ns) aguardando."));
}

// ---- Finished runs --------------------------------------------------------------------------

StepResult result(const char *command, qint32 exitCode, bool timedOut = false, bool blocked = false,
                  const QString &output = {})
{
    StepResult r;
    r.command = u8(command);
    r.output.command = r.command;
    r.output.exitCode = exitCode;
    r.output.timedOut = timedOut;
    r.output.stdoutText = output;
    r.wasBlocked = blocked;
    if (blocked)
        r.blockReason = StepResult::BlockReason::guard;
    return r;
}

PlanVerdict verdict(PlanVerdict::Status status, std::optional<LeveledVerdict::Outcome> objective)
{
    PlanVerdict v;
    v.status = status;
    if (objective)
        v.levels.append(LeveledVerdict{VerificationLevel::objective, *objective, u8("objetivo"), {}});
    return v;
}

TEST(RunOutcome, SuccessFollowsTheObjectiveLevelThenTheStatusThenTheResults)
{
    using O = LeveledVerdict::Outcome;
    using S = PlanVerdict::Status;
    struct Case {
        const char *name;
        std::optional<PlanVerdict> verdict;
        QList<StepResult> results;
        bool succeeded;
        std::optional<O> outcome;
    };
    const Case cases[] = {
        {"no verdict, every exit 0", std::nullopt, {result("a", 0), result("b", 0)}, true, std::nullopt},
        {"no verdict, no results", std::nullopt, {}, true, std::nullopt},
        {"no verdict, a time-out", std::nullopt, {result("a", 0, true)}, false, std::nullopt},
        {"no verdict, a blocked step", std::nullopt, {result("a", 0, false, true)}, false, std::nullopt},
        {"unknown objective beats success", verdict(S::success, O::unknown), {}, false, O::unknown},
        {"met objective", verdict(S::partial, O::met), {result("a", 1)}, true, O::met},
        {"no objective level, success", verdict(S::success, std::nullopt), {result("a", 1)}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunOrchestration::Success s = RunOrchestration::runSuccess(c.verdict, c.results);
        EXPECT_EQ(s.succeeded, c.succeeded);
        EXPECT_EQ(s.objectiveOutcome, c.outcome);
    }
}

TEST(RunOutcome, TheAmendmentRequestNamesTheLastThreeFailures)
{
    const QList<StepResult> results{result("a", 1), result("ok", 0), result("b", 2), result("c", 0, false, true),
                                    result("d", 3, false, false, QString(1000, QLatin1Char('x'))),
                                    result("e", 4)};
    const auto request = RunOrchestration::amendmentRequest(u8("limpar o cache"), results);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request,
              u8("O plano aprovado parou no meio. Objetivo original: limpar o cache\n\nO que falhou:\n"
                 "- `c` — bloqueado pela segurança\n"
                 "- `d` — saiu com código 3: ")
                  + QString(400, QLatin1Char('x'))
                  + u8("\n- `e` — saiu com código 4: \n\nProponha um plano novo que alcance o mesmo objetivo "
                       "levando essa falha em conta. Não repita o passo que falhou do mesmo jeito."));
    EXPECT_FALSE(RunOrchestration::amendmentRequest(u8("x"), {result("ok", 0)}));
}

TEST(RunOutcome, DriftIsOneSentenceAndOneBulletPerChange)
{
    const QList<ContextDrift> drifts{{ContextDrift::Kind::directory, u8("A pasta mudou.")},
                                     {ContextDrift::Kind::selection, u8("A seleção mudou.")}};
    EXPECT_EQ(RunOrchestration::driftMessage(drifts),
              u8("O alvo mudou após a aprovação. Revise e aprove um novo plano.\n• A pasta mudou.\n• A seleção mudou."));
}

TEST(RunOutcome, AFollowUpRoundIsWantedOnlyAfterWorkWhoseObjectiveIsOpen)
{
    using O = LeveledVerdict::Outcome;
    using S = PlanVerdict::Status;
    const QList<StepResult> ran{result("ls", 0)};
    StepResult cancelled = result("ls", 0);
    cancelled.wasBlocked = true;
    cancelled.blockReason = StepResult::BlockReason::cancelled;
    EXPECT_TRUE(RunOrchestration::wantsFollowUp(commandPlan(), ran, std::nullopt, verdict(S::partial, O::notMet)));
    EXPECT_TRUE(RunOrchestration::wantsFollowUp(commandPlan(), ran, std::nullopt, verdict(S::success, O::unknown)));
    EXPECT_FALSE(RunOrchestration::wantsFollowUp(commandPlan(), ran, std::nullopt, verdict(S::partial, O::met)));
    EXPECT_FALSE(RunOrchestration::wantsFollowUp(commandPlan(), ran, std::nullopt, verdict(S::cancelled, std::nullopt)));
    EXPECT_FALSE(RunOrchestration::wantsFollowUp(commandPlan(), {cancelled}, std::nullopt, std::nullopt));
    EXPECT_FALSE(RunOrchestration::wantsFollowUp(AgentPlan{}, ran, std::nullopt, verdict(S::failed, O::notMet)));
    EXPECT_FALSE(RunOrchestration::wantsFollowUp(commandPlan(), {}, std::nullopt, verdict(S::failed, O::notMet)));
}

// A model that sent the same command round after round used to run it twelve times.
TEST(RunOutcome, ARoundThatOnlyRepeatsEarlierCommandsWithTheSameOutcomeMadeNoProgress)
{
    const QList<StepResult> earlier{result("ls", 0, false, false, u8("a.txt")), result("cat a.txt", 1)};
    struct Case {
        const char *name;
        QList<StepResult> round;
        bool noProgress;
    };
    const Case cases[] = {
        {"same command, same output", {result("ls", 0, false, false, u8("a.txt\n"))}, true},
        {"same failing command again", {result("cat a.txt", 1)}, true},
        {"same command, new output", {result("ls", 0, false, false, u8("a.txt\nb.txt"))}, false},
        {"same command, other exit code", {result("cat a.txt", 0)}, false},
        {"one repeat and one new command", {result("ls", 0, false, false, u8("a.txt")), result("pwd", 0)}, false},
        {"an empty round", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunOrchestration::roundMadeNoProgress(earlier, c.round), c.noProgress);
    }
    const QString summary = RunOrchestration::noProgressSummary({result("ls", 0, false, false, u8("a.txt"))});
    EXPECT_TRUE(summary.startsWith(u8("Sem progresso: o modelo repetiu `ls`"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u8("$ ls\na.txt"))) << "the round's output is shown";
}

// Approving a plan whose every command the guard blocks used to start a run that ran
// nothing and then re-offered the same plan as an unchanged amendment.
TEST(RunOutcome, APlanWhoseEveryCommandIsBlockedRunsNothingAndSaysWhy)
{
    CommandGuard::GuardResult blocked = guarded("rm -rf /", RiskLevel::blocked);
    blocked.isBlocked = true;
    blocked.blockReason = u8("Comando destrutivo.");
    AgentPlan plan = commandPlan("rm -rf /");
    EXPECT_TRUE(RunOrchestration::runsNothing(plan, {blocked}));
    EXPECT_FALSE(RunOrchestration::runsNothing(plan, {guarded("rm -rf /", RiskLevel::high)}));
    plan.commands.append({u8("ls"), u8("ler"), u8("readOnly")});
    EXPECT_FALSE(RunOrchestration::runsNothing(plan, {blocked, guarded("ls", RiskLevel::readOnly)}));
    AgentPlan withFileAction = commandPlan("rm -rf /");
    withFileAction.fileActions = QList<FileAction>{FileAction{}};
    EXPECT_FALSE(RunOrchestration::runsNothing(withFileAction, {blocked}));
    EXPECT_FALSE(RunOrchestration::runsNothing(AgentPlan{}, {}));
    EXPECT_EQ(RunOrchestration::allBlockedMessage({blocked}),
              u8("Nada foi executado: todos os comandos do plano foram bloqueados pela segurança.\n"
                 "• rm -rf / — Comando destrutivo."));
}

// A failed step followed by a continuation that worked used to end "Concluído e verificado".
TEST(RunOutcome, AChainWithAFailedStepEndsVerifiedOnlyWhenItsObjectiveWasVerifiedAfter)
{
    using O = LeveledVerdict::Outcome;
    using S = PlanVerdict::Status;
    const QList<StepResult> failedThenOk{result("make", 3), result("make install", 0)};
    struct Case {
        const char *name;
        std::optional<PlanVerdict> verdict;
        QList<StepResult> results;
        std::optional<S> status;
        const char *summary;
    };
    const Case cases[] = {
        {"failed then success", verdict(S::success, std::nullopt), failedThenOk, S::failed, "Falhou na verificação\n\nok"},
        {"failed then no verdict", std::nullopt, failedThenOk, S::failed, "Falhou na verificação\n\nok"},
        {"blocked then success", verdict(S::success, O::unknown), {result("x", 0, false, true), result("y", 0)},
         S::failed, "Falhou na verificação\n\nok"},
        {"failed then objective met", verdict(S::success, O::met), failedThenOk, S::success,
         "Concluído e verificado\n\nok"},
        {"nothing failed", verdict(S::success, std::nullopt), {result("ls", 0)}, S::success,
         "Concluído e verificado\n\nok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = RunOrchestration::chainOutcome(c.verdict, u8("Concluído e verificado\n\nok"), c.results);
        ASSERT_TRUE(out.verdict.has_value());
        EXPECT_EQ(out.verdict->status, *c.status);
        if (c.verdict && c.status != c.verdict->status) {
            EXPECT_TRUE(out.verdict->unmet.contains(u8("Um passo falhou e o objetivo não foi verificado depois.")));
        }
        EXPECT_EQ(out.summary, u8(c.summary)) << "the verified label follows the verdict";
    }
    // A later round that answers in words: its own label and its "every step finished"
    // no longer speak for the chain.
    PlanVerdict words = verdict(S::awaitingConfirmation, O::unknown);
    words.levels.prepend(LeveledVerdict{VerificationLevel::execution, O::met, u8("Todos os passos terminaram."), {}});
    const struct {
        const char *summary;
        const char *shown;
    } answers[] = {
        {"Resposta entregue\n\nO arquivo não existe.", "Falhou na verificação\n\nO arquivo não existe."},
        {"Executado; não dá para afirmar que o pedido foi atendido: Ler", "Falhou na verificação: Ler"},
        {"O arquivo não existe.", "Falhou na verificação\n\nO arquivo não existe."},
        {"Falhou na verificação\n\nx", "Falhou na verificação\n\nx"},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.summary);
        const auto out = RunOrchestration::chainOutcome(words, u8(answer.summary), failedThenOk);
        EXPECT_EQ(out.summary, u8(answer.shown));
        ASSERT_EQ(out.verdict->status, S::failed);
        EXPECT_EQ(out.verdict->levels.first().outcome, O::notMet);
        EXPECT_EQ(out.verdict->levels.first().detail, u8("Um passo terminou em erro."));
        EXPECT_EQ(out.verdict->levels.size(), 2);
    }
    // The application's own continuation is told apart from the user's requests.
    EXPECT_TRUE(RunOrchestration::isAutomaticRequest(
        *RunOrchestration::amendmentRequest(u8("compilar"), {result("make", 3)})));
    EXPECT_FALSE(RunOrchestration::isAutomaticRequest(u8("compilar o projeto")));
}

// ---- Suggested commands ---------------------------------------------------------------------

TEST(SuggestedCommands, OnlyAHarmlessSingleReadingCommandIsOffered)
{
    struct Case {
        const char *name;
        QString prose;
        std::optional<QString> offered;
    };
    const Case cases[] = {
        {"language tag line skipped", u8("Rode:\n```bash\nls -la /tmp\n```"), u8("ls -la /tmp")},
        {"two lines in a fence, inline taken", u8("```\nls a\nls b\n```\nou `df -h`"), u8("df -h")},
        {"fence wins over earlier inline", u8("use `du -sh .` ou\n```\nwc -l a.txt\n```"), u8("wc -l a.txt")},
        {"span glued to a letter skipped", u8("os `ls`s e `pwd`"), u8("pwd")},
        {"span inside a fence is not inline", u8("```\n`ls -l` x\n```"), std::nullopt},
        {"prompt marker dropped", u8("tente `$ df -h`"), u8("df -h")},
        {"rm is not offerable", u8("`rm -rf build`"), std::nullopt},
        {"pipe refused", u8("`ls | wc -l`"), std::nullopt},
        {"substitution refused", u8("`echo $(whoami)`"), std::nullopt},
        {"escape character refused", u8("`echo \x1b[2Jlimpo`"), std::nullopt},
        {"no backticks", u8("apenas texto"), std::nullopt},
        {"300 characters offered", u8("`echo ") + QString(295, QLatin1Char('a')) + u8("`"),
         u8("echo ") + QString(295, QLatin1Char('a'))},
        {"301 characters refused", u8("`echo ") + QString(296, QLatin1Char('a')) + u8("`"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SuggestedCommandExtractor::extract(c.prose), c.offered);
    }
}

// ---- The run report -------------------------------------------------------------------------

TEST(RunReport, AnEmptySnapshotIsTheTitleTheHintAndTheMetadata)
{
    AgentRunReport::Snapshot snapshot;
    snapshot.timestamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    snapshot.userMessage = u8(" \n ");
    snapshot.error = u8("  ");
    snapshot.thinkingDetails = {u8("sem fase")};
    snapshot.elapsed = 59.9;
    EXPECT_EQ(AgentRunReport::markdown(snapshot),
              u8("# OrvaneTerm — relatório do agente\n\n"
                 "_Cole este relatório no Cursor para revisar o plano, o contexto e a execução._\n\n"
                 "- App: ? (?)\n- Quando: 2026-03-04 05:06:07\n- Aba: [none] \n- Pasta: \n- Modelo:  / \n"
                 "- Aprovação: \n- Duração: 59s\n\n"));
}

TEST(RunReport, ClippingCountsCharactersAndSaysHowManyWereCut)
{
    EXPECT_EQ(AgentRunReport::clipped(QString(8000, u'a'), 8000), QString(8000, u'a'));
    EXPECT_EQ(AgentRunReport::clipped(QString(8003, u'a'), 8000),
              QString(8000, u'a') + u8("\n… [cortado, 3 chars]"));
    const QString emoji = u8("😀");
    EXPECT_EQ(AgentRunReport::clipped(emoji.repeated(3), 2), emoji.repeated(2) + u8("\n… [cortado, 1 chars]"));
}

TEST(RunReport, CredentialsAndAddressesAreRemoved)
{
    struct Case {
        const char *name;
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"key word and value", "api_key: abc123", "api_key=[REDACTED]"},
        {"bearer header", "Authorization: Bearer abc.def", "Authorization=[REDACTED] [REDACTED]"},
        {"url credentials", "git clone https://ana:s3nha@host.com/repo", "git clone [REDACTED_URL_CREDENTIALS]@host.com/repo"},
        {"e-mail", "enviado para ana@example.com hoje", "enviado para [EMAIL_REDACTED] hoje"},
        {"key word inside an identifier", "my_token_name = x", "my_token_name = x"},
        {"aws key", "AKIAABCDEFGHIJKLMNOP", "[REDACTED]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentRunReport::redacted(u8(c.in)), u8(c.out));
    }
}

TEST(RunReport, TheChecklistCountsFinishedAndSuccessfulSteps)
{
    ExecutionPlan plan;
    const ExecutionStepStatus statuses[] = {ExecutionStepStatus::completedVerified, ExecutionStepStatus::completedVerified,
                                            ExecutionStepStatus::failed, ExecutionStepStatus::planned,
                                            ExecutionStepStatus::planned};
    for (const ExecutionStepStatus status : statuses) {
        ExecutionStep step = stepAt(RiskLevel::low);
        step.status = status;
        plan.steps.append(step);
    }
    plan.steps[2].errorMessage = QString(600, u'e');
    const QString section = AgentRunReport::executionPlanSection(plan);
    EXPECT_TRUE(section.startsWith(u8("## Checklist canônica\n\nProgresso: 3/5; 2 com sucesso; 1 sem sucesso.\n\n")));
    EXPECT_TRUE(section.contains(u8("3. [Falhou] `shellCommand` passo\n   - Erro: ") + QString(500, u'e')
                                 + u8("\n… [cortado, 100 chars]\n")));
    EXPECT_EQ(AgentRunReport::executionPlanSection({}), u8("## Checklist canônica\n\nProgresso: 0/0; 0 com sucesso; 0 sem sucesso.\n\n\n"));
}

TEST(RunReport, APlanWithOnlyATitleShowsItsTitleAndRisk)
{
    AgentPlan plan;
    plan.title = u8("Nada");
    EXPECT_EQ(AgentRunReport::planSection(u8("Plano em execução"), plan),
              u8("## Plano em execução\n\n**Nada**\n\nRisco máx.: Read Only\n\n"));
}

} // namespace
