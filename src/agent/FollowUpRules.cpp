/*
 * Decides whether a run goes on after a follow-up plan and writes the prompts, status lines and
 * summaries that go with each decision. No state is kept between calls: the caller holds the round
 * counter and the continue counter, raises them, and passes them in. shouldContinueTowardObjective
 * reads the continue counter and continueAttemptsAfterFollowUp resets it once a plan brings work.
 * actionStepResult gives git and file outcomes the same shape as command results, so that the
 * failure checks here cover them as well.
 */
#include "agent/FollowUpRules.h"

#include "agent/AgentExecutor.h"
#include "agent/PromptPlatform.h"
#include "platform/Graphemes.h"
#include "safety/SecretRedactor.h"

#include <algorithm>

namespace orv::FollowUpRules {

bool objectiveLooksUnfinished(const QList<StepResult> &results, const AgentPlan &followUp)
{
    if (!followUp.hasNoWork())
        return false;
    // The plan's own words are judged before the results, so a plan that only promises counts as
    // unfinished even when no step has run.
    if (AgentExecutor::isStalledIncompleteWork(followUp) ||
        AgentExecutor::isPromiseExplanation(followUp.explanation + QLatin1Char(' ') + followUp.finalNote))
        return true;
    if (results.isEmpty())
        return false;
    for (const StepResult &result : results) {
        // A blocked step is skipped here, so its exit code doesn't count as a failure of the run.
        if (!result.wasBlocked && (result.output.exitCode != 0 || result.output.timedOut))
            return true;
    }
    QStringList outputs;
    for (const StepResult &result : results) {
        QString text = result.output.stdoutText;
        if (!result.output.stderrText.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + result.output.stderrText;
        outputs.append(text);
    }
    // Steps can exit with 0 and still report a missing tool, as "cmd || true" does, so the text is
    // searched as well. It is lower-cased because the markers are: "Permission denied" must match.
    // This search includes the output of blocked steps.
    const QString all = outputs.join(QLatin1Char('\n')).toLower();
    for (const char *marker : {"command not found", "not found:", "no such file or directory", "could not resolve host",
                               "failed to connect", "permission denied", "not installed"}) {
        if (all.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

bool shouldContinueTowardObjective(const AgentPlan &followUp, const QList<StepResult> &results, int continueAttempts)
{
    // With a limit of 2, counters 0 and 1 may still send the plan back and 2 ends it. The counter
    // is what stops a model that keeps returning empty plans.
    return followUp.hasNoWork() && continueAttempts < kMaxContinueAttempts &&
           objectiveLooksUnfinished(results, followUp);
}

int continueAttemptsAfterFollowUp(const AgentPlan &followUp, int continueAttempts)
{
    // An empty plan leaves the counter as it was; raising it when the plan is sent back is the
    // caller's part.
    return followUp.hasNoWork() ? continueAttempts : 0;
}

QString continueStatus(int attempt)
{
    // The 2 is part of the text, so a change to kMaxContinueAttempts needs a change here too.
    return QStringLiteral("Objetivo ainda não atingido — pedindo o próximo passo (") + QString::number(attempt) +
           QStringLiteral("/2)...");
}

QString continueTowardObjectivePrompt(const QString &compactedRequest, const AgentPlan &followUp,
                                      const QString &followUpMessage)
{
    // The cut falls on the joined text, so a long explanation pushes the final note out.
    const QString written = QString(followUp.explanation + QLatin1Char('\n') + followUp.finalNote).left(kPlanTextLimit);
    // Only the fixed closing text goes through apply, which fills in {packageManager}. The request
    // and the model's words are joined outside it, so a placeholder written there stays as it is.
    return QStringLiteral("Sua resposta anterior foi rejeitada: o objetivo do usuário AINDA NÃO foi atingido e você "
                          "devolveu plano vazio (sem commands/fileActions/git/mcp).\n\nPedido original: \"") +
           compactedRequest + QStringLiteral("\"\n\nO que você escreveu:\n---\n") + written +
           QStringLiteral("\n---\n\n") + followUpMessage +
           // The package manager is this machine's.
           PromptPlatform::current().apply(QStringLiteral(
               "\n\nDevolva o PRÓXIMO lote de ações neste JSON: bash, curl, python3, {packageManager} install, ollama "
               "pull, fileActions, alternativa nativa. `commands: []` só se as evidências acima já "
               "comprovam o pedido."));
}

QString finalSummary(const AgentPlan &plan, bool hasExecutedSteps)
{
    Q_UNUSED(hasExecutedSteps);
    const QString text = QString(plan.explanation + QStringLiteral("\n\n") + plan.finalNote).trimmed();
    // A plan that brings work is not judged: announcing what comes next is normal there, and the
    // warning would mislead.
    if (!plan.hasNoWork())
        return text;
    const bool flagged = AgentExecutor::isPromiseExplanation(plan.explanation + QLatin1Char(' ') + plan.finalNote) ||
                         AgentExecutor::isFakeCompletion(plan) || AgentExecutor::isStalledIncompleteWork(plan) ||
                         AgentExecutor::hasDanglingExecutionReference(plan);
    if (!flagged)
        return text;
    const QString warning = QStringLiteral("⚠️ O modelo não entregou o resultado final — respondeu com uma promessa em "
                                           "vez de executar. Reenvie o pedido ou peça o comando explicitamente.");
    // The model's words are kept under the warning, so the user can still read what it answered.
    return text.isEmpty() ? warning : warning + QStringLiteral("\n\n") + text;
}

QString followUpFailureSummary(const AgentPlan &currentPlan)
{
    return currentPlan.finalNote.isEmpty() ? QStringLiteral("Execução parcial concluída.") : currentPlan.finalNote;
}

QString roundLimitSummary(int rounds, int steps)
{
    return QStringLiteral("Execução concluída após ") + QString::number(rounds) + QStringLiteral(" rounds e ") +
           QString::number(steps) + QStringLiteral(" passos.");
}

QString stepLimitSummary()
{
    return QStringLiteral("Limite de ") + QString::number(kMaxStepsWithoutEnvelope) + QStringLiteral(" passos atingido.");
}

RoundStart roundStart(int roundCounter, int stepCount, bool hasEnvelope)
{
    // The test is for equality, so it relies on the counter rising by one per round. With a limit
    // of 12, round 11 is the last one to run.
    if (roundCounter == kMaxRounds)
        return RoundStart::roundLimit;
    // Steps are counted only at the start of a round: one that starts with 39 steps runs and may
    // end above 40, and the next one stops.
    if (!hasEnvelope && stepCount >= kMaxStepsWithoutEnvelope)
        return RoundStart::roundLimit;
    return RoundStart::run;
}

std::optional<RichOutput> completionRichOutput(const std::optional<RichOutput> &latest, const QList<StepResult> &results,
                                               const RichOutputReader &read)
{
    if (AgentExecutor::hasMaterialRichOutput(latest))
        return latest;
    const QString combined = AgentExecutor::combinedStdout(results);
    // The reader is optional and is checked before the call. Without it, or without data to read,
    // the latest output is returned even if it is empty.
    if (AgentExecutor::outputCarriesNoData(combined) || !read)
        return latest;
    if (auto derived = read(combined))
        return derived;
    return latest;
}

StepResult actionStepResult(const QString &prefix, const QString &type, bool success, const QString &message)
{
    const SecretRedactor::Result out = SecretRedactor::redact(message);
    // On failure the message goes to both streams, and each copy is redacted before it is stored.
    // On success the error stream is empty.
    const SecretRedactor::Result err = SecretRedactor::redact(success ? QString() : message);
    QStringList kinds = out.kinds;
    for (const QString &kind : err.kinds) {
        // Both copies of a failed message report the same kinds, so they are merged without
        // repeats and then sorted to give a stable order.
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    std::sort(kinds.begin(), kinds.end());
    StepResult result;
    result.id = QUuid::createUuid();
    result.command = prefix + type;
    result.output.command = result.command;
    result.output.stdoutText = out.text;
    result.output.stderrText = err.text;
    // The exit code carries the outcome: objectiveLooksUnfinished treats the 1 as a failed step.
    result.output.exitCode = success ? 0 : 1;
    result.output.timedOut = false;
    result.output.redactedSecrets = kinds;
    result.risk = RiskLevel::low;
    return result;
}

QList<MCPToolResult> mcpResults(const QList<StepResult> &results)
{
    QList<MCPToolResult> out;
    for (const StepResult &r : results) {
        if (!r.command.startsWith(QStringLiteral("mcp:")))
            continue;
        const QString name = r.command.mid(4);
        // The split is at the first dot, so "mcp:files.read.all" gives server "files" and tool
        // "read.all". Without a dot the whole name is the server and the tool is empty.
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const bool isError = AgentExecutor::isFailed(r);
        // A failed call shows its error text when it has some; otherwise the standard output is
        // used, so the model still gets what the call printed.
        const QString content = isError && !r.output.stderrText.isEmpty() ? r.output.stderrText : r.output.stdoutText;
        out.append(MCPToolResult{dot < 0 ? name : name.left(dot), dot < 0 ? QString() : name.mid(dot + 1), content,
                                 isError});
    }
    return out;
}

QString toolFallbackStatus()
{
    return QStringLiteral("Tools indisponíveis, gerando plan direto...");
}

QString toolFallbackPhase()
{
    return QStringLiteral("Fallback");
}

QStringList toolFallbackLines(const QString &errorDescription)
{
    // The error text is cut at 80 so that a long one doesn't swamp the run's log.
    return {QStringLiteral("⚠️ Tool calling falhou: ") + Graphemes::prefix(errorDescription, 80),
            QStringLiteral("➡️ Continuando sem tools...")};
}

} // namespace orv::FollowUpRules
