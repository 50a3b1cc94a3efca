#include "agent/ApprovalDecision.h"

#include <algorithm>
#include <array>

namespace orv::ApprovalDecision {

namespace {

// Tool names that only read, lower-cased prefixes.
constexpr std::array<const char *, 12> kReadOnlyMCPPrefixes = {
    "get", "list", "query", "search", "describe", "check", "read", "fetch", "inspect", "status", "current",
    "delivery_metrics"};

bool mcpCallMayChange(const MCPToolCall &call)
{
    if (call.expectedRisk) {
        if (const auto risk = fromRaw<RiskLevel>(*call.expectedRisk))
            return *risk != RiskLevel::readOnly;
    }
    const QString name = call.tool.toLower();
    return std::none_of(kReadOnlyMCPPrefixes.begin(), kReadOnlyMCPPrefixes.end(),
                        [&](const char *prefix) { return name.startsWith(QLatin1String(prefix)); });
}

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

bool hasChangingToolCall(const AgentPlan &plan)
{
    if (plan.mcpToolCalls && std::any_of(plan.mcpToolCalls->begin(), plan.mcpToolCalls->end(), mcpCallMayChange))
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

Outcome decide(const Inputs &in)
{
    const RiskLevel risk = effectiveRisk(in.guardResults, in.executionPlan);
    const auto preview = [risk](Reason reason) { return Outcome{true, reason, risk}; };

    if (in.amendment) {
        const bool addsChange = std::any_of(in.amendment->changes.begin(), in.amendment->changes.end(),
                                            [](const PlanAmendment::Change &change) {
                                                return change.kind != PlanAmendment::Change::Kind::removed
                                                    && change.risk > RiskLevel::readOnly;
                                            });
        if (addsChange)
            return preview(Reason::amendmentAddsChange);
    }
    const bool toolFlag = hasChangingToolCall(in.plan);
    if (toolFlag)
        return preview(Reason::toolCall);
    if (in.plan.hasNoWork() && in.requestNeedsAction)
        return preview(Reason::emptyAnswer);
    if (writesOutsideProfile(in, risk))
        return preview(Reason::writesOutsideProfile);
    if (previewForMode(in.mode, risk, toolFlag, in.scenarioNeedsExplicitApproval))
        return preview(Reason::mode);
    return Outcome{false, Reason::run, risk};
}

} // namespace orv::ApprovalDecision
