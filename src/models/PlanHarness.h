#pragma once
// The rules a plan must pass before it is previewed, and the rules that turn a run's
// criteria and their measured results into a verdict. A plan that changes the system
// must name checkable success criteria, and one whose changes are destructive must
// first have observed what it acts on. Stateless; any thread.
#include "models/CriterionResult.h"
#include "models/PlanVerdict.h"
#include "models/RiskLevel.h"
#include "models/SuccessCriterion.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace orv {

struct AgentPlan;

// The risk of one shell command line, as the safety layer's risk classifier gives it.
// The harness sits below that layer and receives it from its caller.
using CommandRiskClassifier = std::function<RiskLevel(const QString &commandLine)>;

enum class PlanHarnessError { blindMutation, missingSuccessCriteria, missingExecutableAction };

// The user-facing text of a rejection.
QString description(PlanHarnessError error);

namespace PlanHarness {

// Accepts the plan, or gives the first rejection that applies: no executable action
// for criteria that need one, then a destructive change without observed evidence,
// then a change without success criteria.
[[nodiscard]] std::expected<void, PlanHarnessError> validatePreview(const AgentPlan &plan,
                                                                    const CommandRiskClassifier &classify);

// Whether the plan changes anything: a command not declared readOnly, a file or git
// action other than the reading ones, an MCP call that is not a read, any native tool
// call, a skill creation or memory updates.
bool containsMutation(const AgentPlan &plan);

// Whether its changes must be preceded by a read: destructive file or git actions, a
// command classified high or blocked, an MCP call declared high or blocked, sending
// an e-mail or a message.
bool requiresObservedEvidence(const AgentPlan &plan, const CommandRiskClassifier &classify);

// A command, a file, git, MCP or native action, a skill creation or memory updates.
bool hasExecutableAction(const AgentPlan &plan);

// Some required criterion is checkable or names a source step.
bool requiresExecutableSource(const QList<SuccessCriterion> &criteria);

// The verdict of a run from its criteria and the results measured for them; `levels`
// is left empty for the executor to fill. Never fails: a criterion without a result
// counts as failed, or as awaiting confirmation when subjective. When two results name
// the same criterion the last one counts.
PlanVerdict verdict(const QList<SuccessCriterion> &criteria, const QList<CriterionResult> &results, bool cancelled);

} // namespace PlanHarness

} // namespace orv
