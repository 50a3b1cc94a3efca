/*
 * Builds the default repair prompt; the reply is cut at kPlanRepairReplyLimit graphemes, not
 * UTF-16 units, so no combined character is split and a shorter reply passes whole.
 */
#include "ai/PlanPromptSource.h"

#include "platform/Graphemes.h"

namespace orv {

QList<ChatMessage> planRepairMessages(const QString &rawResponse)
{
    return {ChatMessage{QStringLiteral("system"), QString::fromLatin1(kPlanRepairSystemPrompt)},
            ChatMessage{QStringLiteral("user"), Graphemes::prefix(rawResponse, kPlanRepairReplyLimit)}};
}

PlanPromptSource::~PlanPromptSource() = default;

QList<ChatMessage> PlanPromptSource::buildRepairPrompt(const QString &rawResponse) const
{
    return planRepairMessages(rawResponse);
}

} // namespace orv
