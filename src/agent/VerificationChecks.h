/*
 * Declares the common steps of the checks and the evaluators that ask the machine. An evaluator
 * takes a criterion and a context and returns a CriterionResult: through decided when its check
 * came out as yes or no, and through result when it has to name the status itself, for example
 * awaitingConfirmation. The context is passed as const and carries the folder and the probes to
 * ask with.
 */
#pragma once
// Pieces shared by the local checks and the probes of the verification registry.
// Private to the registry.
#include "agent/VerificationRegistry.h"

namespace orv::VerificationChecks {

CriterionResult result(const SuccessCriterion &criterion, CriterionVerificationStatus status,
                       const std::optional<QString> &actual, const QString &summary,
                       const std::optional<QStringList> &paths = std::nullopt);
// For checks with a clear outcome: the caller gives a bool instead of a status.
CriterionResult decided(const SuccessCriterion &criterion, bool passed, const std::optional<QString> &actual,
                        const QString &summary, const std::optional<QStringList> &paths = std::nullopt);
QString resolvedPath(const QString &path, const QString &currentDirectory);
bool exists(const QString &path);
// An optional sign and digits, nothing else.
std::optional<qint64> wholeInteger(const QString &text);
CriterionResult pathCheck(const SuccessCriterion &criterion, const QString &path, const VerificationContext &context,
                          bool shouldExist);

// These share one signature and read what to look for from the criterion's expected text.
CriterionResult evaluatePackageInstalled(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluateAppLaunchable(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluateProcessState(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluateServiceState(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluatePortListening(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluateHTTPStatus(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluateDefaultsValue(const SuccessCriterion &criterion, const VerificationContext &context);
CriterionResult evaluateGitState(const SuccessCriterion &criterion, const VerificationContext &context);

} // namespace orv::VerificationChecks
