#include "safety/CommandGuard.h"

namespace orv {

CommandGuard::GuardResult CommandGuard::evaluate(const QString &command, ApprovalMode approvalMode) const
{
    GuardResult result;
    result.command = command;
    result.classifiedRisk = classifier.classify(command);
    if (result.classifiedRisk == RiskLevel::blocked) {
        result.requiresApproval = true;
        result.isBlocked = true;
        result.blockReason = blockedReason;
        return result;
    }
    switch (approvalMode) {
    case ApprovalMode::autoAll:
        result.requiresApproval = false;
        break;
    case ApprovalMode::riskBased:
    case ApprovalMode::autoReadOnly:
        result.requiresApproval = result.classifiedRisk > RiskLevel::readOnly;
        break;
    case ApprovalMode::alwaysAsk:
    case ApprovalMode::manualOnly:
        result.requiresApproval = true;
        break;
    }
    return result;
}

} // namespace orv
