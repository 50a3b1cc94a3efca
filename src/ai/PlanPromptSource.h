#pragma once
// Where a provider client gets the prompts of a plan request. The prompting layer
// implements it; a client receives one at construction and only reads from it, so
// one source may serve any number of clients on any thread.
#include "ai/LLMMessage.h"

#include <QList>
#include <QString>

namespace orv {

struct AgentInput;

// The system text of the one repair request sent after a plan reply failed to parse.
inline constexpr char kPlanRepairSystemPrompt[] = "You are a JSON repair assistant. The following text was "
                                                  "supposed to be a valid JSON object but could not be "
                                                  "parsed. Fix it and return ONLY the corrected JSON object "
                                                  "with exactly these fields: title (string), explanation "
                                                  "(string), commands (array of objects with command, "
                                                  "reason, expectedRisk), finalNote (string), richOutput "
                                                  "(optional object). expectedRisk must be one of: readOnly, "
                                                  "low, medium, high, blocked. Return ONLY the raw JSON, "
                                                  "no markdown, no backticks, no explanation.";

// How much of the failed reply the repair request carries, in user-perceived characters.
inline constexpr qsizetype kPlanRepairReplyLimit = 2000;

// The two messages of the repair request: {"system", kPlanRepairSystemPrompt} and
// {"user", the first kPlanRepairReplyLimit characters of the reply}.
QList<ChatMessage> planRepairMessages(const QString &rawResponse);

class PlanPromptSource {
public:
    virtual ~PlanPromptSource();

    // The two plain chat messages of a plan request: system, then user. Never fails
    // and never waits.
    virtual QList<ChatMessage> buildMessages(const AgentInput &input) const = 0;

    // The messages of the repair request for a reply that failed to parse; by
    // default planRepairMessages(rawResponse).
    virtual QList<ChatMessage> buildRepairPrompt(const QString &rawResponse) const;
};

} // namespace orv
