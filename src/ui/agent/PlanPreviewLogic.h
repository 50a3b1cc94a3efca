#pragma once
// What each step row of the plan preview shows, decided from values without a window:
// what the step is for, the whole command in its visible form (so nothing in it hides,
// reorders or rewrites what the reviewer reads), the risk the approval weighed and why.
// Pure functions, any thread.
#include "models/AgentPlan.h"
#include "models/ExecutionPlan.h"
#include "models/RiskLevel.h"
#include "safety/CommandGuard.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::PlanPreviewLogic {

// Characters of a command shown at most; a longer one says how much is left out. Far
// above any command a person reads, it keeps a pasted blob from stalling the layout.
inline constexpr qsizetype kShownCommandLength = 16 * 1024;

struct StepRow {
    ExecutionStepKind kind = ExecutionStepKind::shellCommand;
    QString heading;       // the plan's reason for a command; the title of any other step
    QString command;       // shell steps: the whole command, visible form, lines kept
    qsizetype omitted = 0; // characters of the command past kShownCommandLength
    QString detail;        // other steps: their detail
    RiskLevel risk = RiskLevel::readOnly;
    QString riskReason;    // why; empty for a step that only reads or has no reason
    bool blocked = false;  // the guard never runs it
    bool operator==(const StepRow &) const = default;
};

// One row per step of the execution plan, in its order; a shell step takes the plan's
// next command and the guard's answer for it. Without an execution plan, one row per
// command. The risk of a command is the higher of the guard's and the plan's own word,
// as the approval decided it.
QList<StepRow> stepRows(const AgentPlan &plan, const std::optional<ExecutionPlan> &executionPlan,
                        const QList<CommandGuard::GuardResult> &guardResults);

// "… e mais N caracteres não mostrados".
QString omittedText(qsizetype omitted);

} // namespace orv::PlanPreviewLogic
