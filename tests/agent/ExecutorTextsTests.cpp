// The executor's pure parts: completion labels and summaries, the anti-promise
// detectors, error texts, the user-question records and the follow-up rules.
#include "agent/FollowUpRules.h"
#include "agent/PromptBuilder.h"
#include "ExecutorTestSupport.h"

#include <QTimer>

#include <future>

using namespace orv;
using namespace orv::test;

namespace {

// A finished step with the given exit code and standard output. Standard error is left as it is by
// default, and a blocked step is written as exit code -1 with the last argument true.
StepResult ran(const QString &command, int exitCode, const QString &out = {}, bool blocked = false)
{
    StepResult r;
    r.id = QUuid::createUuid();
    r.command = command;
    r.output.exitCode = exitCode;
    r.output.stdoutText = out;
    r.wasBlocked = blocked;
    return r;
}

// Without an objective argument the verdict has no objective level at all, which is a different
// case from a level whose outcome is unknown. The execution level is always present and met unless
// stated otherwise.
PlanVerdict textsVerdict(PlanVerdict::Status status, std::optional<LeveledVerdict::Outcome> objective = std::nullopt,
                    LeveledVerdict::Outcome execution = LeveledVerdict::Outcome::met)
{
    PlanVerdict v;
    v.status = status;
    v.levels.append(LeveledVerdict{VerificationLevel::execution, execution, {}, {}});
    if (objective)
        v.levels.append(LeveledVerdict{VerificationLevel::objective, *objective, {}, {}});
    return v;
}

// The three shapes the labels tell apart: a command that only reads, an action that changes files,
// and a plan with nothing to run. They are built before main starts, so parsing them must not
// depend on the application object.
const AgentPlan kReadPlan = planFrom(R"({"title":"Ler","commands":[{"command":"cat a","expectedRisk":"readOnly"}]})");
const AgentPlan kMovePlan = planFrom(R"({"title":"Mover","fileActions":[{"type":"move"}]})");
const AgentPlan kNoWork = planFrom(R"({"title":"Resposta","explanation":"x"})");

} // namespace

// The rows show which input wins. An informational request without work is answered even if the
// status is failed; an objective that is met or not met overrides the status, so partial with a
// met objective reads as verified; otherwise the status decides.
TEST(CompletionLabels, FollowTheRequestTheObjectiveAndThenTheVerdict)
{
    using O = LeveledVerdict::Outcome;
    using S = PlanVerdict::Status;
    struct Case {
        const char *name;
        PlanVerdict verdict;
        AgentPlan plan;
        const char *request;
        const char *label;
    };
    // Compare the two "ok" rows: both have status failed, but the first has its execution level
    // met and yields "Resposta entregue", while the other has it not met and yields "Falhou na
    // verificação". An unknown objective also splits by plan: a change may not claim success, a
    // read counts as an answer.
    const Case cases[] = {
        {"informational without work", textsVerdict(S::failed), kNoWork, "explica o projeto", "Resposta entregue"},
        {"ok after a failure", textsVerdict(S::failed), kReadPlan, "ok", "Resposta entregue"},
        {"status follow-up not met", textsVerdict(S::success, O::notMet), kReadPlan, "concluiu?", "Não atingiu o objetivo"},
        {"objective met", textsVerdict(S::partial, O::met), kReadPlan, "liste", "Concluído e verificado"},
        {"unknown, a change", textsVerdict(S::success, O::unknown), kMovePlan, "mova",
         "Executado; não dá para afirmar que o pedido foi atendido"},
        {"unknown, read only", textsVerdict(S::success, O::unknown), kReadPlan, "liste", "Resposta entregue"},
        {"unknown, read only whose command failed", textsVerdict(S::failed, O::unknown, O::notMet), kReadPlan, "liste",
         "Falhou na verificação"},
        {"ok whose command failed", textsVerdict(S::failed, std::nullopt, O::notMet), kReadPlan, "ok",
         "Falhou na verificação"},
        {"partial", textsVerdict(S::partial), kReadPlan, "liste", "Parcialmente concluído"},
        {"awaiting, no work", textsVerdict(S::awaitingConfirmation), kNoWork, "oi", "Resposta entregue"},
        {"awaiting, work", textsVerdict(S::awaitingConfirmation), kReadPlan, "liste",
         "Execução concluída; confirmação pendente"},
        {"cancelled", textsVerdict(S::cancelled), kReadPlan, "liste", "Execução cancelada"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentExecutor::completionPrefix(c.verdict, c.plan, u8(c.request)), u8(c.label)) << c.name;
}

TEST(CompletionSummary, ShowsNoDataOutputSectionOrLabelAsTheRunEarned)
{
    const PlanVerdict ok = textsVerdict(PlanVerdict::Status::success);
    AgentPlan plan = planFrom(R"({"title":"Buscar","explanation":"Procurei.","finalNote":"Fim.",
        "commands":[{"command":"jq .x a.json","expectedRisk":"readOnly"}]})");
    // The plan is captured by reference, so the edits to explanation and finalNote further down
    // change what later calls return. An empty reader means that no output is turned into rich
    // output.
    const auto summary = [&](const QList<StepResult> &results, const RichOutputReader &read = {}) {
        return AgentExecutor::approvedCompletionSummary(plan, ok, u8("busque"), results, read);
    };

    // The output is trimmed before it is judged and quoted, but its case is kept: " NULL \n" is
    // recognised as null and shown as "NULL".
    EXPECT_EQ(summary({ran(u8("jq .x a.json"), 0, u8(" NULL \n"))}),
              u8("Concluído, mas sem dados: Buscar\n\nO comando terminou sem erro, porém a saída foi \"NULL\" — o que "
                 "o pedido procurava provavelmente não existe nesse arquivo ou contexto."));
    EXPECT_TRUE(summary({ran(u8("jq .x a.json"), 0)}).contains(u8("porém a saída foi vazia — ")));
    // A command that changes things silently is no missing data.
    EXPECT_EQ(summary({ran(u8("mkdir build"), 0)}), u8("Concluído e verificado\n\nProcurei.\n\nFim."));
    // A blocked step has no output either, yet it is not reported as missing data.
    EXPECT_EQ(summary({ran(u8("rm -rf /"), -1, {}, true)}), u8("Concluído e verificado\n\nProcurei.\n\nFim."));
    // Two steps, the second one failed: neither "um" nor "dois" is shown, although both printed
    // text.
    EXPECT_EQ(summary({ran(u8("a"), 0, u8("um")), ran(u8("b"), 1, u8("dois"))}),
              u8("Concluído e verificado\n\nProcurei.\n\nFim."));

    // The limit is 1500 characters. Exactly 1500 are shown whole; with one more, the "é" is
    // dropped and the truncation note follows the first 1500.
    const QString exact(1500, u'x');
    EXPECT_TRUE(summary({ran(u8("cat"), 0, exact)}).endsWith(u8("\n\nResultado:\n") + exact));
    EXPECT_TRUE(summary({ran(u8("cat"), 0, exact + u8("é"))})
                    .endsWith(u8("\n\nResultado:\n") + exact + u8("\n… (saída truncada; íntegra no passo acima)")));
    // Output that becomes rich output is not repeated in the text.
    const RichOutputReader table = [](const QString &) { return std::optional<RichOutput>(RichOutput{}); };
    EXPECT_FALSE(summary({ran(u8("cat"), 0, u8("a b"))}, table).contains(u8("Resultado:")));

    // With the explanation empty and the note only whitespace, there is no body left, so the title
    // is put after the label instead.
    plan.explanation.clear();
    plan.finalNote = u8("  \n");
    EXPECT_EQ(summary({ran(u8("mkdir x"), 0)}), u8("Concluído e verificado: Buscar"));
}

TEST(CompletionSummary, OutputHelpers)
{
    // The blocked step's "x" is left out and the failed step's text is kept. Trimming happens
    // after joining: " um " and "dois\n" become " um \ndois\n" and then "um \ndois", so the space
    // before the line break survives.
    EXPECT_EQ(AgentExecutor::combinedStdout({ran(u8("a"), 0, u8(" um ")), ran(u8("b"), -1, u8("x"), true),
                                             ran(u8("c"), 1, u8("dois\n"))}),
              u8("um \ndois"));
    // Matching is on the whole trimmed text and ignores case. The next list marks the border: "[
    // ]" with a space inside, "0" and "nulo" all count as data.
    for (const char *noData : {"", " null ", "NULL", "[]", "{}", "\n"})
        EXPECT_TRUE(AgentExecutor::outputCarriesNoData(u8(noData))) << noData;
    for (const char *data : {"[ ]", "0", "nulo"})
        EXPECT_FALSE(AgentExecutor::outputCarriesNoData(u8(data))) << data;
    // The copy after && is enough for silence to be expected, even though the line opens with
    // echo; a bare cat is expected to print something.
    EXPECT_TRUE(AgentExecutor::isSilentSuccess({ran(u8("echo a && cp a b"), 0)}));
    EXPECT_FALSE(AgentExecutor::isSilentSuccess({ran(u8("cat a"), 0)}));

    // A table with headers but no rows and a chart without points are empty shells and count for
    // nothing; an address to open is material by itself.
    RichOutput rich;
    rich.table = RichTable{u8("t"), {u8("h")}, {}};
    rich.chart = RichChart{u8("c"), u8("bar"), {}};
    EXPECT_FALSE(AgentExecutor::hasMaterialRichOutput(rich));
    EXPECT_FALSE(AgentExecutor::hasMaterialRichOutput(std::nullopt));
    rich.openUrl = u8("https://example.org");
    EXPECT_TRUE(AgentExecutor::hasMaterialRichOutput(rich));
}

TEST(AntiPromise, RecognisesPlansThatOnlyTalk)
{
    EXPECT_TRUE(AgentExecutor::isPromiseExplanation(u8("Vou verificar o espaço em disco agora.")));
    // Only 14 characters long, this is not treated as a promise, although it opens like the one
    // above.
    EXPECT_FALSE(AgentExecutor::isPromiseExplanation(u8("Vou verificar.")));
    EXPECT_TRUE(AgentExecutor::isPromiseExplanation(u8("Agora vou compactar tudo na pasta certa.")));
    EXPECT_TRUE(AgentExecutor::isPromiseExplanation(u8("Irei instalar o pacote que falta depois.")));
    // The other end: 4010 characters are too much text to be a mere promise, whatever the opening
    // words.
    EXPECT_FALSE(AgentExecutor::isPromiseExplanation(u8("vou fazer ") + QString(4000, u'x')));
    // Padding does not help: the string has 23 characters, but just 14 once trimmed.
    EXPECT_FALSE(AgentExecutor::isPromiseExplanation(u8("\n\n\nvou fazer isso\n\n\n\n\n\n")));
    EXPECT_FALSE(AgentExecutor::isPromiseExplanation(u8("O disco tem 20 GB livres agora.")));

    // The text claims work based on folder names while the plan carries nothing to show for it.
    // Adding a table with one row makes the same claim acceptable.
    AgentPlan fake = planFrom(R"({"title":"t","explanation":"Organizei os projetos com base nos nomes das pastas."})");
    EXPECT_TRUE(AgentExecutor::isFakeCompletion(fake));
    fake.richOutput = RichOutput{std::nullopt, RichTable{std::nullopt, {u8("a")}, {{u8("1")}}}, std::nullopt,
                                 std::nullopt, std::nullopt};
    EXPECT_FALSE(AgentExecutor::isFakeCompletion(fake));
    // The claim to have organised things is not enough by itself; without the reference to names
    // the plan passes.
    EXPECT_FALSE(AgentExecutor::isFakeCompletion(planFrom(R"({"title":"t","explanation":"Organizei os projetos por tecnologia."})")));
    EXPECT_TRUE(AgentExecutor::isStalledIncompleteWork(planFrom(R"({"title":"t","explanation":"Ainda falta."})")));
    EXPECT_TRUE(AgentExecutor::hasDanglingExecutionReference(
        planFrom(R"({"title":"t","explanation":"A resposta deve ser baseada no resultado do comando."})")));
    // The explanation contains the wording both detectors look for, but the plan has a command to
    // run, and that switches them off.
    const AgentPlan acting = planFrom(R"({"title":"t","explanation":"Ainda falta; vou verificar o resultado do comando.",
        "commands":[{"command":"ls","expectedRisk":"readOnly"}]})");
    EXPECT_FALSE(AgentExecutor::isStalledIncompleteWork(acting));
    EXPECT_FALSE(AgentExecutor::hasDanglingExecutionReference(acting));
    // A memory update does not count as work, so the plan is still stalled.
    const AgentPlan memoryOnly = planFrom(R"({"title":"t","explanation":"Ainda falta.","memoryUpdates":[{"action":"add"}]})");
    EXPECT_TRUE(AgentExecutor::isStalledIncompleteWork(memoryOnly));
}

TEST(ErrorDetail, OneTextPerKindOfError)
{
    EXPECT_EQ(buildErrorDetail(NetworkFailure::from(TransportFailure::timedOut)),
              u8("Timeout na conexão com a LLM (código -1001). Verifique sua internet ou tente um modelo menor.\n\n"
                 "Detalhes: The request timed out."));
    EXPECT_TRUE(buildErrorDetail(NetworkFailure::from(TransportFailure::connectionLost))
                    .startsWith(u8("Sem conexão com a internet (código -1005).")));
    EXPECT_TRUE(buildErrorDetail(NetworkFailure::from(TransportFailure::cannotConnect))
                    .startsWith(u8("Não foi possível conectar ao servidor da LLM (código -1004).")));
    // Transport failures without a text of their own get the general network wording, with the
    // code and then the message.
    EXPECT_TRUE(buildErrorDetail(NetworkFailure::from(TransportFailure::secureConnectionFailed))
                    .startsWith(u8("Erro de rede (código -1200): ")));
    EXPECT_EQ(buildErrorDetail(LLMError::missingAPIKey()),
              u8("API Key não configurada. Vá em Configurações e adicione sua chave."));
    // A null message leaves the prefix standing alone.
    EXPECT_EQ(buildErrorDetail(LLMError::api(QString())), u8("Erro da API: "));
    EXPECT_EQ(buildErrorDetail(LLMError::parsing(u8("x"))), u8("Erro ao interpretar resposta da LLM: x"));
    // A network error inside a provider error is not unwrapped.
    EXPECT_EQ(buildErrorDetail(LLMError::network(TransportFailure::timedOut)),
              u8("Erro LLM [LLMError]: Network error: The request timed out."));
    // Errors of other types are shown with their type name and their own message.
    EXPECT_EQ(buildErrorDetail(PlanHarnessError::missingSuccessCriteria),
              u8("Erro [PlanHarnessError]: O plano tentou alterar o sistema sem critérios de sucesso verificáveis."));
}

TEST(UserQuestions, AnsweredOnceWhateverComesLater)
{
    // The missing-tool resolver: the first answer wins; a late callback is never called.
    ToolInstallResolver resolver;
    QList<ToolInstallResponse> answers;
    int resolved = 0;
    resolver.setContinuation([&](ToolInstallResponse r) { answers.append(r); });
    resolver.setOnResolved([&] { ++resolved; });
    // The second answer changes nothing: the continuation has received skip alone, and the
    // resolved callback has run once.
    resolver.resolve(ToolInstallResponse::skip);
    resolver.resolve(ToolInstallResponse::installTool);
    EXPECT_EQ(answers, QList<ToolInstallResponse>{ToolInstallResponse::skip});
    EXPECT_EQ(resolved, 1);

    ToolInstallResolver early;
    int called = 0;
    early.setContinuation([&](ToolInstallResponse) { ++called; });
    early.resolve(ToolInstallResponse::useAlternative);
    // Registered after the answer, this callback is called neither now nor by the second resolve,
    // so the count stays at the 1 from the continuation.
    early.setOnResolved([&] { ++called; });
    early.resolve(ToolInstallResponse::skip);
    EXPECT_EQ(called, 1);

    // The sudo continuation wakes a waiting thread with the first answer only.
    SudoContinuation continuation;
    // The lambda holds a copy, so copies must share one state for the resume below to reach it.
    // The thread may get to wait() before or after that resume; the answer has to be there in both
    // cases.
    auto waiter = std::async(std::launch::async, [continuation] { return continuation.wait(); });
    EXPECT_TRUE(continuation.resume({u8("a"), false}));
    EXPECT_FALSE(continuation.resume({std::nullopt, false}));
    EXPECT_EQ(waiter.get().password, u8("a"));
}

TEST(FollowUpRules, DecideWhetherToAskForTheNextStep)
{
    const AgentPlan empty = planFrom(R"({"title":"t","explanation":"Tudo certo."})");
    const AgentPlan promise = planFrom(R"({"title":"t","explanation":"Vou verificar o espaço em disco agora."})");
    const AgentPlan work = planFrom(R"({"title":"t","commands":[{"command":"ls","expectedRisk":"readOnly"}]})");
    const QList<StepResult> fine{ran(u8("ls"), 0, u8("a"))};
    // The exit code is 0 on purpose: the "command not found" in the output alone must reveal the
    // missing tool.
    const QList<StepResult> missingTool{ran(u8("jq"), 0, u8("bash: jq: command not found"))};

    EXPECT_FALSE(FollowUpRules::objectiveLooksUnfinished(fine, empty));
    EXPECT_TRUE(FollowUpRules::objectiveLooksUnfinished(fine, promise));
    EXPECT_TRUE(FollowUpRules::objectiveLooksUnfinished(missingTool, empty));
    EXPECT_TRUE(FollowUpRules::objectiveLooksUnfinished({ran(u8("x"), 2)}, empty));
    // A blocked step is not a failed one, so its -1 does not ask for another step, unlike the exit
    // code 2 above.
    EXPECT_FALSE(FollowUpRules::objectiveLooksUnfinished({ran(u8("x"), -1, {}, true)}, empty));
    EXPECT_FALSE(FollowUpRules::objectiveLooksUnfinished({}, empty));
    // A plan that already brings work is the next step, so the missing tool no longer matters.
    EXPECT_FALSE(FollowUpRules::objectiveLooksUnfinished(missingTool, work));

    // At most two attempts: after 1 another is allowed, after 2 it is not. A follow-up with work
    // resets the count to 0, whereas an empty one leaves it unchanged.
    EXPECT_TRUE(FollowUpRules::shouldContinueTowardObjective(promise, fine, 1));
    EXPECT_FALSE(FollowUpRules::shouldContinueTowardObjective(promise, fine, 2));
    EXPECT_EQ(FollowUpRules::continueAttemptsAfterFollowUp(work, 2), 0);
    EXPECT_EQ(FollowUpRules::continueAttemptsAfterFollowUp(empty, 1), 1);
    EXPECT_EQ(FollowUpRules::continueStatus(2), u8("Objetivo ainda não atingido — pedindo o próximo passo (2/2)..."));

    // Twelve rounds stop the chain even with the flag set and only 3 steps. The limit of 40 steps
    // applies only without the flag: 45 steps with it still run, 40 without it do not.
    EXPECT_EQ(FollowUpRules::roundStart(12, 3, true), FollowUpRules::RoundStart::roundLimit);
    EXPECT_EQ(FollowUpRules::roundStart(3, 45, true), FollowUpRules::RoundStart::run);
    EXPECT_EQ(FollowUpRules::roundStart(3, 40, false), FollowUpRules::RoundStart::roundLimit);
    EXPECT_EQ(FollowUpRules::roundLimitSummary(12, 41), u8("Execução concluída após 12 rounds e 41 passos."));
    EXPECT_EQ(FollowUpRules::stepLimitSummary(), u8("Limite de 40 passos atingido."));
}

TEST(FollowUpRules, TextsOfTheChain)
{
    AgentPlan plan = planFrom(R"({"title":"t","explanation":"Vou verificar o espaço em disco agora."})");
    // Long enough to force a cut. The explanation takes 38 characters and the line break one, so
    // the quoted 800 end after 761 of the 900 n's.
    plan.finalNote = QString(900, u'n');
    const QString prompt = FollowUpRules::continueTowardObjectivePrompt(u8("libere espaço"), plan, u8("FOLLOW-UP"));
    EXPECT_TRUE(prompt.startsWith(u8("Sua resposta anterior foi rejeitada: o objetivo do usuário AINDA NÃO foi atingido "
                                     "e você devolveu plano vazio (sem commands/fileActions/git/mcp).\n\nPedido "
                                     "original: \"libere espaço\"\n\nO que você escreveu:\n---\nVou verificar")));
    const QString written = plan.explanation + u8("\n") + plan.finalNote;
    EXPECT_TRUE(prompt.contains(u8("---\n") + written.left(800) + u8("\n---\n\nFOLLOW-UP\n\nDevolva o PRÓXIMO lote")));

    // The flag is false and the plan only promises, so the warning comes first and the model's own
    // text follows it.
    EXPECT_TRUE(FollowUpRules::finalSummary(plan, false)
                    .startsWith(u8("⚠️ O modelo não entregou o resultado final — respondeu com uma promessa em vez de "
                                   "executar. Reenvie o pedido ou peça o comando explicitamente.\n\nVou verificar")));
    EXPECT_EQ(FollowUpRules::finalSummary(planFrom(R"({"title":"t","explanation":" Pronto. "})"), true), u8("Pronto."));
    EXPECT_EQ(FollowUpRules::followUpFailureSummary(planFrom(R"({"title":"t"})")), u8("Execução parcial concluída."));
    // Unlike the final summary, this one is not trimmed: a note of one space is returned as it is,
    // and the default text appears only when nothing was written.
    EXPECT_EQ(FollowUpRules::followUpFailureSummary(planFrom(R"({"title":"t","finalNote":" "})")), u8(" "));

    // The message has the form of an access token and is built from two pieces. It ends up in both
    // output streams, redacted, but the secret is listed once.
    const StepResult failed = FollowUpRules::actionStepResult(u8("file:"), u8("Rename"), false,
                                                              u8("falhou ghp_") + QString(36, u'a'));
    EXPECT_EQ(failed.command, u8("file:Rename"));
    EXPECT_EQ(failed.output.exitCode, 1);
    EXPECT_EQ(failed.output.stdoutText, failed.output.stderrText);
    EXPECT_FALSE(failed.output.stdoutText.contains(u8("ghp_")));
    EXPECT_EQ(failed.output.redactedSecrets.size(), 1);
    EXPECT_EQ(failed.risk, RiskLevel::low);
    EXPECT_FALSE(failed.executionStepId.has_value());

    // The error text is cut to its first 80 characters.
    EXPECT_EQ(FollowUpRules::toolFallbackLines(QString(100, u'e')).first(),
              u8("⚠️ Tool calling falhou: ") + QString(80, u'e'));

    RichOutput latest;
    latest.metrics = QList<RichMetric>{RichMetric{u8("a"), u8("1"), {}, {}, {}}};
    // This reader accepts whatever it is given, so the three results below depend on the rules
    // alone: existing rich output wins, then output with data is read, and "null" is never offered
    // as a result.
    const RichOutputReader reader = [](const QString &) { return std::optional<RichOutput>(RichOutput{}); };
    EXPECT_EQ(FollowUpRules::completionRichOutput(latest, {ran(u8("x"), 0, u8("dados"))}, reader), latest);
    EXPECT_EQ(FollowUpRules::completionRichOutput(std::nullopt, {ran(u8("x"), 0, u8("dados"))}, reader), RichOutput{});
    EXPECT_EQ(FollowUpRules::completionRichOutput(std::nullopt, {ran(u8("x"), 0, u8("null"))}, reader), std::nullopt);
}

// The MCP results of a round go back to the model in their own block.
TEST(FollowUpRules, AnMCPRoundsResultsBecomeTheResultsBlock)
{
    const StepResult ok = FollowUpRules::actionStepResult(u8("mcp:pg.query"), QString(), true, u8("3 linhas"));
    const StepResult error = FollowUpRules::actionStepResult(u8("mcp:fs.read"), QString(), false, u8("sem acesso"));
    // The ordinary ls step between the two is dropped and the order is kept. Server and tool come
    // from the command: "mcp:pg.query" gives "pg" and "query", and a failed step becomes an error
    // result.
    const QList<MCPToolResult> results = FollowUpRules::mcpResults({ok, ran(u8("ls"), 0, u8("a")), error});
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].server, u8("pg"));
    EXPECT_EQ(results[0].tool, u8("query"));
    EXPECT_EQ(results[0].content, u8("3 linhas"));
    EXPECT_FALSE(results[0].isError);
    EXPECT_TRUE(results[1].isError);
    const QString block = PromptBuilder::buildMCPResultsContext(results);
    EXPECT_TRUE(block.contains(u8("=== RESULTADOS MCP TOOLS ===")));
    // The error mark is what tells the model that this text is a failure and not content.
    EXPECT_TRUE(block.contains(u8("Tool: fs.read [ERRO]")));
    EXPECT_EQ(FollowUpRules::kMaxMCPRounds, 5);
}
