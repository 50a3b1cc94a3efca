#pragma once
// The texts and decisions of the follow-up rounds that continue a run toward its
// objective. Each follow-up plan is frozen into a new envelope and approved like a
// first plan, and the orchestration chains the rounds with these functions; the
// executor itself runs one envelope and never asks the model. Pure; any thread.
#include "agent/ExecutorServices.h"
#include "mcp/MCPModels.h"
#include "models/AgentPlan.h"
#include "models/RichOutput.h"
#include "models/StepResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::FollowUpRules {

inline constexpr int kMaxRounds = 12;
inline constexpr int kMaxStepsWithoutEnvelope = 40;
inline constexpr int kMaxContinueAttempts = 2;
inline constexpr int kMaxMCPRounds = 5;
inline constexpr int kPlanTextLimit = 800;
inline constexpr int kTerminalLines = 30;

// Whether the objective still looks open although the plan brings no work: the plan
// admits unfinished work or only promises, a step that ran failed, or an output says
// a tool, file, host or permission is missing. False for a plan with work.
bool objectiveLooksUnfinished(const QList<StepResult> &results, const AgentPlan &followUp);

// An empty follow-up plan with an open objective is sent back at most twice since a
// follow-up plan last brought work of its own.
bool shouldContinueTowardObjective(const AgentPlan &followUp, const QList<StepResult> &results,
                                   int continueAttempts);
// The counter after a follow-up plan: 0 when it brings work, unchanged otherwise.
int continueAttemptsAfterFollowUp(const AgentPlan &followUp, int continueAttempts);

// "Objetivo ainda não atingido — pedindo o próximo passo (n/2)...".
QString continueStatus(int attempt);
// The continue-toward-objective prompt: the rejection, the request (already compacted
// for the prompt), what the model wrote (cut to 800 characters), the follow-up
// message text, and the request for the next batch of actions.
QString continueTowardObjectivePrompt(const QString &compactedRequest, const AgentPlan &followUp,
                                      const QString &followUpMessage);

// The summary of a plan without work: its explanation and final note, with a warning
// first when the model promised instead of acting.
QString finalSummary(const AgentPlan &plan, bool hasExecutedSteps);
// After a failed follow-up request: the plan's final note, else "Execução parcial concluída.".
QString followUpFailureSummary(const AgentPlan &currentPlan);
// "Execução concluída após N rounds e M passos."
QString roundLimitSummary(int rounds, int steps);
// "Limite de 40 passos atingido."
QString stepLimitSummary();

enum class RoundStart { run, roundLimit };
// At the start of a follow-up round's commands (the counter already raised): the
// round limit, then the step limit of runs without an envelope.
RoundStart roundStart(int roundCounter, int stepCount, bool hasEnvelope);

// The rich output a completion shows: the latest plan's when it carries data, else one
// read from the steps' output, else the latest as it is.
std::optional<RichOutput> completionRichOutput(const std::optional<RichOutput> &latest,
                                               const QList<StepResult> &results, const RichOutputReader &read);

// The step result of a follow-up round's git or file outcome ("git:" or "file:" and
// the type as written), risk low, attached to no step.
StepResult actionStepResult(const QString &prefix, const QString &type, bool success, const QString &message);

// The MCP results among a round's step results ("mcp:server.tool"), as the model reads them.
QList<MCPToolResult> mcpResults(const QList<StepResult> &results);

// The fallback when the tool-calling request fails before a plan exists.
QString toolFallbackStatus();
QString toolFallbackPhase();
QStringList toolFallbackLines(const QString &errorDescription);

} // namespace orv::FollowUpRules
