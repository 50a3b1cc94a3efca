/*
 * Renders the turns as one history text and sends it to the model in a single raw request, as the
 * user message after a fixed system instruction.
 */
#include "agent/SessionSummarizer.h"

#include "agent/PromptBuilder.h"
#include "ai/LLMProvider.h"
#include "models/ConversationTurn.h"
#include "models/PriorRequest.h"

namespace orv::SessionSummarizer {

LLMResult<QString> summarize(const QList<ConversationTurn> &turns, const LLMProvider &llm, const PromptBuilder &prompts,
                             const CancellationToken &cancel)
{
    const QString history = prompts.buildConversationHistoryBlock(turns, {});
    if (history.isEmpty())
        return QString();
    // fromUtf16 gets no length here, so it reads kInstruction up to its terminating zero.
    return llm.sendRaw(QList<ChatMessage>{{QStringLiteral("system"), QString::fromUtf16(kInstruction)},
                                          {QStringLiteral("user"), history}},
                       cancel);
}

} // namespace orv::SessionSummarizer
