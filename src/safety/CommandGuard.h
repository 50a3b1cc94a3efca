#pragma once
// The answer for one command of a plan: is it blocked, and does it need the user's
// approval under the tab's approval mode. Plain values; any thread.
#include "models/ApprovalMode.h"
#include "models/RiskLevel.h"
#include "safety/RiskClassifier.h"

#include <QString>

#include <optional>

namespace orv {

// Kept for the guard's shape; nothing reads it.
struct ApprovalPolicy {};

class CommandGuard {
public:
    struct GuardResult {
        QString command;                    // as passed in
        RiskLevel classifiedRisk = RiskLevel::medium;
        bool requiresApproval = true;
        bool isBlocked = false;             // exactly when classifiedRisk is blocked
        std::optional<QString> blockReason; // only for a blocked command: why it is blocked
        QString riskReason = QString();     // why the classifier gave that risk
        bool readsSecret = false;           // reads credentials: asks in every mode
        bool operator==(const GuardResult &) const = default;
    };

    // The block reason when the rule that blocked a command gave no reason of its own.
    static inline const QString blockedReason = QStringLiteral(
        "This command is blocked for safety. It could cause irreversible damage to your system.");

    [[nodiscard]] GuardResult evaluate(const QString &command, ApprovalMode approvalMode) const;

    RiskClassifier classifier;
    ApprovalPolicy policy;
};

} // namespace orv
