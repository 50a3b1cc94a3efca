#pragma once
// What the plan checklist and its verification-levels lines show, decided from values
// without a window: the summary, the criterion results, the step rows' rules and the
// texts read aloud. Pure functions, any thread.
#include "models/CriterionResult.h"
#include "models/ExecutionPlan.h"
#include "models/ExecutionStep.h"
#include "models/LeveledVerdict.h"
#include "models/PlanVerdict.h"
#include "safety/CommandGuard.h"
#include "ui/agent/AgentRunPresentation.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::AgentPlanChecklistLogic {

// ---- Summary -------------------------------------------------------------------------------
// "finished/total".
QString summaryText(const ExecutionPlan::Progress &progress);
// "checklist.checked" once every step has finished (also with no steps), else "checklist".
QString summarySymbol(const ExecutionPlan::Progress &progress);
// "N sem sucesso"; none while nothing finished without success.
std::optional<QString> unsuccessfulText(const ExecutionPlan::Progress &progress);
// "Plano do agente, F de T passos finalizados".
QString accessibilityLabel(const ExecutionPlan::Progress &progress);

// ---- Criteria ------------------------------------------------------------------------------
// The first result of the verdict's evidence for that criterion; none without a verdict.
std::optional<CriterionResult> criterionResult(const QString &criterionId, const std::optional<PlanVerdict> &verdict);
// Symbol, status word ("pendente", "verificado", ...) and colour of a criterion row.
Look criterionLook(const std::optional<CriterionResult> &result);

// ---- Step rows -----------------------------------------------------------------------------
// A row opens only when it has a detail, an output or an error message (an empty one counts).
bool canExpand(const ExecutionStep &step);
// "Ir para pasta" shows for a finished step that touched at least one path.
bool showsGoToFolder(const ExecutionStep &step);
// The error a blocked or failed step shows on its row (the guard's reason for a
// blocked one); none for any other step.
std::optional<QString> rowError(const ExecutionStep &step);
// Why a step that never ran (skipped, cancelled) did not run: its verification's
// detail; none for any other step.
std::optional<QString> rowNote(const ExecutionStep &step);
// The folder the explorer opens for a path: the path without its last component.
QString parentFolder(const QString &path);
// "N, title, status".
QString stepAccessibilityLabel(qsizetype index, const ExecutionStep &step);
// The risk each step's badge shows: the step's own, raised for a shell step to what the
// guard classified its command as (the approval decision weighs both). Shell steps follow
// the plan's commands in order, so the n-th shell step pairs with the n-th guard answer.
QList<RiskLevel> stepBadgeRisks(const ExecutionPlan &plan, const QList<CommandGuard::GuardResult> &guardResults);

// ---- Verification levels --------------------------------------------------------------------
// "Executou", "Mudou o estado", "Resolveu o pedido".
QString levelName(VerificationLevel level);
// Symbol, spoken word ("sim", "não", "não dá para afirmar") and colour of an outcome.
Look outcomeLook(LeveledVerdict::Outcome outcome);
// "name: word. detail".
QString levelAccessibilityLabel(const LeveledVerdict &verdict);

} // namespace orv::AgentPlanChecklistLogic
