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

// An amended plan is asked for after an approved run that ended failed or partial,
// at most twice for one objective.
bool shouldProposeAmendment(bool wasApproved, bool hasVersionedPlan, qint64 amendmentCount,
                            const std::optional<PlanVerdict> &verdict);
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

} // namespace orv::RunOrchestration
