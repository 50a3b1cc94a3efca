#pragma once
// The rules of a tab's request road that need no application state: the queue's
// reordering and reconciling, how a finished run counts, when it calls for an amended
// plan or a follow-up round, and the texts these steps show. Pure; any thread.
#include "models/AgentPlan.h"
#include "models/ContextDriftDetector.h"
#include "models/ExecutionPlan.h"
#include "models/PlanVerdict.h"
#include "models/QueuedMessage.h"
#include "models/StepResult.h"
#include "safety/CommandGuard.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv::RunOrchestration {

enum class QueueMovePosition { before, after };

inline const QString kPreviewFailedPause =
    QStringLiteral("Falha ao gerar o plano do item anterior. Continuar ou descartar os restantes?");
inline const QString kRunFailedPause = QStringLiteral("O item anterior falhou. Continuar ou descartar os restantes?");
inline const QString kGeneratingStatus = QStringLiteral("Gerando plano...");
inline const QString kCancelledStatus = QStringLiteral("Cancelado");
inline const QString kCancelledByUser = QStringLiteral("Execução cancelada pelo usuário.");
inline const QString kAmendmentReason = QStringLiteral("O plano anterior parou no meio.");
inline const QString kOtherTabRefusal = QStringLiteral("O plano aprovado pertence a outra aba e não foi executado.");
inline const QString kManualRefusalLog = QStringLiteral("Execução recusada: modo Manual não executa plano.");
inline const QString kReviewTitleFallback = QStringLiteral("Mudanças do agente");

// Moves the message `id` before or after `relativeTo`; false (and nothing changed)
// when the two are the same or either is missing.
bool moveQueued(QList<QueuedMessage> &queue, const QUuid &id, const QUuid &relativeTo, QueueMovePosition position);
// Whether the first queued message is the finished request, both trimmed.
bool headMatches(const QList<QueuedMessage> &queue, const QString &finishedRequest);

// "Execução cancelada. 3 item(ns) aguardando." and, at termination, "Execução
// interrompida. …".
QString cancelPauseReason(qsizetype waiting);
QString interruptPauseReason(qsizetype waiting);

// "O alvo mudou após a aprovação. Revise e aprove um novo plano." and one "• " line
// per drift.
QString driftMessage(const QList<ContextDrift> &drifts);

// Whether a finished run counts as succeeded, and the objective outcome of its
// verdict when it has an objective level.
struct Success {
    bool succeeded = false;
    std::optional<LeveledVerdict::Outcome> objectiveOutcome;
};
Success runSuccess(const std::optional<PlanVerdict> &verdict, const QList<StepResult> &results);

// The request of the amended plan, from the last three failed results; none when no
// result failed.
std::optional<QString> amendmentRequest(const QString &originalObjective, const QList<StepResult> &results);

// Whether the execution plan holds a file step that got past running.
bool hasFinishedFileStep(const ExecutionPlan &plan);
bool isFileStepKind(ExecutionStepKind kind);
bool isPastRunning(ExecutionStepStatus status);

// A completed approved run asks for a follow-up round when it did work, was not
// cancelled, and its verdict does not say that the objective is met.
bool wantsFollowUp(const AgentPlan &plan, const QList<StepResult> &roundResults,
                   const std::optional<ExecutionPlan> &executionPlan, const std::optional<PlanVerdict> &verdict);

// Whether a request was written by the application itself (the amended plan's request
// after a failure), not typed by the user.
bool isAutomaticRequest(const QString &request);

// A round that only repeats earlier commands of the chain with the same outcome (exit
// code and output) brought nothing new; an empty round is not judged.
bool roundMadeNoProgress(const QList<StepResult> &earlier, const QList<StepResult> &round);
// "Sem progresso: …" with the repeated commands and their output.
QString noProgressSummary(const QList<StepResult> &round);

// Every step ran and succeeded yet the output holds no data ("", "null", "[]", "{}"),
// and no step works silently: the run ends with the no-data summary, not verified.
bool outputHoldsNoData(const QList<StepResult> &results);
// The verdict of such a run: partial, saying the output was empty.
PlanVerdict noDataVerdict(const std::optional<PlanVerdict> &verdict);

// Every command of the plan is blocked by the guard and the plan has no other work:
// approving it would run nothing.
bool runsNothing(const AgentPlan &plan, const QList<CommandGuard::GuardResult> &guardResults);
// "Nada foi executado: …" with each blocked command and the guard's reason.
QString allBlockedMessage(const QList<CommandGuard::GuardResult> &guardResults);

// The verdict a chain ends with: a step that failed in any round leaves it failed
// unless the objective was verified afterwards. `summary`'s verified label follows.
struct ChainOutcome {
    std::optional<PlanVerdict> verdict;
    QString summary;
};
ChainOutcome chainOutcome(const std::optional<PlanVerdict> &lastVerdict, const QString &summary,
                          const QList<StepResult> &chainResults);

} // namespace orv::RunOrchestration
