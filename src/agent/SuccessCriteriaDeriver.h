#pragma once
// Gives a plan checkable success criteria drawn from its steps, and binds the criteria
// the model wrote to the real step identifiers of the plan's execution plan, so that
// verification correlates each one with the results of the right steps. A plan that
// stops a process also gets an objective contract saying the process is gone.
// Called right after the dry-run planner built the execution plan of the same plan.
// Pure apart from the flatten action, whose criteria read the folder; any thread.
#include "agent/DryRunPlanner.h"
#include "models/AgentPlan.h"
#include "models/ExecutionPlan.h"
#include "models/SuccessCriterion.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::SuccessCriteriaDeriver {

// The plan with its criteria bound and completed: the model's (contract
// postconditions first), then the derived ones that check something new.
AgentPlan enrich(const AgentPlan &plan, const ExecutionPlan &executionPlan, const QString &baseDirectory,
                 const QString &userPrompt, const FolderPlanning &folders = FolderPlanning::standard());

// The criteria drawn from the plan's steps.
QList<SuccessCriterion> derive(const AgentPlan &plan, const ExecutionPlan &executionPlan,
                               const QString &baseDirectory, const FolderPlanning &folders = FolderPlanning::standard());

// The lower-case name of the process that a command stops (killall, pkill, quit app).
std::optional<QString> processName(const QString &killCommand);

// What a plan asks to stop, read from the user's request: a known service named with
// a verb of stopping ("fecha o docker"), or none.
std::optional<QString> processToStop(const QString &userPrompt);

// Every scalar that is not a letter, mark or digit becomes "-".
QString stableSuffix(const QString &key);

} // namespace orv::SuccessCriteriaDeriver
