#pragma once
// The plan a request is previewed with: asks the model for a plan, checks it with the
// preview harness (after completing its success criteria from its dry-run steps) and
// with the request heuristics, and asks again with one correction block for the latest
// rejection until a plan passes or the attempts are used up. A failure of the model
// request itself is never retried. Keeps nothing between calls; the loop blocks the
// calling thread (a worker) while the model answers.
#include "ai/LLMError.h"
#include "ai/ModelRouter.h"
#include "agent/PromptEnvironment.h"
#include "models/AgentPlan.h"
#include "models/PlanHarness.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace orv {

struct AgentInput;
struct ConversationTurn;
class CancellationToken;

namespace PlanPreviewGenerator {

// The attempts the orchestration allows.
inline constexpr int kAttempts = 3;

// One model request for a plan.
using PlanGenerator = std::function<LLMResult<AgentPlan>(const AgentInput &input)>;

// What the checks need of the neighbouring services. An empty function answers "no".
struct Checks {
    // The plan with its success criteria completed from its dry-run steps, for an
    // objective and base folder; the plan unchanged when absent.
    std::function<AgentPlan(const AgentPlan &plan, const QString &objective, const QString &baseDirectory)> enrich;
    // The risk of a command line; the safety layer's classifier when absent.
    CommandRiskClassifier classify;
    // Prose that promises an action instead of doing it; a plan without action that
    // claims done work, admits unfinished work, or refers to results never executed.
    std::function<bool(const QString &prose)> isPromiseExplanation;
    std::function<bool(const AgentPlan &plan)> isFakeCompletion;
    std::function<bool(const AgentPlan &plan)> isStalledIncompleteWork;
    std::function<bool(const AgentPlan &plan)> hasDanglingExecutionReference;
    // Whether prose offers one shell command the user could run.
    std::function<bool(const QString &prose)> hasSuggestedCommand;
};

struct Failure {
    PlanHarnessError harnessError = PlanHarnessError::missingExecutableAction;
    int attempts = 1;
    std::optional<AgentPlan> lastPlan; // as the model returned it
    bool lastPlanOffersCommand = false; // its prose holds a command the user could run

    // The first of the last plan's explanation and final note that is not blank, trimmed.
    std::optional<QString> understood() const;
    QString userFacingMessage() const;
};

using Error = std::variant<Failure, LLMError>;

[[nodiscard]] std::expected<AgentPlan, Error> generateValidatedPlan(const AgentInput &input, int maxAttempts,
                                                                    const PlanGenerator &generate,
                                                                    const Checks &checks,
                                                                    const PromptEnvironment &environment);

// The text the user sees for what generation failed with.
QString userFacingMessage(const Error &error);
QString userFacingMessage(PlanHarnessError error, int attempts);

// The reason a plan without action is rejected, if any.
std::optional<QString> missingActionReason(const AgentPlan &plan, const QString &userMessage,
                                           const QList<ConversationTurn> &priorTurns, const Checks &checks);
// The corrections appended to the user's message for the next attempt.
QString actionRepairInstruction(const QString &reason, int attempt, const AgentInput &input,
                                const PromptEnvironment &environment);
QString repairInstruction(PlanHarnessError error, int attempt, const AgentInput &input,
                          const PromptEnvironment &environment);

// The model request of each attempt through the router. On the first attempt, when the
// model can call tools, the read-only tool-calling phase runs first and its final answer
// is read as the plan; a failure of that phase other than a cancellation (and an answer
// that is no plan) falls back to the plain plan request, as every later attempt does.
// With `onChunk` the plan request streams its reply to it (the whole text so far).
PlanGenerator routerGenerator(const ModelRouter &router, const CancellationToken &cancel,
                              ModelRouter::ToolCallCallback onToolCall = {},
                              ModelRouter::StatusCallback onStatus = {}, ChunkCallback onChunk = {});

} // namespace PlanPreviewGenerator

} // namespace orv
