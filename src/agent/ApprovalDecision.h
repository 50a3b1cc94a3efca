#pragma once
// Whether a frozen plan runs at once or waits in the plan preview. This is the only
// gate between a plan and its run: the guard's per-command approval flag is shown in
// the preview but decides nothing here, and the risk it reports is the one every risk
// badge shows. The model never lowers a risk: each step's decided risk is the higher of
// the classifier's (the MCP server's annotations for a tool call) and the plan's.
// Pure; any thread.
#include "models/AgentPlan.h"
#include "models/ApprovalMode.h"
#include "models/ExecutionPlan.h"
#include "models/PlanAmendment.h"
#include "models/RiskLevel.h"
#include "safety/AutonomyProfile.h"
#include "safety/CommandGuard.h"
#include "safety/MCPCallRisk.h"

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
    MCPCallRisk::ReadOnlyHints mcpReadOnlyHints; // the servers' annotations of their tools
};

enum class Reason { run, amendment, toolCall, readsSecret, emptyAnswer, writesOutsideProfile, mode };

struct Outcome {
    bool showPreview = true;
    Reason reason = Reason::mode;
    RiskLevel effectiveRisk = RiskLevel::readOnly;
    QString riskReason; // why: the reason of the step with the highest decided risk
};

// The guard's answer for every command of the plan, in order.
QList<CommandGuard::GuardResult> guardResults(const AgentPlan &plan, ApprovalMode mode,
                                              const CommandGuard &guard = CommandGuard());

// The decided risk of a command: the higher of the guard's and the plan's (a missing or
// unknown word of the plan counting as high), with the reason of the higher one.
RiskAssessment commandRisk(const AgentCommand &command, const CommandGuard::GuardResult &guard);

// An MCP call that may change something, or any native tool call.
bool hasChangingToolCall(const AgentPlan &plan, const MCPCallRisk::ReadOnlyHints &hints = {});
// The higher of the commands' classified risk and the execution plan's.
RiskLevel effectiveRisk(const QList<CommandGuard::GuardResult> &guardResults, const ExecutionPlan &executionPlan);

Outcome decide(const Inputs &inputs);

} // namespace orv::ApprovalDecision
