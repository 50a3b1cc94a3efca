#pragma once
// Whether a frozen plan runs at once or waits in the plan preview. This is the only
// gate between a plan and its run: the guard's per-command approval flag is shown in
// the preview but decides nothing here, and the risk it reports is the one every risk
// badge shows. Pure; any thread.
#include "models/AgentPlan.h"
#include "models/ApprovalMode.h"
#include "models/ExecutionPlan.h"
#include "models/PlanAmendment.h"
#include "models/RiskLevel.h"
#include "safety/AutonomyProfile.h"
#include "safety/CommandGuard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::ApprovalDecision {

struct Inputs {
    AgentPlan plan;               // the frozen (enriched) plan
    ExecutionPlan executionPlan;  // its planned steps
    QList<CommandGuard::GuardResult> guardResults;
    ApprovalMode mode = ApprovalMode::alwaysAsk;
    QStringList writablePaths;    // the autonomy setting
    bool requestNeedsAction = false;        // an empty plan does not answer the request
    bool scenarioNeedsExplicitApproval = false;
    std::optional<PlanAmendment> amendment; // an amending preview's changes
};

enum class Reason { run, amendmentAddsChange, toolCall, emptyAnswer, writesOutsideProfile, mode };

struct Outcome {
    bool showPreview = true;
    Reason reason = Reason::mode;
    RiskLevel effectiveRisk = RiskLevel::readOnly;
};

// The guard's answer for every command of the plan, in order.
QList<CommandGuard::GuardResult> guardResults(const AgentPlan &plan, ApprovalMode mode,
                                              const CommandGuard &guard = CommandGuard());

// An MCP call that may change something, or any native tool call.
bool hasChangingToolCall(const AgentPlan &plan);
// The higher of the commands' classified risk and the execution plan's.
RiskLevel effectiveRisk(const QList<CommandGuard::GuardResult> &guardResults, const ExecutionPlan &executionPlan);

Outcome decide(const Inputs &inputs);

} // namespace orv::ApprovalDecision
