/*
 * Turns step results, the execution plan and the verdict into decisions about a run, builds the
 * texts that go with them, and reorders the message queue in place. Where a verdict has an
 * objective level, a met objective outranks the overall status in runSuccess, wantsFollowUp and
 * chainOutcome alike. A result counts as failed when it was blocked, timed out or exited nonzero;
 * that test is written out in several functions, which have to agree. Nothing is remembered
 * between calls, so roundMadeNoProgress and chainOutcome depend on the caller passing the results
 * of the right rounds.
 */
#include "agent/RunOrchestration.h"

#include "agent/AgentExecutor.h"

#include "platform/Graphemes.h"

#include <algorithm>

namespace orv::RunOrchestration {

namespace {
// Shared by amendmentRequest, which begins its text with it, and isAutomaticRequest, which looks
// for it at the start. Putting anything before it in the request would make the request pass for a
// typed one.
const QString kAmendmentPrefix = QStringLiteral("O plano aprovado parou no meio. Objetivo original: ");
} // namespace

bool moveQueued(QList<QueuedMessage> &queue, const QUuid &id, const QUuid &relativeTo, QueueMovePosition position)
{
    if (id == relativeTo)
        return false;
    const auto indexOf = [&queue](const QUuid &wanted) {
        const auto it = std::find_if(queue.begin(), queue.end(), [&](const QueuedMessage &m) { return m.id == wanted; });
        return it == queue.end() ? qsizetype(-1) : qsizetype(it - queue.begin());
    };
    // Both ids are looked up before the queue is touched, so a missing one leaves it unchanged.
    const qsizetype from = indexOf(id);
    if (from < 0 || indexOf(relativeTo) < 0)
        return false;
    const QueuedMessage moved = queue.takeAt(from);
    // The target is looked up again because taking the message out shifts those behind it. Moving
    // A after C in [A, B, C] leaves [B, C], where C is now at 1, so A goes in at 2, the end.
    qsizetype to = indexOf(relativeTo) + (position == QueueMovePosition::after ? 1 : 0);
    queue.insert(std::min(to, queue.size()), moved);
    return true;
}

bool headMatches(const QList<QueuedMessage> &queue, const QString &finishedRequest)
{
    // The emptiness test has to come first, as first() needs a non-empty list.
    return !queue.isEmpty() && queue.first().text.trimmed() == finishedRequest.trimmed();
}

QString cancelPauseReason(qsizetype waiting)
{
    return QStringLiteral("Execução cancelada. %1 item(ns) aguardando.").arg(waiting);
}

QString interruptPauseReason(qsizetype waiting)
{
    return QStringLiteral("Execução interrompida. %1 item(ns) aguardando.").arg(waiting);
}

QString driftMessage(const QList<ContextDrift> &drifts)
{
    QStringList lines{QStringLiteral("O alvo mudou após a aprovação. Revise e aprove um novo plano.")};
    for (const ContextDrift &drift : drifts)
        lines.append(QStringLiteral("• ") + drift.detail);
    return lines.join(QLatin1Char('\n'));
}

// Takes the strongest evidence there is: the objective level, then the verdict's status, then the
// raw results. An objective that is not met makes the run unsuccessful even if the status says
// success.
Success runSuccess(const std::optional<PlanVerdict> &verdict, const QList<StepResult> &results)
{
    if (verdict) {
        if (const auto objective = verdict->objectiveLevel())
            return {objective->outcome == LeveledVerdict::Outcome::met, objective->outcome};
        return {verdict->status == PlanVerdict::Status::success, std::nullopt};
    }
    // With no verdict and no results this is true, since all_of holds for an empty list.
    const bool allOk = std::all_of(results.begin(), results.end(), [](const StepResult &r) {
        return r.output.exitCode == 0 && !r.output.timedOut && !r.wasBlocked;
    });
    return {allOk, std::nullopt};
}

std::optional<QString> amendmentRequest(const QString &originalObjective, const QList<StepResult> &results)
{
    QList<StepResult> failed;
    for (const StepResult &r : results) {
        if (r.wasBlocked || r.output.exitCode != 0 || r.output.timedOut)
            failed.append(r);
    }
    if (failed.isEmpty())
        return std::nullopt;
    // Keeps the latest failures in their order: with five, mid(2) leaves the last three. The max
    // keeps the start at 0 when there are fewer than three.
    failed = failed.mid(std::max<qsizetype>(0, failed.size() - 3));
    QStringList lines;
    for (const StepResult &r : failed) {
        // A blocked step shows the block instead of an exit code and output. The output is the
        // last argument filled in, so a percent marker inside it is left as it is.
        const QString reason = r.wasBlocked
            ? QStringLiteral("bloqueado pela segurança")
            : QStringLiteral("saiu com código %1: %2")
                  .arg(r.output.exitCode)
                  .arg(Graphemes::prefix(r.output.truncatedOutput(), 400));
        lines.append(QStringLiteral("- `") + r.command + QStringLiteral("` \u2014 ") + reason);
    }
    return kAmendmentPrefix + originalObjective
        + QStringLiteral("\n\nO que falhou:\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nProponha um plano novo que alcance o mesmo objetivo levando essa falha em conta. "
                         "Não repita o passo que falhou do mesmo jeito.");
}

bool isFileStepKind(ExecutionStepKind kind)
{
    switch (kind) {
    case ExecutionStepKind::fileWrite:
    case ExecutionStepKind::fileMove:
    case ExecutionStepKind::fileRename:
    case ExecutionStepKind::fileDelete:
    case ExecutionStepKind::fileCreateFolder:
    case ExecutionStepKind::fileDuplicate:
    case ExecutionStepKind::fileCompress:
    case ExecutionStepKind::fileOpen:
        return true;
    // A kind missing from the list above counts as no file step, so a new file kind has to be
    // added there for hasFinishedFileStep to see it.
    default:
        return false;
    }
}

// Defined by exclusion, so skipped and cancelled also give true; wantsFollowUp rules those two out
// itself.
bool isPastRunning(ExecutionStepStatus status)
{
    return status != ExecutionStepStatus::planned && status != ExecutionStepStatus::approved
        && status != ExecutionStepStatus::running;
}

bool hasFinishedFileStep(const ExecutionPlan &plan)
{
    return std::any_of(plan.steps.begin(), plan.steps.end(), [](const ExecutionStep &step) {
        return isFileStepKind(step.kind) && isPastRunning(step.status);
    });
}

bool wantsFollowUp(const AgentPlan &plan, const QList<StepResult> &roundResults,
                   const std::optional<ExecutionPlan> &executionPlan, const std::optional<PlanVerdict> &verdict)
{
    // Work can show in the execution plan even when the round has no step results, so either one
    // is enough to count as having run.
    const bool stepsRan = executionPlan && std::any_of(executionPlan->steps.begin(), executionPlan->steps.end(),
                                                       [](const ExecutionStep &step) {
                                                           return isPastRunning(step.status)
                                                               && step.status != ExecutionStepStatus::skipped
                                                               && step.status != ExecutionStepStatus::cancelled;
                                                       });
    if (plan.hasNoWork() || (roundResults.isEmpty() && !stepsRan))
        return false;
    // A cancellation may be recorded in a single result or in the verdict; either one stops the
    // follow-up.
    const bool cancelled = std::any_of(roundResults.begin(), roundResults.end(), [](const StepResult &r) {
        return r.blockReason == StepResult::BlockReason::cancelled;
    });
    if (cancelled || (verdict && verdict->status == PlanVerdict::Status::cancelled))
        return false;
    // Work that ran without being judged still gets a follow-up, because nothing says the
    // objective was met.
    if (!verdict)
        return true;
    if (const auto objective = verdict->objectiveLevel())
        return objective->outcome != LeveledVerdict::Outcome::met;
    return verdict->status != PlanVerdict::Status::success;
}

namespace {

bool failedResult(const StepResult &r)
{
    return r.wasBlocked || r.output.exitCode != 0 || r.output.timedOut;
}

// Compares what a step did, ignoring whitespace around the command and its output. The same
// command with different output is a different outcome, so a check that is run again and shows a
// change counts as progress.
bool sameOutcome(const StepResult &a, const StepResult &b)
{
    return a.command.trimmed() == b.command.trimmed() && a.wasBlocked == b.wasBlocked
        && a.output.exitCode == b.output.exitCode && a.output.timedOut == b.output.timedOut
        && a.output.stdoutText.trimmed() == b.output.stdoutText.trimmed()
        && a.output.stderrText.trimmed() == b.output.stderrText.trimmed();
}

} // namespace

bool isAutomaticRequest(const QString &request)
{
    return request.startsWith(kAmendmentPrefix);
}

bool roundMadeNoProgress(const QList<StepResult> &earlier, const QList<StepResult> &round)
{
    // Without this, all_of would report an empty round as a repetition.
    if (round.isEmpty())
        return false;
    // `earlier` must not include the round itself, or each result would match itself. One result
    // with no earlier twin is enough for progress.
    return std::all_of(round.begin(), round.end(), [&earlier](const StepResult &r) {
        return std::any_of(earlier.begin(), earlier.end(), [&r](const StepResult &e) { return sameOutcome(e, r); });
    });
}

QString noProgressSummary(const QList<StepResult> &round)
{
    QStringList commands;
    QStringList outputs;
    for (const StepResult &r : round) {
        // A command repeated within the round is listed once, with the output of its first result.
        if (commands.contains(r.command))
            continue;
        commands.append(r.command);
        const QString out = r.output.combinedOutput().trimmed();
        outputs.append(QStringLiteral("$ ") + r.command + QLatin1Char('\n')
                       + (out.isEmpty() ? QStringLiteral("(sem saída)") : Graphemes::prefix(out, 1500)));
    }
    QStringList quoted;
    for (const QString &c : commands)
        quoted.append(QLatin1Char('`') + c + QLatin1Char('`'));
    return QStringLiteral("Sem progresso: o modelo repetiu ") + quoted.join(QStringLiteral(", "))
        + QStringLiteral(" sem resultado novo, e a sequência foi encerrada.\n\nResultado:\n")
        + outputs.join(QStringLiteral("\n\n"));
}

// Blocked results are passed over, while a single failed or timed-out one settles the answer as
// false. If everything was blocked, anyRan stays false and so does the answer.
bool outputHoldsNoData(const QList<StepResult> &results)
{
    bool anyRan = false;
    for (const StepResult &r : results) {
        if (r.wasBlocked)
            continue;
        anyRan = true;
        if (r.output.exitCode != 0 || r.output.timedOut)
            return false;
    }
    return anyRan && AgentExecutor::outputCarriesNoData(AgentExecutor::combinedStdout(results))
        && !AgentExecutor::isSilentSuccess(results);
}

PlanVerdict noDataVerdict(const std::optional<PlanVerdict> &verdict)
{
    PlanVerdict out = verdict.value_or(PlanVerdict{});
    // Only these two statuses are lowered to partial; a verdict that is already failed or
    // cancelled keeps its status.
    if (out.status == PlanVerdict::Status::success || out.status == PlanVerdict::Status::awaitingConfirmation)
        out.status = PlanVerdict::Status::partial;
    const QString why = QStringLiteral("A saída veio sem dados.");
    // Keeps the reason from appearing twice when the verdict already carries it.
    if (!out.unmet.contains(why))
        out.unmet.append(why);
    return out;
}

bool runsNothing(const AgentPlan &plan, const QList<CommandGuard::GuardResult> &guardResults)
{
    // With fewer guard results than commands, some command has no ruling, so the plan is not
    // declared blocked. This also means all_of below never sees an empty list.
    if (plan.commands.isEmpty() || guardResults.size() < plan.commands.size())
        return false;
    if (plan.hasGitActions() || plan.hasFileActions() || plan.hasMCPToolCalls() || plan.hasOrvToolCalls())
        return false;
    return std::all_of(guardResults.begin(), guardResults.end(),
                       [](const CommandGuard::GuardResult &g) { return g.isBlocked; });
}

// Lists the blocked commands only, with the guard's general reason where a result carries none of
// its own.
QString allBlockedMessage(const QList<CommandGuard::GuardResult> &guardResults)
{
    QStringList lines{QStringLiteral("Nada foi executado: todos os comandos do plano foram bloqueados pela segurança.")};
    for (const CommandGuard::GuardResult &g : guardResults) {
        if (g.isBlocked)
            lines.append(QStringLiteral("• ") + g.command + QStringLiteral(" — ")
                         + g.blockReason.value_or(CommandGuard::blockedReason));
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns the last verdict and summary untouched if no result in the chain failed, the objective
// was met, or the chain was cancelled. Otherwise it forces the verdict to failed and relabels the
// summary to match.
ChainOutcome chainOutcome(const std::optional<PlanVerdict> &lastVerdict, const QString &summary,
                          const QList<StepResult> &chainResults)
{
    ChainOutcome out{lastVerdict, summary};
    if (std::none_of(chainResults.begin(), chainResults.end(), failedResult))
        return out;
    if (lastVerdict) {
        const auto objective = lastVerdict->objectiveLevel();
        if (objective && objective->outcome == LeveledVerdict::Outcome::met)
            return out;
        if (lastVerdict->status == PlanVerdict::Status::cancelled)
            return out;
    }
    PlanVerdict verdict = lastVerdict.value_or(PlanVerdict{});
    // A verdict that already failed keeps its own unmet reasons, without this general one.
    if (verdict.status != PlanVerdict::Status::failed) {
        const QString unmet = QStringLiteral("Um passo falhou e o objetivo não foi verificado depois.");
        verdict.status = PlanVerdict::Status::failed;
        if (!verdict.unmet.contains(unmet))
            verdict.unmet.append(unmet);
    }
    // The chain's execution is that of all its rounds: a later round that ran nothing,
    // or only what worked, does not make the failed step finish.
    LeveledVerdict execution{VerificationLevel::execution, LeveledVerdict::Outcome::notMet,
                             QStringLiteral("Um passo terminou em erro."), {}};
    const auto level = std::find_if(verdict.levels.begin(), verdict.levels.end(), [](const LeveledVerdict &l) {
        return l.level == VerificationLevel::execution;
    });
    // An existing execution level is replaced where it stands; if only other levels exist, it goes
    // in front of them. A verdict without levels stays without them.
    if (level != verdict.levels.end())
        *level = execution;
    else if (!verdict.levels.isEmpty())
        verdict.levels.prepend(execution);
    out.verdict = verdict;

    // The summary's label follows the verdict: whatever the last round called its answer.
    static const QStringList labels{
        QStringLiteral("Concluído e verificado"),
        QStringLiteral("Não atingiu o objetivo"),
        QStringLiteral("Executado; não dá para afirmar que o pedido foi atendido"),
        QStringLiteral("Resposta entregue"),
        QStringLiteral("Parcialmente concluído"),
        QStringLiteral("Execução concluída; confirmação pendente"),
        QStringLiteral("Falhou na verificação"),
    };
    const QString failed = QStringLiteral("Falhou na verificação");
    // Only the label is swapped and the text after it stays: "Resposta entregue: x" becomes
    // "Falhou na verificação: x". The failed label is in the list too, so a summary that already
    // has it does not get a second one.
    for (const QString &label : labels) {
        if (out.summary.startsWith(label)) {
            out.summary = failed + out.summary.mid(label.size());
            return out;
        }
    }
    // No known label was found: a blank summary becomes the label alone, any other text follows it
    // after an empty line.
    out.summary = out.summary.trimmed().isEmpty() ? failed : failed + QStringLiteral("\n\n") + out.summary;
    return out;
}

} // namespace orv::RunOrchestration
