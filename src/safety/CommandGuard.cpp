#include "safety/CommandGuard.h"

namespace orv {

CommandGuard::GuardResult CommandGuard::evaluate(const QString &command, ApprovalMode approvalMode) const
{
    GuardResult result;
    result.command = command;
    const RiskAssessment assessment = classifier.assess(command);
    result.classifiedRisk = assessment.risk;
    result.riskReason = assessment.reason;
    result.readsSecret = assessment.readsSecret;
    if (result.classifiedRisk == RiskLevel::blocked) {
        result.requiresApproval = true;
        result.isBlocked = true;
        // Why it is blocked, in the classifier's words; the general sentence only when
        // the rule that blocked it gave none.
        result.blockReason = assessment.reason.isEmpty() ? blockedReason : assessment.reason;
        return result;
    }
    switch (approvalMode) {
    case ApprovalMode::autoAll:
        // A secret read goes to the model with the output: it is asked for even here.
        result.requiresApproval = result.readsSecret;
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
