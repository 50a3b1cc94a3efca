#include "agent/ApprovalDecision.h"

#include <algorithm>
#include <array>

namespace orv::ApprovalDecision {

namespace {

bool writesOutsideProfile(const Inputs &in, RiskLevel risk)
{
    const QStringList paths = in.executionPlan.allAffectedPaths();
    if (paths.isEmpty())
        return false;
    const AutonomyProfile profile = AutonomyProfile::equivalent(in.mode, in.writablePaths);
    AutonomyProfile::Action action;
    action.effect = AutonomyEffect::writeFile;
    action.paths = paths;
    return profile.decision(action, risk) != AutonomyDecision::allow;
}

bool previewForMode(ApprovalMode mode, RiskLevel risk, bool toolFlag, bool scenarioFlag)
{
    switch (mode) {
    case ApprovalMode::alwaysAsk:
    case ApprovalMode::manualOnly:
        return true;
    case ApprovalMode::autoReadOnly:
        return risk > RiskLevel::readOnly || toolFlag;
    case ApprovalMode::riskBased:
        return risk > RiskLevel::low || toolFlag || scenarioFlag;
    case ApprovalMode::autoAll:
        return risk > RiskLevel::medium || toolFlag || scenarioFlag;
    }
    return true;
}

} // namespace

QList<CommandGuard::GuardResult> guardResults(const AgentPlan &plan, ApprovalMode mode, const CommandGuard &guard)
{
    QList<CommandGuard::GuardResult> results;
    results.reserve(plan.commands.size());
    for (const AgentCommand &command : plan.commands)
        results.append(guard.evaluate(command.command, mode));
    return results;
}

RiskAssessment commandRisk(const AgentCommand &command, const CommandGuard::GuardResult &guard)
{
    // Read exactly, as the plan parser already normalised it: any other word is no risk at all.
    const std::optional<RiskLevel> declared = fromRaw<RiskLevel>(command.expectedRisk);
    const RiskLevel model = declared.value_or(RiskLevel::high);
    if (model > guard.classifiedRisk) {
        return {model,
                declared ? QStringLiteral("O plano declara risco ") + label(model) + QStringLiteral(" para este comando.")
                         : QStringLiteral("O plano não informa o risco deste comando."),
                guard.readsSecret};
    }
    return {guard.classifiedRisk, guard.riskReason, guard.readsSecret};
}

bool hasChangingToolCall(const AgentPlan &plan, const MCPCallRisk::ReadOnlyHints &hints)
{
    if (plan.mcpToolCalls && std::any_of(plan.mcpToolCalls->begin(), plan.mcpToolCalls->end(),
                                         [&hints](const MCPToolCall &call) {
                                             return MCPCallRisk::assess(call, hints).risk > RiskLevel::readOnly;
                                         }))
        return true;
    return plan.orvToolCalls && std::any_of(plan.orvToolCalls->begin(), plan.orvToolCalls->end(),
                                            [](const OrvPlanToolCall &call) {
                                                return call.riskLevel() > RiskLevel::readOnly;
                                            });
}

RiskLevel effectiveRisk(const QList<CommandGuard::GuardResult> &guardResults, const ExecutionPlan &executionPlan)
{
    RiskLevel risk = executionPlan.maxRisk();
    for (const CommandGuard::GuardResult &result : guardResults)
        risk = std::max(risk, result.classifiedRisk);
    return risk;
}

namespace {

// The highest decided risk over every step of the plan, and the first reason at it.
RiskAssessment highestStep(const Inputs &in)
{
    // A plan that only reads needs no reason under its badge.
    RiskAssessment top{RiskLevel::readOnly, QString(), false};
    const auto raise = [&top](const RiskAssessment &step) {
        top.readsSecret = top.readsSecret || step.readsSecret;
        if (step.risk > top.risk) {
            top.risk = step.risk;
            top.reason = step.reason;
        }
    };
    // The guard's answers stand beside the plan's commands, in order; a command without
    // one is judged here.
    for (qsizetype i = 0; i < qMax(in.guardResults.size(), in.plan.commands.size()); ++i) {
        if (i >= in.plan.commands.size()) {
            const CommandGuard::GuardResult &guard = in.guardResults.at(i);
            raise({guard.classifiedRisk, guard.riskReason, guard.readsSecret});
            continue;
        }
        const AgentCommand &command = in.plan.commands.at(i);
        raise(commandRisk(command, i < in.guardResults.size() ? in.guardResults.at(i)
                                                               : CommandGuard().evaluate(command.command, in.mode)));
    }
    for (const MCPToolCall &call : in.plan.mcpToolCalls.value_or(QList<MCPToolCall>{}))
        raise(MCPCallRisk::assess(call, in.mcpReadOnlyHints));
    // Commands and MCP calls are judged above; the other steps carry their own risk.
    for (const ExecutionStep &step : in.executionPlan.steps) {
        if (step.kind != ExecutionStepKind::shellCommand && step.kind != ExecutionStepKind::mcpToolCall)
            raise({step.risk, step.title, false});
    }
    return top;
}

} // namespace

Outcome decide(const Inputs &in)
{
    const RiskAssessment top = highestStep(in);
    const RiskLevel risk = top.risk;
    const auto preview = [&top](Reason reason) { return Outcome{true, reason, top.risk, top.reason}; };

    // An amended plan answers a request the application wrote after a failure, not one
    // the user typed: whatever it would do waits for the user, in every mode. An
    // amendment that only answers in words has nothing to approve.
    if (in.amendment && !in.plan.hasNoWork())
        return preview(Reason::amendment);
    const bool toolFlag = hasChangingToolCall(in.plan, in.mcpReadOnlyHints);
    if (toolFlag)
        return preview(Reason::toolCall);
    // A secret read reaches the model with the output: asked for in every mode.
    if (top.readsSecret)
        return preview(Reason::readsSecret);
    if (in.plan.hasNoWork() && in.requestNeedsAction)
        return preview(Reason::emptyAnswer);
    if (writesOutsideProfile(in, risk))
        return preview(Reason::writesOutsideProfile);
    if (previewForMode(in.mode, risk, toolFlag, in.scenarioNeedsExplicitApproval))
        return preview(Reason::mode);
    return Outcome{false, Reason::run, risk, top.reason};
}

} // namespace orv::ApprovalDecision
