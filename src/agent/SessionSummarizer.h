#pragma once
// The "/resumir" command: a tab's conversation sent to a model with the request for a
// short summary that keeps the user's standing instructions and the facts found.
#include "ai/LLMError.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QString>

namespace orv {

class LLMProvider;
class PromptBuilder;
struct ConversationTurn;

namespace SessionSummarizer {

inline constexpr char16_t kInstruction[] =
    u"Você resume sessões de trabalho em terminal. Produza um resumo em pt-BR que preserve, nesta ordem de "
    u"prioridade: (1) instruções e restrições que o usuário declarou e que continuam valendo; (2) fatos "
    u"descobertos que serão úteis depois (paths, nomes, IDs, versões); (3) o que já foi feito. Descarte saída de "
    u"comando irrelevante. Máximo de 2000 caracteres. Responda só com o resumo, sem preâmbulo.";

// The model's answer as it comes; the empty text without any request when there is
// nothing to summarise (no turns, or the history setting off). Blocks while the model
// answers (a worker thread); a provider error comes back unchanged.
[[nodiscard]] LLMResult<QString> summarize(const QList<ConversationTurn> &turns, const LLMProvider &llm,
                                           const PromptBuilder &prompts, const CancellationToken &cancel);

} // namespace SessionSummarizer

} // namespace orv
