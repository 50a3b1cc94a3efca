/*
 * Turns a request into a plan fit for the preview by looping over model requests and judging each
 * answer in up to two stages. The preview harness sees a copy with completed criteria, while the
 * request heuristics see the plan as returned, and that plan is what the caller gets. A rejection
 * becomes a Portuguese correction block placed after the original message for the next try. When
 * the tries run out, a Failure carries the last plan, and the text for the user is built from it.
 * The router-backed generator holds one flag, shared by its copies, so the tool phase runs at most
 * once per generator.
 */
#include "agent/PlanPreviewGenerator.h"

#include "agent/FollowUpRules.h"

#include "agent/PlanTemplate.h"
#include "agent/PromptShared.h"
#include "agent/RequestFit.h"
#include "models/AgentInput.h"
#include "models/JSONPlanParser.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "safety/RiskClassifier.h"
#include "safety/SecretRedactor.h"

#include <memory>

namespace orv::PlanPreviewGenerator {

using namespace Qt::StringLiterals;

namespace {

// Calling an empty std::function throws, so the function is tested first and an absent check
// reports nothing. The type of the second argument picks between the two overloads.
bool holds(const std::function<bool(const QString &)> &check, const QString &text)
{
    return check && check(text);
}

bool holds(const std::function<bool(const AgentPlan &)> &check, const AgentPlan &plan)
{
    return check && check(plan);
}

// One of the five kinds is enough. Success criteria, rich output and prose do not count here; a
// plan made only of those is left to the later tests in missingActionReason.
bool hasAnyAction(const AgentPlan &plan)
{
    return !plan.commands.isEmpty() || plan.hasGitActions() || plan.hasFileActions() || plan.hasMCPToolCalls() ||
           plan.hasOrvToolCalls();
}

// The checks of the plan as the model returned it, first reason first.
std::optional<QString> actionRejection(const AgentPlan &plan, const AgentInput &input, const Checks &checks)
{
    // The heuristics read the message of the original input, not the one extended by a correction.
    // The correction blocks themselves speak of installing models and of `ollama pull`, which
    // would change what the request seems to ask for.
    const QString &message = input.userMessage;
    if (std::optional<QString> reason = missingActionReason(plan, message, input.conversationTurns, checks))
        return reason;
    // Having an action is not enough for this request: for "instala o modelo llama3", a plan with
    // only `which ollama` gets past the test above and is rejected here because no command
    // contains the pull.
    if (PlanTemplate::isOllamaModelInstallRequest(message) && !PlanTemplate::commandsIncludeOllamaPull(plan))
        return u"pedido de instalar modelo no Ollama sem `ollama pull`"_s;
    if (std::optional<QString> reason = RequestFit::repeatingFailedApproach(plan, message))
        return reason;
    if (PlanTemplate::isWallpaperRequest(message)) {
        if (std::optional<QString> reason = PlanTemplate::forbiddenWallpaperCommandReason(plan))
            return reason;
    }
    // A plan with no work is exempt; whether it may answer without acting was settled by
    // missingActionReason.
    if (RequestFit::needsNeedRestatement(message) && !plan.hasNoWork())
        return RequestFit::weakUnderstandingReason(plan, message);
    return std::nullopt;
}

// Runs the command check now, because Failure keeps no Checks and its message is built later
// without them. Without a last plan the flag stays false.
Failure failure(PlanHarnessError error, int attempts, const std::optional<AgentPlan> &lastPlan, const Checks &checks)
{
    Failure f{error, attempts, lastPlan, false};
    if (lastPlan) {
        // The newlines keep the end of one field from running into the start of the next while the
        // check looks for a command.
        f.lastPlanOffersCommand =
            holds(checks.hasSuggestedCommand,
                  QStringList{lastPlan->title, lastPlan->explanation, lastPlan->finalNote}.join(u'\n'));
    }
    return f;
}

} // namespace

// A blank explanation falls through to the final note: "  " with the note " Feito. " gives
// "Feito.". Two blank fields give nothing, just as a missing plan does.
std::optional<QString> Failure::understood() const
{
    if (!lastPlan)
        return std::nullopt;
    for (const QString &text : {lastPlan->explanation, lastPlan->finalNote}) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

// The two errors about changes give their description plus the count. A missing action has three
// endings, tried in this order: a command found in the prose, what the model said, or a request to
// name the target.
QString Failure::userFacingMessage() const
{
    const QString tried = u" Tentei "_s + QString::number(attempts) + u" vezes e não alterei nada."_s;
    switch (harnessError) {
    case PlanHarnessError::blindMutation:
    case PlanHarnessError::missingSuccessCriteria: return description(harnessError) + tried;
    case PlanHarnessError::missingExecutableAction: break;
    }
    QString text = u"Entendi o pedido, mas não transformei em nada executável ("_s + QString::number(attempts) +
                   u" tentativas) — então **não rodei nada**."_s;
    // The text points to a command below it but does not contain that command, so the caller has
    // to show it along with the message.
    if (lastPlan && lastPlanOffersCommand)
        return text + u" O comando abaixo veio da própria resposta do modelo; confira e execute se fizer sentido."_s;
    if (const std::optional<QString> said = understood())
        return text + u" O que o modelo respondeu: "_s + Graphemes::prefix(*said, 160);
    return text + u" Diga o alvo explicitamente e eu tento de novo."_s;
}

QString userFacingMessage(PlanHarnessError error, int attempts)
{
    // With no last plan, a missing action gets the ending that asks for the target.
    return Failure{error, attempts, std::nullopt, false}.userFacingMessage();
}

QString userFacingMessage(const Error &error)
{
    if (const Failure *f = std::get_if<Failure>(&error))
        return f->userFacingMessage();
    // Error has just two alternatives, so what is not a Failure here is an LLMError.
    return std::get<LLMError>(error).userDescription();
}

// Works in three steps. A plan with an action, or with rich output that carries data, passes at
// once; then the injected checks and the wording of the request are weighed; last, the plan's text
// is searched for narrated work. A request that demands no action can thus be answered in prose,
// as long as that prose does not read like work in progress.
std::optional<QString> missingActionReason(const AgentPlan &plan, const QString &userMessage,
                                           const QList<ConversationTurn> &priorTurns, const Checks &checks)
{
    if (hasAnyAction(plan))
        return std::nullopt;
    if (plan.richOutput && plan.richOutput->carriesData())
        return std::nullopt;

    const QString prose = plan.explanation + u' ' + plan.finalNote;
    const bool promise = holds(checks.isPromiseExplanation, prose);
    const bool fake = holds(checks.isFakeCompletion, plan);
    const bool stalled = holds(checks.isStalledIncompleteWork, plan);
    const bool dangling = holds(checks.hasDanglingExecutionReference, plan);
    if (promise || fake || stalled || dangling || PlanTemplate::requiresExecutableAction(userMessage, priorTurns)) {
        // Several reasons may hold at once, and the first one found goes into the log and the
        // correction. When none of the four checks holds, the request itself demanded an action,
        // which gives the general reason at the end.
        if (promise)
            return u"promessa futura"_s;
        if (fake)
            return u"fake completion (passado sem execução)"_s;
        if (stalled)
            return u"trabalho incompleto"_s;
        if (dangling)
            return u"resultado sem execução"_s;
        return u"resposta sem entrega"_s;
    }

    // Unlike the prose above, this text includes the title. Fragments match anywhere in it, so the
    // title "Listando arquivos" is rejected through "listando" even if the request demanded no
    // action. New entries must be in lower case or they can never match.
    const QString text = (plan.title + u' ' + plan.explanation + u' ' + plan.finalNote).toLower();
    static const QString narration[] = {u"verificando"_s, u"listando"_s,     u"analisando"_s,  u"buscando"_s,
                                        u"procurando"_s,  u"instalando"_s,   u"baixando"_s,    u"executando"_s,
                                        u"consultando"_s, u"checando"_s,     u"coletando"_s,   u"obtendo"_s,
                                        u"identificando"_s, u"puxando"_s,    u"vou "_s,        u"vamos "_s};
    for (const QString &fragment : narration) {
        if (text.contains(fragment))
            return u"narrou a ação sem executar"_s;
    }
    return std::nullopt;
}

// `attempt` is the number of the coming try, so the first rejection is announced as 2. The leading
// line breaks set the block apart, since the result is glued to the end of the user's message. The
// reason is inserted word for word, so it has to make sense to the model.
QString actionRepairInstruction(const QString &reason, int attempt, const AgentInput &input,
                                const PromptEnvironment &environment)
{
    return u"\n\n=== CORREÇÃO OBRIGATÓRIA (tentativa "_s + QString::number(attempt) +
           u" — o app REJEITOU sua resposta: "_s + reason +
           u") ===\nVocê descreveu o que ia fazer mas não emitiu nenhuma ação, e o app não executa prosa.\nSiga o "
           u"TEMPLATE OBRIGATÓRIO DO PLANO: pelo menos um `commands`/`fileActions`/`orvToolCalls`/`mcpToolCalls`.\n"_s +
           PlanTemplate::repairSnippet(input.userMessage, input.tabMode, input.currentDirectory, environment) +
           u'\n' + PromptShared::requestCycleBlock(environment.platform) +
           environment.platform.apply(
               u"\nRegras: instalar modelo do Ollama é `ollama pull nome:tag` (nunca {packageManager} para pesos);\n"
               u"\"estes/esses/isso/os 3\" = nomes que já estão no histórico desta aba, escreva-os literalmente;\na "
               u"aba atual é só contexto — mande ação mesmo em explorer/git/editor.\nNada de \"vou\", \"vamos\", "
               u"\"verificando\": escreva o comando que faz isso agora.\n=== FIM CORREÇÃO ==="_s);
}

// Answers a rejection by the harness, as actionRepairInstruction answers one by the heuristics.
// Only missingExecutableAction looks at the input and the environment, because its advice depends
// on what was asked; the other two bodies are fixed text.
QString repairInstruction(PlanHarnessError error, int attempt, const AgentInput &input,
                          const PromptEnvironment &environment)
{
    QString body;
    // A new error value needs its own case; without one the block would be sent with an empty
    // body.
    switch (error) {
    case PlanHarnessError::blindMutation:
        body = u"Você tentou alterar o sistema sem nenhuma evidência observada.\nColoque no MESMO plano, antes da "
               u"mutação, um comando de leitura que comprove o alvo\n(`ls`, `which`, `stat`, `ollama list`) e só "
               u"depois a ação que altera."_s;
        break;
    case PlanHarnessError::missingSuccessCriteria:
        body = u"Você tentou alterar o sistema sem critérios de sucesso verificáveis.\nInclua \"successCriteria\" "
               u"com uma checagem objetiva por ação (exitCode, pathExists, fileMoved)."_s;
        break;
    case PlanHarnessError::missingExecutableAction:
        body = environment.platform.apply(
                   u"Você devolveu successCriteria (o que seria verificado) mas NENHUMA ação executável.\nRefaça com o "
                   u"TEMPLATE: ações reais (`commands`, `fileActions`, `orvToolCalls`, `mcpToolCalls`).\nSe falta "
                   u"ferramenta, o pré-plano inclui `command -v X` e depois instalação (`{ollamaInstall}`);\nse o "
                   u"pedido é puxar modelo do Ollama, a ação é `ollama pull nome:tag` — nunca {packageManager} para "
                   u"pesos.\n\"estes/esses/isso/os 3\" = nomes do histórico desta aba, escreva-os literalmente.\n"
                   u"Pedido explicativo: comando de leitura (`ls`, list_directory) + explanation/richOutput.\n"_s) +
               PlanTemplate::repairSnippet(input.userMessage, input.tabMode, input.currentDirectory, environment) +
               u"\nSe de fato não há nada a executar, omita successCriteria — nunca critérios órfãos."_s;
        break;
    }
    return u"\n\n=== CORREÇÃO OBRIGATÓRIA (tentativa "_s + QString::number(attempt) +
           u" — o plano anterior foi REJEITADO pelo app) ===\n"_s + body +
           u"\nResponda de novo ao pedido original acima, em JSON, já corrigido. Não peça confirmação.\n=== FIM "
           u"CORREÇÃO ==="_s;
}

// Each pass either returns or prepares the next request. With maxAttempts 3, two rejections lead
// to corrections numbered 2 and 3, and a third rejection returns a Failure with attempts 3.
std::expected<AgentPlan, Error> generateValidatedPlan(const AgentInput &input, int maxAttempts,
                                                      const PlanGenerator &generate, const Checks &checks,
                                                      const PromptEnvironment &environment)
{
    // Zero or a negative limit still allows one request, so a Failure returned from here has a
    // last plan.
    const int max = std::max(1, maxAttempts);
    const RiskClassifier classifier;
    // The fallback lambda refers to the local classifier, so `classify` must not be kept beyond
    // this call.
    const CommandRiskClassifier classify =
        checks.classify ? checks.classify : [&classifier](const QString &line) { return classifier.classify(line); };
    // For a bare "ok" this is the earlier request being confirmed, which gives enrich a real
    // objective. The message sent to the model is not replaced by it.
    const QString objective = PlanTemplate::effectiveObjective(input.userMessage, input.conversationTurns);

    AgentInput current = input;
    std::optional<AgentPlan> lastPlan;
    for (int attempt = 1;; ++attempt) {
        LLMResult<AgentPlan> generated = generate(current);
        if (!generated)
            return std::unexpected(Error(generated.error()));
        const AgentPlan plan = std::move(*generated);
        lastPlan = plan;

        // Criteria completed from the dry-run steps serve only this check.
        const AgentPlan enriched = checks.enrich ? checks.enrich(plan, objective, input.currentDirectory) : plan;
        if (const std::expected<void, PlanHarnessError> valid = PlanHarness::validatePreview(enriched, classify);
            !valid) {
            if (attempt >= max)
                return std::unexpected(Error(failure(valid.error(), max, lastPlan, checks)));
            qCWarning(OrvLog::ai, "Plano rejeitado pelo harness (tentativa %ld): %s. Reenviando com correção.",
                      long(attempt), qUtf8Printable(description(valid.error())));
            // Starts from `input`, not from `current`; otherwise the third request would carry two
            // correction blocks with different numbers.
            current = input.replacingUserMessage(input.userMessage +
                                                 repairInstruction(valid.error(), attempt + 1, input, environment));
            continue;
        }

        // Runs on `plan`, not on `enriched`, and only once the harness has accepted the attempt.
        const std::optional<QString> reason = actionRejection(plan, input, checks);
        if (!reason)
            return plan;
        // The heuristics have no error values of their own: whatever the reason was, the Failure
        // says missingExecutableAction and the specific text is not kept in it.
        if (attempt >= max)
            return std::unexpected(Error(failure(PlanHarnessError::missingExecutableAction, max, lastPlan, checks)));
        qCWarning(OrvLog::ai, "Plano sem ação no preview (%s). Reenviando com correção.", qUtf8Printable(*reason));
        current = input.replacingUserMessage(input.userMessage +
                                             actionRepairInstruction(*reason, attempt + 1, input, environment));
    }
}

// The returned function holds a reference to `router`, which must outlive it, and its own copies
// of the token and the callbacks. Each request needs a new generator: the flag is never reset, so
// a reused one could skip the tool phase.
PlanGenerator routerGenerator(const ModelRouter &router, const CancellationToken &cancel,
                              ModelRouter::ToolCallCallback onToolCall, ModelRouter::StatusCallback onStatus,
                              FallbackCallback onFallback, ChunkCallback onChunk)
{
    // Copying a std::function copies what it captured. Behind a shared pointer the flag stays
    // common to all copies; a plain bool would be separate in each.
    auto toolPhaseDone = std::make_shared<bool>(false);
    return [&router, cancel, onToolCall, onStatus, onFallback, onChunk,
            toolPhaseDone](const AgentInput &input) -> LLMResult<AgentPlan> {
        // The tool phase carries no images: a request with pictures for a model that
        // sees them goes straight to the plan request, which sends them.
        if (!*toolPhaseDone && !ModelRouter::takesVisionPath(input)) {
            *toolPhaseDone = true;
            // The flag is already set at this point, so a phase that fails or yields no plan is
            // not run again by a later attempt.
            const LLMResult<ToolCallingResult> tools = router.executeWithTools(input, onToolCall, onStatus, cancel);
            // Falling through here would send a plan request after the cancellation.
            if (!tools && tools.error().isCancellation())
                return std::unexpected(tools.error());
            if (!tools) {
                const QString why = tools.error().errorDescription();
                qCCritical(OrvLog::ai, "Tool calling phase failed, proceeding with plan-only: %s", qUtf8Printable(why));
                if (onFallback)
                    onFallback(FollowUpRules::toolFallbackStatus(), FollowUpRules::toolFallbackPhase(),
                               FollowUpRules::toolFallbackLines(why));
            } else if (tools->kind == ToolCallingResult::Kind::completed) {
                // A plan read from the tool phase is returned like any other, so in
                // generateValidatedPlan it still faces the harness and the heuristics. A result of
                // another kind goes on to the plan request without a log line.
                if (Result<AgentPlan> plan = JSONPlanParser::parse(tools->content, &SecretRedactor::redactedText))
                    return std::move(*plan);
                qCWarning(OrvLog::ai, "Tool calling answer is no plan, falling back to plan mode");
            }
        }
        if (onChunk)
            return router.generatePlanStreaming(input, onChunk, cancel);
        return router.generatePlan(input, cancel);
    };
}

} // namespace orv::PlanPreviewGenerator
